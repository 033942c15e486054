// The playback of a user pattern: each step switches on some of twelve
// tones, a tone being the n-th held note or a fixed note number.

#include "Bank/Arpeggiator/Arpeggiator.h"

// UserFunction calls this only when a cycle begins, so one octave holds for the whole cycle. The
// octave and direction carry over between calls: with range 2, upward motion gives 0, 1, 2, 0 and
// downward motion 2, 1, 0, 2.
void ArpStatus::MakeOctaveMotion(int motion, int range)
{
    switch (motion)
    {
    case ArpPattern::OctaveMotionUp:
        if (direction == 0)
        {
            octave = 0;
            direction = 1;
        }
        else if (++octave > range)
        {
            octave = 0;
        }
        break;
    case ArpPattern::OctaveMotionDown:
        if (direction == 0)
        {
            octave = range;
            direction = -1;
        }
        else if (--octave < 0)
        {
            octave = range;
        }
        break;
    case ArpPattern::OctaveMotionBoth:
        // The turning octaves are not repeated: range 2 gives 0, 1, 2, 1, 0, 1.
        if (direction == 1)
        {
            if (++octave > range)
            {
                octave = range - 1 < 0 ? 0 : range - 1;
                direction = -1;
            }
        }
        else if (direction == -1)
        {
            if (--octave < 0)
            {
                octave = 1;
                direction = 1;
            }
        }
        else
        {
            octave = 0;
            direction = 1;
        }
        // With range 0 the turn at the bottom sets octave 1, which this brings back to 0.
        if (octave > range)
            octave = range;
        break;
    default: // parallel: the upper octaves sound with every note
        octave = 0;
        break;
    }
}

// Finds the held note that stands in for a tone beyond the held ones; MakeUserStepList asks only
// when the tone is not below numNotes.
int ArpProcess::MapTone(int tone, int numNotes, int type) const
{
    if (numNotes == 0)
        return 0;
    switch (type)
    {
    case ArpPattern::TypeAsPlayed:
        return tone; // no such held note: silent
    case ArpPattern::TypeAsPlayedFill:
        return numNotes - 1;
    case ArpPattern::TypeRunningUp:
        return tone % numNotes;
    default:
    {
        // The tones run up and down the held notes without repeating the ends. Three notes give a
        // period of 4, so tones 3, 4 and 5 map to 1, 0 and 1. One note gives a period of 0, which
        // must not reach the modulo below.
        const std::uint16_t period = static_cast<std::uint16_t>(2 * (numNotes - 1));
        if (period == 0)
            return 0;
        const int h = tone % period;
        return h < numNotes ? h : period - h;
    }
    }
}

void ArpProcess::MakeUserStepList(int step, const ArpPattern& pattern)
{
    ArpUserStepNoteList& list = mStep.userSteps;
    list.Reset();
    list.count = 0;
    const unsigned mask = pattern.steps[step].toneMask & ArpPattern::kToneMaskBits;
    const int n = mStatus.GetNumNotes();
    const int type = pattern.GetType();
    const bool fixed = pattern.IsFixedToneMode();
    const bool allTones = pattern.IsTriggerAllTones();
    // Here the loop would add every masked tone whatever is held, so the step has to be emptied
    // before it when no key is down.
    if (fixed && allTones && mStatus.keyMap.heldCount == 0 && !mReleasedUnderLatch)
        return;
    for (int i = 0; i < ArpPattern::kNumTones; ++i)
    {
        if ((mask & (1u << i)) == 0)
            continue;
        const int fixedNote = fixed ? (pattern.fixedTones[i] < 0 ? -1 : pattern.fixedTones[i]) : -1;
        if (i < n || (fixed && allTones))
        {
            list.Add(i, fixedNote);
            continue;
        }
        const int tone = MapTone(i, n, type);
        // A held note sounds once per step. With two held notes and tones 0, 1 and 2 set, running
        // up maps tone 2 to 0, which is already listed.
        if (!list.HasTone(tone))
            list.Add(tone, fixedNote);
    }
}

