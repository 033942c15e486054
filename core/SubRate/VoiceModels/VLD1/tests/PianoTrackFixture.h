/*
 * Runs the voice framework inside a test without a real DSP. SetUp registers the model, adds the
 * sample bank, starts the host and the performance and adds the track; Tick then plays one
 * sub-rate step at a time, and TearDown checks that voices and patch slots all came back. Request
 * asks the patch directly which voices a note would need, using the same channel values that Hold
 * changes, so both need a finished SetUp.
 */
#pragma once

// A performance with one piano track of the piano voice model, ticked by
// hand with the DSP's status one tick behind; its piano plays a test bank's
// multisample in two normal layers (1..63, 64..127) and one una-corda
// layer, and its resonance oscillator in one layer.

#include "Bank/PCM/SampleBankManager.h"
#include "Bank/PCM/tests/FlatBankTestSupport.h"
#include "Bank/Program.h"
#include "Bank/VoiceAssignmentSettings.h"
#include "Engine/SlotAllocator.h"
#include "Engine/tests/TempPlatformRoot.h"
#include "Object/TavuUuid.h"
#include "SubRate/VoiceModels/TimbreVoiceAllocator.h"
#include "SubRate/VoiceModels/VLD1/ProgramPatchVLD1.h"
#include "SubRate/VoiceModels/VLD1/VoiceModelVLD1.h"
#include "SubRate/VoiceModels/VldVoiceInitialState.h"
#include "SubRate/VoiceModels/VoiceInitialState.h"
#include "SubRate/VoiceModels/tests/support/DspSliceFixture.h"
#include "Util/FixedPoint.h"
#include "platform/PhysicalMemory/PhysicalMemory.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace Quorvane::Testing
{
constexpr uint16_t kPianoRequestBank = 61;

// Carries the bank number under which SetUp adds the sample bank, so that the layers can find
// their sample there.
inline Poco::UUID PianoRequestMultiSample()
{
    return TavuUuid(0, TavuUuid::KindMultiSample, kPianoRequestBank, 0).ToPocoUuid();
}

class PianoTrackFixture : public ::testing::Test, protected HandTickedPerformanceParts
{
  protected:
    void SetUp() override
    {
        VoiceModelManager* registry = VoiceModelManager::GetInstance();
        ASSERT_NE(registry, nullptr);
        // The registry outlives the single test, hence the registration that happens once. Index 0
        // stands for a model that is not registered.
        pianoIndex = RegisterVoiceModelOnce(VoiceModelType{5}, VoiceModelVLD1::GetInstance());
        ASSERT_NE(pianoIndex, 0);
        ASSERT_EQ(registry->GetVoiceModel(pianoIndex), VoiceModelVLD1::GetInstance());

        TestBankBuilder builder;
        builder.AddSourceSample();
        builder.AddSimpleMultiSample();
        SampleBankManager::GetInstance()->AddBank(
            kPianoRequestBank, std::make_unique<SampleBankFlat>(ToBuffer(builder.Finish(kPianoRequestBank))));

        ConfigureTestCost(cost);
        // A fatal failure inside a helper returns only from that helper; the macro makes SetUp
        // stop as well, before it uses a host that did not start.
        ASSERT_NO_FATAL_FAILURE(StartTestHost(host));
        status = MapDspStatusArea(dspSide);
        ASSERT_NE(status, nullptr);
        engine = Engine::GetInstance();
        UseTestCost();
        performance = std::make_unique<Performance>();
        performance->Activate(0, true);
        AddPianoTrack();
    }
    void TearDown() override
    {
        // Must come before the two counts below, which expect the performance to have given back
        // its voices and its patch slot.
        EndPerformance();
        EXPECT_EQ(VoicePool::mInstance.GetNumFreeVoices(), VoicePool::kNumVoices);
        EXPECT_EQ(PatchSlotManager::GetInstance()->GetNumAllocated(), 0);
        host.reset();
        SampleBankManager::GetInstance()->DeleteBank(kPianoRequestBank, nullptr);
    }
    void Tick()
    {
        ++AudioTick::sCurrent;
        host->GetWorkingParams().tick = AudioTick::sCurrent;
        // Every status block reports the tick before: at tick 100 the DSP seems to have finished
        // 99.
        for (AudioRateStatus& block : status->blocks)
            block.dspTick = AudioTick::sCurrent - 1;
        host->ReceiveAudioRateStatusFromDsp();
        RunSubRateTasks(*engine);
        VoicePool& pool = VoicePool::mInstance;
        // Stolen voices are freed before the waiting triggers are processed, and the modulo index
        // moves on last, so that the whole tick works with one index.
        pool.FreeStolenVoices();
        pool.ProcessPendingVoiceTriggers();
        pool.ProcessDelayedVoiceTriggers();
        performance->ProcessSubRate();
        RebuildChangedMixerChannelList(*performance);
        pool.StaggerStartVoices();
        pool.IncrementSubRateModuloIndex();
    }
    void AddPianoTrack()
    {
        track = NewInstrumentTrack(*performance, pianoIndex);
        ASSERT_NE(track, nullptr);
        // The cast gives null if the track was built with another model's patch, which the next
        // line catches.
        piano = dynamic_cast<ProgramPatchVLD1*>(track->GetProgram()->GetPatches().GetPatch(0)->GetPatch());
        ASSERT_NE(piano, nullptr);
        const Poco::UUID sample = PianoRequestMultiSample();
        VldPianoType& type = piano->GetPianoType();
        ASSERT_NE(AddVelocityLayer(type.GetPianoOsc().GetMultiSampleSet(), sample, 1, 63), nullptr);
        ASSERT_NE(AddVelocityLayer(type.GetPianoOsc().GetMultiSampleSet(), sample, 64, 127), nullptr);
        ASSERT_NE(AddVelocityLayer(type.GetPianoOsc().GetUnaCordaMultiSampleSet(), sample, 1, 127), nullptr);
        ASSERT_NE(AddVelocityLayer(type.GetResonanceOsc().GetMultiSampleSet(), sample, 1, 127), nullptr);
        // Twelve ticks are one full round of the model's 12 modulo lists.
        for (int i = 0; i < 12; ++i)
            Tick();
        ASSERT_TRUE(TrackHoldsMixerChannel(*track));
        sounding = static_cast<SoundingInstrumentTrackData*>(track->GetSoundingTrackData());
    }
    ChannelValuesBase& Channel() { return sounding->GetMutableChannelValues(); }
    // The states the piano asks for, read and given back to the pool.
    std::vector<VldVoiceInitialState> Request(int note, int velocity, std::vector<int>* notes = nullptr)
    {
        std::vector<VoiceInitialState*> states;
        piano->AppendRequiredVoiceInfo(MidiMessage::NoteOn(1, note, static_cast<unsigned char>(velocity)), 1,
                                       states, &Channel());
        std::vector<VldVoiceInitialState> records;
        for (VoiceInitialState* state : states)
        {
            // The record is copied out first, since the state goes back to the pool a few lines
            // below.
            records.push_back(VldVoiceInitialState::Read(state));
            if (notes != nullptr)
                notes->push_back(state->noteMessage.GetNoteNumber());
            VoiceInitialStatePool::mInstance.Free(state);
        }
        return records;
    }
    void Hold(int note) { Channel().HandleMidiBytes(0x90, static_cast<uint8_t>(note), 100); }
    // Values outside 0..127 cannot arrive as MIDI bytes: tests write them.
    NoteNumberHistory& HeldNotes() { return const_cast<NoteNumberHistory&>(Channel().GetHeldNotes()); }
    // Empties the held notes at once, without sending note-offs.
    void ReleaseHeld() { HeldNotes().Clear(); }

    int pianoIndex = 0;
    // Borrowed pointers, set by AddPianoTrack and not deleted here.
    InstrumentTrack* track = nullptr;
    SoundingInstrumentTrackData* sounding = nullptr;
    ProgramPatchVLD1* piano = nullptr;
};

} // namespace Quorvane::Testing
