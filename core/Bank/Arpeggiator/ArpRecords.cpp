/*
 * Implements the plain records that the arpeggiator engine reads and writes: parameters, patterns,
 * held notes, sounding notes and the event queue. Parameter and pattern setters go through a
 * compare-and-mark write, so a changed flag appears only when a stored value really differs. The
 * note lists are fixed arrays kept packed from the front, with -1 in unused places. A new key uses
 * the key map to purge released notes from the list, so the map must still show the key's earlier
 * state when the note is appended.
 */
#include "Bank/Arpeggiator/ArpRecords.h"

#include <cstring>

void ArpParameter::Initialize()
{
    patternNumber = 0;
    octaveAndResolution = static_cast<std::uint8_t>(Resolution16 << 2);
    switches = SwitchSort;
    gate = 80;
    velocity = kVelocityFromKey;
    swing = 0;
    keyTop = 127;
    keyBottom = 0;
    velocityTop = 127;
    velocityBottom = 1;
    // Marked as changed so that the initial values are applied by a processing pass.
    changed = 1;
}

void ArpParameter::SetOctaveRange(int range)
{
    Write(octaveAndResolution, (octaveAndResolution & ~0x03) | (range & 0x03));
}

void ArpParameter::SetResolutionCode(int code)
{
    // Only bits 2-4 are replaced: code 3 with octave range 2 gives 12 | 2 = 14.
    Write(octaveAndResolution, (octaveAndResolution & ~0x1C) | ((code & 0x07) << 2));
}

void ArpParameter::SetSwitch(Switch s, bool on)
{
    Write(switches, on ? (switches | s) : (switches & ~s));
}

// --- ArpPattern ------------------------------------------------------------------

void ArpPattern::Clear()
{
    // The length becomes 0 as well, which GetPatternLength reads as 1.
    std::memset(this, 0, sizeof(*this));
}

bool ArpPattern::IsChanged() const
{
    if (changed != 0)
        return true;
    for (const ArpStepRecord& step : steps)
        if (step.changed != 0)
            return true;
    return false;
}

void ArpPattern::ClearChanged()
{
    changed = 0;
    for (ArpStepRecord& step : steps)
        step.changed = 0;
}

namespace
{
template <class T, class V> void WriteMarked(T& field, V value, std::uint8_t& changed)
{
    // Narrowed before the comparison, so that the test sees the value as it would be stored.
    const T v = static_cast<T>(value);
    if (field != v)
    {
        field = v;
        changed = 1;
    }
}
} // namespace

void ArpPattern::WriteFlags(std::uint8_t mask, std::uint8_t bits)
{
    WriteMarked(flags, (flags & ~mask) | (bits & mask), changed);
}

void ArpPattern::WriteLength(int value)
{
    // Clamped before the comparison, so writing 100 to a pattern already 64 steps long marks
    // nothing.
    WriteMarked(length, value < 1 ? 1 : (value > kNumSteps ? kNumSteps : value), changed);
}

void ArpPattern::WriteStepsPerBeat(int value)
{
    WriteMarked(stepsPerBeat, value, changed);
}

void ArpPattern::WriteFixedTone(int tone, int note)
{
    if (tone >= 0 && tone < kNumTones)
        WriteMarked(fixedTones[tone], note, changed);
}

void ArpPattern::WriteStepPitch(int step, int semitones)
{
    // An out-of-range step is ignored, and the mark goes to the step itself rather than the
    // pattern header; IsChanged looks at both.
    if (step >= 0 && step < kNumSteps)
        WriteMarked(steps[step].pitch, semitones, steps[step].changed);
}

void ArpPattern::WriteStepGate(int step, int gate)
{
    if (step >= 0 && step < kNumSteps)
        WriteMarked(steps[step].gate, gate, steps[step].changed);
}

void ArpPattern::WriteStepVelocity(int step, int velocity)
{
    if (step >= 0 && step < kNumSteps)
        WriteMarked(steps[step].velocity, velocity, steps[step].changed);
}

void ArpPattern::WriteStepFlam(int step, int flam)
{
    if (step >= 0 && step < kNumSteps)
        WriteMarked(steps[step].flam, flam, steps[step].changed);
}

