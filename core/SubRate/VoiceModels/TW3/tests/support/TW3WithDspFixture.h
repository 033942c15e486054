/*
 * Sets up a track that plays the tonewheel organ and gives tests ways to advance time, find the
 * organ's voices and locate their data. SetUp registers the model if needed, tells the DSP host
 * about it, resets the model's modulo index, adds the track and runs two ticks. Tests derive from
 * the fixture and use its track and patch pointers, which are valid only after SetUp has
 * succeeded.
 */
#pragma once

// A performance with one tonewheel organ track, played through the engine's
// slice against the DSP stand-in in virtual time.

#include "Bank/InstrumentTrack.h"
#include "Bank/Program.h"
#include "SubRate/VoiceModels/TW3/ProgramPatchTW3.h"
#include "SubRate/VoiceModels/TW3/VoiceModelTW3.h"
#include "SubRate/VoiceModels/VoicePool.h"
#include "SubRate/VoiceModels/tests/support/VoicesWithDspFixture.h"

#include <vector>

namespace Quorvane::Testing
{
class TW3WithDspFixture : public VoicesWithDspFixture
{
  protected:
    TW3WithDspFixture() : VoicesWithDspFixture("Organ") {}

    void SetUp() override
    {
        VoicesWithDspFixture::SetUp();
        // A skip or fatal failure in the base SetUp ends that function alone, so it has to be
        // checked here before host is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        VoiceModelManager* registry = VoiceModelManager::GetInstance();
        organIndex = registry->GetVoiceModelIndex(VoiceModelTW3::kType);
        // Index 0 means the type isn't registered. The registry outlives a single test, so a later
        // test in the same process finds the model already there.
        if (organIndex == 0)
        {
            ASSERT_TRUE(registry->RegisterNewVoiceModel(VoiceModelTW3::GetInstance()));
            organIndex = registry->GetVoiceModelIndex(VoiceModelTW3::kType);
        }
        // The fixture's host was mapped after the registration: tell the DSP.
        ASSERT_TRUE(host->SetVoiceModelType(organIndex, VoiceModelTW3::kType));
        // Each test starts at modulo index 0, whatever ran in this process before.
        VoiceModelTW3* model = VoiceModelTW3::GetInstance();
        // The model is a singleton, so its index carries over between tests. The loop relies on
        // the increment wrapping round to 0.
        while (model->GetCurrentModuloIndex() != 0)
            model->IncrementSubRateModuloIndex();
        track = AddSoundingInstrumentTrack(organIndex);
        ASSERT_NE(track, nullptr);
        // The cast gives null if the track's first patch is some other type, and the assertion
        // below then stops the setup.
        patch = dynamic_cast<ProgramPatchTW3*>(track->GetProgram()->GetPatches().GetPatch(0)->GetPatch());
        ASSERT_NE(patch, nullptr);
        // These two ticks have passed before a test body begins, so a test counts its own ticks
        // from there.
        for (int i = 0; i < 2; ++i)
            Tick();
    }

    void Ticks(int count)
    {
        for (int i = 0; i < count; ++i)
            Tick();
    }

    // The patch's started voices.
    std::vector<Voice*> OrganVoices() const
    {
        std::vector<Voice*> voices;
        for (int v = 0; v < VoicePool::kNumVoices; ++v)
        {
            Voice& voice = VoicePool::mInstance.GetVoice(v);
            // A voice that was acquired but hasn't started yet is left out, as are other patches'
            // voices.
            if (voice.IsStarted() && voice.GetProgramPatch() == patch)
                voices.push_back(&voice);
        }
        return voices;
    }
    // Returns the first match in pool order, or null. A voice of the note that has already been
    // released doesn't count.
    Voice* VoiceOf(int note) const
    {
        for (Voice* voice : OrganVoices())
            if (voice->GetNoteNumber() == note && voice->GetState() == Voice::Sounding)
                return voice;
        return nullptr;
    }

    // Byte offsets grow by a fixed stride: slot 2 gives 40048 + 2 * 752 = 41552, and voice 3 below
    // gives 112 + 3 * 312 = 1048. The patch base equals 112 + 128 * 312, the end of 128 voice
    // strides, so these constants have to change together.
    std::size_t PatchOffset() const { return 40048 + 752 * static_cast<std::size_t>(patch->GetPatchSlot()); }
    static std::size_t VoiceOffset(const Voice* voice)
    {
        return 112 + 312 * static_cast<std::size_t>(voice->GetVoiceNumber());
    }

    int organIndex = 0;
    InstrumentTrack* track = nullptr;
    ProgramPatchTW3* patch = nullptr;
};
} // namespace Quorvane::Testing