void ArpProcess::UserFunction(ArpEventQueue& events, std::uint32_t a)
{
    const ArpParameter& parameters = *mStatus.parameters;
    const ArpPattern& pattern = *mStatus.pattern;
    const int length = GetPatternLength();
    const int range = parameters.GetOctaveRange();
    int s = mStep.stepIndex;
    std::uint32_t cur = MakeStepToCount(s);
    std::uint32_t nxt = MakeStepToCount(s + 1);
    // A cycle starts both after a restart, at step 0, and on running past the last step. The
    // release and the loop are queued ahead of the new notes, because the loop moves the counts
    // already registered back and must not touch those counted from zero.
    if (s >= length || s == 0)
    {
        events.QueueRelease(ArpEvent::ReleaseAll, a);
        QueueLoop(events, a, mStep.stepLength * static_cast<std::uint32_t>(length));
        s = 0;
        a = 0;
        cur = MakeStepToCount(0);
        nxt = MakeStepToCount(1);
        mStep.userSteps.Reset();
        mStatus.MakeOctaveMotion(pattern.GetOctaveMotion(), range);
    }

    MakeUserStepList(s, pattern);
    const ArpUserStepNoteList& list = mStep.userSteps;
    const int n = mStatus.GetNumNotes();
    if (n > 0 && list.count > 0)
    {
        const ArpStepRecord& step = pattern.steps[s];
        const bool fixed = pattern.IsFixedToneMode();
        const bool allTones = mStatus.IsTriggerAllTonesMode();
        const int flam = step.flam;
        const int flamSize = flam < 0 ? -flam : flam;
        const int entries = list.count;
        const int parallel = pattern.GetOctaveMotion() == ArpPattern::OctaveMotionParallel ? range : 0;
        for (int k = 0; k < entries; ++k)
        {
            // A negative flam walks the list backwards, so the last tone sounds first.
            const ArpUserStepNoteList::Entry& entry = list.entries[flam >= 0 ? k : entries - 1 - k];
            const int tone = entry.tone;
            std::uint32_t onCount = cur;
            // Spreads the tones over part of the step. With 120 counts, three tones and a flam of
            // 50, the offsets are 0, 20 and 40. The product is formed in 64 bits so that it cannot
            // overflow before the division.
            if (flam != 0 && nxt != cur)
                onCount =
                    cur + static_cast<std::uint32_t>(std::uint64_t{static_cast<std::uint32_t>(k)} *
                                                     (nxt - cur) * static_cast<std::uint32_t>(flamSize) /
                                                     static_cast<std::uint32_t>(entries * 100));

            int note = -1;
            int key = -1;
            if (!fixed)
            {
                if (tone < n)
                {
                    key = mStatus.noteList.notes[tone];
                    note = key + 12 * mStatus.octave;
                    // The octave is folded into range before the step's pitch is added, and the
                    // order matters: key 120 one octave up folds to 120, and a pitch of -10 then
                    // gives 110 rather than 122.
                    while (note > 127)
                        note -= 12;
                    note += step.pitch;
                    while (note > 127)
                        note -= 12;
                    while (note < 0)
                        note += 12;
                }
            }
            else
            {
                if (tone < n)
                    key = mStatus.noteList.notes[tone];
                // Fixed notes take neither the octave nor the step's pitch; the key found above
                // serves only for the velocity.
                if (tone < n || allTones)
                    note = entry.fixedNote;
            }

            int gate = parameters.gate;
            bool legato = false;
            if (gate > 100)
            {
                gate = step.gate;
                legato = gate > 100;
            }
            // The event is still queued with note -1, so that the tone's previous note ends in
            // RegistNoteOn.
            if (gate == 0)
                note = -1;

            std::uint32_t noteOff;
            if (legato)
            {
                // A legato note lasts past the start of the next step that has its tone, so the
                // two overlap. If step 2 finds the tone again in step 5, the end is the count of
                // step 6. Without another such step it is the end of the pattern.
                int next = s + 1;
                while (next < length && (pattern.steps[next].toneMask & (1u << tone)) == 0)
                    ++next;
                const std::uint32_t end = next < length     ? MakeStepToCount(next + 1)
                                          : s + 1 >= length ? MakeStepToCount(s + 1)
                                                            : MakeStepToCount(length);
                noteOff = (onCount - cur) + ArpStatus::CalcNoteOffCountGate100(a, end);
            }
            else
            {
                // The flam offset is added to the off count too, so a late tone keeps its full
                // length.
                noteOff = (onCount - cur) + ArpStatus::CalcNoteOffCount(a, nxt, gate);
            }

            int velocity = parameters.velocity;
            if (velocity > 127)
            {
                // Up to 127 the parameter is the velocity itself. Above kVelocityFromKey the
                // step's value is used, and a step value above 127 falls back to the key.
                if (velocity > ArpParameter::kVelocityFromKey)
                    velocity = step.velocity;
                if (velocity > 127)
                    velocity =
                        allTones || key < 0 ? mStatus.lastKeyVelocity : mStatus.keyMap.GetVelocity(key);
            }

            ArpEvent event{};
            event.kind = ArpEvent::NoteOn;
            event.info.gate = static_cast<std::uint16_t>(legato ? ArpParameter::kGateFromStep : gate);
            event.info.parallelOctaves = static_cast<std::uint16_t>(parallel);
            event.info.noteOffCount = noteOff;
            event.info.note = static_cast<std::int8_t>(note);
            event.info.velocity = static_cast<std::uint8_t>(velocity);
            event.info.legato = legato ? 1 : 0;
            event.count = a;
            event.mode = ArpEvent::ModeUser;
            // Each tone owns one output slot, which is how its next note finds the one to replace.
            event.toneSlot = static_cast<std::uint16_t>(tone);
            event.parametersApplied = mStatus.parametersApplied;
            event.velocity = static_cast<std::int8_t>(velocity);
            event.onCount = onCount;
            events.Queue(event);
        }
    }
    // Written back because a new cycle may have set s to 0; the advance then leaves 1.
    mStep.stepIndex = s;
    AdvanceStepForUserPattern(nxt);
}

void ArpProcess::AdvanceStepForUserPattern(std::uint32_t nextCount)
{
    ++mStep.stepIndex;
    mStep.nextCount = nextCount;
}
