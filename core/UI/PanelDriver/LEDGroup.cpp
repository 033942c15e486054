/*
 * Shows a value, a character or a selected scene on a row of member lamps, and holds the frame
 * counter of timer-driven animations. Drawing turns the input into a segment mask or a member
 * index, then sets the members from it, with lit ones taking the group's own brightness. Scene
 * groups and animations also have a timer callback that shares state with callers on other
 * threads, so the order of stopping the timer, taking a lock and changing state matters there.
 */
#include "UI/PanelDriver/LEDGroup.h"

#include <cstdint>
#include <cstdlib>

#include "Parameter/ParameterDescriptor.h"
#include "Parameter/ParameterValue.h"
#include "UI/PanelDriver/LEDKeeperBase.h"

namespace Quorvane
{
namespace
{
using TavuProtocolMessage::LED_BLINK_RATE_NONE;

constexpr int kSegmentsPerCharacter = 7;

// A value of another type than Int32 counts as 0. The 64-bit result lets a range as wide as int
// itself be subtracted without overflow.
int64_t LedGroupIntegerOf(const ParameterValue& value)
{
    return value.GetType() == ParameterValue::TypeInt32 ? value.GetInt32() : 0;
}

// Segment masks, bit 0 = a ... bit 6 = g.
constexpr unsigned Seg(const char* lit)
{
    // Each letter sets the bit of its distance from 'a', so "bc" gives binary 110, which is 6. The
    // letters must be a to g.
    unsigned mask = 0;
    for (const char* c = lit; *c != '\0'; ++c)
        mask |= 1u << (*c - 'a');
    return mask;
}

struct SevenSegmentGlyph
{
    char character;
    unsigned segments;
};

// The lookup is case-sensitive and many letters have one case only: 'b' and 'd' are here, 'B' and
// 'D' are not.
constexpr SevenSegmentGlyph kSevenSegmentGlyphs[] = {
    {'0', Seg("abcdef")},  {'1', Seg("bc")},     {'2', Seg("abdeg")},  {'3', Seg("abcdg")},
    {'4', Seg("bcfg")},    {'5', Seg("acdfg")},  {'6', Seg("acdefg")}, {'7', Seg("abcf")},
    {'8', Seg("abcdefg")}, {'9', Seg("abcdfg")}, {'A', Seg("abcefg")}, {'C', Seg("adef")},
    {'E', Seg("adefg")},   {'F', Seg("aefg")},   {'G', Seg("acdef")},  {'J', Seg("bcde")},
    {'K', Seg("acefg")},   {'L', Seg("def")},    {'M', Seg("abcef")},  {'P', Seg("abefg")},
    {'Q', Seg("abdefg")},  {'S', Seg("cdfg")},   {'V', Seg("bcdef")},  {'W', Seg("bcdefg")},
    {'X', Seg("bcefg")},   {'Z', Seg("abde")},   {'b', Seg("cdefg")},  {'c', Seg("deg")},
    {'d', Seg("bcdeg")},   {'h', Seg("cefg")},   {'i', Seg("c")},      {'j', Seg("bcd")},
    {'n', Seg("ceg")},     {'o', Seg("cdeg")},   {'q', Seg("abcfg")},  {'r', Seg("eg")},
    {'t', Seg("defg")},    {'u', Seg("cde")},    {'w', Seg("bdf")},    {'y', Seg("bcdfg")},
    {'-', Seg("g")},
};

// |v| without overflow for the most negative value.
int64_t LedGroupMagnitude(int value)
{
    return std::llabs(static_cast<int64_t>(value));
}
} // namespace

// LEDGroup

void LEDGroup::RegisterLED(LEDUnit* unit)
{
    if (unit == nullptr)
        return;
    // The group deletes the unit through this entry, so a unit may be registered here only once
    // and must not be deleted elsewhere. The raw pointer in mMembers is what drawing uses.
    mOwnedMembers.emplace_back(unit);
    mMembers.push_back(unit);
}

void LEDGroup::RegisterKeptLED(LEDUnit* unit)
{
    if (unit != nullptr)
        mMembers.push_back(unit);
}

void LEDGroup::AllLEDOff()
{
    // The group's own brightness stays as it is, so a later redraw can light the members again.
    for (const auto& member : mMembers)
        member->SetCurrentBrightness(0, false);
}

LEDUnit* LEDGroup::GetMember(int index) const
{
    if (index < 0 || index >= GetNumMembers())
        return nullptr;
    return mMembers[static_cast<std::size_t>(index)];
}

// LEDGroupFor7Seg

unsigned LEDGroupFor7Seg::SegmentsOf(char c)
{
    for (const SevenSegmentGlyph& glyph : kSevenSegmentGlyphs)
        if (glyph.character == c)
            return glyph.segments;
    // A character without a glyph, such as a space, blanks the digit.
    return 0;
}

void LEDGroupFor7Seg::UpdateOneCharacter(char c, int offset)
{
    // All seven segments must exist or nothing is drawn: offset 8 needs at least 15 members. The
    // eighth member of a digit is not touched here.
    if (offset < 0 || offset + kSegmentsPerCharacter - 1 >= GetNumMembers())
        return;
    const unsigned segments = SegmentsOf(c);
    const int brightness = GetCurrentBrightness();
    for (int s = 0; s < kSegmentsPerCharacter; ++s)
        mMembers[static_cast<std::size_t>(offset + s)]->SetCurrentBrightness(
            (segments >> s) & 1u ? brightness : 0, false);
}

void LEDGroupFor7Seg::UpdateOneDigit(int value)
{
    // Shows the last decimal digit without its sign: -37 draws 7.
    UpdateOneCharacter(static_cast<char>('0' + LedGroupMagnitude(value) % 10), 0);
}

void LEDGroupFor7Seg::UpdateTwoDigit(int value)
{
    // Only the last two digits show, with a leading zero: 7 draws "07" and 205 draws "05".
    const int64_t magnitude = LedGroupMagnitude(value);
    UpdateOneCharacter(static_cast<char>('0' + magnitude / 10 % 10), 0);
    UpdateOneCharacter(static_cast<char>('0' + magnitude % 10), kSecondDigitOffset);
}

void LEDGroupFor7Seg::UpdateCharacterOneDigit(char c)
{
    UpdateOneCharacter(c, 0);
}

void LEDGroupFor7Seg::UpdateCharacterTwoDigit(char first, char second)
{
    UpdateOneCharacter(first, 0);
    UpdateOneCharacter(second, kSecondDigitOffset);
}

void LEDGroupFor7Seg::UpdateHexOneCharacter(int n, int offset)
{
    // The mixed case follows the glyph table, which has B and D only in lower case. An n outside
    // the range leaves the digit as it was last drawn.
    static constexpr char kHexGlyphs[] = "0123456789AbCdEF";
    if (n < 0 || n > 15)
        return;
    UpdateOneCharacter(kHexGlyphs[n], offset);
}

void LEDGroupFor7Seg::UpdateHexValueOneDigit(int n)
{
    UpdateHexOneCharacter(n, 0);
}

void LEDGroupFor7Seg::UpdateHexValueTwoDigit(int high, int low)
{
    UpdateHexOneCharacter(high, 0);
    UpdateHexOneCharacter(low, kSecondDigitOffset);
}

// LEDGroupForType

int LEDGroupForType::GetCurrentIndex(int count, const ObjectRef& object)
{
    const ParameterDescriptor* descriptor = object ? object->GetParameterDescriptor() : nullptr;
    if (descriptor == nullptr)
        return -1;
    // The row fits only with one member per value: a range of -2 to 2 needs a count of 5, and a
    // stored value of 1 then gives index 3.
    const int64_t minimum = LedGroupIntegerOf(descriptor->GetMinValueAsParameterValue());
    const int64_t maximum = LedGroupIntegerOf(descriptor->GetMaxValueAsParameterValue());
    if (count != maximum - minimum + 1)
        return -1;
    const int64_t index = mValue - minimum;
    // A value outside the range selects no member.
    return index >= 0 && index < count ? static_cast<int>(index) : -1;
}

void LEDGroupForType::UpdateLED()
{
    const ObjectRef parameter = GetMainParameter();
    if (mMembers.empty() || !parameter)
        return;
    const int index = GetCurrentIndex(GetNumMembers(), parameter);
    // Without a valid index the row keeps what it last showed; it is not darkened.
    if (index < 0)
        return;
    const int brightness = GetCurrentBrightness();
    for (int i = 0; i < GetNumMembers(); ++i)
        mMembers[static_cast<std::size_t>(i)]->SetCurrentBrightness(i == index ? brightness : 0, false);
}

// LEDGroupForScene

LEDGroupForScene::~LEDGroupForScene()
{
    // A tick walks the members, so the timer must stop before they are destroyed.
    StopTimer();
}

void LEDGroupForScene::UpdateLED()
{
    // Ends any resend left from the earlier state. UpdateSceneLED starts the timer again only if
    // the new state still blinks on all members.
    StopTimer();
    if (!mMembers.empty())
        UpdateSceneLED(mValue);
}

void LEDGroupForScene::SendAllMembers()
{
    // Forced, because a resend repeats a state that has not changed.
    for (const auto& member : mMembers)
        member->SetLEDUnitParams(GetCurrentBrightness(), GetBlinkRate(), true);
}

void LEDGroupForScene::UpdateSceneLED(int selected)
{
    if (mAllMembers)
    {
        SendAllMembers();
        if (GetBlinkRate() != LED_BLINK_RATE_NONE)
            StartTimer(kResendPeriodMs);
        return;
    }
    // Unselected members also get a blink rate of none, so the one selected before stops blinking.
    // A selected index of -1 puts the whole row at the off brightness.
    for (int i = 0; i < GetNumMembers(); ++i)
    {
        LEDUnit& member = *mMembers[static_cast<std::size_t>(i)];
        if (i == selected)
            member.SetLEDUnitParams(GetCurrentBrightness(), GetBlinkRate(), true);
        else
            member.SetLEDUnitParams(mOffBrightness, LED_BLINK_RATE_NONE, true);
    }
}

void LEDGroupForScene::TimerCallback()
{
    // Only tried: a holder may be waiting in StopTimer for this tick.
    std::unique_lock<std::recursive_mutex> lock(mUnitMutex, std::try_to_lock);
    // If the lock was not free, only this resend is skipped: the timer starts again either way and
    // the next tick tries once more.
    StopTimerInternal(false);
    if (lock.owns_lock() && mAllMembers)
        SendAllMembers();
    StartTimer(kResendPeriodMs);
}

void LEDGroupForScene::RunUpdate(bool force)
{
    const int off = GetNewOffBrightness();
    if (off != mOffBrightness || force)
    {
        // Stored before the update, because the redraw reads it for the unselected members. The
        // update is forced since the value itself may be unchanged.
        mOffBrightness = off;
        LEDSet::RunUpdate(true);
        return;
    }
    LEDSet::RunUpdate(force);
}

// LEDLoadingAnimationBase

LEDLoadingAnimationBase::LEDLoadingAnimationBase(LEDKeeperBase* keeper, int id)
    : PanelObjectBase("", id), mKeeper(keeper)
{
}

LEDLoadingAnimationBase::~LEDLoadingAnimationBase()
{
    // Stopped before mMutex is taken: a running tick needs that mutex to finish, so waiting for it
    // with the mutex held could deadlock.
    StopTimer();
    std::lock_guard<std::mutex> lock(mMutex);
    mRunning = false;
}

void LEDLoadingAnimationBase::StartAnimation()
{
    {
        // Check and set happen under one lock, so of two simultaneous starts only one goes on. A
        // start while running does not rewind the frame. The lock ends before the hook, which may
        // then call IsRunning or GetCurrentFrame.
        std::lock_guard<std::mutex> lock(mMutex);
        if (mRunning)
            return;
        mCurrentFrame = 0;
        mRunning = true;
    }
    SubStartAnimation();
    StartTimer(mInterval);
}

void LEDLoadingAnimationBase::StopAnimation()
{
    // The timer stops first so that no frame is drawn after the hook has cleaned up. mRunning
    // stays true until the hook returns, which makes a start in between do nothing.
    StopTimer();
    SubStopAnimation();
    std::lock_guard<std::mutex> lock(mMutex);
    mRunning = false;
}

void LEDLoadingAnimationBase::TimerCallback()
{
    // Draws before counting, so the first tick sees frame 0; a count of 3 gives 0, 1, 2, 0. It
    // runs without mMutex because a frame may read the counter through GetCurrentFrame, which
    // locks it.
    AdvanceAnimation();
    std::lock_guard<std::mutex> lock(mMutex);
    // A frame count of 0 or less keeps the frame at 0.
    if (++mCurrentFrame >= mFrameCount)
        mCurrentFrame = 0;
}

bool LEDLoadingAnimationBase::SetLEDBrightness(int id, int brightness)
{
    return mKeeper != nullptr && mKeeper->SetLEDBrightness(id, brightness);
}

bool LEDLoadingAnimationBase::IsRunning() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mRunning;
}

int LEDLoadingAnimationBase::GetCurrentFrame() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mCurrentFrame;
}
} // namespace Quorvane
