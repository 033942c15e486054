#pragma once

#include "Parameter/ParameterDescriptor.h"
#include "Parameter/ParameterStorageConverter.h"
#include "Parameter/StringListParameterDescriptor.h"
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

// The wah's two-entry lists, stored as their message enumeration {0, 1};
// a stored number outside it reads as "R540", "Auto" or "Up".
inline constexpr StringListTable<TavuProtocolMessage::JexWahEffect_Type, JexWahAudioRateParams::Type, 2, 1>
    kJexWahTypeList{{"R539", "R540"}};
inline constexpr StringListTable<TavuProtocolMessage::JexWahEffect_Mode, JexWahAudioRateParams::Mode, 2, 1>
    kJexWahModeList{{"Manual", "Auto"}};
inline constexpr StringListTable<TavuProtocolMessage::JexWahEffect_AutoPolarity,
                                 JexWahAudioRateParams::AutoPolarity, 2, 0>
    kJexWahAutoPolarityList{{"Up", "Down"}};

// A list's descriptor: its name and the table's texts, modulatable.
template <const auto& Table>
class JexWahSwitchParameterDescriptor : public StringListParameterDescriptor<Table>
{
  public:
    explicit JexWahSwitchParameterDescriptor(const char* name)
        : StringListParameterDescriptor<Table>(name, true)
    {
    }
};

// A pedal wah of two pedal models, moved by hand or pedal ("Manual") or by
// the input's envelope ("Auto"); the DSP runs the filter and the follower.
// The product's effect section never sets its mode.
class EffectJexWah : public ParameterTableEffect<EffectJexWah, TavuProtocolMessage::JexWahEffect>
{
  public:
    static constexpr EffectAlgorithmType kType = 85;

    using TypeParameterDescriptor = JexWahSwitchParameterDescriptor<kJexWahTypeList>;
    using ModeParameterDescriptor = JexWahSwitchParameterDescriptor<kJexWahModeList>;
    using AutoPolarityParameterDescriptor = JexWahSwitchParameterDescriptor<kJexWahAutoPolarityList>;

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
