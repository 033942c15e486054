/*
 * Turns held keys and elapsed clock counts into queued arpeggio events. KeyOn and KeyOff maintain
 * the key map and the list of notes to play; Process advances the step clock and, when a step is
 * due, hands over to a preset or the user pattern. A preset queues its note and then sets the
 * count of the next step. Counts are relative to the current cycle, so a loop folds them back and
 * queues an event for it. The parameter pointer must be set before keys or passes are handled. The
 * step-length table and the random state are static, hence shared by all instances.
 */
#include "Bank/Arpeggiator/Arpeggiator.h"

#include <iterator>

std::uint16_t ArpStep::StepBaseToClockTable[ArpStep::kNumStepBases] = {40, 60, 80, 120, 160, 240, 320, 480};
std::uint16_t ArpProcess::randomSeed = 1;

// --- ArpStep ---------------------------------------------------------------------------

ArpStep::ArpStep(int countsPerQuarter)
{
    const int q = countsPerQuarter;
    // Even entries are the triplet lengths, two thirds of the straight length that follows. With
    // 480 counts per quarter, q / 4 gives 120 and its triplet 2 * 120 / 3 = 80. Integer division
    // rounds down when the resolution does not divide evenly.
    const int table[kNumStepBases] = {2 * (q / 8) / 3, q / 8, 2 * (q / 4) / 3, q / 4,
                                      2 * (q / 2) / 3, q / 2, 2 * q / 3,       q};
    for (int i = 0; i < kNumStepBases; ++i)
        StepBaseToClockTable[i] = static_cast<std::uint16_t>(table[i]);
    stepLength = StepBaseToClockTable[3];
    nextCount = stepLength;
    userSteps.Reset();
}

bool ArpStep::CheckStepAdvanced(std::uint32_t elapsed, bool running)
{
    if (!running)
        return false;
    // The count before this pass is kept because ResetStep returns to it and ChangeStepBase takes
    // the position within the step from it.
    previousCount = currentCount;
    currentCount += elapsed;
    return currentCount >= nextCount;
}

void ArpStep::ChangeStepBase(int index)
{
    const std::uint32_t length = StepBaseToClockTable[index & (kNumStepBases - 1)];
    // A length of zero arises when the quarter is too short for the division, and would make the
    // modulo below divide by zero.
    if (length == stepLength || length == 0)
        return;
    // Keeps the position within a step while moving to the new grid. With previousCount 245,
    // currentCount 250 and a new length of 80, this gives 250 - 10 + 5 = 245, so the next step has
    // index 4 and falls at count 320.
    currentCount = currentCount - currentCount % length + previousCount % length;
    stepLength = length;
    stepIndex = static_cast<std::int32_t>(currentCount / length + 1);
    nextCount = static_cast<std::uint32_t>(stepIndex) * length;
}

void ArpStep::ResetStepAndCurrentCount(std::uint32_t loop)
{
    if (loop == 0)
        loop = 1;
    // The remainder keeps the time by which the pass overshot the cycle end: count 485 in a cycle
    // of 480 continues at 5. At step 0 no cycle has been played, so the count simply starts at
    // zero.
    currentCount = stepIndex == 0 ? 0 : currentCount % loop;
    stepIndex = 0;
    userSteps.Reset();
}

// --- ArpStatus ---------------------------------------------------------------------------

ArpStatus::ArpStatus()
{
    noteList.Reset();
    keyMap.Reset();
}

std::uint32_t ArpStatus::CalcNoteOffCount(std::uint32_t a, std::uint32_t next, int gate)
{
    // A next step that lies before the start gives a note of zero length rather than an unsigned
    // difference that wraps.
    if (next < a)
        return a;
    if (gate >= 100)
        return next;
    if (gate <= 0)
        return a;
    // The product is formed in 64 bits so that a long step cannot overflow. From 120 to 240 with
    // gate 80, the note ends at 120 + 120 * 80 / 100 = 216.
    return a + static_cast<std::uint32_t>(std::uint64_t{next - a} * static_cast<std::uint32_t>(gate) / 100);
}

std::uint32_t ArpStatus::CalcNoteOffCountGate100(std::uint32_t a, std::uint32_t next)
{
    return next < a ? a : next;
}

bool ArpStatus::IsTriggerAllTonesMode() const
{
    // The flags count only for a user pattern, since a pattern record may still be attached while
    // a preset is selected.
    return parameters != nullptr && parameters->patternNumber >= ArpParameter::kFirstUserPattern &&
           pattern != nullptr && pattern->IsFixedToneMode() && pattern->IsTriggerAllTones();
}

