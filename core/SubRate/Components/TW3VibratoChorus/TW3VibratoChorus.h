#pragma once

#include "Parameter/ParameterBase.h"
#include "Parameter/ParameterDescriptor.h"
#include "Parameter/UnroutedInputs.h"
#include "Storage/StorableServerObject.h"
#include "SubRate/Components/TW3VibratoChorus/TW3VibratoChorus.pb.h"
#include "SubRate/Modulation/SwitchAndExpressionModulation.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
class ModulationSourceData;

// Lets the vibrato/chorus effect share one server object with its effect base.
class TW3VibratoChorusBase : public virtual ServerObject
{
  protected:
    // The most derived class names the object.
    TW3VibratoChorusBase() : ServerObject("") {}
};

// Levels Q14.
struct TW3VibratoChorusAudioRateParams
{
    int16_t lowerScanner; // 0 while the lower manual is off
    int16_t lowerDirect;  // 8192 while the lower manual is off
    int16_t upperScanner;
    int16_t upperDirect;
    int32_t phaseIncrement; // per sample at 48 kHz, 2^32 one cycle
    int16_t depthCoefficients[3];
    uint8_t padding18[2];
};
static_assert(sizeof(TW3VibratoChorusAudioRateParams) == 20);
static_assert(offsetof(TW3VibratoChorusAudioRateParams, lowerDirect) == 2);
static_assert(offsetof(TW3VibratoChorusAudioRateParams, upperScanner) == 4);
static_assert(offsetof(TW3VibratoChorusAudioRateParams, upperDirect) == 6);
static_assert(offsetof(TW3VibratoChorusAudioRateParams, phaseIncrement) == 8);
static_assert(offsetof(TW3VibratoChorusAudioRateParams, depthCoefficients) == 12);

struct TW3VibratoChorusSubRateParams
{
    SwitchModulationSubRateParams lower;
    SwitchModulationSubRateParams upper;
    // The words of the last step and what they were worked out of.
    UnroutedInputs<8> inputs;
    TW3VibratoChorusAudioRateParams words;
};

// The organ's scanner vibrato/chorus: six presets or a custom mix, depth and
// speed, switched on per manual.
class TW3VibratoChorus
    : public StorableServerObject<TavuProtocolMessage::TW3VibratoChorus, TW3VibratoChorusBase, false>
{
  public:
    enum ManualEnableMode
    {
        // The organ patch: "Lower On/Off" and "Upper On/Off" are children.
        ManualEnableOwnSwitches = 0,
        // The effect: no switches; the owner passes the enables.
        ManualEnableNone = 1
    };
    enum Mode
    {
        ModePreset = 0,
        ModeCustom = 1
    };
    enum Preset
    {
        PresetV1 = 0,
        PresetC1 = 1,
        PresetV2 = 2,
        PresetC2 = 3,
        PresetV3 = 4,
        PresetC3 = 5,
        NumPresets = 6
    };

    class ModeParameterDescriptor;
    class PresetParameterDescriptor;

    // One manual's switch and its mode parameter.
    struct ManualEnableParams
    {
        ManualEnableParams();
        IntParameter modulationMode;
        SwitchParameterWithModulationMode enable;
    };

    struct ManualEnableState
    {
        uint8_t lower;
        uint8_t upper;
    };

    static constexpr int kDefaultCustomMix = 100;
    static constexpr int kDefaultCustomDepth = 84;
    static constexpr int kDefaultCustomSpeed = 6910;
    static constexpr int32_t kPresetPhaseIncrement = 618296;

    TW3VibratoChorus(const char* name, ManualEnableMode mode);
    ~TW3VibratoChorus() override;

    void Store(TavuProtocolMessage::TW3VibratoChorus& message) const override;
    void Recall(const TavuProtocolMessage::TW3VibratoChorus& message) override;

    void Initialize(const ModulationSourceData* data, TW3VibratoChorusSubRateParams* state,
                    TW3VibratoChorusAudioRateParams* block) const;
    ManualEnableState ProcessManualEnableParams(const ModulationSourceData* data,
                                                TW3VibratoChorusSubRateParams* state) const;
    void ProcessSubRate(const ModulationSourceData* data, TW3VibratoChorusSubRateParams* state,
                        TW3VibratoChorusAudioRateParams* block, ManualEnableState enables) const;
    void UpdateParamEnables();

    static const ModeParameterDescriptor& GetModeDescriptor();
    static const PresetParameterDescriptor& GetPresetDescriptor();

    bool HasManualSwitches() const { return mManualEnableMode == ManualEnableOwnSwitches; }
    SwitchParameterWithModulationMode& GetLowerEnable() { return mLower.enable; }
    SwitchParameterWithModulationMode& GetUpperEnable() { return mUpper.enable; }
    IntParameter& GetTrim() { return mTrim; }
    IntParameter& GetMode() { return mMode; }
    IntParameter& GetPreset() { return mPreset; }
    IntParameter& GetCustomMix() { return mCustomMix; }
    IntParameter& GetCustomDepth() { return mCustomDepth; }
    IntParameter& GetCustomSpeed() { return mCustomSpeed; }

  protected:
    void HandleChildValueChanged(Object* child, ChangeType changeType) override;

  private:
    const ManualEnableMode mManualEnableMode;
    ManualEnableParams mLower;
    ManualEnableParams mUpper;
    IntParameter mTrim;
    IntParameter mMode;
    IntParameter mPreset;
    IntParameter mCustomMix;
    IntParameter mCustomDepth;
    IntParameter mCustomSpeed;
};

class TW3VibratoChorus::ModeParameterDescriptor : public FixedStringListParameterDescriptor
{
  public:
    ModeParameterDescriptor();
};

class TW3VibratoChorus::PresetParameterDescriptor : public FixedStringListParameterDescriptor
{
  public:
    PresetParameterDescriptor();
};
} // namespace Quorvane
