/*
 * Turns time-stamped clock bytes into a pulse count and a smooth position. HandleEventAt publishes
 * each byte through mWriteCount; ProcessSubRate drains the ring and passes each 0xF8 to
 * ProcessClock, which records the interval, refits the tempo and then updates the jitter. The
 * results act on later ticks: mTempo is how far mPending advances, and mLateThreshold helps decide
 * whether a pulse is accepted, corrected or resynchronised.
 */
#include "MIDI/MidiClockSync.h"

#include "Util/TimeUtil.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <mutex>

namespace Quorvane
{
int MidiClockSync::sMaxTimeout = 105;
double MidiClockSync::sMaxTempo = 500.0 * kBpmToNormalized;
double MidiClockSync::sEarlyThreshold = -1.0;
bool MidiClockSync::sLimitsSet = false;

namespace
{
constexpr double kTicksPerSecond = 750.0;
constexpr double kSecondsPerTick = 1.0 / kTicksPerSecond;
constexpr double kJitterDecay = 0.9991000294685364;
constexpr double kJitterLow = static_cast<double>(0.001f);
constexpr double kJitterHigh = static_cast<double>(0.008f);

int RingIndex(int index, int size)
{
    // The % operator keeps the sign of the dividend, so -1 % 32 is -1; the extra step gives 31.
    // MeasureJitter reaches negative indices during the first clocks.
    return ((index % size) + size) % size;
}

std::once_flag sLimitsOnce;
} // namespace

// A single input comes out negated and then fades slowly: -0.08 gives about 0.08 on its tick and
// nearly as much on the next. Reset only sets a flag; the history is cleared here.
double MidiClockSync::PosErrFilter::Tick(double x)
{
    if (mReset)
    {
        mPreviousInput = 0.0;
        mOutputTwoBack = 0.0;
        mPreviousOutput = 0.0;
        mReset = false;
    }
    const double y = -0.9995999932289124 * x + 0.9604000449180603 * mPreviousInput +
                     1.9600000381469727 * mPreviousOutput - 0.9604000449180603 * mOutputTwoBack;
    mOutputTwoBack = mPreviousOutput;
    mPreviousOutput = y;
    mPreviousInput = x;
    return y;
}

void MidiClockSync::Initialize(double minBpm, double maxBpm)
{
    // 2.5 is 60 seconds over 24 clocks. For 20 BPM, 2.5 / 20 * 750 is 93.75, so the timeout
    // becomes 94 ticks.
    std::call_once(sLimitsOnce,
                   [minBpm, maxBpm]
                   {
                       // One clock interval at the lowest tempo.
                       sMaxTimeout = static_cast<int>(std::ceil(2.5 / minBpm * kTicksPerSecond));
                       sMaxTempo = maxBpm * kBpmToNormalized;
                       sEarlyThreshold = -1.0;
                       sLimitsSet = true;
                   });
    mState = Idle;
    mWaiting = false;
    mTempo = 0.064;
    mWriteCount.store(0, std::memory_order_relaxed);
    mReadCount.store(0, std::memory_order_relaxed);
    mJitterPeak = 0.0;
    mFilteredBpm = 120;
    mLateThreshold = 1.0;
    NoteActivity();
}

void MidiClockSync::HandleEvent(unsigned char status)
{
    HandleEventAt(status, static_cast<uint64_t>(TimeUtil::GetMicrosecondCounter()));
}

void MidiClockSync::HandleEventAt(unsigned char status, uint64_t timeUs)
{
    const uint32_t write = mWriteCount.load(std::memory_order_relaxed);
    Event& event = mEvents[write % kEventRingSize];
    event.status = status;
    event.timeUs = timeUs;
    // The release store follows the slot writes, so a reader that acquires the new count also sees
    // the event. A full ring is not checked here; ProcessSubRate skips what was overwritten.
    mWriteCount.store(write + 1, std::memory_order_release);
    NoteActivity();
}

int MidiClockSync::GetEventCount() const
{
    // Unsigned subtraction survives the wrap of the counts: write 1 and read 4294967295 give 2.
    return static_cast<int>(mWriteCount.load(std::memory_order_acquire) -
                            mReadCount.load(std::memory_order_relaxed));
}

unsigned char MidiClockSync::GetEventStatusByte() const
{
    return mEvents[mReadCount.load(std::memory_order_relaxed) % kEventRingSize].status;
}

uint64_t MidiClockSync::GetEventTime() const
{
    return mEvents[mReadCount.load(std::memory_order_relaxed) % kEventRingSize].timeUs;
}

void MidiClockSync::ConsumeEvent()
{
    mReadCount.store(mReadCount.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

void MidiClockSync::NotifySyncDetected()
{
    mClockCount = 0;
    // The first clock then gets index 0, which has no interval before it; mFitStart = 0 keeps that
    // slot out of the fit.
    mNewestInterval = -1;
    mFitStart = 0;
    std::fill(std::begin(mIntervals), std::end(mIntervals), 0);
    std::fill(std::begin(mJitter), std::end(mJitter), 0.0);
    mChangeCount = 0;
    mJitterPeak = 0.001;
    mLateThreshold = 1.0;
    mHavePrediction = false;
}

void MidiClockSync::ProcessClock()
{
    const uint64_t stamp = GetEventTime();
    if (mClockCount < INT_MAX)
        ++mClockCount;
    ++mNewestInterval;
    // Only differences of the indices matter; keep them far from overflow.
    if (mNewestInterval >= (1 << 30))
    {
        // 2^29 is a multiple of the ring size 32, so RingIndex still finds the same slots.
        mNewestInterval -= (1 << 29);
        mFitStart -= (1 << 29);
    }
    if (mClockCount > 1)
    {
        // After a transport message the phase restarted: the predicted
        // interval stands in for the measured one.
        const uint64_t reference = (mState == TransportSeen && mHavePrediction) ? mPredictedNextClock : stamp;
        mIntervals[RingIndex(mNewestInterval, kIntervalRingSize)] =
            static_cast<int64_t>(reference - mLastClockTime);
    }
    // The interval above needs the previous stamp and EstimateTempo needs the new one, so the
    // stamp moves between them.
    mLastClockTime = stamp;
    EstimateTempo();
    MeasureJitter();
}

// Fits time against clock number by least squares, with earlier clocks at negative x, so the slope
// b is seconds per clock. One interval of 0.02 s gives sy = -0.02, sxy = 0.02 and b = 6 * (0.04 -
// 0.02) / 6 = 0.02, which is 125 BPM.
void MidiClockSync::EstimateTempo()
{
    if (mClockCount <= 1)
    {
        mHavePrediction = false;
        return;
    }
    const double bound = std::clamp(mJitterPeak, 0.0005, 0.008);
    const int n = std::min(mNewestInterval - mFitStart, kMaxFitPoints);
    if (n < 1)
        return;

    double y[kMaxFitPoints + 1];
    y[0] = 0.0;
    double sy = 0.0;
    double sxy = 0.0;
    double sum = 0.0;
    for (int k = 1; k <= n; ++k)
    {
        sum += static_cast<double>(mIntervals[RingIndex(mNewestInterval - k + 1, kIntervalRingSize)]);
        y[k] = -sum * 1e-6;
        sy += y[k];
        sxy += -k * y[k];
    }

    int m = n;
    double a = 0.0;
    double b = 0.0;
    for (;;)
    {
        const double points = m + 1;
        b = 6.0 * (2.0 * sxy + m * sy) / (points * (points * points - 1.0));
        a = 0.0; // the newest clock at (0, 0)
        for (int k = 1; k <= m; ++k)
            a = std::min(a, y[k] + b * k);
        // The line now lies on or below every point, following the earliest arrivals; deviation is
        // the furthest a clock lags behind it.
        double deviation = -a;
        for (int k = 1; k <= m; ++k)
            deviation = std::max(deviation, y[k] - (a - b * k));
        if (m <= 1 || deviation <= bound)
            break;
        // Takes the oldest point out of the sums instead of summing again; the loop ends at m = 1
        // at the latest.
        sy -= y[m];
        sxy -= -m * y[m];
        --m;
    }
    // Trimmed intervals stay out of later fits; the window grows again by one per clock, up to 24.
    mFitStart = mNewestInterval - m;

    // Comparing before dividing also catches a slope of zero or below, as from equal stamps, and
    // gives the maximum tempo.
    mTempo = (b * sMaxTempo <= kSecondsPerTick) ? sMaxTempo : kSecondsPerTick / b;
    UpdateFilteredTempo(mTempo);
    mPredictedNextClock = mLastClockTime + static_cast<uint64_t>(std::llround((a + b) * 1e6));
    mHavePrediction = true;
}

void MidiClockSync::UpdateFilteredTempo(double normalizedTempo)
{
    // The shown BPM changes only on the 33rd differing result in a row; one equal result starts
    // the count again.
    const int bpm = static_cast<int>(std::lrint(normalizedTempo * kNormalizedToBpm));
    if (bpm == mFilteredBpm)
        mChangeCount = 0;
    else if (mChangeCount <= 31)
        ++mChangeCount;
    else
    {
        mFilteredBpm = bpm;
        mChangeCount = 0;
    }
}

void MidiClockSync::MeasureJitter()
{
    if (mClockCount < 4)
        return;
    const int newest = mNewestInterval;
    const double i0 = static_cast<double>(mIntervals[RingIndex(newest, kIntervalRingSize)]);
    const double i1 = static_cast<double>(mIntervals[RingIndex(newest - 1, kIntervalRingSize)]);
    const double i2 = static_cast<double>(mIntervals[RingIndex(newest - 2, kIntervalRingSize)]);
    // Zero for steady or evenly changing intervals. One clock 2 ms late gives 1, 3, 3 and 1 ms in
    // turn, so the third largest is 1 ms.
    mJitter[RingIndex(newest, kIntervalRingSize)] = std::fabs(0.5 * i0 - i1 + 0.5 * i2) * 1e-6;

    // The third largest of the recent values ignores one or two outliers.
    double top[3] = {0.0, 0.0, 0.0};
    for (int k = 0; k < kMaxFitPoints; ++k)
    {
        const double v = mJitter[RingIndex(newest - k, kIntervalRingSize)];
        if (v > top[0])
        {
            top[2] = top[1];
            top[1] = top[0];
            top[0] = v;
        }
        else if (v > top[1])
        {
            top[2] = top[1];
            top[1] = v;
        }
        else if (v > top[2])
        {
            top[2] = v;
        }
    }
    // The peak rises at once but needs about 770 clocks to halve.
    mJitterPeak = std::max(top[2], mJitterPeak * kJitterDecay);
    UpdateDynamicThresholds();
}

void MidiClockSync::UpdateDynamicThresholds()
{
    // Gives 1 to 7 ticks; a peak of 0.003 s is 2.25 ticks, rounded up to 3.
    if (mJitterPeak < kJitterLow)
        mLateThreshold = 1.0;
    else if (mJitterPeak > kJitterHigh)
        mLateThreshold = 7.0;
    else
        mLateThreshold = std::ceil(mJitterPeak * kTicksPerSecond);
}

void MidiClockSync::ProcessSubRate(MidiClockSyncSubRateData& data)
{
    // More events than the ring holds: the oldest were overwritten.
    const uint32_t write = mWriteCount.load(std::memory_order_acquire);
    // An idle follower that received nothing has nothing to do.
    if (mState == Idle && write == mReadCount.load(std::memory_order_relaxed))
        return;
    // With write 20 and read 5, reading resumes at 12 and seven events are lost.
    if (write - mReadCount.load(std::memory_order_relaxed) > static_cast<uint32_t>(kEventRingSize))
        mReadCount.store(write - kEventRingSize, std::memory_order_relaxed);

    int events = GetEventCount();
    if (mState == Idle)
    {
        if (events == 0)
            return;
        mWaiting = false;
        mOutputPosition = 0.0;
        mPending = 0.0;
        mFilter.Reset();
        NotifySyncDetected();
    }
    else
    {
        // mPending is the expected position: it grows by the tempo each tick and loses 1.0 per
        // pulse, so what remains after a pulse is the timing error. While waiting it stays at 1.0.
        if (!mWaiting)
            mPending += mTempo;
        if (events == 0)
        {
            if (mTimeout == 0)
            {
                mState = Idle;
                return;
            }
            --mTimeout;
        }
    }

    const double early = GetClockEarlyThresholdTicks();
    const double late = GetClockLateThresholdTicks();
    double correction = 0.0;
    bool resync = false;
    int pulses = 0;
    if (events > 0)
    {
        mTimeout = sMaxTimeout;
        for (; events > 0; --events)
        {
            const unsigned char status = GetEventStatusByte();
            if (status == 0xF8)
            {
                bool doResync = false;
                // The first clock after idle or a transport byte marks position 0 and is not
                // counted as a pulse, unless a whole clock was already due.
                if (mState != Running && mPending < 1.0)
                {
                    doResync = true;
                }
                else
                {
                    ++data.pulseCount;
                    ++pulses;
                    mPending -= 1.0;
                    mOutputPosition -= 1.0;
                    // With thresholds -1 and 1 and a tempo of 0.064, an error within -0.064 to
                    // 0.064 is left alone, one within -0.192 to 0.128 is corrected smoothly, and a
                    // larger one forces a resync.
                    if (mState != Running || mWaiting || mPending < (2.0 * early - 1.0) * mTempo ||
                        mPending > 2.0 * late * mTempo)
                    {
                        doResync = true;
                    }
                    else if (mPending < early * mTempo || mPending > late * mTempo)
                    {
                        // The error moves from mPending into the filter, whose negated output
                        // first cancels the jump and then lets it fade.
                        correction -= mPending;
                        mPending = 0.0;
                    }
                }
                if (doResync)
                {
                    resync = true;
                    mPending = 0.0;
                }
                // Must run before mState becomes Running, as it tests for TransportSeen, and
                // before ConsumeEvent, as it reads the stamp of the current event.
                ProcessClock();
                mState = Running;
                mWaiting = false;
            }
            else if (status == 0xFA || status == 0xFB || status == 0xFC)
            {
                mState = TransportSeen;
            }
            ConsumeEvent();
        }
    }

    if (mState != Idle && pulses == 0 && !mWaiting && mPending > 1.0 + 2.0 * late * mTempo)
    {
        // The clock is overdue: hold one clock ahead until it comes.
        mPending = 1.0;
        // The late pulse then brings mPending from 1.0 to 0 and forces a resync, so pulse count
        // and position join without a jump.
        mWaiting = true;
        mOutputPosition = 1.0;
        mFilter.Reset();
        data.position = 1.0;
    }
    else if (resync)
    {
        mOutputPosition = mPending;
        mFilter.Reset();
        data.position = mPending;
    }
    else
    {
        const double y = mFilter.Tick(correction);
        // The lower bound keeps the position from running backwards when the correction is
        // negative; the upper one limits catching up to the maximum tempo.
        const double step = std::clamp(mPending - mOutputPosition + y, 0.0, sMaxTempo);
        mOutputPosition += step;
        data.position = mOutputPosition;
    }
}
} // namespace Quorvane