// --- ArpProcess: keys ----------------------------------------------------------------------

ArpProcess::ArpProcess(int countsPerQuarter) : mStep(countsPerQuarter)
{
    mPassThrough.Reset();
    Initialize();
}

int ArpProcess::Random()
{
    const unsigned old = randomSeed;
    // A 16-bit shift register with feedback: the chosen bits are XORed and shifted in at the
    // bottom. From state 1 it yields 3, 7, 14. State 0 would reproduce itself for good, so the
    // seed must not be zero.
    const unsigned bit = ((old >> 15) ^ (old >> 11) ^ (old >> 2) ^ old) & 1u;
    randomSeed = static_cast<std::uint16_t>(((old << 1) | bit) & 0xFFFFu);
    return randomSeed;
}

void ArpProcess::SeedRandom(std::uint32_t count)
{
    const std::uint16_t low = static_cast<std::uint16_t>(count & 0xFFFFu);
    // A count whose low 16 bits are zero, such as 65536, is replaced by 1 to keep the generator
    // moving.
    randomSeed = low != 0 ? low : 1;
}

void ArpProcess::Initialize()
{
    SeedRandom(mStep.previousCount);
    mStatus.noteList.Reset();
    mStatus.keyMap.Reset();
    mStatus.octave = 0;
    mStatus.direction = 1;
    mStatus.firstKey = -1;
}

void ArpProcess::SwitchOnOff()
{
    mStep.stepIndex = 0;
    mStep.currentCount = 0;
    // A next count of zero makes a step due on the first running pass.
    mStep.nextCount = 0;
    mWaitingForFirstKey = true;
}

void ArpProcess::ResetStep()
{
    mStep.nextCount = 0;
    mStep.stepIndex = 0;
    // Going back to the count before the last pass lets the next pass add its elapsed time from
    // there; with nextCount at zero it plays a step at once.
    mStep.currentCount = mStep.previousCount;
    mStep.userSteps.Reset();
    mStatus.octave = 0;
    // Direction 0 marks a fresh start: the next preset step that sees it sets the opening
    // direction instead of moving on by an octave.
    mStatus.direction = 0;
}

bool ArpProcess::KeyOn(int note, int velocity)
{
    const bool allTones = mStatus.IsTriggerAllTonesMode();
    const bool keySync = mStatus.parameters->Has(ArpParameter::SwitchKeySync);
    ArpKeyPressMap& keys = mStatus.keyMap;
    bool restart = false;
    if (!keys.IsHeld(note))
    {
        // The list is updated before the map entry. AppendItem drops notes whose keys are up,
        // including an earlier latched copy of this note; with the entry already positive that
        // copy would stay and the note would be listed twice. The same clean-up makes a new key
        // replace a chord left by the latch.
        mStatus.noteList.AppendItem(note, keys.entries, mStatus.parameters->Has(ArpParameter::SwitchSort));
        keys.entries[note] = static_cast<std::int8_t>(velocity);
        ++keys.heldCount;
        // A new key restarts when the arpeggio waits for its first key, when key sync sees the
        // first held key, or, under key sync in trigger-all-tones mode, on each new key.
        restart = mWaitingForFirstKey || (keySync && keys.heldCount == 1) || (allTones && keySync);
    }
    else if (note == mStatus.firstKey)
    {
        restart = allTones && keySync;
    }
    else
    {
        keys.entries[note] = static_cast<std::int8_t>(velocity);
    }
    if (allTones)
    {
        mStatus.lastKeyVelocity = velocity;
        if (mStatus.firstKey < 0)
            mStatus.firstKey = note;
    }
    return restart;
}

// Returns true when the note-on goes on to the track and counts it, so that KeyOff can pair the
// note-off with it. The arpeggiator keeps the key for itself only when it runs, the key is in the
// zone and the keyboard switch is off.
bool ArpProcess::HandlePassThroughNoteOn(int note, bool inZone, bool running)
{
    if (running && !mStatus.parameters->Has(ArpParameter::SwitchKeyboard) && inZone)
        return false;
    // The counter is a signed byte, so it stops at 127 instead of wrapping to a negative value.
    if (mPassThrough.counters[note] < 127)
        ++mPassThrough.counters[note];
    return true;
}

