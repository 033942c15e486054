/*
 * Turns the settings of a two-part rotary speaker, a horn and a rotor, into a fixed-layout block
 * for the DSP, and turns the DSP's report back into meter readings. The owner keeps one state per
 * patch or effect, passes it to Initialize first and then to ProcessSubRate at each step. The
 * switches pick a target state, the change from the previous target picks a transit, and the two
 * decide which speed and which acceleration each element writes to its part of the block. The
 * settings are const during processing, so what must last between steps lives in the caller's
 * state, apart from the meters.
 */
#pragma once

#include "Engine/Meters.h"
#include "Parameter/Descriptors/EffectParameterDescriptors.h"
#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "Parameter/ParameterBase.h"
#include "Parameter/ParameterDescriptor.h"
#include "Parameter/ParameterStorageConverter.h"
#include "Parameter/ScaledValueParameterDescriptor.h"
#include "Parameter/UnroutedInputs.h"
#include "Storage/StorableServerObject.h"
#include "SubRate/Components/TW3Rotary/TW3Rotary.pb.h"
#include "SubRate/Modulation/SwitchAndExpressionModulation.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace Quorvane
{
class ModulationSourceData;

// Names the way from the previous target to the present one, and so which of an element's
// acceleration settings applies. Leaving the stopped state is a start whether the new target is
// slow or fast; accelerating and decelerating are changes between slow and fast. The value is kept
// while the target stays the same.
enum TW3RotaryTransit : int8_t
{
    TW3RotaryTransitStopping = 0,
    TW3RotaryTransitStarting = 1,
    TW3RotaryTransitDecelerating = 2,
    TW3RotaryTransitAccelerating = 3
};

enum TW3RotaryOffOutput : uint8_t
{
    TW3RotaryOffOutputPreCrossover = 0,
    TW3RotaryOffOutputPostCrossover = 1
};

enum TW3RotarySpeakerSimulationType : uint8_t
{
    TW3RotarySpeakerSimulationNatural = 0,
    TW3RotarySpeakerSimulationOriginal = 6,
    // The block carries this in place of the chosen type while the speaker simulation switch is
    // off: with type 4 chosen and the switch off, 255 is written.
    TW3RotarySpeakerSimulationOff = 255
};

class OffOutputParameterDescriptor : public FixedStringListParameterDescriptor
{
  public:
    OffOutputParameterDescriptor();
};

class RotaryModeParameterDescriptor : public FixedStringListParameterDescriptor
{
  public:
    RotaryModeParameterDescriptor();
};

class SpeedParameterDescriptor : public FixedStringListParameterDescriptor
{
  public:
    SpeedParameterDescriptor();
};

class SpeakerSimulationTypeParameterDescriptor : public FixedStringListParameterDescriptor
{
  public:
    SpeakerSimulationTypeParameterDescriptor();
};

class PhaseMeterParameterDescriptor : public BasicParameterDescriptor
{
  public:
    PhaseMeterParameterDescriptor();
};

class FreqMeterParameterDescriptor : public BasicParameterDescriptor
{
  public:
    FreqMeterParameterDescriptor();
};

// Angles: 2^32 one revolution. Rates: 2^-43 revolution per sample at 48 kHz.
struct TW3RotaryElementAudioRateParams
{
    // A speed in thousandths of a hertz times 2^43 / 48e6, about 183252, gives the rate. A speed
    // of 814 becomes 149167077, and the signed word has room for about 11.7 Hz.
    int32_t targetRate;
    // Grows with the acceleration setting in force: 1289 for both elements at 0, but 180224 for
    // the horn and 86016 for the rotor at 100.
    int32_t rateSmoothingStep; // Q31
    // Signed, so angles past half a revolution read as negative: 0x60000000 is 135 degrees and
    // 0xA0000000 is -135 degrees.
    int32_t stopAngle;
    int32_t micSpreadAngle;
    // Falls as the distance setting grows, from 32767 at 0 to 0 at 100. A full 1.0 would be 32768,
    // which an int16_t cannot hold.
    int16_t micDistanceFactor; // Q15
    uint8_t stopAtStopPhase;
    uint8_t padding19;
};
// The layout is a contract with the DSP. Moving or resizing a field has to fail here at compile
// time, or the DSP would read the wrong words.
static_assert(sizeof(TW3RotaryElementAudioRateParams) == 20);
static_assert(offsetof(TW3RotaryElementAudioRateParams, rateSmoothingStep) == 4);
static_assert(offsetof(TW3RotaryElementAudioRateParams, stopAngle) == 8);
static_assert(offsetof(TW3RotaryElementAudioRateParams, micSpreadAngle) == 12);
static_assert(offsetof(TW3RotaryElementAudioRateParams, micDistanceFactor) == 16);
static_assert(offsetof(TW3RotaryElementAudioRateParams, stopAtStopPhase) == 18);

struct TW3RotaryAudioRateParams
{
    uint8_t enable;
    uint8_t offOutput;
    uint8_t speakerSimulationType; // 255: off
    uint8_t padding3;
    // Follows the speed the horn is heading for, not the one it has reached: 0 up to 3.581 Hz,
    // rising to 21845 at 6.5 Hz and staying there.
    int16_t hornSpeedWeight;  // 0..21845
    int16_t hornRotorBalance; // Q14, 16384 all horn
    int16_t wet;              // Q15
    int16_t dry;              // Q15
    TW3RotaryElementAudioRateParams horn;
    TW3RotaryElementAudioRateParams rotor;
};
static_assert(sizeof(TW3RotaryAudioRateParams) == 52);
static_assert(offsetof(TW3RotaryAudioRateParams, offOutput) == 1);
static_assert(offsetof(TW3RotaryAudioRateParams, speakerSimulationType) == 2);
static_assert(offsetof(TW3RotaryAudioRateParams, hornSpeedWeight) == 4);
static_assert(offsetof(TW3RotaryAudioRateParams, hornRotorBalance) == 6);
static_assert(offsetof(TW3RotaryAudioRateParams, wet) == 8);
static_assert(offsetof(TW3RotaryAudioRateParams, dry) == 10);
static_assert(offsetof(TW3RotaryAudioRateParams, horn) == 12);
static_assert(offsetof(TW3RotaryAudioRateParams, rotor) == 32);

// The owner's state, one per patch or effect.
struct TW3RotarySubRateParams
{
    // Switch modulation needs memory between steps, one for each switch. This is why
    // GetTargetRotaryState takes the state as non-const.
    SwitchModulationSubRateParams enable;
    SwitchModulationSubRateParams mode;
    SwitchModulationSubRateParams speed;
    // The target of the last step. Only a new target that differs from it changes transit.
    int8_t targetState; // 0 stopped, 1 slow, 2 fast
    int8_t transit;     // TW3RotaryTransit
    // The words of the last step and what they were worked out of.
    UnroutedInputs<29> inputs;
    TW3RotaryAudioRateParams words;
};

// Written by the DSP.
struct TW3RotaryElementAudioRateStatus
{
    // In the unit of targetRate: 183251938 is 1 Hz, which the speed meter shows as 1000.
    int32_t rate;
    int32_t angle; // 2^31 = 180 degrees
};
static_assert(sizeof(TW3RotaryElementAudioRateStatus) == 8);

struct TW3RotaryAudioRateStatus
{
    TW3RotaryElementAudioRateStatus horn;
    TW3RotaryElementAudioRateStatus rotor;
};
static_assert(sizeof(TW3RotaryAudioRateStatus) == 16);
static_assert(offsetof(TW3RotaryAudioRateStatus, rotor) == 8);

// The horn or the rotor: speeds, accelerations, stop phase, microphones and
// two meters that hold the largest reading until the timer publishes it.
class TW3RotaryElement : public ServerObject
{
  public:
    explicit TW3RotaryElement(const char* name);
    ~TW3RotaryElement() override;

    // Horn and rotor return opposite signs; with the default settings their stop angles and
    // microphone spread angles in the block are exact negatives of each other.
    virtual int GetPhaseSign() const = 0;
    virtual int32_t GetMinLfoFreqSmootherCoeff() const = 0; // Q31

    // Sub-rate thread; status may be null.
    void ProcessSubRate(const ModulationSourceData* data, const TW3RotarySubRateParams* state,
                        TW3RotaryElementAudioRateParams* block,
                        const TW3RotaryElementAudioRateStatus* status) const;
    // Takes a TW3RotaryTransit value as transit; while starting, for example, the start
    // acceleration is the setting that counts.
    int GetAccelerationParamValueNormalizedQ30(const ModulationSourceData* data, int transit) const;
    // The meters from the DSP's report, and the words alone.
    void RaiseMeters(const TW3RotaryElementAudioRateStatus* status) const;
    void WriteWords(const ModulationSourceData* data, const TW3RotarySubRateParams* state,
                    TW3RotaryElementAudioRateParams* block) const;
    bool IsRouted() const;
    // The stored values WriteWords reads without routes.
    std::array<int, 10> GetStoredInputs() const;

    void Store(TavuProtocolMessage::TW3Rotary::Element& message) const;
    void Recall(const TavuProtocolMessage::TW3Rotary::Element& message);
    // Keeps the stop phase enabled only while stopping at it is switched on.
    void UpdateParamEnables();

    void ActivateMeters();
    void DeactivateMeters();

    IntParameter& GetSlowSpeed() { return mSlowSpeed; }
    IntParameter& GetFastSpeed() { return mFastSpeed; }
    const IntParameter& GetSlowSpeed() const { return mSlowSpeed; }
    const IntParameter& GetFastSpeed() const { return mFastSpeed; }
    IntParameter& GetAcceleration() { return mAcceleration; }
    IntParameter& GetDeceleration() { return mDeceleration; }
    IntParameter& GetStartAcceleration() { return mStartAcceleration; }
    IntParameter& GetStopDeceleration() { return mStopDeceleration; }
    BoolParameter& GetStopAtStopPhase() { return mStopAtStopPhase; }
    IntParameter& GetStopPhase() { return mStopPhase; }
    IntParameter& GetMicDistance() { return mMicDistance; }
    IntParameter& GetMicSpread() { return mMicSpread; }
    TimedMeterValue& GetPhaseMeter() const { return mPhaseMeter; }
    TimedMeterValue& GetSpeedMeter() const { return mSpeedMeter; }

  protected:
    void HandleChildValueChanged(Object* child, ChangeType changeType) override;
    // The element's own defaults, as internal changes.
    void SetDefaults(int slow, int fast, int acceleration, int deceleration, int startAcceleration,
                     int stopDeceleration);

  private:
    IntParameter mSlowSpeed;
    IntParameter mFastSpeed;
    IntParameter mAcceleration;
    IntParameter mDeceleration;
    IntParameter mStartAcceleration;
    IntParameter mStopDeceleration;
    BoolParameter mStopAtStopPhase;
    IntParameter mStopPhase;
    IntParameter mMicDistance;
    IntParameter mMicSpread;
    // Raised on the sub-rate thread, published and reset on the timer's.
    mutable TimedMeterValue mPhaseMeter{"Timed Meter Value", 250};
    // Mutable because the const processing methods raise both meters. A raise keeps the larger of
    // the held and the new reading, so a short peak between two publications is not lost; with no
    // report from the DSP the new reading is 0.
    mutable TimedMeterValue mSpeedMeter{"Timed Meter Value", 250};
};

class TW3RotaryHorn : public TW3RotaryElement
{
  public:
    TW3RotaryHorn();
    int GetPhaseSign() const override { return -1; }
    // 2^31 minus this is 180224, the horn's smoothing step at start acceleration 100.
    int32_t GetMinLfoFreqSmootherCoeff() const override { return 0x7FFD4000; }
};

class TW3RotaryRotor : public TW3RotaryElement
{
  public:
    TW3RotaryRotor();
    int GetPhaseSign() const override { return 1; }
    // 2^31 minus this is 86016, less than half the horn's largest step, so the rotor cannot be set
    // to change speed as quickly.
    int32_t GetMinLfoFreqSmootherCoeff() const override { return 0x7FFEB000; }
};

// The organ's rotary speaker: the switches and settings of a horn and a
// rotor turned into the DSP's block at each of its owner's processing steps.
class TW3Rotary : public StorableServerObject<TavuProtocolMessage::TW3Rotary, ServerObject, false>
{
  public:
    enum ModeSwitchState
    {
        ModeRotate = 0,
        ModeStop = 1
    };
    enum SpeedSwitchState
    {
        SpeedSlow = 0,
        SpeedFast = 1
    };
    // The values of targetState. Stop mode gives stopped, unless the speed switch is on fast and
    // fast overrides stop; in every other case the speed switch chooses between slow and fast.
    enum RotaryState
    {
        StateStopped = 0,
        StateSlow = 1,
        StateFast = 2
    };

    explicit TW3Rotary(const char* name = "Rotary");
    ~TW3Rotary() override;

    void Store(TavuProtocolMessage::TW3Rotary& message) const override;
    void Recall(const TavuProtocolMessage::TW3Rotary& message) override;
    virtual void ActivateMeters();
    virtual void DeactivateMeters();

    // Sub-rate thread, from the owner.
    void Initialize(const ModulationSourceData* data, TW3RotarySubRateParams* state,
                    TW3RotaryAudioRateParams* block) const;
    // Needs a state that Initialize has filled, because the transit comes from comparing with the
    // last target. With null data the stored values apply without modulation.
    void ProcessSubRate(const ModulationSourceData* data, TW3RotarySubRateParams* state,
                        TW3RotaryAudioRateParams* block, const TW3RotaryAudioRateStatus* status) const;
    int GetTargetRotaryState(const ModulationSourceData* data, TW3RotarySubRateParams* state) const;

    // The horn's weight in the DSP's mix for a speed in Q14 thousandths of Hz.
    static int16_t HornSpeedWeightOf(int speedQ14);

    static const RotaryModeParameterDescriptor& GetModeDescriptor();
    static const SpeedParameterDescriptor& GetSpeedDescriptor();
    static const SpeakerSimulationTypeParameterDescriptor& GetSpeakerSimulationTypeDescriptor();

    TW3RotaryHorn& GetHorn() { return mHorn; }
    TW3RotaryRotor& GetRotor() { return mRotor; }
    SwitchParameterWithModulationMode& GetOnOff() { return mOnOff; }
    IntParameter& GetOffOutput() { return mOffOutput; }
    IntParameter& GetWetDry() { return mWetDry; }
    SwitchParameterWithModulationMode& GetModeSwitch() { return mModeSwitch; }
    SwitchParameterWithModulationMode& GetSpeedSwitch() { return mSpeedSwitch; }
    BoolParameter& GetFastOverridesStop() { return mFastOverridesStop; }
    IntParameter& GetHornRotorBalance() { return mHornRotorBalance; }
    BoolParameter& GetSpeakerSimulation() { return mSpeakerSimulation; }
    IntParameter& GetSpeakerSimulationType() { return mSpeakerSimulationType; }

  private:
    TW3RotaryHorn mHorn;
    TW3RotaryRotor mRotor;
    // Each modulation mode is declared before its switch, so it is built first and destroyed last.
    // The child order is the other way round, with the switch ahead of its mode.
    IntParameter mOnOffModulationMode;
    SwitchParameterWithModulationMode mOnOff;
    IntParameter mOffOutput;
    IntParameter mWetDry;
    IntParameter mModeModulationMode;
    SwitchParameterWithModulationMode mModeSwitch;
    IntParameter mSpeedModulationMode;
    SwitchParameterWithModulationMode mSpeedSwitch;
    BoolParameter mFastOverridesStop;
    IntParameter mHornRotorBalance;
    BoolParameter mSpeakerSimulation;
    IntParameter mSpeakerSimulationType;
};
} // namespace Quorvane
