/*
 * Adds the product's own behaviour to the framework's LEDs and LED groups: indicators that are
 * off, steady or blinking, level LEDs driven by depth and colour parameters, and 7-segment,
 * touch-bar and volume groups. The overrides work out brightness and blink rate from the current
 * manner or parameters, and RunUpdate is called when one of these inputs changes. For the
 * 7-segment and touch-bar groups the group id or the enable state decides which variant applies.
 */
#include "M27350LEDGroups.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "Parameter/ParameterDescriptor.h"
#include "Parameter/ParameterValue.h"
#include "UI/PanelDriver/LEDKeeperBase.h"

namespace Quorvane::M27350
{
namespace
{
using TavuProtocolMessage::LED_BLINK_RATE_2_HZ;
using TavuProtocolMessage::LED_BLINK_RATE_4_HZ;
using TavuProtocolMessage::LED_BLINK_RATE_NONE;
using TavuProtocolMessage::LedBlinkRate;

// LED kinds of the framework's parameter LED.
constexpr int kMannerLedKind = 0;
constexpr int kTubeLedKind = 3;
constexpr int kModelLedThreshold = 50;

constexpr int kCycleFrequencyMaximum = 0xFFFF;

// A value that is not a 32-bit integer counts as 0; the brightness calculation below relies on
// this for its range limits.
int ParameterValueInteger(const ParameterValue& value)
{
    return value.GetType() == ParameterValue::TypeInt32 ? value.GetInt32() : 0;
}

// Gives an indicator its manner at construction, before anyone calls SetManner. Unlisted modes
// start off, and the constructor then runs no update.
TriMannerBinaryLED::TriManner InitialTriManner(int id, int mode)
{
    switch (mode)
    {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case 11:
    case 12:
        return TriMannerBinaryLED::kBlink;
    case 9:
    case 10:
        // The mode indicator blinks; the section LEDs of these modes are steady.
        return id == 18 ? TriMannerBinaryLED::kBlink : TriMannerBinaryLED::kOn;
    case 20:
        return TriMannerBinaryLED::kOn;
    default:
        return TriMannerBinaryLED::kOff;
    }
}

// Null means the LED has no colour of its own, and the TubeLevelLED constructor then adds no
// colour parameter.
const char* TubeColorPath(int id)
{
    switch (id)
    {
    case 1:
        return "|M27350|Logo Params|R";
    case 234:
        return "|M27350|Logo Params|B";
    case 235:
        return "|M27350|Logo Params|G";
    default:
        return nullptr;
    }
}
} // namespace

// Converts hertz to fixed point with 12 fractional bits, dropping the rest: 2.5 Hz becomes 2.5 *
// 4096 = 10240.
int ToCycleFrequencyQ12(double hertz)
{
    // Written as a negated comparison so that NaN also gives 0; a test for hertz <= 0.0 would let
    // it through.
    if (!(hertz > 0.0))
        return 0;
    const double q12 = std::trunc(hertz * 4096.0);
    // Compared as a double before the cast, because converting a double that does not fit an int
    // is undefined. 16 Hz would be 65536 and is held at 65535.
    return q12 >= kCycleFrequencyMaximum ? kCycleFrequencyMaximum : static_cast<int>(q12);
}

// With a keeper, the unit is handed to it and the group registers it as kept; without one, it is
// registered with the group directly. The LED number should still be free in the keeper, which
// keeps the first unit of a number.
void AddGroupUnit(LEDGroup& group, LEDKeeperBase* keeper, int led, LEDUnit* unit)
{
    if (keeper != nullptr)
    {
        keeper->AddLED(led, unit);
        group.RegisterKeptLED(unit);
    }
    else
        group.RegisterLED(unit);
}

int PanelIntegerOf(const HandlerData::ObjectRef& object)
{
    return object ? ParameterValueInteger(object->GetValue()) : 0;
}

bool PanelIsSet(const HandlerData::ObjectRef& object)
{
    return PanelIntegerOf(object) != 0;
}

// QuadMannerBinaryLED

QuadMannerBinaryLED::QuadMannerBinaryLED(int id, int mode)
    : LED(kMannerLedKind, id, kModelLedThreshold), mManner(mode == 18 || mode == 19 ? kBlink : kOff)
{
    // mManner is already set here, so an update run from the constructor sees the initial manner.
    if (GetManner() != kOff)
        RunUpdate(false);
}

void QuadMannerBinaryLED::SetManner(QuadManner manner)
{
    // A notice may recompute the LED meanwhile (under this lock); the LED
    // may be listening already while it is being built.
    const auto lock = LockUnit();
    // exchange returns the previous manner, so setting the same one again ends here without an
    // update. Storing and recomputing under one lock keeps a notice from running between them.
    if (mManner.exchange(manner, std::memory_order_acq_rel) == manner)
        return;
    RunUpdate(false);
}

int QuadMannerBinaryLED::GetNewBrightness()
{
    // Blinking manners also return full brightness; the flashing comes from the blink rate alone.
    return GetManner() == kOff ? 0 : kMaxBrightness;
}

LedBlinkRate QuadMannerBinaryLED::GetNewBlinkRate()
{
    switch (GetManner())
    {
    case kBlink:
        return LED_BLINK_RATE_2_HZ;
    case kFastBlink:
        return LED_BLINK_RATE_4_HZ;
    default:
        return LED_BLINK_RATE_NONE;
    }
}

// TriMannerBinaryLED

TriMannerBinaryLED::TriMannerBinaryLED(int id, int mode)
    : LED(kMannerLedKind, id, kModelLedThreshold), mManner(InitialTriManner(id, mode))
{
    if (GetManner() != kOff)
        RunUpdate(false);
}

void TriMannerBinaryLED::SetManner(TriManner manner)
{
    // A notice may recompute the LED meanwhile (under this lock); the LED
    // may be listening already while it is being built.
    const auto lock = LockUnit();
    if (mManner.exchange(manner, std::memory_order_acq_rel) == manner)
        return;
    RunUpdate(false);
}

int TriMannerBinaryLED::GetNewBrightness()
{
    return GetManner() == kOff ? 0 : kMaxBrightness;
}

LedBlinkRate TriMannerBinaryLED::GetNewBlinkRate()
{
    // Steady and off share this result, since an LED that is off is already dark through its
    // brightness.
    return GetManner() == kBlink ? LED_BLINK_RATE_2_HZ : LED_BLINK_RATE_NONE;
}

// TubeLevelLED

TubeLevelLED::TubeLevelLED(int id) : LED(kTubeLedKind, id, kModelLedThreshold)
{
    // The depth is the state's main parameter, while enable and colour are extra ones whose
    // indices are kept for later reads.
    AddMainParameter(kNormalState, kDepthPath);
    mEnableIndex = AddParameter(kNormalState, kEnablePath);
    if (const char* color = TubeColorPath(id))
        mColorIndex = AddParameter(kNormalState, color);
    SetCurrentState(kNormalState, false);
}

bool TubeLevelLED::IsLEDEnable()
{
    // An enable parameter that cannot be found reads as 0, so the LED stays dark.
    return PanelIsSet(GetCurrentParameter(mEnableIndex));
}

// Scales the depth's position within its range to a brightness, with the colour value, if there is
// one, as the top. A missing depth or descriptor, or a cleared enable, gives 0.
int TubeLevelLED::GetNewBrightness()
{
    const ObjectRef depth = GetMainParameter();
    if (!depth || !IsLEDEnable())
        return 0;
    const ParameterDescriptor* descriptor = depth->GetParameterDescriptor();
    if (descriptor == nullptr)
        return 0;
    // Held in 64 bits so that neither the difference of two 32-bit values nor its product with the
    // scale can overflow.
    const int64_t minimum = ParameterValueInteger(descriptor->GetMinValueAsParameterValue());
    const int64_t maximum = ParameterValueInteger(descriptor->GetMaxValueAsParameterValue());
    // Prevents a division by zero. Limits that are not integers both read as 0 and end here too.
    if (maximum == minimum)
        return 0;
    int64_t scale = GetSupBrightness();
    if (mColorIndex >= 0)
        if (const ObjectRef color = GetCurrentParameter(mColorIndex))
            scale = PanelIntegerOf(color);
    // Multiplied before dividing, because the integer quotient alone would be 0 below the maximum.
    // Scale 100, range 0 to 127 and depth 64 give 6400 / 127 = 50.
    const int64_t level = scale * (PanelIntegerOf(depth) - minimum) / (maximum - minimum);
    return static_cast<int>(std::clamp<int64_t>(level, 0, kMaxBrightness));
}

// M27350LEDGroupFor7Seg

M27350LEDGroupFor7Seg::M27350LEDGroupFor7Seg(std::string name, int id) : LEDGroupFor7Seg(std::move(name), id)
{
}

// The number of digits follows from the group id: 7 and 13 have 16 segment LEDs in the factory's
// table, 9 and 11 have 8. A group with another id is left undrawn by the update methods below.
bool M27350LEDGroupFor7Seg::IsTwoDigit() const
{
    return GetId() == 7 || GetId() == 13;
}

bool M27350LEDGroupFor7Seg::IsOneDigit() const
{
    return GetId() == 9 || GetId() == 11;
}

void M27350LEDGroupFor7Seg::UpdateLED()
{
    if (GetNumMembers() == 0)
        return;
    // The sum is made in 64 bits and limited, so the highest int plus an offset of 1 stays the
    // highest int instead of overflowing. A value of 0 with offset 1 shows 1.
    const int shown =
        static_cast<int>(std::clamp<int64_t>(static_cast<int64_t>(mValue) + mValueOffset, INT_MIN, INT_MAX));
    if (IsTwoDigit())
        UpdateTwoDigit(shown);
    else if (IsOneDigit())
        UpdateOneDigit(shown);
    else
        return;
    // Follows the digits, so the dot ends up dark whatever they have drawn.
    UpdateDot(shown);
}

void M27350LEDGroupFor7Seg::UpdateDot(int /*value*/)
{
    // A group without a dot member gives null here and is left alone.
    if (LEDUnit* dot = GetMember(GetDotIndex()))
        dot->SetCurrentBrightness(0, false);
}

int M27350LEDGroupFor7Seg::CalcDisableBrightness(bool enabled, int brightness)
{
    // Integer division: 100 is dimmed to 16, and a brightness below 6 goes to 0.
    return enabled ? brightness : brightness / 6;
}

void M27350LEDGroupFor7Seg::UpdateCharacter(char first, char second)
{
    if (GetNumMembers() == 0)
        return;
    if (IsTwoDigit())
        UpdateCharacterTwoDigit(first, second);
    else if (IsOneDigit())
        UpdateCharacterOneDigit(first);
}

void M27350LEDGroupFor7Seg::UpdateHexValue(int high, int low)
{
    if (GetNumMembers() == 0)
        return;
    // A one-digit group shows the high digit and drops the low one.
    if (IsTwoDigit())
        UpdateHexValueTwoDigit(high, low);
    else if (IsOneDigit())
        UpdateHexValueOneDigit(high);
}

// M27350LEDGroupForMatrixControl

M27350LEDGroupForMatrixControl::M27350LEDGroupForMatrixControl(std::string name, int id)
    : LEDGroupForMatrixControl(std::move(name), id), mZeroOnIndex(AddCommonParameter(kZeroOnBrightnessPath)),
      mZeroOffIndex(AddCommonParameter(kZeroOffBrightnessPath)),
      mOffIndex(AddCommonParameter(kOffBrightnessPath))
{
}

bool M27350LEDGroupForMatrixControl::IsCommonObject(int index, const Object* object) const
{
    // The null test matters because an unresolved common parameter is null as well and would
    // otherwise match a null object.
    return object != nullptr && GetCommonParameter(index).get() == object;
}

int M27350LEDGroupForMatrixControl::CalcDisableBrightness(bool enabled, int brightness)
{
    // A disabled bar takes its brightness from a parameter, not from the value passed in, unlike
    // the 7-segment groups, which divide it.
    return enabled ? brightness : PanelIntegerOf(GetCommonParameter(mOffIndex));
}

int M27350LEDGroupForMatrixControl::ZeroLEDBrightness()
{
    return PanelIntegerOf(GetCommonParameter(IsLEDEnable() ? mZeroOnIndex : mZeroOffIndex));
}

void M27350LEDGroupForMatrixControl::ObjectValueChanged(Object* object)
{
    // The bar's own value may not have changed, but its levels have.
    if (IsCommonObject(mZeroOnIndex, object) || IsCommonObject(mZeroOffIndex, object) ||
        IsCommonObject(mOffIndex, object))
    {
        // The base class is not called for these objects, because their value is a brightness and
        // not the bar's level.
        RunUpdate(true);
        return;
    }
    LEDGroupForMatrixControl::ObjectValueChanged(object);
}

// M27350LEDGroupForVolume

M27350LEDGroupForVolume::M27350LEDGroupForVolume(std::string name, int id)
    : LEDGroupForVolume(std::move(name), id, kAlignTop)
{
}
} // namespace Quorvane::M27350