bool ArpProcess::KeyOff(int note, int velocity, bool running, ArpEventQueue& events)
{
    const ArpParameter& parameters = *mStatus.parameters;
    ArpKeyPressMap& keys = mStatus.keyMap;
    if (keys.IsHeld(note))
    {
        // Bit 7 makes the entry negative, so the key no longer counts as held, while the low bits
        // keep the velocity for latched notes: 100 becomes -28, and masking with 0x7F gives 100
        // again.
        keys.entries[note] = static_cast<std::int8_t>(keys.entries[note] | 0x80);
        --keys.heldCount;
        // With the latch on, the note stays in the list and goes on playing until a new key or the
        // end of the latch drops it.
        if (parameters.Has(ArpParameter::SwitchLatch))
        {
            mReleasedUnderLatch = true;
        }
        else
        {
            mStatus.noteList.DeleteItem(note);
            if (mStatus.IsTriggerAllTonesMode() && keys.heldCount == 0)
                events.QueueRelease(ArpEvent::ReleaseAll, 0);
        }
    }
    bool passOn =
        !running || parameters.Has(ArpParameter::SwitchKeyboard) || !parameters.IsInZone(note, velocity);
    // A counted note-on overrides the current settings: its note-off must follow even if the zone
    // or switches changed while the key was down.
    if (mPassThrough.counters[note] > 0)
    {
        --mPassThrough.counters[note];
        passOn = true;
    }
    return passOn;
}

// --- ArpProcess: the processing pass and the step clock ---------------------------------------

void ArpProcess::Process(std::uint32_t elapsed, bool running, ArpEventQueue& events)
{
    const ArpParameter& parameters = *mStatus.parameters;
    const bool latch = parameters.Has(ArpParameter::SwitchLatch);
    // The latch has just been switched off, so notes whose keys are already up leave the list.
    // This comes before the running test so that it also happens while the clock stands still.
    if (!latch && mPreviousLatch)
    {
        mStatus.noteList.DropReleased(mStatus.keyMap.entries);
        if (mStatus.IsTriggerAllTonesMode() && mStatus.keyMap.heldCount == 0)
        {
            mReleasedUnderLatch = false;
            mStep.userSteps.Reset();
            events.QueueRelease(ArpEvent::ReleaseAll, 0);
        }
    }
    mPreviousLatch = latch;
    if (!running)
        return;
    // Tested once, so a pass plays at most one step however much time has elapsed.
    if (mStep.CheckStepAdvanced(elapsed, running))
    {
        // Taken before the step runs, because the step functions overwrite nextCount.
        const std::uint32_t a = mStep.nextCount;
        // Queued ahead of the step's note-ons, so that notes ending on the boundary come before
        // the new ones in the queue.
        events.QueueRelease(ArpEvent::ReleaseDue, a);
        using PresetFunction = void (ArpProcess::*)(ArpEventQueue&, std::uint32_t);
        static constexpr PresetFunction kPresets[] = {
            &ArpProcess::PresetUpFunction, &ArpProcess::PresetDownFunction, &ArpProcess::PresetAlt1Function,
            &ArpProcess::PresetAlt2Function, &ArpProcess::PresetRandomFunction};
        const int number = parameters.patternNumber;
        if (number >= 0 && number < static_cast<int>(std::size(kPresets)))
            (this->*kPresets[number])(events, a);
        else if (number <= ArpParameter::kLastUserPattern && mStatus.pattern != nullptr)
            UserFunction(events, a);
        else
            AdvanceStep(); // a silent step: the clock keeps its pace
    }
    // Reads the count after the step, so following a loop it is already relative to the new cycle.
    events.QueueRelease(ArpEvent::ReleaseDue, mStep.currentCount);
}

int ArpProcess::GetPatternLength() const
{
    if (mStatus.pattern == nullptr || mStatus.parameters->patternNumber < ArpParameter::kFirstUserPattern)
        return 1;
    const int length = mStatus.pattern->length;
    return length < 1 ? 1 : (length > ArpPattern::kNumSteps ? ArpPattern::kNumSteps : length);
}

bool ArpProcess::IsSwingStep(std::int32_t index) const
{
    // The spacing of delayed steps doubles with each setting: 0 picks steps 1, 3, 5, setting 1
    // picks 2, 6, 10 and setting 2 picks 4, 12, 20.
    switch (mStatus.pattern != nullptr ? mStatus.pattern->stepsPerBeat : 0)
    {
    case 0:
        return (index & 1) != 0;
    case 1:
        return index % 4 == 2;
    case 2:
        return index % 8 == 4;
    default:
        return false;
    }
}

