#pragma once

// The arpeggiator's note engine. It counts musical time in unsigned 32-bit
// counts (the constructor's counts per quarter note) and works only when its
// next event is due: every processing pass answers the counts until then.
// It allocates nothing once built; everything runs on the sub-rate thread.

#include "Bank/Arpeggiator/ArpRecords.h"

#include <cstdint>

// The step clock.
class ArpStep
{
  public:
    static constexpr int kNumStepBases = 8;
    // Step lengths in counts of 1/48, 1/32, 1/24, 1/16, 1/12, 1/8, 1/6 and
    // 1/4 notes; filled by every construction.
    static std::uint16_t StepBaseToClockTable[kNumStepBases];

    explicit ArpStep(int countsPerQuarter);
    virtual ~ArpStep() = default;

    // Adds the elapsed counts; true when the next step is due.
    virtual bool CheckStepAdvanced(std::uint32_t elapsed, bool running);

    // Snaps the clock to the grid of the new step length.
    void ChangeStepBase(int index);
    // The cycle restarts: counts stay small without moving any timing.
    void ResetStepAndCurrentCount(std::uint32_t loop);

    std::int32_t stepIndex = 0;
    std::uint32_t stepLength = 120;
    ArpUserStepNoteList userSteps;
    std::uint32_t previousCount = 0;
    std::uint32_t currentCount = 0;
    std::uint32_t nextCount = 120;
};

// The held notes, the keys, the octave state and the applied parameters.
class ArpStatus
{
  public:
    ArpStatus();

    // Off count of a step from a to next at gate percent.
    static std::uint32_t CalcNoteOffCount(std::uint32_t a, std::uint32_t next, int gate);
    static std::uint32_t CalcNoteOffCountGate100(std::uint32_t a, std::uint32_t next);
    // Advances the octave at the start of a pattern cycle.
    void MakeOctaveMotion(int motion, int range);

    bool IsTriggerAllTonesMode() const;
    int GetNumNotes() const { return noteList.count; }

    std::int32_t octave = 0;
    std::int32_t direction = 0; // 0 not started, 1 upward, -1 downward
    ArpNoteList noteList;
    ArpKeyPressMap keyMap;
    const ArpParameter* parameters = nullptr;
    const ArpPattern* pattern = nullptr;
    bool parametersApplied = true;
    std::int32_t lastKeyVelocity = 64;
    std::int32_t firstKey = -1;
};

// The sounding notes and their delivery to the owner.
class ArpOutput
{
  public:
    // Deferred note-ons: at most twelve per step, and those of the step
    // before while its pass is being delivered.
    static constexpr int kDeferredCapacity = 32;

    explicit ArpOutput(const ArpStatus& status);

    void SetOwner(ArpeggiatorOwner* owner) { mOwner = owner; }
    void Reset();

    void RegistNoteOn(const ArpEventInformation& info, int mode, int slot, int velocity);
    void RegistNoteOff(std::uint32_t count);
    void Defer(const ArpEvent& event);
    void DecAttemptedEventRegistCountForRoop(std::uint32_t count);
    void CheckAttemptedEvent(std::uint32_t count);
    int CalcDeltaCountToNextEvent(std::uint32_t count, int toNextStep);

    const ArpOrderStatus& GetOrderStatus() const { return mOrder; }
    int GetNumDeferred() const { return mNumDeferred; }

  private:
    void Release(ArpOrderStatusType& slot);
    void SendNote(bool on, int note, int parallelOctaves, int velocity);

    const ArpStatus& mStatus;
    ArpOrderStatus mOrder;
    ArpEvent mDeferred[kDeferredCapacity];
    int mNumDeferred = 0;
    ArpeggiatorOwner* mOwner = nullptr;
};

// Keys and step logic.
class ArpProcess
{
  public:
    explicit ArpProcess(int countsPerQuarter);
    virtual ~ArpProcess() = default;

    void Initialize();
    void SwitchOnOff();
    void ResetStep();

    void Process(std::uint32_t elapsed, bool running, ArpEventQueue& events);
    // True when the key asks for the pattern to restart.
    bool KeyOn(int note, int velocity);
    // True when the track should also play the note-off.
    bool KeyOff(int note, int velocity, bool running, ArpEventQueue& events);
    bool HandlePassThroughNoteOn(int note, bool inZone, bool running);

