#pragma once

#include "Parameter/ParameterBase.h"
#include "Parameter/ParameterDescriptor.h"
#include "Parameter/UnroutedInputs.h"
#include "Storage/StorableServerObject.h"
#include "SubRate/Components/TW3Tonewheels/TW3Tonewheels.pb.h"
#include "SubRate/Modulation/SwitchAndExpressionModulation.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
class ModulationSourceData;

enum TW3TonewheelType : int8_t
{
    TW3TonewheelTypeVintage = 0,
    TW3TonewheelTypeClean = 1
};

// "Vintage" or "Clean"; not a modulation target.
class TonewheelTypeParameterDescriptor : public FixedStringListParameterDescriptor
{
  public:
    TonewheelTypeParameterDescriptor();
};

// "Slow" or "Fast".
class BrakeSpeedParameterDescriptor : public FixedStringListParameterDescriptor
{
  public:
    BrakeSpeedParameterDescriptor();
};

// The generator's slice of the patch block, read by the DSP. Bytes 1 and 11
// are never written.
struct TW3TonewheelsAudioRateParams
{
    int8_t tonewheelType;
    uint8_t unwritten1;
    int16_t overtoneLevel;  // Q15, 0 to 28961
    int16_t leakageLevel;   // Q15, weighted by the held keys
    int16_t noiseLevel;     // Q15, 0 to 15622
    int16_t frequencyRatio; // Q13, 8192 = in tune, at most 16384
    uint8_t brakeOn;
    uint8_t unwritten11;
    int32_t brakeCoefficient;
};
static_assert(sizeof(TW3TonewheelsAudioRateParams) == 16);
static_assert(offsetof(TW3TonewheelsAudioRateParams, tonewheelType) == 0);
static_assert(offsetof(TW3TonewheelsAudioRateParams, unwritten1) == 1);
static_assert(offsetof(TW3TonewheelsAudioRateParams, overtoneLevel) == 2);
static_assert(offsetof(TW3TonewheelsAudioRateParams, leakageLevel) == 4);
static_assert(offsetof(TW3TonewheelsAudioRateParams, noiseLevel) == 6);
static_assert(offsetof(TW3TonewheelsAudioRateParams, frequencyRatio) == 8);
static_assert(offsetof(TW3TonewheelsAudioRateParams, brakeOn) == 10);
static_assert(offsetof(TW3TonewheelsAudioRateParams, unwritten11) == 11);
static_assert(offsetof(TW3TonewheelsAudioRateParams, brakeCoefficient) == 12);

// In the patch's sub-rate state.
struct TW3TonewheelsSubRateParams
{
    const uint16_t* heldKeyCounts; // the manual's two counts, lower then upper
    SwitchModulationSubRateParams brakeSwitch;
    // The words of the last step and what they were worked out of.
    UnroutedInputs<11> inputs{};
    TW3TonewheelsAudioRateParams words{};
};

// The patch's child "Tonewheels": the generator all keys of the patch share.
class TW3Tonewheels : public StorableServerObject<TavuProtocolMessage::TW3Tonewheels, ServerObject, false>
{
  public:
    enum BrakeSpeed
    {
        BrakeSpeedSlow = 0,
        BrakeSpeedFast = 1
    };
    static constexpr int kNumLeakageWeights = 62;
    static constexpr int32_t kFastBrakeCoefficient = 858993; // 2^32 / 5000
    static constexpr int32_t kSlowBrakeCoefficient = 429496; // 2^32 / 10000

    explicit TW3Tonewheels(const char* name = "Tonewheels");
    ~TW3Tonewheels() override;

    void HandleChildValueChanged(Object* child, ChangeType changeType) override;
    void Store(TavuProtocolMessage::TW3Tonewheels& message) const override;
    void Recall(const TavuProtocolMessage::TW3Tonewheels& message) override;

    // Sub-rate thread, called by the organ patch.
    void Initialize(const ModulationSourceData* data, TW3TonewheelsSubRateParams* state,
                    TW3TonewheelsAudioRateParams* slice) const;
    void ProcessSubRate(const ModulationSourceData* data, TW3TonewheelsSubRateParams* state,
                        TW3TonewheelsAudioRateParams* slice) const;
    int32_t GetBrakeSpeedCoeff(const ModulationSourceData* data) const;

    static const TonewheelTypeParameterDescriptor& GetTonewheelTypeDescriptor();

    IntParameter& GetTonewheelType() { return mTonewheelType; }
    IntParameter& GetOvertoneLevel() { return mOvertoneLevel; }
    IntParameter& GetLeakageLevel() { return mLeakageLevel; }
    IntParameter& GetNoiseLevel() { return mNoiseLevel; }
    SwitchParameterWithModulationMode& GetBrakeSwitch() { return mBrakeSwitch; }
    IntParameter& GetBrakeSpeed() { return mBrakeSpeed; }
    IntParameter& GetTune() { return mTune; }

  private:
    void UpdateLeakageLevelEnable();

    IntParameter mTonewheelType;
    IntParameter mOvertoneLevel;
    IntParameter mLeakageLevel;
    IntParameter mNoiseLevel;
    IntParameter mBrakeModulationMode;
    SwitchParameterWithModulationMode mBrakeSwitch;
    IntParameter mBrakeSpeed;
    IntParameter mTune;
};
} // namespace Quorvane
