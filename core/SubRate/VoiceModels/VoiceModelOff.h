#pragma once

#include "SubRate/VoiceModels/ProgramPatchBase.h"
#include "SubRate/VoiceModels/VoiceModelBase.h"

namespace Quorvane
{
// The patch of a slot whose voice type is "Off": it takes part in the
// program like any patch but never asks for voices.
class ProgramPatchOff : public ProgramPatchBase
{
  public:
    ProgramPatchOff(Program* program, bool randomPanAvailable);
    ~ProgramPatchOff() override;

    VoiceModelBase* GetVoiceModel() const override;
    int32_t GetCurrentTotalPatchLevelQ15(Voice* /*voice*/) const override { return 0; }
    bool IsVoiceReleaseComplete(Voice* /*voice*/) const override { return true; }
    void DoAppendRequiredVoiceInfo(const MidiMessage& /*noteMessage*/,
                                   std::vector<VoiceInitialState*>& /*states*/) override
    {
    }
    void DoTriggerVoice(Voice* /*voice*/) override {}
    void DoReleaseVoice(Voice* /*voice*/) override {}
    void DoQuickReleaseVoice(Voice* /*voice*/) override {}
    void DoStealVoice(Voice* /*voice*/) override {}
    void DoProcessVoiceListSubRate(Voice* /*first*/, int /*count*/) override {}
};

// Always at index 0 of the registry: index 0 and every unknown type or name
// mean no sound. No modulo lists, no blocks, no cost.
class VoiceModelOff : public VoiceModelBase
{
  public:
    // Created on first use; lives until the process ends.
    static VoiceModelOff* GetInstance();

    VoiceModelType GetVoiceModelType() const override { return 0; }
    const char* GetVoiceModelName() const override { return "Off"; }
    const char* GetVoiceModelTag() const override { return ""; }
    std::size_t GetProgramPatchSize() const override { return sizeof(ProgramPatchOff); }
    unsigned GetVoiceModelSpecificVoiceAudioRateParamsSize() const override { return 0; }
    ProgramPatchBase* CreateProgramPatch(Program* program) const override;
    Cost GetVoiceCost() const override { return Cost::Zero; }
    Cost GetPatchCost() const override { return Cost::Zero; }

  private:
    VoiceModelOff() : VoiceModelBase(0) {}
};
} // namespace Quorvane
