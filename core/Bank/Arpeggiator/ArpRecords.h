#pragma once

// The small records of the arpeggiator's note engine. The engine knows
// nothing of the object tree: the slot writes the parameter block, the
// pattern objects write the pattern record.

#include <cstdint>

// The receiver of the engine's notes. Note-offs always carry velocity 64.
class ArpeggiatorOwner
{
  public:
    virtual ~ArpeggiatorOwner() = default;
    virtual void OnArpeggiatorNoteOn(int note, int velocity) = 0;
    virtual void OnArpeggiatorNoteOff(int note, int velocity) = 0;
};

// The parameter block. The slot writes the edit copy; a processing pass
// applies it when `changed` is set.
struct ArpParameter
{
    // The resolution codes of bits 2-4; each names its step-base index.
    enum EPhysicalResolution : std::uint8_t
    {
        Resolution24 = 0,
        Resolution16 = 1,
        Resolution12 = 2,
        Resolution8 = 3,
        Resolution6 = 4,
        Resolution4 = 5,
        Resolution48 = 6,
        Resolution32 = 7,
    };
    enum Switch : std::uint8_t
    {
        SwitchSort = 0x01,
        SwitchLatch = 0x02,
        SwitchKeySync = 0x04,
        SwitchKeyboard = 0x08,
    };
    static constexpr std::uint16_t kFirstUserPattern = 5;
    static constexpr std::uint16_t kLastUserPattern = 1032;
    static constexpr std::uint8_t kGateFromStep = 101;
    static constexpr std::uint8_t kVelocityFromKey = 128;
    static constexpr std::uint8_t kVelocityFromStep = 129;

    std::uint16_t patternNumber;
    std::uint8_t octaveAndResolution; // bits 0-1 octave range, bits 2-4 resolution code
    std::uint8_t switches;
    std::uint8_t gate;
    std::uint8_t velocity;
    std::int8_t swing;
    std::uint8_t keyTop;
    std::uint8_t keyBottom;
    std::uint8_t velocityTop;
    std::uint8_t velocityBottom;
    std::uint8_t changed;

    void Initialize();

    int GetOctaveRange() const { return octaveAndResolution & 0x03; }
    int GetResolutionCode() const { return (octaveAndResolution >> 2) & 0x07; }
    bool Has(Switch s) const { return (switches & s) != 0; }
    bool IsInZone(int note, int velocity) const
    {
        return note >= keyBottom && note <= keyTop && velocity >= velocityBottom && velocity <= velocityTop;
    }

    void SetOctaveRange(int range);
    void SetResolutionCode(int code);
    void SetSwitch(Switch s, bool on);
    // Field writes that mark the block changed only when the value differs,
    // so that an unchanged block is not applied (which releases all notes).
    template <class T, class V> void Write(T& field, V value)
    {
        const T v = static_cast<T>(value);
        if (field != v)
        {
            field = v;
            changed = 1;
        }
    }
};

// One step of a user pattern.
struct ArpStepRecord
{
    std::int8_t pitch;     // semitones
    std::uint8_t gate;     // 0..100, 101 legato
    std::uint8_t velocity; // 0..127, 128 the key's velocity
    std::int8_t flam;      // -99..99
    std::uint16_t toneMask;
    std::uint8_t changed;
};

// The pattern record through which the pattern objects feed the engine.
struct ArpPattern
{
    static constexpr int kNumSteps = 64;
    static constexpr int kNumTones = 12;
    static constexpr std::uint16_t kToneMaskBits = 0x0FFF;

    enum Flag : std::uint8_t
    {
        FlagOctaveMotionMask = 0x03,
        FlagTypeMask = 0x0C,
        FlagToneModeFixed = 0x10,
        FlagTriggerAllTones = 0x20,
    };
    enum OctaveMotion
    {
        OctaveMotionUp = 0,
        OctaveMotionDown = 1,
        OctaveMotionBoth = 2,
        OctaveMotionParallel = 3,
    };
    enum Type
    {
        TypeAsPlayed = 0,
        TypeAsPlayedFill = 1,
        TypeRunningUp = 2,
        TypeUpAndDown = 3,
    };

    std::uint8_t flags;
    std::uint8_t length;       // 1..64
    std::uint8_t stepsPerBeat; // 0 x1, 1 x2, 2 x4
    std::uint8_t changed;
    std::int8_t fixedTones[kNumTones];
    ArpStepRecord steps[kNumSteps];

    // All zero: a pattern that plays nothing.
    void Clear();
    bool IsChanged() const;
    void ClearChanged();

