/*
 * Turns modulation into a final switch state or expression level. For a switch, the route sum is
 * limited, scaled to whole steps and handed with the set value to Process, which keeps state
 * between calls so that it can tell a fresh push from a held one. For an expression value, a
 * companion mode parameter picks adding, multiplying or overwriting, all in Q30, where 1 << 30 is
 * full scale. A switch's mode is saved and recalled inside the switch's own message, and the
 * tables at the top tie each mode to its name and stored number.
 */
#include "SubRate/Modulation/SwitchAndExpressionModulation.h"
#include "Util/FixedPoint.h"

#include "Parameter/Descriptors/ExpressionModulationMode.pb.h"
#include "Parameter/Descriptors/SwitchModulationMode.pb.h"
#include "Parameter/ModulationIntensityParameterDescriptor.h"
#include "Parameter/StringListParameterDescriptor.h"

namespace Quorvane
{

namespace
{
constexpr StringListTable<TavuProtocolMessage::SwitchModulationMode, SwitchModulationMode, 3>
    kSwitchModulationModeList{{
        {SwitchModulationMode::Momentary, "Momentary", TavuProtocolMessage::SWITCH_MODULATION_MODE_MOMENTARY},
        {SwitchModulationMode::Toggle, "Toggle", TavuProtocolMessage::SWITCH_MODULATION_MODE_TOGGLE},
        {SwitchModulationMode::DirectControl, "Direct Control",
         TavuProtocolMessage::SWITCH_MODULATION_MODE_DIRECT_CONTROL},
    }};

// The third column is the number used in storage. Going by the header, Multiply and Overwrite swap
// places there, so a plain cast between the two enums would exchange them.
constexpr StringListTable<TavuProtocolMessage::ExpressionModulationMode, ExpressionModulationMode, 3>
    kExpressionModulationModeList{{
        {ExpressionModulationMode::Add, "Add", TavuProtocolMessage::EXPRESSION_MODULATION_MODE_ADD},
        {ExpressionModulationMode::Multiply, "Multiply",
         TavuProtocolMessage::EXPRESSION_MODULATION_MODE_MULTIPLY},
        {ExpressionModulationMode::Overwrite, "Overwrite",
         TavuProtocolMessage::EXPRESSION_MODULATION_MODE_OVERWRITE},
    }};

// Gives -1, 0 or 1. Toggle and Direct Control step by this rather than by the sum itself, so a sum
// of 3 moves the switch once, just as 1 does.
int Sign(int x)
{
    return (x > 0) - (x < 0);
}

} // namespace

// The count 3 must match the number of rows in the table.
SwitchModulationModeParameterDescriptor::SwitchModulationModeParameterDescriptor()
    : FixedStringListParameterDescriptor("Switch Modulation Mode", kSwitchModulationModeList.GetNames(), 3,
                                         &kSwitchModulationModeList)
{
}

QUORVANE_SHARED_INSTANCE(SwitchModulationModeParameterDescriptor, SwitchModulationModeParameterDescriptor,
                         Instance);

ExpressionModulationModeParameterDescriptor::ExpressionModulationModeParameterDescriptor()
    : FixedStringListParameterDescriptor("Expression Modulation Mode",
                                         kExpressionModulationModeList.GetNames(), 3,
                                         &kExpressionModulationModeList)
{
}

QUORVANE_SHARED_INSTANCE(ExpressionModulationModeParameterDescriptor,
                         ExpressionModulationModeParameterDescriptor, Instance);

ExpressionParameterDescriptor::ExpressionParameterDescriptor()
    : ScaledValueParameterDescriptor<1>("Expression", 0.0f, 100.0f, nullptr, true)
{
}

QUORVANE_SHARED_INSTANCE(ExpressionParameterDescriptor, ExpressionParameterDescriptor, Instance);

// --- switches --------------------------------------------------------------------------

int SwitchModulationSubRateParams::Process(int mode, int value, bool valid, int steps)
{
    // Toggle with value 0 and valid routes: steps of 0, 1, 1, 0, 1 give 0, 1, 1, 1, 0. The move to
    // 1 flips, holding it does nothing, the return to 0 adds Sign(0) = 0, and the next push flips
    // back.
    int result;
    if (mode == static_cast<int>(SwitchModulationMode::Toggle) ||
        mode == static_cast<int>(SwitchModulationMode::DirectControl))
    {
        // Without valid routes the set value alone counts, so whatever the routes had flipped is
        // dropped.
        int base = value;
        if (valid)
        {
            // A change of the switch itself wins over the kept output.
            base = value == lastValue ? output : value;
            // Only a change of the sum's sign steps the switch.
            if (!lastValid || Sign(lastSum) != Sign(steps))
                base += Sign(steps);
        }
        // Toggle takes the parity, so a step down from 0 gives -1 & 1 = 1 and flips as well.
        // Direct Control limits instead: a positive step turns on, a negative one turns off, and a
        // repeat in the same direction changes nothing.
        if (mode == static_cast<int>(SwitchModulationMode::Toggle))
            result = base & 1;
        else
            result = base < 0 ? 0 : (base > 1 ? 1 : base);
    }
    else
    {
        // Momentary uses no memory: the switch is inverted just while the step count is odd. Value
        // 1 with steps 1 gives 2 & 1 = 0, and the 1 is back once steps returns to 0.
        result = valid ? (value + steps) & 1 : value;
    }
    // Saved in Momentary too, so that after a mode change the next call compares with the latest
    // input and output.
    lastValue = value;
    lastValid = valid;
    lastSum = steps;
    output = result;
    return result;
}

SwitchParameterWithModulationMode::SwitchParameterWithModulationMode(IntParameter* modeParameter)
    : IntParameter("SwitchParameterWithModulationMode"), mModeParameter(modeParameter)
{
}

int SwitchParameterWithModulationMode::GetStoredMode() const
{
    // Without a mode parameter, or when its storage value is not an int32, the stored mode is 0,
    // Momentary.
    if (mModeParameter == nullptr)
        return 0;
    const ParameterValue stored = mModeParameter->GetValueForStorage();
    return stored.GetType() == ParameterValue::TypeInt32 ? stored.GetInt32() : 0;
}

void SwitchParameterWithModulationMode::RecallMode(int stored)
{
    if (mModeParameter != nullptr)
        mModeParameter->SetValueFromStorage(ParameterValue(static_cast<std::int32_t>(stored)), false);
}

void SwitchParameterWithModulationMode::StoreCommon(TavuProtocolMessage::IntParameter* message) const
{
    StoreParameter(message);
    message->set_switch_modulation_mode(
        static_cast<TavuProtocolMessage::SwitchModulationMode>(GetStoredMode()));
}

void SwitchParameterWithModulationMode::StoreCommon(TavuProtocolMessage::BoolParameter* message) const
{
    StoreParameter(message);
    message->set_switch_modulation_mode(
        static_cast<TavuProtocolMessage::SwitchModulationMode>(GetStoredMode()));
}

void SwitchParameterWithModulationMode::RecallCommon(const TavuProtocolMessage::IntParameter& message)
{
    RecallParameter(message);
    RecallMode(message.switch_modulation_mode());
}

void SwitchParameterWithModulationMode::RecallCommon(const TavuProtocolMessage::BoolParameter& message)
{
    RecallParameter(message);
    RecallMode(message.switch_modulation_mode());
}

int SwitchParameterWithModulationMode::GetModulationsSumQuantized(const ModulationSourceData* data) const
{
    // The 64-bit sum is limited to -1.0..1.0 before the cast to int, which stacked routes could
    // otherwise overflow.
    const int sum =
        static_cast<int>(SaturateToRange(GetModulationsSumNormalizedQ30(data), -kQ30One, kQ30One));
    const ModulationIntensityParameterDescriptor* intensity = GetIntensityDescriptor();
    const long long fullScale = intensity == nullptr ? 0 : intensity->GetFullScale();
    return ScaleByQ30(fullScale, sum);
}

int SwitchParameterWithModulationMode::GetRoutedSwitchValue(const ModulationSourceData* data,
                                                            SwitchModulationSubRateParams& state) const
{
    const int value = GetInt();
    const bool valid = HasValidModulations(data);
    // Routes that are not valid count as 0 steps. That leaves lastSum at 0, so a nonzero sum steps
    // the switch when they become valid again.
    const int steps = valid ? GetModulationsSumQuantized(data) : 0;
    return state.Process(mModeParameter == nullptr ? 0 : mModeParameter->GetInt(), value, valid, steps);
}

// --- expression ------------------------------------------------------------------------

int ExpressionParameter::GetValueTimesModulationsSumNormalizedQ30(const ModulationSourceData* data) const
{
    const long long v = GetValueNormalizedQ30();
    const long long sum = GetModulationsSumNormalizedQ30(data);
    long long product;
    // Limiting the sum to 0..1.0 first keeps the product of two Q30 numbers within 64 bits. A
    // value of 0.8 with a sum of 0.5 gives 0.4.
    if (sum < 0)
        product = 0;
    else if (sum > kQ30One)
        product = v;
    else
        product = ShiftRightTowardZero(v * sum, 30);
    return static_cast<int>(SaturateToRange(product, GetNormalizedMinQ30(), GetNormalizedMaxQ30()));
}

int ExpressionParameter::GetExpressionValueWithModulationsNormalizedQ30(
    const IntParameter& modeParameter, const ModulationSourceData* data,
    ExpressionModulationSubRateParams& state) const
{
    switch (static_cast<ExpressionModulationMode>(modeParameter.GetInt()))
    {
    case ExpressionModulationMode::Multiply:
        // Clears the overwrite history, so that a later change to Overwrite starts afresh instead
        // of comparing with old values.
        state = {};
        return GetValueTimesModulationsSumNormalizedQ30(data);
    case ExpressionModulationMode::Overwrite:
        return GetOverwriteValueOrModulationsNormalizedQ30(data, state);
    // Add, and also a number that matches no mode.
    default:
        state = {};
        return GetValueWithModulationsNormalizedQ30(data);
    }
}

} // namespace Quorvane
