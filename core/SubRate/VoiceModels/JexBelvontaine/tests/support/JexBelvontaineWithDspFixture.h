#pragma once

// A performance with one transistor combo organ track, played through the
// engine's slice against the DSP stand-in in virtual time. The organ's
// recorded data is not loaded: its records describe no PCM.

#include "Bank/InstrumentTrack.h"
#include "Bank/Program.h"
#include "SubRate/VoiceModels/JexBelvontaine/ProgramPatchJexBelvontaine.h"
#include "SubRate/VoiceModels/JexBelvontaine/VoiceModelJexBelvontaine.h"
#include "SubRate/VoiceModels/VoicePool.h"
#include "SubRate/VoiceModels/tests/support/VoicesWithDspFixture.h"

#include <vector>

namespace Quorvane::Testing
{
class JexBelvontaineWithDspFixture : public VoicesWithDspFixture
{
  protected:
    JexBelvontaineWithDspFixture() : VoicesWithDspFixture("Combo Organ") {}

    void SetUp() override
    {
        // Before the shared test models: their stand-in organ has this type
        // and steps aside for the real one.
        VoiceModelManager* registry = VoiceModelManager::GetInstance();
        if (registry != nullptr && registry->GetVoiceModelIndex(VoiceModelJexBelvontaine::kType) == 0)
            registry->RegisterNewVoiceModel(VoiceModelJexBelvontaine::GetInstance());
        VoicesWithDspFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        organIndex = registry->GetVoiceModelIndex(VoiceModelJexBelvontaine::kType);
        ASSERT_EQ(registry->GetVoiceModel(organIndex), VoiceModelJexBelvontaine::GetInstance());
        ASSERT_TRUE(host->SetVoiceModelType(organIndex, VoiceModelJexBelvontaine::kType));
        VoiceModelJexBelvontaine* model = VoiceModelJexBelvontaine::GetInstance();
        while (model->GetCurrentModuloIndex() != 0)
            model->IncrementSubRateModuloIndex();
        track = AddSoundingInstrumentTrack(organIndex);
        ASSERT_NE(track, nullptr);
        patch = dynamic_cast<ProgramPatchJexBelvontaine*>(
            track->GetProgram()->GetPatches().GetPatch(0)->GetPatch());
        ASSERT_NE(patch, nullptr);
        for (int i = 0; i < 2; ++i)
            Tick();
    }

    void Ticks(int count)
    {
        for (int i = 0; i < count; ++i)
            Tick();
    }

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
    ProgramPatchJexBelvontaine* patch = nullptr;
};
} // namespace Quorvane::Testing
