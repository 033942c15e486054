#pragma once

// A performance with one organ track, played through the engine's slice
// against the DSP stand-in in virtual time. The organs differ only in their
// model and patch classes, and in what their data needs before the track.

#include "Bank/InstrumentTrack.h"
#include "Bank/Program.h"
#include "SubRate/VoiceModels/VoicePool.h"
#include "SubRate/VoiceModels/tests/support/VoicesWithDspFixture.h"

#include <vector>

namespace Quorvane::Testing
{
template <class Model, class Patch> class OrganWithDspFixture : public VoicesWithDspFixture
{
  protected:
    explicit OrganWithDspFixture(const char* trackName) : VoicesWithDspFixture(trackName) {}

    // Before the shared test models, when one of them stands in for this
    // organ's type and must step aside for the real one.
    static void RegisterOrgan() { RegisterVoiceModelOnce(Model::kType, Model::GetInstance()); }

    // What the organ's data needs before the model plays (none by default).
    virtual void SetUpOrganData() {}

    void SetUp() override
    {
        VoicesWithDspFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        SetUpOrganData();
        if (HasFatalFailure())
            return;
        RegisterOrgan();
        VoiceModelManager* registry = VoiceModelManager::GetInstance();
        organIndex = registry->GetVoiceModelIndex(Model::kType);
        ASSERT_NE(organIndex, 0);
        ASSERT_EQ(registry->GetVoiceModel(organIndex), Model::GetInstance());
        // The fixture's host was mapped after the registration: tell the DSP.
        ASSERT_TRUE(host->SetVoiceModelType(organIndex, Model::kType));
        // Each test starts at modulo index 0, whatever ran in this process before.
        Model* model = Model::GetInstance();
        while (model->GetCurrentModuloIndex() != 0)
            model->IncrementSubRateModuloIndex();
        track = AddSoundingInstrumentTrack(organIndex);
        ASSERT_NE(track, nullptr);
        patch = dynamic_cast<Patch*>(track->GetProgram()->GetPatches().GetPatch(0)->GetPatch());
        ASSERT_NE(patch, nullptr);
        Ticks(2);
    }

    // Every key up, and the voices let go once the DSP says so.
    void ReleaseOrganVoices()
    {
        if (patch == nullptr)
            return;
        for (Voice* voice : OrganVoices())
            Keyboard(0x80 | static_cast<uint8_t>(voice->GetChannelIndex()), voice->GetNoteNumber(), 0);
        for (int i = 0; i < 60 && !OrganVoices().empty(); ++i)
            Tick();
        EXPECT_TRUE(OrganVoices().empty());
    }

    // The patch's started voices.
    std::vector<Voice*> OrganVoices() const
    {
        std::vector<Voice*> voices;
        for (int v = 0; v < VoicePool::kNumVoices; ++v)
        {
            Voice& voice = VoicePool::mInstance.GetVoice(v);
            if (voice.IsStarted() && voice.GetProgramPatch() == patch)
                voices.push_back(&voice);
        }
        return voices;
    }
    Voice* VoiceOf(int note) const
    {
        for (Voice* voice : OrganVoices())
            if (voice->GetNoteNumber() == note && voice->GetState() == Voice::Sounding)
                return voice;
        return nullptr;
    }

    std::size_t PatchOffset() const { return 40048 + 752 * static_cast<std::size_t>(patch->GetPatchSlot()); }
    static std::size_t VoiceOffset(const Voice* voice)
    {
        return 112 + 312 * static_cast<std::size_t>(voice->GetVoiceNumber());
    }

    int organIndex = 0;
    InstrumentTrack* track = nullptr;
    Patch* patch = nullptr;
};
} // namespace Quorvane::Testing