std::uint32_t ArpProcess::MakeStepToCount(std::int32_t index) const
{
    // Computed from the index rather than added to the last count, so a swung step does not shift
    // the ones after it.
    std::uint32_t count = static_cast<std::uint32_t>(index) * mStep.stepLength;
    const int swing = mStatus.parameters->swing;
    const bool preset =
        mStatus.parameters->patternNumber < ArpParameter::kFirstUserPattern || mStatus.pattern == nullptr;
    // Swing 50 delays by half a step. With length 120 and swing 25, step 1 moves from 120 to 120 +
    // 25 * 60 / 50 = 150; a negative swing wraps in the unsigned sum and lands earlier, at 90 for
    // -25. The index just past the pattern end stays on the grid, so the cycle length does not
    // change.
    if (swing != 0 && !preset && IsSwingStep(index) && index < GetPatternLength())
        count += static_cast<std::uint32_t>(swing * static_cast<int>(mStep.stepLength / 2) / 50);
    return count;
}

void ArpProcess::AdvanceStep()
{
    ++mStep.stepIndex;
    mStep.nextCount = MakeStepToCount(mStep.stepIndex);
}

// --- preset patterns ----------------------------------------------------------------------------

// Queued before any loop event of the step: its counts are those of the
// cycle that is ending, and the loop event moves them on.
void ArpProcess::QueuePresetNote(ArpEventQueue& events, std::uint32_t a, int listIndex)
{
    const ArpParameter& parameters = *mStatus.parameters;
    const int key = mStatus.noteList.notes[listIndex];
    int note = key + 12 * mStatus.octave;
    // A note above the MIDI range is folded down by octaves and keeps its pitch class: key 120 one
    // octave up is 132 and plays as 120.
    while (note > 127)
        note -= 12;
    // A preset has no step record, so the from-step gate value 101 ends up as a full gate.
    const int gate = parameters.gate > 100 ? 100 : parameters.gate;
    // Both special velocities, from key and from step, use the key's velocity here. The lookup
    // takes the untransposed key, since the map is indexed by the key pressed.
    const int velocity = parameters.velocity >= ArpParameter::kVelocityFromKey
                             ? mStatus.keyMap.GetVelocity(key)
                             : parameters.velocity;
    ArpEvent event{};
    event.kind = ArpEvent::NoteOn;
    event.info.gate = static_cast<std::uint16_t>(gate);
    event.info.noteOffCount = ArpStatus::CalcNoteOffCount(a, nextStepCount(), gate);
    event.info.note = static_cast<std::int8_t>(note);
    event.info.velocity = static_cast<std::uint8_t>(velocity);
    event.count = a;
    event.mode = ArpEvent::ModePreset;
    event.parametersApplied = mStatus.parametersApplied;
    event.velocity = static_cast<std::int8_t>(velocity);
    events.Queue(event);
}

void ArpProcess::QueueLoop(ArpEventQueue& events, std::uint32_t a, std::uint32_t loop)
{
    mStep.ResetStepAndCurrentCount(loop);
    events.QueueRelease(ArpEvent::Loop, a);
}

// Plays the list from first to last and moves up an octave after each pass, returning to the
// bottom once the range is exceeded. With three notes and range 1, steps 0 to 2 play the lower
// octave and steps 3 to 5 the upper one when starting afresh.
void ArpProcess::PresetUpFunction(ArpEventQueue& events, std::uint32_t a)
{
    const int n = mStatus.GetNumNotes();
    const int range = mStatus.parameters->GetOctaveRange();
    int pos = 0;
    if (n == 0)
    {
        mStatus.octave = 0;
    }
    else
    {
        pos = mStep.stepIndex % n;
        if (pos == 0)
        {
            if (mStatus.direction == 0)
            {
                mStatus.octave = 0;
                mStatus.direction = 1;
            }
            else if (++mStatus.octave > range)
            {
                mStatus.octave = 0;
            }
        }
        QueuePresetNote(events, a, pos);
    }
    // The cycle closes only on even steps: four notes loop at step 4, but three notes loop at step
    // 6. With no notes the loop length is zero, which the reset treats as one.
    if (pos == 0 && mStep.stepIndex % 2 == 0)
        QueueLoop(events, a, mStep.stepLength * static_cast<std::uint32_t>(n));
    AdvanceStep();
}

void ArpProcess::PresetDownFunction(ArpEventQueue& events, std::uint32_t a)
{
    const int n = mStatus.GetNumNotes();
    const int range = mStatus.parameters->GetOctaveRange();
    int pos = 0;
    if (n == 0)
    {
        mStatus.octave = range;
    }
    else
    {
        pos = mStep.stepIndex % n;
        if (pos == 0)
        {
            if (mStatus.direction == 0)
            {
                mStatus.octave = range;
                mStatus.direction = -1;
            }
            else if (--mStatus.octave < 0)
            {
                mStatus.octave = range;
            }
        }
        // Reads the list from its end, and the octave likewise runs from the top of the range to
        // the bottom.
        QueuePresetNote(events, a, n - 1 - pos);
    }
    if (pos == 0 && mStep.stepIndex % 2 == 0)
        QueueLoop(events, a, mStep.stepLength * static_cast<std::uint32_t>(n));
    AdvanceStep();
}

