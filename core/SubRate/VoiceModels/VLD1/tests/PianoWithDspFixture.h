/*
 * Adds a piano track to the general sample-model fixture, along with ways to play it and to look
 * at its voices from both sides: the sub-rate state through StateOf, and the memory shared with
 * the DSP through PatchOffset and VoiceByte. The lookups build on PianoVoices, which filters the
 * voice pool down to this patch. Strike is the usual way in, as it returns a voice that has
 * already been processed.
 */
#pragma once

// The acoustic piano played as on the instrument, against the DSP stand-in
// with the sample environment: a performance whose track plays a piano
// patch. The piano plays looping samples (two normal layers 1..63 and
// 64..127, one una-corda layer, one resonance layer); its note-release and
// mechanical noises are one-shots.

#include "SubRate/VoiceModels/VLD1/ProgramPatchVLD1.h"
#include "SubRate/VoiceModels/VLD1/VLD1VoiceParams.h"
#include "SubRate/VoiceModels/VLD1/VoiceModelVLD1.h"
#include "SubRate/VoiceModels/tests/support/SampleModelWithDspFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace Quorvane::Testing
{
class PianoWithDspFixture : public SampleModelWithDspFixture
{
  protected:
    PianoWithDspFixture()
        : SampleModelWithDspFixture("Piano", VoiceModelType{5}, VoiceModelVLD1::GetInstance())
    {
        runTasks = true;
    }

    void SetUp() override
    {
        SampleModelWithDspFixture::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function, so it has to
        // be asked for here before going on.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Each test starts at modulo index 0, whatever ran before.
        VoiceModelVLD1* model = VoiceModelVLD1::GetInstance();
        // The model is a singleton and keeps its index between tests; the loop relies on the index
        // wrapping to 0.
        while (model->GetCurrentModuloIndex() != 0)
            model->IncrementSubRateModuloIndex();
        AddPianoTrack();
    }

    // Patch blocks lie 752 bytes apart: slot 2 starts at 40048 + 1504 = 41552.
    std::size_t PatchOffset() const { return 40048 + 752 * static_cast<std::size_t>(piano->GetPatchSlot()); }
    // Reads a whole T, not just one byte, at the given distance from the voice's own offset.
    template <class T> T VoiceByte(const Voice* voice, std::size_t offset) const
    {
        return Ring<T>(VoiceOffset(voice) + offset);
    }

    void AddPianoTrack()
    {
        track = NewInstrumentTrack(*performance, modelIndex);
        ASSERT_NE(track, nullptr);
        piano = dynamic_cast<ProgramPatchVLD1*>(track->GetProgram()->GetPatches().GetPatch(0)->GetPatch());
        ASSERT_NE(piano, nullptr);
        namespace Bank = PcmOscBank;
        const Poco::UUID sustained = PcmOscTestBank::MultiSampleUuid(Bank::ShortMono);
        const Poco::UUID oneShot = PcmOscTestBank::MultiSampleUuid(Bank::OneShot);
        VldPianoType& type = piano->GetPianoType();
        ASSERT_NE(AddVelocityLayer(type.GetPianoOsc().GetMultiSampleSet(), sustained, 1, 63), nullptr);
        ASSERT_NE(AddVelocityLayer(type.GetPianoOsc().GetMultiSampleSet(), sustained, 64, 127), nullptr);
        ASSERT_NE(AddVelocityLayer(type.GetPianoOsc().GetUnaCordaMultiSampleSet(), sustained, 1, 127),
                  nullptr);
        ASSERT_NE(AddVelocityLayer(type.GetResonanceOsc().GetMultiSampleSet(), sustained, 1, 127), nullptr);
        ASSERT_NE(AddVelocityLayer(type.GetNoteReleaseOsc().GetMultiSampleSet(), oneShot, 1, 127), nullptr);
        ASSERT_NE(AddVelocityLayer(type.GetNoteReleaseOsc().GetUnaCordaMultiSampleSet(), oneShot, 1, 127),
                  nullptr);
        ASSERT_NE(AddVelocityLayer(type.GetMechanicalNoiseOsc().GetMultiSampleSet(), oneShot, 1, 127),
                  nullptr);
        ASSERT_TRUE(TickUntilSounding(*track));
        sounding = static_cast<SoundingInstrumentTrackData*>(track->GetSoundingTrackData());
    }

    void Damper(int value) { Keyboard(0xB0, ProgramPatchVLD1::kDamperController, value); }

    // The piano's started voices.
    std::vector<Voice*> PianoVoices() const
    {
        std::vector<Voice*> voices;
        for (int v = 0; v < VoicePool::kNumVoices; ++v)
        {
            Voice& voice = VoicePool::mInstance.GetVoice(v);
            if (voice.IsStarted() && voice.GetProgramPatch() == piano)
                voices.push_back(&voice);
        }
        return voices;
    }
    // One note can sound both as a struck voice and as a resonance voice, so the flag has to match
    // too. With several matches the first in pool order wins; with none the result is null.
    Voice* VoiceOf(int note, bool resonance = false) const
    {
        for (Voice* voice : PianoVoices())
            if (voice->GetNoteNumber() == note && piano->IsSympatheticResonanceVoice(voice) == resonance)
                return voice;
        return nullptr;
    }
    // Strikes a key and waits until its voice has been processed once.
    Voice* Strike(int note, int velocity)
    {
        Keyboard(0x90, note, velocity);
        Voice* voice = nullptr;
        // Looks for the voice for up to 4 ticks; if it does not start by then, the result stays
        // null.
        for (int i = 0; i < 4 && voice == nullptr; ++i)
        {
            Tick();
            voice = VoiceOf(note);
        }
        // A voice is processed on one tick in 12, so 13 ticks reach it whichever list it is on.
        Ticks(13);
        return voice;
    }
    // Dereferences the state directly, so the voice must not be null.
    static VLD1VoiceSubRateParams& StateOf(Voice* voice) { return *VLD1VoiceSubRateParams::Of(voice); }

    SoundingInstrumentTrackData* sounding = nullptr;
    ProgramPatchVLD1* piano = nullptr;
};
} // namespace Quorvane::Testing