    // Step counts, with swing in user patterns.
    std::uint32_t MakeStepToCount(std::int32_t index) const;
    std::uint32_t currentStepCount() const { return MakeStepToCount(mStep.stepIndex); }
    std::uint32_t nextStepCount() const { return MakeStepToCount(mStep.stepIndex + 1); }
    void AdvanceStep();
    void AdvanceStepForUserPattern(std::uint32_t nextCount);

    void PresetUpFunction(ArpEventQueue& events, std::uint32_t a);
    void PresetDownFunction(ArpEventQueue& events, std::uint32_t a);
    void PresetAlt1Function(ArpEventQueue& events, std::uint32_t a);
    void PresetAlt2Function(ArpEventQueue& events, std::uint32_t a);
    void PresetRandomFunction(ArpEventQueue& events, std::uint32_t a);
    void UserFunction(ArpEventQueue& events, std::uint32_t a);
    void MakeUserStepList(int step, const ArpPattern& pattern);

    static int Random();
    static void SeedRandom(std::uint32_t count);

    ArpStep& GetStep() { return mStep; }
    const ArpStep& GetStep() const { return mStep; }
    ArpStatus& GetStatus() { return mStatus; }
    const ArpStatus& GetStatus() const { return mStatus; }
    bool IsWaitingForFirstKey() const { return mWaitingForFirstKey; }
    void SetWaitingForFirstKey(bool waiting) { mWaitingForFirstKey = waiting; }

    static std::uint16_t randomSeed;

  private:
    bool IsSwingStep(std::int32_t index) const;
    int GetPatternLength() const;
    void QueuePresetNote(ArpEventQueue& events, std::uint32_t a, int listIndex);
    void QueueLoop(ArpEventQueue& events, std::uint32_t a, std::uint32_t loop);
    void AlternatingSilentStep();
    void PlayAlternating(ArpEventQueue& events, std::uint32_t a, int pos, std::uint32_t loop);
    int MapTone(int tone, int numNotes, int type) const;

    ArpStep mStep;
    ArpStatus mStatus;
    KeyboardPressMap mPassThrough;
    bool mWaitingForFirstKey = true;
    bool mPreviousLatch = false;
    bool mReleasedUnderLatch = false;
};

class Arpeggiator
{
  public:
    explicit Arpeggiator(int countsPerQuarter);
    virtual ~Arpeggiator();
    Arpeggiator(const Arpeggiator&) = delete;
    Arpeggiator& operator=(const Arpeggiator&) = delete;

    // Event time stamps are carried but play no part.
    virtual std::uint32_t SequencerTimeStamp() { return 0; }

    void SetOwner(ArpeggiatorOwner* owner) { mOutput.SetOwner(owner); }
    void ChangePatternNum(unsigned short number);
    void Start();
    void Stop();
    void Initialize();
    void Reset(bool releaseAll);

    // One processing pass after elapsed counts; answers the counts until the
    // next event.
    int Process(int elapsed);
    bool HandleNoteOn(int note, int velocity);
    bool HandleNoteOff(int note, int velocity);
    void FlushParameters();
    int OutRegistEvent(const ArpEventQueue& events);

    bool IsRunning() const { return mRunning; }
    // Written directly by the slot and the pattern objects.
    ArpParameter& GetEditParameters() { return mEditParameters; }
    ArpPattern& GetEditPattern() { return mEditPattern; }
    const ArpParameter& GetAppliedParameters() const { return mAppliedParameters; }
    const ArpPattern* GetUserPatternSource() const { return mUserPatternSource; }
    const ArpProcess& GetProcess() const { return mProcess; }
    const ArpOutput& GetOutput() const { return mOutput; }
    int GetCountsPerQuarter() const { return mCountsPerQuarter; }

  private:
    void Apply(const ArpPattern* pattern);
    void ReleaseAll() { mOutput.RegistNoteOff(0xFFFFFFFFu); }

    // Every engine, linked through its members (under a lock: engines are
    // built and destroyed on several threads).
    static Arpeggiator* m_instances;

    ArpParameter mEditParameters;
    ArpParameter mAppliedParameters;
    ArpPattern* mUserPatternSource = nullptr;
    ArpPattern mAppliedPattern;
    ArpPattern mEditPattern;
    ArpProcess mProcess;
    ArpOutput mOutput;
    ArpEventQueue mEvents;
    bool mRunning = false;
    int mCountsPerQuarter;
    Arpeggiator* mNextInstance = nullptr;
    Arpeggiator* mPreviousInstance = nullptr;
};
