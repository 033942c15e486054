/*
 * Draws a parameter's value as a bar, a single dot, a bar from the centre or an on/off half on a
 * row of member lamps. UpdateLED turns the value into a control position from 0 to 1, picks a
 * drawing by emission variation, and the drawing compares that position with a threshold for each
 * member. Members are counted from 1 in these calculations, and SetMember converts to the vector's
 * index and limits the brightness. A disabled parameter darkens the row before anything else is
 * considered.
 */
#include "UI/PanelDriver/LEDGroupForVolume.h"

#include <algorithm>
#include <cmath>

#include "Parameter/ParameterDescriptor.h"
#include "Parameter/ParameterValue.h"

namespace Quorvane
{
namespace
{
int LedBarIntegerOf(const ParameterValue& value)
{
    return value.GetType() == ParameterValue::TypeInt32 ? value.GetInt32() : 0;
}

// Odd tapers may leave 0 .. 1 (or give no number at all); the bar shows
// the nearest end.
float LedBarClampedPosition(float position)
{
    // Written as a negated comparison so that NaN, for which each comparison is false, also ends
    // at 0.
    if (!(position >= 0.0f))
        return 0.0f;
    return std::min(position, 1.0f);
}
} // namespace

// The position at which member i lights. With four members and a step of 0.25, member 2 lights at
// 0.375 for centre, 0.5 for top and 0.25 for bottom alignment. An unknown alignment lights members
// only at the full position.
float LEDGroupForVolume::CalcLEDPosition(int i, float step) const
{
    switch (mAlign)
    {
    case kAlignCenter:
        return (static_cast<float>(i) - 0.5f) * step;
    case kAlignTop:
        return static_cast<float>(i) * step;
    case kAlignBottom:
        return static_cast<float>(i - 1) * step;
    }
    return 1.0f;
}

void LEDGroupForVolume::ObjectEnablementChanged(Object* /*object*/)
{
    // Forced, because enabling or disabling changes the picture while the value stays the same.
    RunUpdate(true);
}

void LEDGroupForVolume::SetMember(int i, int brightness)
{
    // Takes i from 1 to the member count and does not check it, so callers must stay in that
    // range.
    mMembers[static_cast<std::size_t>(i - 1)]->SetCurrentBrightness(std::clamp(brightness, 0, kMaxBrightness),
                                                                    false);
}

template <class Rule> void LEDGroupForVolume::DrawEach(Rule&& rule)
{
    const int n = GetNumMembers();
    for (int i = 1; i <= n; ++i)
        SetMember(i, rule(i));
}

void LEDGroupForVolume::UpdateLED()
{
    const ObjectRef parameter = GetMainParameter();
    if (parameter && !parameter->IsEnabled())
    {
        AllLEDOff();
        return;
    }
    if (mMembers.empty())
        return;
    if (!parameter)
    {
        IndicateNoParameter();
        return;
    }
    // A value that is not an Int32 counts as 0, and a parameter without a descriptor is drawn at
    // position 0.
    const int value = LedBarIntegerOf(parameter->GetValue());
    const ParameterDescriptor* descriptor = parameter->GetParameterDescriptor();
    const float position = LedBarClampedPosition(
        descriptor != nullptr ? descriptor->TransformValueToControlPosition(ParameterValue(value)) : 0.0f);
    // The row is known not to be empty here, so the division is valid.
    const float step = 1.0f / static_cast<float>(GetNumMembers());
    switch (GetEmissionVariation())
    {
    case kSingle:
        return UpdateLEDForSingle(position, step);
    case kInvert:
        return UpdateLEDForInvert(position, step);
    case kFromCenter:
        return UpdateLEDForFromCenter(position, step);
    case kNormalGradient:
        return UpdateLEDForNormalGradient(position, step);
    case kInvertGradient:
        return UpdateLEDForInvertGradient(position, step);
    case kFromCenterGradient:
        return UpdateLEDForFromCenterGradient(value, position, step);
    case kOnWhenNonZero:
        return UpdateLEDForOnOff(value != 0);
    case kOnWhenZero:
        return UpdateLEDForOnOff(value == 0);
    case kNormalWithZeroPositionLED:
        return UpdateLEDForNormalWithZeroPositionLED(position);
    case kOnWhenPositive:
        return UpdateLEDForOnOff(value > 0);
    case kFromCenterWithZeroPositionLED:
        return UpdateLEDForFromCenterWithZeroPositionLED(value, position, step);
    case kOnAboveHalf:
        // Exactly 0.5 counts as not above half, so this case and the next are exact opposites.
        return UpdateLEDForOnOff(position > 0.5f);
    case kOnNotAboveHalf:
        return UpdateLEDForOnOff(!(position > 0.5f));
    default:
        return UpdateLEDForNormal(position, step);
    }
}

// Filled bars, counted from the first member or (inverted) from the last.
// The gradient rises toward the top of the lit part, never above the
// group's brightness.
void LEDGroupForVolume::DrawBar(float position, float step, bool inverted, bool gradient)
{
    const int n = GetNumMembers();
    // Limited before the arithmetic, since a negative brightness would become huge when cast to
    // unsigned below.
    const int full = std::clamp(GetCurrentBrightness(), 0, kMaxBrightness);
    const int zero = ZeroLEDBrightness();
    // At least 1, so it can divide. With four members, top alignment, position 0.5 and brightness
    // 127 it is 3: member 1 gets 127 * 2 / 3 = 84, member 2 gets 127, the rest stay dark. With
    // bottom alignment member 3 is lit too and would get 169, hence the upper limit.
    const unsigned levels = static_cast<unsigned>(1.0f + static_cast<float>(n) * position);
    for (int k = 1; k <= n; ++k)
    {
        // While unlit, the bar's first member shows the zero brightness instead of going dark. In
        // an inverted bar that is the last member of the row.
        int brightness = k == 1 ? zero : 0;
        if (position >= CalcLEDPosition(k, step))
            brightness = gradient ? static_cast<int>(std::min(static_cast<unsigned>(full) * (k + 1) / levels,
                                                              static_cast<unsigned>(full)))
                                  : full;
        SetMember(inverted ? n - k + 1 : k, brightness);
    }
}

// Bars from the centre: members between the centre and the position are
// lit; strict leaves a member on the centre itself to the direction rule.
void LEDGroupForVolume::DrawFromCenter(float position, float step, bool strict, bool gradient)
{
    const int n = GetNumMembers();
    const int full = std::clamp(GetCurrentBrightness(), 0, kMaxBrightness);
    const int zero = ZeroLEDBrightness();
    const float half = static_cast<float>(n) / 2.0f;
    // The members at the centre: an even row has two (four members give 2 and 3), an odd row has
    // one (five members give 3 for both).
    const int lo = static_cast<int>(std::ceil(half));
    const int hi = static_cast<int>(std::floor(half + 1.0f));
    const float centre = half * step;
    const int reached = static_cast<int>(std::lround(static_cast<float>(n) * position));
    const bool showsDirection = strict || gradient;
    DrawEach(
        [&](int i)
        {
            // A member is lit when its threshold lies between the centre and the position, on
            // either side. Strict excludes a threshold equal to the centre.
            const float t = CalcLEDPosition(i, step);
            const bool above = position >= t && (strict ? centre < t : centre <= t);
            const bool below = position <= t && (strict ? centre > t : centre >= t);
            if (above || below)
            {
                if (!gradient)
                    return full;
                // Brightness grows with the square of the distance from the centre. With four
                // centre-aligned members, position 1 and brightness 127, lo is 2 and reached is 4:
                // member 3 gets a ratio of 0.5 and so 31, member 4 gets 127.
                const int numerator = above ? i - lo : hi - i;
                const int denominator = above ? reached - lo : hi - reached - 1;
                // An empty span has no gradient: the reached member is full.
                if (denominator == 0)
                    return full;
                const float ratio = static_cast<float>(numerator) / static_cast<float>(denominator);
                return static_cast<int>(
                    std::clamp(static_cast<float>(full) * ratio * ratio, 0.0f, static_cast<float>(full)));
            }
            if (i != lo && i != hi)
                return 0;
            // The plain bar keeps its unlit centre members at the zero brightness at each
            // position; the strict and gradient forms do so only at exactly 0.5.
            if (!showsDirection || position == 0.5f)
                return zero;
            // The member toward the position is lit, the other dark.
            return i == (position > 0.5f ? hi : lo) ? full : 0;
        });
}

void LEDGroupForVolume::UpdateLEDForNormal(float position, float step)
{
    DrawBar(position, step, false, false);
}

void LEDGroupForVolume::UpdateLEDForInvert(float position, float step)
{
    DrawBar(position, step, true, false);
}

void LEDGroupForVolume::UpdateLEDForNormalGradient(float position, float step)
{
    DrawBar(position, step, false, true);
}

void LEDGroupForVolume::UpdateLEDForInvertGradient(float position, float step)
{
    DrawBar(position, step, true, true);
}

void LEDGroupForVolume::UpdateLEDForSingle(float position, float /*step*/)
{
    const int full = GetCurrentBrightness();
    const int zero = ZeroLEDBrightness();
    // Truncated, so ten members at position 0.57 light member 5, and position 1 lights the last. A
    // result of 0 matches no member, and the first one then shows the zero brightness.
    const int lit = static_cast<int>(static_cast<float>(GetNumMembers()) * position);
    DrawEach(
        [&](int i)
        {
            if (i == lit)
                return full;
            return i == 1 && lit == 0 ? zero : 0;
        });
}

void LEDGroupForVolume::UpdateLEDForFromCenter(float position, float step)
{
    DrawFromCenter(position, step, false, false);
}

void LEDGroupForVolume::UpdateLEDForFromCenterGradient(int /*value*/, float position, float step)
{
    DrawFromCenter(position, step, false, true);
}

void LEDGroupForVolume::UpdateLEDForFromCenterWithZeroPositionLED(int /*value*/, float position, float step)
{
    DrawFromCenter(position, step, true, false);
}

void LEDGroupForVolume::UpdateLEDForNormalWithZeroPositionLED(float position)
{
    const int n = GetNumMembers();
    if (n == 0)
        return;
    const int full = GetCurrentBrightness();
    // The first member stands apart from the bar: it is full for each position other than 0.
    SetMember(1, position != 0.0f ? full : ZeroLEDBrightness());
    if (n == 1)
        return;
    // The other n - 1 members form a bar with their own step, which is why a single member returns
    // above. Five members with top alignment at position 0.5 have a step of 0.25, so members 2 and
    // 3 light beside the first.
    const float step = 1.0f / static_cast<float>(n - 1);
    for (int j = 1; j < n; ++j)
        SetMember(j + 1, position >= CalcLEDPosition(j, step) ? full : 0);
}

void LEDGroupForVolume::UpdateLEDForOnOff(bool on)
{
    // Off lights the lower part of the row instead of darkening it. With four members and centre
    // alignment x is 2.5: on lights 3 and 4, off lights 1 and 2. The middle member of an odd row
    // equals x there and is lit in both states.
    const float n = static_cast<float>(GetNumMembers());
    float x = 1.0f;
    switch (mAlign)
    {
    case kAlignCenter:
        x = 0.5f + n / 2.0f;
        break;
    case kAlignTop:
        x = n / 2.0f;
        break;
    case kAlignBottom:
        x = n / 2.0f + 1.0f;
        break;
    }
    const int full = GetCurrentBrightness();
    DrawEach(
        [&](int i)
        {
            const float member = static_cast<float>(i);
            return (on ? member >= x : member <= x) ? full : 0;
        });
}

void LEDGroupForCharacterDisplay::LEDOn(int index)
{
    // An index outside the row is ignored, and the other members keep their state.
    if (LEDUnit* member = GetMember(index))
        member->SetCurrentBrightness(GetCurrentBrightness(), false);
}
} // namespace Quorvane
