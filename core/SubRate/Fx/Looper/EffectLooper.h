#pragma once

#include "SubRate/Fx/Looper/LooperEffect.pb.h"
#include "SubRate/Fx/ParameterTableEffect.h"
#include "SubRate/Modulation/ModulationSourceSelector.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
struct LooperAudioRateParams
{
    int32_t wetGain;
    int32_t dryGain;
    int32_t record;     // 0x7FFFFFFF while the record gate is open
    int32_t fixed12;    // 260657
    int32_t fixed16;    // 0x7F000000
    int32_t reset;      // 0 while the reset gate is open, else -1
    int32_t fixed24;    // 0x40000000
    int32_t loopLength; // whole samples; 0 with the automatic length
    int32_t pan;        // Q31, (100 - pan) / 200
    int32_t autoLength; // 0x3FFFF with the automatic length, else 0
};
static_assert(sizeof(LooperAudioRateParams) == 40);
static_assert(offsetof(LooperAudioRateParams, record) == 8);
static_assert(offsetof(LooperAudioRateParams, reset) == 20);
static_assert(offsetof(LooperAudioRateParams, loopLength) == 28);
static_assert(offsetof(LooperAudioRateParams, autoLength) == 36);

// Records the input into a loop and plays it back; two gates, each a manual
// switch or a modulation source against a threshold, record and reset it.
class EffectLooper : public ParameterTableEffect<EffectLooper, TavuProtocolMessage::LooperEffect>
{
  public:
    static constexpr EffectAlgorithmType kType = 40;
    // The longest tempo-synchronised loop the DSP's memory holds.
    static constexpr float kMaxSyncedSamples = 196607.0f;

    EffectLooper(const EffectSlotConfiguration& configuration, const Algorithm& algorithm);

    using ParameterTableEffect::DoProcessSubRate;
    void DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block) override;
    void HandleChildValueChanged(Object* child, ChangeType changeType) override;

    static const EffectParameterTable kParameters;

  private:
    // Whether a gate is open: its switch, else its source above its threshold.
    static bool IsGateOpen(const BoolParameter& manual, const ModulationSourceSelector& source,
                           const IntParameter& threshold, const ModulationSourceData* data);

    void ChangeEnabled();
    void ChangeEnabledLoopTime();
    void ChangeEnabledBPMSync();
    void ChangeEnabledRecSwitch();
    void ChangeEnabledResetSwitch();

    ReadOnlyBoolParameter mRecGateStatus;
    BoolParameter mManualRecSwitch;
    ModulationSourceSelector mRecGateSource;
    IntParameter mRecGateThreshold;
    ReadOnlyBoolParameter mResetGateStatus;
    BoolParameter mManualResetSwitch;
    ModulationSourceSelector mResetGateSource;
    IntParameter mResetGateThreshold;
    BoolParameter mAutoSwitch;
    IntParameter mLoopTime;
    IntParameter mTempoSync;
    IntParameter mBPM;
    IntParameter mBaseNote;
    IntParameter mTimes;
    IntParameter mTimeOver;
    IntParameter mPan;

    static const EffectParameterRow kRows[];
    static const uint8_t kRecallOrder[];
};

using EffectAlgorithmLooper = EffectAlgorithm<EffectLooper>;
} // namespace Quorvane
