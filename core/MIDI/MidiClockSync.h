#pragma once

#include <atomic>
#include <cstdint>

namespace Quorvane
{
// What a clock source hands a tempo-synchronised part once per tick.
struct MidiClockSyncSubRateData
{
    int pulseCount = 0;    // clock pulses passed this tick
    double position = 0.0; // position within the current pulse
};

// Follows one input's MIDI clock. The input thread only stamps the clock and
// transport bytes into a small ring; everything else runs on the sub-rate
// thread once per tick: a trimmed line fit over the recent clock intervals
// estimates the tempo, the jitter of the intervals sets how much lateness is
// tolerated, and a second-order loop filter turns the pulses into a smooth
// position. Tempi are normalized: MIDI clocks per tick (BPM / 1875).
class MidiClockSync
{
  public:
    static constexpr int kEventRingSize = 8;
    static constexpr int kIntervalRingSize = 32;
    static constexpr int kMaxFitPoints = 24;

    enum State : int
    {
        Idle = 0,
        Running = 1,
        TransportSeen = 2
    };

    class PosErrFilter
    {
      public:
        double Tick(double x);
        void Reset() { mReset = true; }

      private:
        double mPreviousInput = 0.0;
        double mOutputTwoBack = 0.0;
        double mPreviousOutput = 0.0;
        bool mReset = true;
    };

    MidiClockSync() = default;
    virtual ~MidiClockSync() = default;
    MidiClockSync(const MidiClockSync&) = delete;
    MidiClockSync& operator=(const MidiClockSync&) = delete;

    // The first call fixes the limits shared by every follower.
    void Initialize(double minBpm, double maxBpm);

    // Input thread: 0xF8, 0xFA, 0xFB or 0xFC arrived now.
    void HandleEvent(unsigned char status);
    // The same with a given time stamp (microseconds of the monotonic clock).
    void HandleEventAt(unsigned char status, uint64_t timeUs);

    // Sub-rate thread, once per tick.
    void ProcessSubRate(MidiClockSyncSubRateData& data);

    virtual int GetEventCount() const;
    virtual void NotifySyncDetected();
    virtual unsigned char GetEventStatusByte() const;
    virtual void ConsumeEvent();
    virtual void ProcessClock();
    virtual double GetClockEarlyThresholdTicks() const { return sEarlyThreshold; }
    virtual double GetClockLateThresholdTicks() const { return mLateThreshold; }
    virtual void PrepareForNextTick() {}

    void UpdateFilteredTempo(double normalizedTempo);
    void UpdateDynamicThresholds();

    int GetState() const { return mState; }
    bool IsRunning() const { return mState != Idle; }
    double GetNormalizedTempo() const { return mTempo; }
    int GetFilteredBPM() const { return mFilteredBpm; }
    int GetClockCount() const { return mClockCount; }
    double GetJitterPeak() const { return mJitterPeak; }
    bool IsWaiting() const { return mWaiting; }
    int GetFitStartIndex() const { return mFitStart; }
    int GetNewestIntervalIndex() const { return mNewestInterval; }

    // Moves whenever a follower may have new work: an event stamped, a
    // follower reset, an input list changed. A sub-rate walk that left every
    // follower idle need not run again until it moves.
    static uint32_t GetActivity() { return sActivity.load(std::memory_order_acquire); }
    static void NoteActivity() { sActivity.fetch_add(1, std::memory_order_acq_rel); }

    static int GetMaxTimeoutTicks() { return sMaxTimeout; }
    static double GetMaxNormalizedTempo() { return sMaxTempo; }

    // 1/1875 in single precision, and its reciprocal.
    static constexpr double kBpmToNormalized = static_cast<double>(1.0f / 1875.0f);
    static constexpr double kNormalizedToBpm = 1875.0000200816432;

  private:
    void EstimateTempo();
    void MeasureJitter();
    uint64_t GetEventTime() const;

    int mTimeout = 0;
    int mState = Idle;
    double mTempo = 0.064;
    bool mWaiting = false;
    double mPending = 0.0;
    double mOutputPosition = 0.0;
    PosErrFilter mFilter;

    struct Event
    {
        unsigned char status;
        uint64_t timeUs;
    };
    Event mEvents[kEventRingSize] = {};
    // Single producer (input thread) and single consumer (sub-rate thread).
    // Free-running counts; the ring index is count modulo the ring size.
    std::atomic<uint32_t> mWriteCount{0};
    std::atomic<uint32_t> mReadCount{0};

    uint64_t mLastClockTime = 0;
    int mClockCount = 0;
    int mNewestInterval = -1;
    int64_t mIntervals[kIntervalRingSize] = {};
    double mJitter[kIntervalRingSize] = {};
    double mJitterPeak = 0.0;
    int mFitStart = 0;
    int mFilteredBpm = 120;
    int mChangeCount = 0;
    uint64_t mPredictedNextClock = 0;
    bool mHavePrediction = false;
    double mLateThreshold = 1.0;

    static inline std::atomic<uint32_t> sActivity{0};
    static int sMaxTimeout;
    static double sMaxTempo;
    static double sEarlyThreshold;
    static bool sLimitsSet;
};
} // namespace Quorvane
