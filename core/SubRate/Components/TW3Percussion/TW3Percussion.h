#pragma once

#include "Parameter/Descriptors/GainParameterDescriptors.h"
#include "Parameter/ParameterBase.h"
#include "Parameter/ParameterControlTaper.h"
#include "Parameter/ParameterDescriptor.h"
#include "Parameter/UnroutedInputs.h"
#include "Storage/StorableServerObject.h"
#include "SubRate/Components/Modulator/MultiplicativelyModulatedQuantizedTimeParameterDescriptor.h"
#include "SubRate/Components/TW3Percussion/TW3Percussion.pb.h"
#include "SubRate/Modulation/SwitchAndExpressionModulation.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
class ModulationSourceData;

// The percussion's decay, 0.04 to 2.75 s in steps of 1/24000 s (960 to
// 66000), with a knob that spends its first three quarters below a second.
class DecayTimeParameterDescriptor : public AudioRateMultiplicativelyModulatedQuantizedTimeParameterDescriptor
{
  public:
    class ControlTaper : public PiecewiseLinearParameterControlTaper
    {
      public:
        explicit ControlTaper(const DecayTimeParameterDescriptor& descriptor);
    };

    DecayTimeParameterDescriptor();

    const ParameterControlTaper* GetControlTaper() const override { return &mTaper; }

  private:
    ControlTaper mTaper;
};

// "Loud" or "Soft".
class LevelSwitchParameterDescriptor : public FixedStringListParameterDescriptor
{
  public:
    LevelSwitchParameterDescriptor();
};

// "Slow" or "Fast".
class DecaySwitchParameterDescriptor : public FixedStringListParameterDescriptor
{
  public:
    DecaySwitchParameterDescriptor();
};

// "2nd" or "3rd".
class HarmonicSwitchParameterDescriptor : public FixedStringListParameterDescriptor
{
  public:
    HarmonicSwitchParameterDescriptor();
};

// The percussion's slice of the patch block, read by the DSP. Bytes 2-3 and
// 14-15 are never written.
struct TW3PercussionAudioRateParams
{
    uint8_t on;
    uint8_t gate;
    uint8_t unwritten2[2];
    uint32_t decayStep;      // ceil((2^31 - 1) / t), t in 1/24000 s
    int16_t level;           // Q15
    int16_t drawbarGains[2]; // Q15, lower then upper
    uint8_t unwritten14[2];
};
static_assert(sizeof(TW3PercussionAudioRateParams) == 16);
static_assert(offsetof(TW3PercussionAudioRateParams, on) == 0);
static_assert(offsetof(TW3PercussionAudioRateParams, gate) == 1);
static_assert(offsetof(TW3PercussionAudioRateParams, unwritten2) == 2);
static_assert(offsetof(TW3PercussionAudioRateParams, decayStep) == 4);
static_assert(offsetof(TW3PercussionAudioRateParams, level) == 8);
static_assert(offsetof(TW3PercussionAudioRateParams, drawbarGains) == 10);
static_assert(offsetof(TW3PercussionAudioRateParams, unwritten14) == 14);

// In the patch's sub-rate state. The oscillator reads enable, harmonic and
// manual index through pointers, the key click the manual index.
struct TW3PercussionSubRateParams
{
    enum Harmonic : uint8_t
    {
        HarmonicSecond = 0,
        HarmonicThird = 1
    };
    enum Switch
    {
        OnOffSwitch = 0,
        LevelSwitch = 1,
        DecaySwitch = 2,
        HarmonicSwitch = 3,
        NumSwitches = 4
    };

    uint8_t enable;
    uint8_t gate;
    uint8_t harmonic;
    int8_t manualIndex;
    const uint16_t* heldKeyCounts; // the manual's counts, indexed by manual
    SwitchModulationSubRateParams switches[NumSwitches];
    // The words of the last step and what they were worked out of.
    UnroutedInputs<14> inputs;
    TW3PercussionAudioRateParams words;
};

// The patch's child "Percussion": a decaying second or third harmonic on one
// manual, following that manual's held keys.
class TW3Percussion : public StorableServerObject<TavuProtocolMessage::TW3Percussion, ServerObject, false>
{
  public:
    enum LevelSwitchValue
    {
        LevelLoud = 0,
        LevelSoft = 1
    };
    enum DecaySwitchValue
    {
        DecaySlow = 0,
        DecayFast = 1
    };
    static constexpr int kMinDecaySteps = 960;
    static constexpr int kMaxDecaySteps = 66000;

    explicit TW3Percussion(const char* name = "Percussion");
    ~TW3Percussion() override;

    void Store(TavuProtocolMessage::TW3Percussion& message) const override;
    void Recall(const TavuProtocolMessage::TW3Percussion& message) override;

    // Sub-rate thread, called by the organ patch.
    void InitializePatchSubRate(const ModulationSourceData* data, TW3PercussionSubRateParams* state,
                                TW3PercussionAudioRateParams* block) const;
    void ProcessPatchSubRate(const ModulationSourceData* data, TW3PercussionSubRateParams* state,
                             TW3PercussionAudioRateParams* block) const;
    // On the tick of every key event, without waiting for a processing step.
    void UpdateGate(TW3PercussionSubRateParams* state, TW3PercussionAudioRateParams* block) const;

    static uint32_t DecayStepOf(int steps);

    static const LevelSwitchParameterDescriptor& GetLevelSwitchDescriptor();
    static const DecaySwitchParameterDescriptor& GetDecaySwitchDescriptor();
    static const HarmonicSwitchParameterDescriptor& GetHarmonicSwitchDescriptor();
    static const DecayTimeParameterDescriptor& GetDecayTimeDescriptor();

    SwitchParameterWithModulationMode& GetOnOff() { return mOnOff; }
    SwitchParameterWithModulationMode& GetLevel() { return mLevel; }
    SwitchParameterWithModulationMode& GetDecay() { return mDecay; }
    SwitchParameterWithModulationMode& GetHarmonic() { return mHarmonic; }
    IntParameter& GetLoudLevel() { return mLoudLevel; }
    IntParameter& GetSoftLevel() { return mSoftLevel; }
    IntParameter& GetLoudDrawbarAttenuation() { return mLoudDrawbarAttenuation; }
    IntParameter& GetSlowDecayTime() { return mSlowDecayTime; }
    IntParameter& GetFastDecayTime() { return mFastDecayTime; }
    IntParameter& GetManual() { return mManual; }

  private:
    int ManualOf(const ModulationSourceData* data) const;

    IntParameter mOnOffModulationMode;
    SwitchParameterWithModulationMode mOnOff;
    IntParameter mLevelModulationMode;
    SwitchParameterWithModulationMode mLevel;
    IntParameter mDecayModulationMode;
    SwitchParameterWithModulationMode mDecay;
    IntParameter mHarmonicModulationMode;
    SwitchParameterWithModulationMode mHarmonic;
    IntParameter mLoudLevel;
    IntParameter mSoftLevel;
    IntParameter mLoudDrawbarAttenuation;
    IntParameter mSlowDecayTime;
    IntParameter mFastDecayTime;
    IntParameter mManual;
};
} // namespace Quorvane
