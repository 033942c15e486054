/*
 * Shows one setting's value on a two-digit 7-segment display, as a number or as two letters. The
 * constructor creates the segment LEDs and binds the parameter that belongs to the setting kind.
 * UpdateLED then uses the same kind to choose how the value is drawn.
 */
#include "Setting7SegLED.h"

#include "SettingModeHandlers.h"
#include "UI/PanelDriver/LEDKeeperBase.h"

namespace Quorvane::M27350
{
namespace
{
constexpr int kSettingSegmentKind = 3;
constexpr int kSettingSegmentThreshold = 50;
// Two digits of eight LEDs each, so the second digit starts at offset 8.
constexpr int kSettingSegments = 16;
constexpr int kSettingSecondDigit = 8;
// The character displays need both digits.
constexpr int kSettingCharacterUnits = 15;

// Set 7 covers LEDs 113 to 128 and set 13 covers 145 to 160. For another set -1 makes the
// constructor create no LEDs.
int SettingDisplayFirstLed(int setId)
{
    switch (setId)
    {
    case 7:
        return 113;
    case 13:
        return 145;
    default:
        return -1;
    }
}
} // namespace

Setting7SegLED::Setting7SegLED(LEDKeeperBase* keeper, std::string label, int setId, int kind)
    : M27350LEDGroupFor7Seg(std::move(label), setId), mKind(kind)
{
    const int first = SettingDisplayFirstLed(setId);
    if (first >= 0 && keeper != nullptr)
        for (int n = 0; n < kSettingSegments; ++n)
        {
            auto* unit =
                new LED(kSettingSegmentKind, std::to_string(n + 1), first + n, kSettingSegmentThreshold);
            // The keeper gets the unit under its panel LED number, while the group registers it as
            // a member in creation order.
            keeper->AddLED(first + n, static_cast<LEDUnit*>(unit));
            RegisterKeptLED(unit);
        }
    if (const SettingKindRow* row = FindSettingKind(kind))
    {
        AddMainParameter(row->stateName, row->path);
        SetCurrentState(row->stateName, false);
    }
}

void Setting7SegLED::UpdateLED()
{
    // A setting that is not there has no value to show, not even 0.
    if (!GetMainParameter())
        return;
    const int v = mValue;
    switch (mKind)
    {
    case 1:
        M27350LEDGroupFor7Seg::UpdateLED();
        break;
    case 2:
    case 3:
        UpdateTwoDigitMidiChannnel(v);
        break;
    case 4:
        UpdateTwoDigitDisplay4hoursDisable(v);
        break;
    case 5:
    case 11:
    case 12:
        UpdateTwoDigitDisplayOnOff(v);
        break;
    case 6:
    case 9:
    case 10:
        // These settings count from 0 but are shown from 1, so a stored 0 appears as 1.
        UpdateTwoDigit(v + 1);
        break;
    case 7:
        UpdateTwoDigitOrganTrigger(v);
        break;
    case 8:
        UpdateTwoDigitPedalControlAssign(v);
        break;
    default:
        break;
    }
}

// A negative value lights the dot at the group's current brightness; otherwise it is dark.
void Setting7SegLED::UpdateDot(int value)
{
    if (LEDUnit* dot = GetMember(GetDotIndex()))
        dot->SetCurrentBrightness(value < 0 ? GetCurrentBrightness() : 0, false);
}

// Value 0 shows the first pair, 1 the second, and any other value "Er". Nothing is drawn if the
// group has fewer than 15 members.
void Setting7SegLED::UpdateTwoCharacters(int value, char off0, char off1, char on0, char on1)
{
    if (GetNumMembers() < kSettingCharacterUnits)
        return;
    const char first = value == 0 ? off0 : value == 1 ? on0 : 'E';
    const char second = value == 0 ? off1 : value == 1 ? on1 : 'r';
    UpdateOneCharacter(first, 0);
    UpdateOneCharacter(second, kSettingSecondDigit);
}

// Values from 0 are shown one higher, so 15 appears as 16; a negative value shows "no".
void Setting7SegLED::UpdateTwoDigitMidiChannnel(int value)
{
    if (GetNumMembers() == 0)
        return;
    if (value >= 0)
    {
        UpdateTwoDigit(value + 1);
        return;
    }
    if (GetNumMembers() >= kSettingCharacterUnits)
    {
        UpdateOneCharacter('n', 0);
        UpdateOneCharacter('o', kSettingSecondDigit);
    }
}

void Setting7SegLED::UpdateTwoDigitDisplay4hoursDisable(int value)
{
    UpdateTwoCharacters(value, '\0', 'd', '4', 'h');
}

void Setting7SegLED::UpdateTwoDigitDisplayOnOff(int value)
{
    UpdateTwoCharacters(value, 'o', 'F', 'o', 'n');
}

void Setting7SegLED::UpdateTwoDigitOrganTrigger(int value)
{
    UpdateTwoCharacters(value, 'L', 'o', 'h', 'i');
}

void Setting7SegLED::UpdateTwoDigitPedalControlAssign(int value)
{
    // Value 0 shows "Au" and 1 shows "EX".
    UpdateTwoCharacters(value, 'A', 'u', 'E', 'X');
}
} // namespace Quorvane::M27350
