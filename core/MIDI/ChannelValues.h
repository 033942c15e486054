#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace Quorvane
{

class MidiInputDevice;
class MidiMessage;

// The note numbers held now, in the order they were pressed.
class NoteNumberHistory
{
  public:
    // Note-ons without note-offs must not grow it without bound: past this
    // the oldest entry makes room.
    static constexpr int kMaxNotes = 128;

    void Add(std::uint8_t note);
    // Removes the first entry of that note; false when it is not held.
    bool Remove(std::uint8_t note);
    void Clear() { mCount = 0; }
    bool IsEmpty() const { return mCount == 0; }
    int GetNumNotes() const { return mCount; }
    std::uint8_t GetNote(int index) const { return mNotes[static_cast<std::size_t>(index)]; }

  private:
    std::array<std::uint8_t, kMaxNotes> mNotes{};
    int mCount = 0;
};

// The state of one MIDI channel as the sound engine sees it. Owned and
// changed by one thread at a time (the sub-rate thread).
class ChannelValuesBase
{
  public:
    struct Filter
    {
        bool handleDamper = true;      // control change 64
        bool handleControllers = true; // other control changes, aftertouch, pitch bend

        bool ShouldHandleMidiMessage(const MidiMessage& message) const;
        bool ShouldHandleMidiBytes(std::uint8_t status, std::uint8_t data1) const;
        bool operator==(const Filter&) const = default;
    };

    struct Controller
    {
        std::uint8_t value;
        std::uint8_t received;
    };

    static constexpr int kDamperController = 64;
    static constexpr int kTriggerTicks = 16;
    static constexpr int kGateDelayTicks = 2;

    ChannelValuesBase();
    ChannelValuesBase(const ChannelValuesBase& other);
    ChannelValuesBase(const Filter& filter, const ChannelValuesBase& defaults,
                      const ChannelValuesBase& channel);
    ChannelValuesBase& operator=(const ChannelValuesBase&) = delete;

    void InitializeDirectly();
    void InitializeNoteMembers();
    void CopyControllerMembers(const ChannelValuesBase& source);
    void InitializeFromSourceChannelValues(const ChannelValuesBase& source);
    void InitializeFromSourceChannelValuesWithFilter(const Filter& filter, const ChannelValuesBase& defaults,
                                                     const ChannelValuesBase& channel);
    void UpdateFilter(const Filter& filter, const ChannelValuesBase& defaults,
                      const ChannelValuesBase& channel);

    void HandleMidiMessage(const MidiInputDevice* device, const MidiMessage& message);
    // The bytes of a channel message; data bytes are taken as 7-bit values,
    // so no byte indexes past the 128-entry tables.
    void HandleMidiBytes(std::uint8_t status, std::uint8_t data1, std::uint8_t data2);
    // Once per sub-rate tick, by the owner; inline, as most ticks no
    // countdown runs.
    void DoProcessSubRate()
    {
        if ((mTriggerCountdown | mGateDelayCountdown) != 0)
            ProcessCountdowns();
    }

    void ProcessGateOnNoteOn();
    void ProcessGateOnNoteOffOrDamperOff();

    // --- reading --------------------------------------------------------------
    const Filter& GetFilter() const { return mFilter; }
    const NoteNumberHistory& GetHeldNotes() const { return mHeldNotes; }
    int GetNumHeldNotes() const { return mHeldNotes.GetNumNotes(); }
    int GetLastNote() const { return mLastNote; }
    int GetVelocity() const { return mVelocity; }
    int GetReleaseVelocity() const { return mReleaseVelocity; }
    // 7-bit value and received mark; number is taken modulo 128.
    int GetControllerValue(int number) const { return mControllers[number & 0x7F].value; }
    bool IsControllerReceived(int number) const { return mControllers[number & 0x7F].received != 0; }
    int GetPitchBend() const { return mPitchBend; }
    int GetPitchBendRaw() const { return mPitchBendRaw; }
    int GetChannelAfterTouch() const { return mChannelAfterTouch.load(std::memory_order_relaxed); }
    int GetPolyAfterTouch(int note) const { return mPolyAfterTouch[note & 0x7F]; }
    bool GetGate() const { return mGate; }
    bool GetGatePlusDamper() const { return mGatePlusDamper; }
    bool GetNoteOnTrigger() const { return mNoteOnTrigger; }
    bool GetNoteOnTriggerPlusDamper() const { return mNoteOnTriggerPlusDamper; }
    int GetTriggerCountdown() const { return mTriggerCountdown; }
    int GetGateDelayCountdown() const { return mGateDelayCountdown; }
    std::int32_t GetLastGateOffTick() const { return mLastGateOffTick; }
    bool IsDamperDown() const { return mControllers[kDamperController].value > 79; }

  private:
    void CopyDamper(const ChannelValuesBase& source)
    {
        mControllers[kDamperController] = source.mControllers[kDamperController];
    }
    void MarkGateOff();

    Filter mFilter;
    NoteNumberHistory mHeldNotes;
    std::uint8_t mLastNote = 60;
    std::uint8_t mVelocity = 100;
    std::uint8_t mReleaseVelocity = 100;
    std::array<Controller, 128> mControllers{};
    std::int16_t mPitchBend = 0;
    std::int16_t mPitchBendRaw = 0;
    std::atomic<std::uint8_t> mChannelAfterTouch{0};
    std::array<std::uint8_t, 128> mPolyAfterTouch{};
    bool mGate = false;
    bool mGatePlusDamper = false;
    bool mNoteOnTrigger = false;
    bool mNoteOnTriggerPlusDamper = false;
    void ProcessCountdowns();

    std::uint8_t mTriggerCountdown = 0;
    std::uint8_t mGateDelayCountdown = 0;
    std::int32_t mLastGateOffTick = 0;
};

// One shared channel state with the defaults, never changed: the "defaults"
// source of the filtered channel states.
class ChannelValuesPrototype
{
  public:
    static const ChannelValuesBase& Get();
};

} // namespace Quorvane