void ArpProcess::AlternatingSilentStep()
{
    mStatus.octave = 0;
    // Makes the next key begin an upward run instead of resuming the old direction.
    mStatus.direction = 0;
    AdvanceStep();
}

// Ascending plays the list upward, descending downward; the cycle restarts
// where it turns up again at the bottom octave.
void ArpProcess::PlayAlternating(ArpEventQueue& events, std::uint32_t a, int pos, std::uint32_t loop)
{
    const int n = mStatus.GetNumNotes();
    QueuePresetNote(events, a, mStatus.direction == 1 ? pos : n - 1 - pos);
    if (pos == 0 && mStatus.direction == 1 && mStatus.octave == 0)
        QueueLoop(events, a, loop);
    AdvanceStep();
}

void ArpProcess::PresetAlt1Function(ArpEventQueue& events, std::uint32_t a)
{
    const int n = mStatus.GetNumNotes();
    const int range = mStatus.parameters->GetOctaveRange();
    if (n == 0)
    {
        AlternatingSilentStep();
        return;
    }
    // The notes of one sweep over all octaves. A sweep advances by one step less than that, so the
    // top and bottom notes are not repeated: three notes over one octave play 0 1 2 1, then loop
    // on 0. A single note in one octave is set apart to avoid a modulo by zero.
    const int turn = n * (range + 1);
    const int pos = turn == 1 ? 0 : (mStep.stepIndex % (turn - 1)) % n;
    int& octave = mStatus.octave;
    int& direction = mStatus.direction;
    if (direction == 0)
    {
        direction = 1;
    }
    else if (direction == 1 && pos == 0)
    {
        if (++octave > range)
        {
            direction = -1;
            // A single note turns on the octave itself, so the way down starts one octave below
            // the top. Over range 2 the octaves run 0 1 2 1 0, where the last 0 opens the next
            // cycle.
            if (n == 1)
            {
                octave = range - 1;
                if (octave <= 0)
                {
                    octave = 0;
                    direction = 1;
                }
            }
            else
            {
                octave = range;
            }
        }
    }
    else if (direction == -1 && pos == 0)
    {
        --octave;
        if (n == 1 ? octave <= 0 : octave < 0)
        {
            octave = 0;
            direction = 1;
        }
    }
    // The steps since the last loop are the cycle length: for three notes in one octave the loop
    // comes at step 4, or 480 counts at length 120.
    PlayAlternating(events, a, pos, mStep.stepLength * static_cast<std::uint32_t>(mStep.stepIndex));
}

void ArpProcess::PresetAlt2Function(ArpEventQueue& events, std::uint32_t a)
{
    const int n = mStatus.GetNumNotes();
    const int range = mStatus.parameters->GetOctaveRange();
    if (n == 0)
    {
        AlternatingSilentStep();
        return;
    }
    // Here the modulo is the full note count, so the turning notes sound twice: three notes over
    // one octave play 0 1 2 2 1 0.
    const int pos = mStep.stepIndex % n;
    int& octave = mStatus.octave;
    int& direction = mStatus.direction;
    if (direction == 0)
    {
        direction = 1;
    }
    else if (direction == 1 && pos == 0)
    {
        if (++octave > range)
        {
            octave = range;
            direction = -1;
        }
    }
    else if (direction == -1 && pos == 0)
    {
        if (--octave < 0)
        {
            octave = 0;
            direction = 1;
        }
    }
    PlayAlternating(events, a, pos, mStep.stepLength * static_cast<std::uint32_t>(n));
}

void ArpProcess::PresetRandomFunction(ArpEventQueue& events, std::uint32_t a)
{
    const int n = mStatus.GetNumNotes();
    if (n > 0)
    {
        const int range = mStatus.parameters->GetOctaveRange();
        // One draw selects octave and note together. With three notes and range 1, v is 0..5, and
        // v = 4 gives octave 1 and list index 1.
        const int v = Random() % (n * (range + 1));
        mStatus.octave = v / n;
        QueuePresetNote(events, a, v % n);
    }
    // Random order has no cycle of its own, so the counts are folded back every two steps, also
    // when no note is held.
    if (mStep.stepIndex % 2 == 0)
        QueueLoop(events, a, mStep.stepLength * 2);
    AdvanceStep();
}
