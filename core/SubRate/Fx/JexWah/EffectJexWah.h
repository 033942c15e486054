#pragma once

#include "Parameter/ParameterDescriptor.h"
#include "Parameter/ParameterStorageConverter.h"
#include "SubRate/Fx/ExpressionPedal/EffectExpressionPedal.h"
#include "SubRate/Fx/JexWah/JexWahEffect.pb.h"
#include "SubRate/Fx/ParameterTableEffect.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
struct JexWahAudioRateParams
{
    enum Type : uint8_t
    {
        R539 = 0,
        R540 = 1,
    };
    enum Mode : uint8_t
    {
        Manual = 0,
        Auto = 1,
    };
    enum AutoPolarity : uint8_t
    {
        Up = 0,
        Down = 1,
    };

    int32_t wetGain;
    int32_t dryGain;
    uint8_t pedalType;
    uint8_t mode;
    uint8_t autoPolarity;
    uint8_t unwritten11;
    int32_t openFrequency;   // Q31 coefficient
    int32_t closedFrequency; // Q31 coefficient
    int32_t pedalPosition;   // Q31, 0 to 0x7FFFFFFF
    int32_t autoSensitivity; // Q31, 0 to 0x7FFFFFFF
    int32_t autoAttack;      // the follower's attack rate
};
static_assert(sizeof(JexWahAudioRateParams) == 32);
static_assert(offsetof(JexWahAudioRateParams, pedalType) == 8);
static_assert(offsetof(JexWahAudioRateParams, autoPolarity) == 10);
static_assert(offsetof(JexWahAudioRateParams, openFrequency) == 12);
static_assert(offsetof(JexWahAudioRateParams, pedalPosition) == 20);
static_assert(offsetof(JexWahAudioRateParams, autoAttack) == 28);

// A two-entry list of the wah ("Type", "Mode", "Auto Polarity"), stored as
// its message enumeration {0, 1}; a stored number outside it reads as
// Default.
template <class StoredEnum, class BlockEnum, int Default>
class JexWahSwitchStorageConverter : public TableMappingStorageConverter<StoredEnum, BlockEnum, 2, Default>
{
  public:
    constexpr JexWahSwitchStorageConverter()
    {
        this->Set(static_cast<BlockEnum>(0), static_cast<StoredEnum>(0));
        this->Set(static_cast<BlockEnum>(1), static_cast<StoredEnum>(1));
    }
};

// The list's descriptor: its name and two texts, modulatable.
template <class StoredEnum, class BlockEnum, int Default>
class JexWahSwitchParameterDescriptor : public FixedStringListParameterDescriptor
{
  public:
    using StorageConverter = JexWahSwitchStorageConverter<StoredEnum, BlockEnum, Default>;

    JexWahSwitchParameterDescriptor(const char* name, const char* const (&texts)[2])
        : FixedStringListParameterDescriptor(name, texts, 2, &sStorageConverter, true)
    {
    }

    static constexpr StorageConverter sStorageConverter{};
};

// A pedal wah of two pedal models, moved by hand or pedal ("Manual") or by
// the input's envelope ("Auto"); the DSP runs the filter and the follower.
// The product's effect section never sets its mode.
class EffectJexWah : public ParameterTableEffect<EffectJexWah, TavuProtocolMessage::JexWahEffect>
{
  public:
    static constexpr EffectAlgorithmType kType = 85;

    using TypeParameterDescriptor = JexWahSwitchParameterDescriptor<TavuProtocolMessage::JexWahEffect_Type,
                                                                    JexWahAudioRateParams::Type, 1>;
    using ModeParameterDescriptor = JexWahSwitchParameterDescriptor<TavuProtocolMessage::JexWahEffect_Mode,
                                                                    JexWahAudioRateParams::Mode, 1>;
    using AutoPolarityParameterDescriptor =
        JexWahSwitchParameterDescriptor<TavuProtocolMessage::JexWahEffect_AutoPolarity,
                                        JexWahAudioRateParams::AutoPolarity, 0>;

    EffectJexWah(const EffectSlotConfiguration& configuration, const Algorithm& algorithm);

    void DoEnable() override;
    using ParameterTableEffect::DoProcessSubRate;
    void DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block) override;
    void Recall(const TavuProtocolMessage::JexWahEffect& message) override;
    void HandleChildValueChanged(Object* child, ChangeType changeType) override;

    // "Manual" and its mode play in "Manual", the three auto parameters in
    // "Auto", as the plain "Mode" says.
    void UpdateParameterEnables();

    static const EffectParameterTable kParameters;

    const EffectExpressionPedal& GetPedal() const { return mPedal; }

  private:
    IntParameter mType;
    IntParameter mOpenFrequency;
    IntParameter mClosedFrequency;
    IntParameter mMode;
    ExpressionParameter mManual;
    IntParameter mManualModulationMode;
    IntParameter mAutoSensitivity;
    IntParameter mAutoAttack;
    IntParameter mAutoPolarity;
    EffectExpressionPedal mPedal;

    static const EffectParameterRow kRows[];
};
using EffectAlgorithmJexWah = EffectAlgorithm<EffectJexWah>;
} // namespace Quorvane
