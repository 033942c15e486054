#pragma once

#include "SubRate/VoiceModels/VoiceModelBase.h"
#include "Util/Singleton.h"

namespace Quorvane
{
// The acoustic piano as the voice framework sees it. Its voices are spread
// over 12 sub-rate ticks, each voice processed on one tick in 12.
class VoiceModelVLD1 : public VoiceModelBase, public Singleton<VoiceModelVLD1, true>
{
  public:
    static constexpr int kNumModuloLists = 12;

    using Singleton<VoiceModelVLD1, true>::GetInstance;

    ~VoiceModelVLD1() override;

    VoiceModelType GetVoiceModelType() const override { return 5; }
    const char* GetVoiceModelName() const override { return "VLD-2 Premium Piano"; }
    const char* GetVoiceModelTag() const override { return "VLD-2"; }
    std::size_t GetProgramPatchSize() const override;
    unsigned GetVoiceModelSpecificVoiceAudioRateParamsSize() const override { return 256; }
    unsigned GetVoiceModelSpecificPatchAudioRateParamsSize() const override { return 80; }
    bool HasPatchAudioRateProcess() const override { return true; }
    ProgramPatchBase* CreateProgramPatch(Program* program) const override;
    Cost GetVoiceCost() const override { return {8000, 3500}; }
    Cost GetPatchCost() const override { return {7000, 10000}; }

  private:
    friend class Singleton<VoiceModelVLD1, true>;
    VoiceModelVLD1() : VoiceModelBase(kNumModuloLists) {}
};
} // namespace Quorvane
