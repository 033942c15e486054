#pragma once

#include "SubRate/VoiceModels/VoiceModelBase.h"
#include "Util/Singleton.h"

namespace Quorvane
{
// The PCM synthesizer as the voice framework sees it. Its voices are spread
// over 12 sub-rate lists; it has no patch process.
class VoiceModelPM1 : public VoiceModelBase, public Singleton<VoiceModelPM1, true>
{
  public:
    using Singleton<VoiceModelPM1, true>::GetInstance;

    ~VoiceModelPM1() override;

    VoiceModelType GetVoiceModelType() const override { return 1; }
    const char* GetVoiceModelName() const override { return "PM-1 PCM Synthesizer"; }
    const char* GetVoiceModelTag() const override { return "PM-1"; }
    std::size_t GetProgramPatchSize() const override;
    unsigned GetVoiceModelSpecificVoiceAudioRateParamsSize() const override { return 204; }
    ProgramPatchBase* CreateProgramPatch(Program* program) const override;
    Cost GetVoiceCost() const override { return {8100, 2500}; }
    Cost GetPatchCost() const override { return {0, 10000}; }

  private:
    friend class Singleton<VoiceModelPM1, true>;
    VoiceModelPM1();
};
} // namespace Quorvane
