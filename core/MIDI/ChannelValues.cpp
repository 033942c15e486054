/*
 * Keeps the state of one MIDI channel: controllers, bend, aftertouch and held notes, and the gate
 * and trigger signals derived from them. A message is cut down to three bytes, filtered and
 * applied by HandleMidiBytes; ProcessCountdowns later completes delayed gates and triggers, so
 * both must keep being called. Initialisation sets the controllers before the note members,
 * because the starting gate-plus-damper state reads the damper.
 */
#include "MIDI/ChannelValues.h"

#include <algorithm>
#include <mutex>

#include "MIDI/ControlChangeDescriptorTable.h"
#include "MIDI/MidiEngineServices.h"
#include "MIDI/MidiMessage.h"

namespace Quorvane
{

// Notes stay in order of arrival, the newest last. A full list loses its oldest note, and a note
// added twice is stored twice.
void NoteNumberHistory::Add(std::uint8_t note)
{
    if (mCount == kMaxNotes)
    {
        std::copy(mNotes.begin() + 1, mNotes.end(), mNotes.begin());
        --mCount;
    }
    mNotes[static_cast<std::size_t>(mCount++)] = note;
}

// Removes the oldest entry of this note and closes the gap: 60, 64, 67 without 64 becomes 60, 67.
// False means it was not there, for example because Add had pushed it out.
bool NoteNumberHistory::Remove(std::uint8_t note)
{
    const auto end = mNotes.begin() + mCount;
    const auto it = std::find(mNotes.begin(), end, note);
    if (it == end)
        return false;
    std::copy(it + 1, end, it);
    --mCount;
    return true;
}

bool ChannelValuesBase::Filter::ShouldHandleMidiBytes(std::uint8_t status, std::uint8_t data1) const
{
    switch (status & 0xF0)
    {
    case 0xB0:
        // The damper has a switch of its own, apart from the other controllers. Notes reach the
        // default case and pass whatever the filter says.
        return (data1 & 0x7F) == kDamperController ? handleDamper : handleControllers;
    case 0xA0:
    case 0xD0:
    case 0xE0:
        return handleControllers;
    default:
        return true;
    }
}

namespace
{
// A fresh state has had no gate-off: its first note opens the gate at once.
std::int32_t TickBeforeNow()
{
    // Unsigned arithmetic lets the lowest tick wrap round, where a signed subtraction would
    // overflow.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(MidiEngineServices::GetCurrentTick()) - 1u);
}
} // namespace

namespace
{
struct ChannelBytes
{
    std::uint8_t status = 0;
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;
};

// The first three bytes of a message; system-exclusive and empty messages
// read as status 0, which changes nothing.
ChannelBytes BytesOf(const MidiMessage& message)
{
    ChannelBytes bytes;
    const int size = message.GetRawDataSize();
    const std::uint8_t* data = message.GetRawData();
    if (size < 1 || data == nullptr || data[0] < 0x80 || data[0] >= 0xF0)
        return bytes;
    bytes.status = data[0];
    // Bytes missing from a short message read as 0.
    bytes.data1 = size > 1 ? data[1] : 0;
    bytes.data2 = size > 2 ? data[2] : 0;
    return bytes;
}
} // namespace

bool ChannelValuesBase::Filter::ShouldHandleMidiMessage(const MidiMessage& message) const
{
    const ChannelBytes bytes = BytesOf(message);
    return ShouldHandleMidiBytes(bytes.status, bytes.data1);
}

void ChannelValuesBase::HandleMidiMessage(const MidiInputDevice* /*device*/, const MidiMessage& message)
{
    const ChannelBytes bytes = BytesOf(message);
    if (bytes.status != 0)
        HandleMidiBytes(bytes.status, bytes.data1, bytes.data2);
}

ChannelValuesBase::ChannelValuesBase() : mLastGateOffTick(TickBeforeNow())
{
    InitializeDirectly();
}

// Takes over controllers but not notes: a copy of a channel with held keys starts with none held.
ChannelValuesBase::ChannelValuesBase(const ChannelValuesBase& other) : mLastGateOffTick(TickBeforeNow())
{
    InitializeFromSourceChannelValues(other);
}

ChannelValuesBase::ChannelValuesBase(const Filter& filter, const ChannelValuesBase& defaults,
                                     const ChannelValuesBase& channel)
    : mLastGateOffTick(TickBeforeNow())
{
    InitializeFromSourceChannelValuesWithFilter(filter, defaults, channel);
}

void ChannelValuesBase::InitializeDirectly()
{
    // The 0 marks the value as a default, with no controller message received yet.
    for (int i = 0; i < 128; ++i)
        mControllers[static_cast<std::size_t>(i)] = {ControlChangeDescriptorTable::GetDefault(i).defaultValue,
                                                     0};
    mPitchBend = 0;
    mPitchBendRaw = 0;
    mChannelAfterTouch.store(0, std::memory_order_relaxed);
    mPolyAfterTouch.fill(0);
    InitializeNoteMembers();
}

void ChannelValuesBase::InitializeNoteMembers()
{
    mLastNote = 60;
    mVelocity = 100;
    mReleaseVelocity = 100;
    mHeldNotes.Clear();
    mGate = false;
    mGatePlusDamper = IsDamperDown();
    mNoteOnTrigger = false;
    mNoteOnTriggerPlusDamper = IsDamperDown();
    mTriggerCountdown = 0;
}

void ChannelValuesBase::CopyControllerMembers(const ChannelValuesBase& source)
{
    mControllers = source.mControllers;
    mPitchBend = source.mPitchBend;
    mPitchBendRaw = source.mPitchBendRaw;
    // An atomic cannot be assigned from another, so the value is loaded and stored.
    mChannelAfterTouch.store(source.mChannelAfterTouch.load(std::memory_order_relaxed),
                             std::memory_order_relaxed);
    mPolyAfterTouch = source.mPolyAfterTouch;
}

void ChannelValuesBase::InitializeFromSourceChannelValues(const ChannelValuesBase& source)
{
    CopyControllerMembers(source);
    InitializeNoteMembers();
}

void ChannelValuesBase::InitializeFromSourceChannelValuesWithFilter(const Filter& filter,
                                                                    const ChannelValuesBase& defaults,
                                                                    const ChannelValuesBase& channel)
{
    mFilter = filter;
    // This copies the damper along with the other controllers, so CopyDamper must come after it to
    // let the damper's own switch decide.
    CopyControllerMembers(filter.handleControllers ? channel : defaults);
    CopyDamper(filter.handleDamper ? channel : defaults);
    InitializeNoteMembers();
}

void ChannelValuesBase::UpdateFilter(const Filter& filter, const ChannelValuesBase& defaults,
                                     const ChannelValuesBase& channel)
{
    const Filter old = mFilter;
    mFilter = filter;
    if (old.handleControllers != filter.handleControllers)
    {
        // Saved across the copy, because the damper follows its own switch, which may not have
        // changed.
        const Controller damper = mControllers[kDamperController];
        CopyControllerMembers(filter.handleControllers ? channel : defaults);
        mControllers[kDamperController] = damper;
    }
    if (old.handleDamper != filter.handleDamper)
    {
        CopyDamper(filter.handleDamper ? channel : defaults);
        // The damper may have gone up here without any message, so a gate that only it held open
        // has to be closed now.
        if (!IsDamperDown() && mHeldNotes.IsEmpty())
        {
            const bool wasSet = mGate || mGatePlusDamper;
            mGate = false;
            mGatePlusDamper = false;
            if (wasSet)
                MarkGateOff();
            // A running countdown is left to ProcessCountdowns, which sets both triggers when it
            // ends.
            if (mTriggerCountdown == 0)
            {
                mNoteOnTrigger = false;
                mNoteOnTriggerPlusDamper = false;
            }
        }
    }
}

void ChannelValuesBase::MarkGateOff()
{
    // Also cancels a delayed opening that is still pending.
    mGateDelayCountdown = 0;
    mLastGateOffTick = MidiEngineServices::GetCurrentTick();
}

void ChannelValuesBase::ProcessGateOnNoteOn()
{
    // A note in the tick of a gate-off opens the gate two ticks later, so
    // that every new note shows a gap in the gate.
    if (mLastGateOffTick == MidiEngineServices::GetCurrentTick())
    {
        mGateDelayCountdown = kGateDelayTicks;
    }
    else
    {
        mGate = true;
        mGatePlusDamper = true;
    }
    // The triggers fall now and rise when the countdown ends, so a note played while the gate is
    // already open still gives a new edge.
    mNoteOnTrigger = false;
    mNoteOnTriggerPlusDamper = false;
    mTriggerCountdown = kTriggerTicks;
}

void ChannelValuesBase::ProcessGateOnNoteOffOrDamperOff()
{
    const bool wasGate = mGate;
    const bool oldGatePlusDamper = mGatePlusDamper;
    mGatePlusDamper = IsDamperDown();
    mGate = false;
    // When the last key goes up with the damper down, mGate falls and mGatePlusDamper stays set,
    // yet a gate-off is marked. Lifting the damper later clears mGatePlusDamper and marks another.
    if (wasGate || oldGatePlusDamper != mGatePlusDamper)
        MarkGateOff();
    if (mTriggerCountdown == 0)
    {
        mNoteOnTrigger = false;
        mNoteOnTriggerPlusDamper = IsDamperDown();
    }
}

void ChannelValuesBase::HandleMidiBytes(std::uint8_t status, std::uint8_t data1, std::uint8_t data2)
{
    if (!mFilter.ShouldHandleMidiBytes(status, data1))
        return;
    data1 &= 0x7F;
    data2 &= 0x7F;
    switch (status & 0xF0)
    {
    case 0x90:
        // A note-on with velocity 0 is a note-off and falls through.
        if (data2 > 0)
        {
            mLastNote = data1;
            mVelocity = data2;
            mHeldNotes.Add(data1);
            ProcessGateOnNoteOn();
            break;
        }
        [[fallthrough]];
    case 0x80:
        mHeldNotes.Remove(data1);
        // Such a note-on carries no release velocity, so 64 stands in.
        mReleaseVelocity = (status & 0xF0) == 0x90 ? 64 : data2;
        // The gate stays open until the last held note is released.
        if (mHeldNotes.IsEmpty())
            ProcessGateOnNoteOffOrDamperOff();
        break;
    case 0xA0:
        mPolyAfterTouch[data1] = data2;
        break;
    case 0xB0:
        mControllers[data1] = {data2, 1};
        // Lifting the damper while keys are held leaves the gate alone.
        if (data1 == kDamperController && data2 <= 79 && mHeldNotes.IsEmpty())
            ProcessGateOnNoteOffOrDamperOff();
        if (data1 == 121)
        {
            // Reset all controllers: they read their defaults again.
            for (Controller& controller : mControllers)
                controller.received = 0;
        }
        break;
    case 0xD0:
        mChannelAfterTouch.store(data1, std::memory_order_relaxed);
        break;
    case 0xE0:
    {
        // The two 7-bit halves give 0 to 16383 with the centre at 8192. The sides are scaled
        // separately because they differ in length: 0 becomes -8192 * 2 = -16384, and 16383
        // becomes 8191 * 16384 / 8191 = 16384.
        mPitchBendRaw = static_cast<std::int16_t>(data1 + data2 * 128);
        const int x = mPitchBendRaw - 8192;
        mPitchBend = static_cast<std::int16_t>(x > 0 ? x * 16384 / 8191 : x * 2);
        break;
    }
    default:
        break;
    }
}

void ChannelValuesBase::ProcessCountdowns()
{
    if (mTriggerCountdown != 0 && --mTriggerCountdown == 0)
    {
        // A note released before the countdown ends gives no mNoteOnTrigger; the other trigger
        // still rises if the damper is down.
        mNoteOnTrigger = !mHeldNotes.IsEmpty();
        mNoteOnTriggerPlusDamper = IsDamperDown() || !mHeldNotes.IsEmpty();
    }
    if (mGateDelayCountdown != 0 && --mGateDelayCountdown == 0)
    {
        mGate = true;
        mGatePlusDamper = true;
    }
}

const ChannelValuesBase& ChannelValuesPrototype::Get()
{
    // Built on the first call, since its constructor already needs the descriptor table and the
    // current tick.
    static const ChannelValuesBase prototype;
    return prototype;
}

} // namespace Quorvane
