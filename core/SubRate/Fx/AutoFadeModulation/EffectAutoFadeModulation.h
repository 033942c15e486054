#pragma once

#include "SubRate/Components/EffectOwnLfo/EffectLfoAudioRateParams.h"
#include "SubRate/Components/EffectOwnLfo/EffectOwnLfo.h"
#include "SubRate/Fx/AutoFadeModulation/AutoFadeModulationEffect.pb.h"
#include "SubRate/Fx/AutoFadeModulation/EffectAutoFade.h"
#include "SubRate/Fx/ParameterTableEffect.h"
#include "SubRate/Modulation/ModulationSourceSelector.h"
#include "Util/KeptResult.h"

#include <cstddef>
#include <cstdint>
#include <utility>

namespace Quorvane
{
struct AutoFadeModulationAudioRateParams
{
    int32_t wetGain;
    int32_t dryGain;
    int32_t delayLeft;   // samples
    int32_t delayRight;  // samples
    int32_t depth;       // delay LFO depth coefficient
    int32_t feedback;    // Q31, signed
    int32_t highDamping; // Q31
    int32_t preFade;     // samples x 256
    int32_t speedOffset; // rate-word units
    int32_t wetOffset;   // Q31, target wet minus wet
    int32_t dryOffset;   // Q31, target dry minus dry
    int32_t fadeRate;    // 16.16
    int32_t trigger;     // 0x3FFFFFFF while open
    int32_t fixed52;     // 0x7FFFFFFF
    int32_t fixed56;     // 0x000FFFFF
    EffectStereoLfoAudioRateParams lfo;
};
static_assert(sizeof(AutoFadeModulationAudioRateParams) == 100);
static_assert(offsetof(AutoFadeModulationAudioRateParams, delayLeft) == 8);
static_assert(offsetof(AutoFadeModulationAudioRateParams, depth) == 16);
static_assert(offsetof(AutoFadeModulationAudioRateParams, preFade) == 28);
static_assert(offsetof(AutoFadeModulationAudioRateParams, speedOffset) == 32);
static_assert(offsetof(AutoFadeModulationAudioRateParams, fadeRate) == 44);
static_assert(offsetof(AutoFadeModulationAudioRateParams, trigger) == 48);
static_assert(offsetof(AutoFadeModulationAudioRateParams, fixed56) == 56);
static_assert(offsetof(AutoFadeModulationAudioRateParams, lfo) == 60);

// A modulated stereo delay whose LFO speed and wet/dry fade towards targets
// once a trigger crosses its threshold.
class EffectAutoFadeModulation
    : public ParameterTableEffect<EffectAutoFadeModulation, TavuProtocolMessage::AutoFadeModulationEffect>
{
  public:
    static constexpr EffectAlgorithmType kType = 4;

    EffectAutoFadeModulation(const EffectSlotConfiguration& configuration, const Algorithm& algorithm);
    ~EffectAutoFadeModulation() override;

    using ParameterTableEffect::DoProcessSubRate;
    void DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block) override;
    void Store(TavuProtocolMessage::AutoFadeModulationEffect& message) const override;
    void Recall(const TavuProtocolMessage::AutoFadeModulationEffect& message) override;
    void HandleChildValueChanged(Object* child, ChangeType changeType) override;

    static const EffectParameterTable kParameters;
    static constexpr bool kWordsFollowValues = true;

    ModulationSourceSelector& GetTriggerSource() { return mTriggerSource; }
    unsigned GetFadeTargetCount() const { return mFadeTarget.GetCount(); }
    EffectStereoLfo& GetLfo() { return mLfo; }

  private:
    void ChangeEnabled();

    ModulationSourceSelector mTriggerSource;
    IntParameter mThreshold;
    IntParameter mRate;
    IntParameter mPreFade;
    BoolParameter mLfoFade;
    IntParameter mLfoFadeDepth;
    BoolParameter mWetDryFade;
    IntParameter mWetDryFadeDepth;
    IntParameter mDelayLeft;
    IntParameter mDelayRight;
    IntParameter mDepth;
    IntParameter mFeedback;
    IntParameter mHighDamping;
    EffectStereoLfo mLfo;
    EffectAutoFade mFade;
    // The fade's words are functions of these alone (its variant fixed).
    struct SpeedOffsetInputs
    {
        bool fadeOn;
        int32_t depthQ14;
        int sync;
        int type;
        int32_t rate; // the LFO's rate word of this tick
        bool operator==(const SpeedOffsetInputs&) const = default;
    };
    KeptResult<int32_t, int32_t> mFadeRate;
    KeptResult<int32_t, int32_t> mPreFadeDelay;
    KeptResult<SpeedOffsetInputs, int32_t> mSpeedOffset;
    // The wet/dry pair the fade aims at, by its Q30 value.
    KeptResult<int, std::pair<int32_t, int32_t>> mFadeTarget;

    static const EffectParameterRow kRows[];
};
} // namespace Quorvane
