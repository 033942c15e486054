/*
 * Shows two debug output settings on small rows of LEDs, one lit LED per setting, with its
 * blinking telling apart the modes that share a position. The factory builds each group from a
 * table row and binds it to its output setting and to the all-on setting. A change of either
 * rereads both: all-on lights the whole row, otherwise the output's value picks the LED to draw.
 */
#include "Proto1TestLEDGroups.h"

#include "Parameter/ParameterValue.h"
#include "Proto1TestHandlers.h"

namespace Quorvane::M27350::Proto1Test
{
namespace
{
using TavuProtocolMessage::LED_BLINK_RATE_NONE;

// These indexes follow the order of the AddParameter calls in createLEDGroup; swapping those calls
// would swap the two settings.
constexpr int kValueParameter = 0;
constexpr int kSubParameter = 1;

// An unresolved setting reads as 0, which means off for the all-on setting and the first LED for
// an output.
int Proto1GroupIntegerOf(const HandlerData::ObjectRef& object)
{
    if (!object)
        return 0;
    const ParameterValue value = object->GetValue();
    return value.GetType() == ParameterValue::TypeInt32 ? value.GetInt32() : 0;
}

struct McBspRow
{
    const char* name;
    const char* valuePath;
    int leds[3];
    int count;
};

// The group's index picks its row, so the order here must agree with kSceneGroup and kPartGroup.
// Part has two LEDs; its third entry is filler that the count leaves out.
constexpr McBspRow kMcBspRows[] = {
    {"Scene", DebugSettingPaths::kMcBsp1Output, {6, 7, 8}, 3},
    {"Part", DebugSettingPaths::kMcBsp4Output, {4, 3, 0}, 2},
};
} // namespace

LEDGroupForType_w_subParam::LEDGroupForType_w_subParam(const std::string& name, int id)
    : LEDGroupForType(name, id)
{
}

void LEDGroupForType_w_subParam::ObjectValueChanged(Object* /*object*/)
{
    const bool allOn = Proto1GroupIntegerOf(GetCurrentParameter(kSubParameter)) != 0;
    for (const auto& member : mMembers)
        member->SetLEDUnitParams(allOn ? LEDUnit::kMaxBrightness : 0, LED_BLINK_RATE_NONE, false);
    // The value is left as it was while the test holds the row.
    if (allOn)
        return;
    // The members are dark at this point, so the position has to be drawn again even if the value
    // is the one held before the test.
    SetValue(Proto1GroupIntegerOf(GetCurrentParameter(kValueParameter)), true);
}

LEDGroupForMcBspOutput::LEDGroupForMcBspOutput(const std::string& name, int id)
    : LEDGroupForType_w_subParam(name, id)
{
}

// Modes 2, 3 and 4, the ones CyclingSwitchHandler walks, share the middle LED: 2 is steady, 3
// blinks at 1 Hz and 4 at 4 Hz.
int LEDGroupForMcBspOutput::PositionOf(int mode)
{
    switch (mode)
    {
    case 0:
        return 0;
    case 2:
    case 3:
    case 4:
        return 1;
    case 5:
        return 2;
    default:
        return -1;
    }
}

TavuProtocolMessage::LedBlinkRate LEDGroupForMcBspOutput::BlinkRateOf(int mode)
{
    switch (mode)
    {
    case 3:
        return TavuProtocolMessage::LED_BLINK_RATE_1_HZ;
    case 4:
        return TavuProtocolMessage::LED_BLINK_RATE_4_HZ;
    default:
        return LED_BLINK_RATE_NONE;
    }
}

void LEDGroupForMcBspOutput::UpdateLED()
{
    // The group's own id is no LED: only its members are drawn.
    const int lit = PositionOf(GetValue());
    // A position without a member darkens the row: an unknown mode gives -1, and mode 5 gives 2,
    // which the two-LED Part row does not have.
    for (int position = 0; position < GetNumMembers(); ++position)
    {
        LEDUnit* member = GetMember(position);
        if (position == lit)
            member->SetLEDUnitParams(LEDUnit::kMaxBrightness, BlinkRateOf(GetValue()), false);
        else
            member->SetCurrentBrightness(0, false);
    }
}

// Made at the first call and not deleted, so it stays usable while the program's statics are
// destroyed.
LEDGroupFactory* LEDGroupFactory::GetInstance()
{
    static LEDGroupFactory* const instance = new LEDGroupFactory;
    return instance;
}

// Returns null for an index other than the two groups, which also keeps the table lookup within
// its rows.
LEDGroup* LEDGroupFactory::createLEDGroup(int index, LEDKeeperBase* /*keeper*/)
{
    if (index != kSceneGroup && index != kPartGroup)
        return nullptr;
    const McBspRow& row = kMcBspRows[index];
    auto* group = new LEDGroupForMcBspOutput(row.name, index);
    for (int i = 0; i < row.count; ++i)
        group->RegisterLED(new LEDUnit(row.leds[i]));
    group->AddParameter(HandlerData::kNormalState, row.valuePath);
    group->AddParameter(HandlerData::kNormalState, DebugSettingPaths::kAllLedOn);
    // No main parameter: the first update shows 0 whatever the settings hold,
    // until one of them changes.
    group->SetCurrentState(HandlerData::kNormalState, false);
    group->SetValue(0, true);
    return group;
}
} // namespace Quorvane::M27350::Proto1Test
