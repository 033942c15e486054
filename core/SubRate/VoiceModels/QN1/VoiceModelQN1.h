#pragma once

#include "SubRate/VoiceModels/VoiceModelBase.h"
#include "Util/Singleton.h"

namespace Quorvane
{
// The analog-modelling synthesizer as the voice framework sees it. Its
// voices are spread over two lists processed on alternate ticks.
class VoiceModelQN1 : public VoiceModelBase, public Singleton<VoiceModelQN1, true>
{
  public:
    static constexpr int kNumSubRateLists = 2;

    using Singleton<VoiceModelQN1, true>::GetInstance;

    ~VoiceModelQN1() override;

    VoiceModelType GetVoiceModelType() const override { return 2; }
    const char* GetVoiceModelName() const override { return "QN-1 Analog Synthesizer"; }
    const char* GetVoiceModelTag() const override { return "QN-1"; }
    std::size_t GetProgramPatchSize() const override;
    unsigned GetVoiceModelSpecificVoiceAudioRateParamsSize() const override { return 280; }
    // The external input's slice.
    unsigned GetVoiceModelSpecificPatchAudioRateParamsSize() const override { return 8; }
    bool HasPatchAudioRateProcess() const override { return true; }
    ProgramPatchBase* CreateProgramPatch(Program* program) const override;
    Cost GetVoiceCost() const override { return {17300, 7600}; }
    Cost GetPatchCost() const override { return {5000, 8000}; }

  private:
    friend class Singleton<VoiceModelQN1, true>;
    VoiceModelQN1() : VoiceModelBase(kNumSubRateLists) {}
};
} // namespace Quorvane
