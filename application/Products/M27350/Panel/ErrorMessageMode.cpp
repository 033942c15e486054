/*
 * Shows an error on two 7-segment groups, a fixed letter on one and a number read from a parameter
 * on the other. The handler's Initialize creates both groups and passes itself as their keeper.
 * Each group's constructor then makes its own LEDs, registers them and selects the one state, and
 * UpdateLED later decides what the digits show.
 */
#include "ErrorMessageMode.h"

#include <cstdlib>

#include "SettingModeHandlers.h"
#include "UI/PanelDriver/LED.h"
#include "UI/PanelDriver/LEDKeeperBase.h"

namespace Quorvane::M27350
{
namespace
{
constexpr int kErrorLetterType = 11;
constexpr int kErrorNumberType = 13;
constexpr int kErrorSegmentKind = 3;
constexpr int kErrorSegmentThreshold = 50;
constexpr int kErrorLeaveSwitchId = 29;
// Two digits hold up to 99.
constexpr int kErrorNumberLimit = 100;

struct ErrorDisplayLayout
{
    int firstLed;
    int count;
};

ErrorDisplayLayout ErrorLayoutOf(int type)
{
    switch (type)
    {
    case kErrorLetterType:
        return {137, 8};
    case kErrorNumberType:
        return {145, 16};
    default:
        // A count of 0 makes the constructor's loop add no LEDs for another type.
        return {0, 0};
    }
}
} // namespace

ErrorMessageManager::ErrorMessageManager(LEDKeeperBase* keeper, std::string name, int type)
    : M27350LEDGroupFor7Seg(std::move(name), type)
{
    const ErrorDisplayLayout layout = ErrorLayoutOf(type);
    if (keeper != nullptr)
        for (int n = 0; n < layout.count; ++n)
        {
            // Names count from 1 while LED numbers count from firstLed: for type 13, n = 0 is "1"
            // on LED 145 and n = 15 is "16" on LED 160.
            auto* unit = new LED(kErrorSegmentKind, std::to_string(n + 1), layout.firstLed + n,
                                 kErrorSegmentThreshold);
            keeper->AddLED(layout.firstLed + n, static_cast<LEDUnit*>(unit));
            RegisterKeptLED(unit);
        }
    // Only the number group is bound to the parameter. The letter group gets a state of the same
    // name without one, because its content is fixed.
    if (type == kErrorNumberType)
        AddMainParameter(kErrorNumberState, kErrorNumberPath);
    else
        AddState(kErrorNumberState);
    SetCurrentState(kErrorNumberState, false);
}

void ErrorMessageManager::UpdateLED()
{
    if (GetId() == kErrorLetterType)
    {
        SetCharacter('E', '\0');
        return;
    }
    // Two digits cannot show the hundreds: a number that needs them is not
    // shown cut short as another.
    if (GetId() == kErrorNumberType && GetNumMembers() > 0 &&
        std::llabs(static_cast<long long>(mValue)) >= kErrorNumberLimit)
    {
        // Reached from 100 up and from -100 down, while 99 goes on to the base class. The value is
        // widened before llabs because the magnitude of the lowest int does not fit an int.
        SetCharacter('-', '-');
        UpdateDot(mValue);
        return;
    }
    M27350LEDGroupFor7Seg::UpdateLED();
}

ErrorMessagePanelEventHandler::ErrorMessagePanelEventHandler() : EventHandlerBase("")
{
    SetName(kName);
    Initialize();
}

void ErrorMessagePanelEventHandler::Initialize()
{
    AddHandler(kErrorLeaveSwitchId, new SwitchHandler_SettingReturn(kErrorLeaveSwitchId));
    AddLEDSet(kErrorLetterType, new ErrorMessageManager(this, "Error disp E", kErrorLetterType));
    AddLEDSet(kErrorNumberType, new ErrorMessageManager(this, "Error disp Num", kErrorNumberType));
    AddLED(0, new LED(kErrorSegmentKind, 0, kErrorSegmentThreshold), "|M27350|JEX Logo LED");
}
} // namespace Quorvane::M27350