    int GetOctaveMotion() const { return flags & FlagOctaveMotionMask; }
    int GetType() const { return (flags & FlagTypeMask) >> 2; }
    bool IsFixedToneMode() const { return (flags & FlagToneModeFixed) != 0; }
    bool IsTriggerAllTones() const { return (flags & FlagTriggerAllTones) != 0; }

    // Header and step writes that set the changed flag only when the value
    // differs (a changed record is applied, which releases all notes).
    void WriteFlags(std::uint8_t mask, std::uint8_t bits);
    void WriteLength(int value);
    void WriteStepsPerBeat(int value);
    void WriteFixedTone(int tone, int note);
    void WriteStepPitch(int step, int semitones);
    void WriteStepGate(int step, int gate);
    void WriteStepVelocity(int step, int velocity);
    void WriteStepFlam(int step, int flam);
    void WriteStepTone(int step, int tone, bool on);
};

// The held notes in play order.
struct ArpNoteList
{
    static constexpr int kCapacity = 128;

    std::int8_t notes[kCapacity];
    std::int32_t count;

    void Reset();
    // Drops the listed notes whose keys are no longer held (map entry not
    // positive), then adds the note: in ascending order when sorting (equal
    // notes keep their order), else at the end.
    void AppendItem(int note, const std::int8_t* keyMap, bool sort);
    void DeleteItem(int note);
    void DropReleased(const std::int8_t* keyMap);
};

// Per note: -1 never pressed since the reset, 1..127 the velocity of a held
// key, the velocity with bit 7 set once the key is released.
struct ArpKeyPressMap
{
    std::int8_t entries[128];
    std::int32_t heldCount;

    void Reset();
    bool IsHeld(int note) const { return entries[note & 0x7F] > 0; }
    int GetVelocity(int note) const { return entries[note & 0x7F] & 0x7F; }
};

// Note-ons passed on to the track, per note.
struct KeyboardPressMap
{
    std::int8_t counters[128];

    void Reset();
};

// The tones one user step plays.
struct ArpUserStepNoteList
{
    struct Entry
    {
        std::int16_t tone;     // -1 ends the list
        std::int8_t fixedNote; // -1 none
    };
    static constexpr int kCapacity = 13;

    Entry entries[kCapacity];
    std::int16_t count;
    std::int16_t pending;

    void Reset();
    bool HasTone(int tone) const;
    void Add(int tone, int fixedNote);
};

struct ArpOrderStatusType
{
    std::uint32_t noteOffCount;
    std::int8_t note; // -1 free
    std::uint8_t velocity;
    std::int8_t parallelOctaves;
    std::uint8_t legato;
};

// The sounding arpeggio notes.
struct ArpOrderStatus
{
    static constexpr int kNumSlots = 20;

    std::int32_t numSounding;
    ArpOrderStatusType slots[kNumSlots];

    void Reset();
    void DecCurrentOffCount(std::uint32_t count);
};

struct ArpEventInformation
{
    std::uint16_t gate;
    std::uint16_t parallelOctaves;
    std::uint32_t noteOffCount;
    std::int8_t note; // -1 none
    std::uint8_t velocity;
    std::uint8_t legato;
};

struct ArpEvent
{
    enum Kind : std::uint8_t
    {
        NoteOn = 0,
        ReleaseDue = 1,
        ReleaseAll = 2,
        Loop = 3,
        None = 4,
    };
    enum Mode : std::uint16_t
    {
        ModeUser = 0,
        ModePreset = 1,
    };

    Kind kind;
    ArpEventInformation info;
    std::uint32_t count;
    std::uint16_t mode;
    std::uint16_t toneSlot;
    std::uint8_t parametersApplied;
    std::int8_t velocity;
    std::uint32_t onCount; // when a user-pattern note-on is due
};

// The events of one processing pass, in queue order. A pass queues at most
// two release events, a release-all and a loop, and twelve note-ons, so the
// fixed capacity is never reached.
class ArpEventQueue
{
  public:
    static constexpr int kCapacity = 32;

    void Clear() { mCount = 0; }
    bool IsEmpty() const { return mCount == 0; }
    int GetCount() const { return mCount; }
    const ArpEvent& operator[](int i) const { return mEvents[i]; }

    void Queue(const ArpEvent& event);
    void QueueRelease(ArpEvent::Kind kind, std::uint32_t count);

  private:
    ArpEvent mEvents[kCapacity];
    int mCount = 0;
};