void ArpPattern::WriteStepTone(int step, int tone, bool on)
{
    if (step < 0 || step >= kNumSteps || tone < 0 || tone >= kNumTones)
        return;
    const std::uint16_t bit = static_cast<std::uint16_t>(1u << tone);
    ArpStepRecord& record = steps[step];
    WriteMarked(record.toneMask, on ? (record.toneMask | bit) : (record.toneMask & ~bit), record.changed);
}

// --- held notes and keys ------------------------------------------------------------

void ArpNoteList::Reset()
{
    // Filling with the byte 0xFF sets each signed entry to -1.
    std::memset(notes, -1, sizeof(notes));
    count = 0;
}

void ArpNoteList::DropReleased(const std::int8_t* keyMap)
{
    // Packs the list in place and keeps its order. The write position cannot pass the read
    // position, so no unread note is overwritten.
    int kept = 0;
    for (int i = 0; i < count; ++i)
        if (keyMap[notes[i] & 0x7F] > 0)
            notes[kept++] = notes[i];
    for (int i = kept; i < count; ++i)
        notes[i] = -1;
    count = kept;
}

void ArpNoteList::AppendItem(int note, const std::int8_t* keyMap, bool sort)
{
    DropReleased(keyMap);
    if (count >= kCapacity)
        return;
    int at = count;
    // Finds the insertion point from the end: adding 64 to 60, 67 stops at index 1, and 67 then
    // moves up one place.
    if (sort)
        while (at > 0 && notes[at - 1] > note)
            --at;
    for (int i = count; i > at; --i)
        notes[i] = notes[i - 1];
    notes[at] = static_cast<std::int8_t>(note);
    ++count;
}

void ArpNoteList::DeleteItem(int note)
{
    int kept = 0;
    for (int i = 0; i < count; ++i)
        if (notes[i] != note)
            notes[kept++] = notes[i];
    for (int i = kept; i < count; ++i)
        notes[i] = -1;
    count = kept;
}

void ArpKeyPressMap::Reset()
{
    std::memset(entries, -1, sizeof(entries));
    heldCount = 0;
}

void KeyboardPressMap::Reset()
{
    std::memset(counters, 0, sizeof(counters));
}

void ArpUserStepNoteList::Reset()
{
    for (Entry& entry : entries)
        entry = {-1, -1};
    // A count of -1 marks a list not yet filled for the step; HasTone finds nothing in it, and the
    // first Add starts it at 0.
    count = -1;
    pending = -1;
}

bool ArpUserStepNoteList::HasTone(int tone) const
{
    for (int i = 0; i < count; ++i)
        if (entries[i].tone == tone)
            return true;
    return false;
}

void ArpUserStepNoteList::Add(int tone, int fixedNote)
{
    if (count < 0)
        count = 0;
    // Twelve tones at most, and the end mark.
    if (count >= kCapacity - 1)
        return;
    entries[count].tone = static_cast<std::int16_t>(tone);
    entries[count].fixedNote = static_cast<std::int8_t>(fixedNote < 0 ? -1 : fixedNote);
    ++count;
    // The end mark moves along behind the last tone, which is why Add leaves one entry of the
    // capacity free.
    entries[count] = {-1, -1};
}

// --- output records -------------------------------------------------------------------

void ArpOrderStatus::Reset()
{
    numSounding = 0;
    for (ArpOrderStatusType& slot : slots)
        slot = {0, -1, 0, 0, 0};
}

void ArpOrderStatus::DecCurrentOffCount(std::uint32_t count)
{
    for (ArpOrderStatusType& slot : slots)
        if (slot.note >= 0)
            slot.noteOffCount = slot.noteOffCount > count ? slot.noteOffCount - count : 0;
}

void ArpEventQueue::Queue(const ArpEvent& event)
{
    // An event that finds the queue full is dropped.
    if (mCount < kCapacity)
        mEvents[mCount++] = event;
}

void ArpEventQueue::QueueRelease(ArpEvent::Kind kind, std::uint32_t count)
{
    ArpEvent event{};
    event.kind = kind;
    event.count = count;
    // Zero is a valid MIDI note, so the absence of a note has to be set explicitly after the zero
    // initialisation.
    event.info.note = -1;
    Queue(event);
}
