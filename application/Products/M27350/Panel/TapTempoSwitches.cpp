/*
 * Turns the taps of one switch into a scene tempo, and handles two touch controller switches. A
 * press passes the time since the last press to CalcNewTempo, which keeps a running average of the
 * intervals and writes the matching tempo; a pause or a change of the performance restarts the
 * sequence. Tap count and average are shared with the client's thread and change only under
 * mMutex. That mutex is not recursive, so CancelTapTempo must be called without holding it.
 */
#include "TapTempoSwitches.h"

#include <optional>

#include "PlayingModeAccess.h"
#include "Util/TimeUtil.h"

namespace Quorvane::M27350
{
using TavuProtocolMessage::SwitchEvent;

namespace
{
// 300.00 and 40.00 beats per minute, in hundredths.
constexpr float kShortestIntervalMs = 200.0f;
constexpr float kLongestIntervalMs = 1500.0f;
constexpr int kFastestTempo = 30000;
constexpr int kSlowestTempo = 4000;
constexpr float kHundredthsPerMinuteMs = 6000000.0f;
// b² / (4000 − c·b) is the interval step that moves 15 beats per minute.
constexpr float kDepartureScaleMs = 4000.0f;
} // namespace

// The initial mLastTapTime comes from calling mClock, so mClock has to stay declared before it in
// the class.
SwitchHandler_TapTempo::SwitchHandler_TapTempo(Clock clock)
    : SwitchHandlerBase(kSwitchId),
      mClock(clock ? std::move(clock) : Clock(&TimeUtil::GetMillisecondCounterHiRes)), mLastTapTime(mClock())
{
    AddMainParameter(kNormalState, kTempoPath);
    mExternalClockIndex = AddParameter(kNormalState, kExternalClockPath);
    SetCurrentState(kNormalState, false);
    mPerformance = PlayingMode::Lookup(kPerformancePath);
    if (mPerformance)
        mPerformance->AddListener(this);
}

SwitchHandler_TapTempo::~SwitchHandler_TapTempo()
{
    // A restart the client's thread has begun ends before the sequence goes.
    if (mPerformance)
    {
        // Unregistered before the wait: in the other order a new notice could begin between the
        // two steps.
        mPerformance->RemoveListener(this);
        Object::WaitForNotificationsTo(this);
    }
}

unsigned SwitchHandler_TapTempo::GetTapCount()
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mTapCount;
}

bool SwitchHandler_TapTempo::HandleEventSub(const SwitchEvent& event)
{
    if (!GetCurrentStateEnable())
        return true;
    if (PlayingMode::IsNonZeroInteger(GetCurrentParameter(mExternalClockIndex)))
        return true;
    const double now = mClock();
    const float interval = static_cast<float>(now - mLastTapTime);
    // Releases are checked too, so holding the switch for more than 2000 ms also ends the
    // sequence, and the next press counts as a first tap.
    if (interval > kPauseMs)
        CancelTapTempo();
    if (event.type() == SwitchEvent::TYPE_ON)
    {
        CalcNewTempo(GetMainParameter(), interval);
        mLastTapTime = now;
        std::lock_guard<std::mutex> lock(mMutex);
        if (mTapCount < kMaxTapCount)
            ++mTapCount;
    }
    return true;
}

// The first tap has no interval and writes nothing. The second takes its interval as it is; later
// ones move the average by d / n. With b = 500, n = 2 and x = 520 the average becomes 510 and the
// tempo 6000000 / 510 = 11764, truncated.
void SwitchHandler_TapTempo::CalcNewTempo(const ObjectRef& tempo, float x)
{
    if (!tempo)
        return;
    std::optional<int> written;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        const unsigned n = mTapCount;
        const float b = mAveragedInterval;
        if (n == 0)
            return;
        float candidate = x;
        if (n >= 2)
        {
            const float d = x - b;
            const float c = d > 0.0f ? 1.0f : -1.0f;
            // At b = 500 (120 beats per minute) a tap departs when it is over 71.4 ms longer or
            // 55.6 ms shorter, and its own interval then replaces the average. The caller still
            // adds one to the count, so after a slower tap the next interval is taken as it is (n
            // = 1), and after a faster one it is compared and averaged (n = 2).
            const float threshold = b * b / (kDepartureScaleMs - c * b);
            if (c * d > threshold)
                mTapCount = c > 0.0f ? 0 : 1;
            else
                candidate = b + d / static_cast<float>(n);
        }
        if (candidate == b)
            return;
        if (candidate < kShortestIntervalMs)
        {
            mAveragedInterval = kShortestIntervalMs;
            written = kFastestTempo;
        }
        else if (candidate <= kLongestIntervalMs)
        {
            mAveragedInterval = candidate;
            written = static_cast<int>(kHundredthsPerMinuteMs / candidate);
        }
        else
        {
            mAveragedInterval = kLongestIntervalMs;
            written = kSlowestTempo;
        }
    }
    // Written outside the lock: the write may notify on this thread.
    PlayingMode::WriteInteger(tempo, *written, Object::ChangeTypeUser, false);
}

void SwitchHandler_TapTempo::CancelTapTempo()
{
    std::lock_guard<std::mutex> lock(mMutex);
    mTapCount = 0;
    mAveragedInterval = 0.0f;
}

void SwitchHandler_TapTempo::ChildChanged(Object* parent, int /*index*/, Object* /*child*/)
{
    if (mPerformance && parent == mPerformance.get())
        CancelTapTempo();
}

SwitchHandler_TouchController_ControlMode::SwitchHandler_TouchController_ControlMode()
    : SwitchHandlerBase(kSwitchId)
{
    AddMainParameter(kNormalState, kTargetPath);
    SetCurrentState(kNormalState, false);
}

bool SwitchHandler_TouchController_ControlMode::HandleEventSub(const SwitchEvent& event)
{
    if (event.type() != SwitchEvent::TYPE_ON)
        return true;
    const ObjectRef target = GetMainParameter();
    if (!target)
        return false;
    // Read before DefaultEdit changes the target, since SendTouchSwitch takes the value from
    // before the edit.
    const int previous = PlayingMode::IntegerOf(target);
    const bool result = DefaultEdit(event, target, false);
    SendTouchSwitch(previous);
    return result;
}

SwitchHandler_TouchController_TransposeShift::SwitchHandler_TouchController_TransposeShift()
    : SwitchHandlerBase(kSwitchId)
{
    AddState(kNormalState);
    AddState(kWithUpperLowerState);
    SetCurrentState(kNormalState, false);
}

bool SwitchHandler_TouchController_TransposeShift::HandleEventSub(const SwitchEvent& /*event*/)
{
    // Press and release alike end the marker state.
    if (GetCurrentStateEnable() && GetCurrentStateName() == kWithUpperLowerState)
        SetCurrentState(kNormalState, false);
    return true;
}
} // namespace Quorvane::M27350
