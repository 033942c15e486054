/*
 * Declares a stereo modulated delay and the 108-byte block through which it feeds the DSP. Each
 * tick the effect reads its parameters and rewrites the block, whose layout the assertions below
 * hold fixed. The parameters are plain members; a static row table gives them their names,
 * defaults, storage fields and block offsets. The LFO is a member as well, but stands outside that
 * table and needs its own handling.
 */
#pragma once

#include "SubRate/Components/EffectOwnLfo/EffectLfoAudioRateParams.h"
#include "SubRate/Components/EffectOwnLfo/EffectOwnLfo.h"
#include "SubRate/Fx/ModulationDelay/ModulationDelayEffect.pb.h"
#include "SubRate/Fx/ParameterTableEffect.h"
#include "SubRate/Modulation/ModulationSourceSelector.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
enum ModulationDelayMode
{
    ModulationDelayModeLfo = 0,
    ModulationDelayModeManual = 1,
};

// Selects which of the block's two direction words is full scale. The opposite choice is the
// default.
enum ManualModulationLR
{
    ManualModulationCoordinate = 0, // "L/R:+/+"
    ManualModulationOpposite = 1,   // "L/R:+/-"
};

// The DSP reads this by position, so order, sizes and the gap after lfoMode are part of the
// interface. Thirteen 32-bit words put lfoMode at byte 52.
struct ModulationDelayAudioRateParams
{
    int32_t wetGain;
    int32_t dryGain;
    int32_t feedbackLeft; // Q31
    int32_t feedbackRight;
    // At most 120000 x 2048 = 245760000 when synced.
    int32_t delayLeft; // samples at 48 kHz, Q11
    int32_t delayRight;
    // Exactly one of this and oppositeDirection is 0x7FFFFFFF; the other is 0.
    int32_t sameDirection;
    int32_t oppositeDirection;
    int32_t manualValue;    // Q31
    int32_t manualResponse; // Q31
    // 0x7FFFFFFF while the trigger source is above its threshold, otherwise 0.
    int32_t resetTrigger;
    int32_t fixed44; // 0x7FF00000
    int32_t fixed48; // 0x40000000
    uint8_t lfoMode; // 1 for "LFO"; the three bytes after it are not written
    uint8_t unwritten53[3];
    // The default of 35 percent gives 257 samples and 100 percent gives 8640.
    int32_t depthLeft; // samples, Q11
    int32_t depthRight;
    EffectStereoLfoAudioRateParams lfo;
    int32_t smoothing; // 0x7FFFFFFF off, else the rate in Q16
};
// A field added, removed or resized stops the build here instead of silently shifting what the DSP
// reads.
static_assert(sizeof(ModulationDelayAudioRateParams) == 108);
static_assert(offsetof(ModulationDelayAudioRateParams, feedbackLeft) == 8);
static_assert(offsetof(ModulationDelayAudioRateParams, delayLeft) == 16);
static_assert(offsetof(ModulationDelayAudioRateParams, sameDirection) == 24);
static_assert(offsetof(ModulationDelayAudioRateParams, manualValue) == 32);
static_assert(offsetof(ModulationDelayAudioRateParams, resetTrigger) == 40);
static_assert(offsetof(ModulationDelayAudioRateParams, lfoMode) == 52);
static_assert(offsetof(ModulationDelayAudioRateParams, depthLeft) == 56);
static_assert(offsetof(ModulationDelayAudioRateParams, lfo) == 64);
static_assert(offsetof(ModulationDelayAudioRateParams, smoothing) == 104);

// A stereo delay whose times its own stereo LFO or a manual value sweeps;
// each side's time is free or tempo-synchronised.
class EffectModulationDelay
    : public ParameterTableEffect<EffectModulationDelay, TavuProtocolMessage::ModulationDelayEffect>
{
  public:
    static constexpr EffectAlgorithmType kType = 43;
    // The longest delay the DSP's line holds (2.5 s).
    static constexpr float kMaxSyncedSamples = 120000.0f;

    EffectModulationDelay(const EffectSlotConfiguration& configuration, const Algorithm& algorithm);
    ~EffectModulationDelay() override;

    using ParameterTableEffect::DoProcessSubRate;
    void DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block) override;
    void Store(TavuProtocolMessage::ModulationDelayEffect& message) const override;
    void Recall(const TavuProtocolMessage::ModulationDelayEffect& message) override;
    void HandleChildValueChanged(Object* child, ChangeType changeType) override;

    void EnableLFOParameters();
    void EnableModulationParameters();
    void ChangeModulationEnabled();
    void ChangeDelayTimeEnabled();

    static const EffectParameterTable kParameters;

    // Hands out the member itself, so the reference is valid only while the effect lives.
    EffectStereoLfo& GetLfo() { return mLfo; }

  private:
    // Called once per side and tick with the same sync and bpm; it may also write timeOver.
    int32_t DelayWord(IntParameter& time, IntParameter& baseNote, IntParameter& times, IntParameter& timeOver,
                      int sync, float bpm, const ModulationSourceData* data);

    IntParameter mModulationMode;
    IntParameter mManualModulation;
    IntParameter mManualValue;
    IntParameter mManualResponse;
    ModulationSourceSelector mResetTriggerSource;
    IntParameter mResetTriggerThreshold;
    // Not in kRows: the constructor inserts it among the children, and Store, Recall and the
    // destructor each handle it explicitly.
    EffectStereoLfo mLfo;
    IntParameter mDelayTimeLeft;
    IntParameter mDepthLeft;
    IntParameter mFeedbackLeft;
    IntParameter mDelayTimeRight;
    IntParameter mDepthRight;
    IntParameter mFeedbackRight;
    IntParameter mTempoSync;
    IntParameter mBPM;
    IntParameter mBaseNoteLeft;
    IntParameter mTimesLeft;
    IntParameter mTimeOverLeft;
    IntParameter mBaseNoteRight;
    IntParameter mTimesRight;
    IntParameter mTimeOverRight;
    BoolParameter mSmoothing;
    IntParameter mSmoothingRate;

    static const EffectParameterRow kRows[];
    // Positions in kRows, in the order in which the stored fields are recalled.
    static const uint8_t kRecallOrder[];
};

using EffectAlgorithmModulationDelay = EffectAlgorithm<EffectModulationDelay>;
} // namespace Quorvane
