/*
 * Drives the arpeggiator and delivers its notes to the owner. Edits gather in the edit records and
 * take effect when FlushParameters copies them to the applied ones, which the step logic reads
 * through pointers. A pass in Process flushes, lets the step logic fill the event queue, and hands
 * the queue in order to OutRegistEvent. ArpOutput then keeps the sounding notes with their off
 * counts, holds back notes that start later within a step, and works out how many counts may pass
 * before the next event.
 */
#include "Bank/Arpeggiator/Arpeggiator.h"

#include <mutex>

namespace
{
std::mutex& InstancesMutex()
{
    // A local static is built on first use, so an engine constructed during static initialization
    // also finds a working mutex.
    static std::mutex mutex;
    return mutex;
}
} // namespace

Arpeggiator* Arpeggiator::m_instances = nullptr;

// mOutput keeps a reference to the status inside mProcess, so mProcess must stay declared before
// it.
Arpeggiator::Arpeggiator(int countsPerQuarter)
    : mProcess(countsPerQuarter), mOutput(mProcess.GetStatus()), mCountsPerQuarter(countsPerQuarter)
{
    mEditParameters.Initialize();
    mAppliedParameters = mEditParameters;
    // The edit record starts empty: a pattern object writes a field only
    // when its value changes, so the slot fills the record whole.
    mEditPattern.Clear();
    mAppliedPattern.Clear();
    ReleaseAll();
    // Gives the status its pointer to the applied parameters before any key or pass can arrive.
    Apply(nullptr);
    std::lock_guard<std::mutex> lock(InstancesMutex());
    mNextInstance = m_instances;
    if (m_instances != nullptr)
        m_instances->mPreviousInstance = this;
    m_instances = this;
}

Arpeggiator::~Arpeggiator()
{
    std::lock_guard<std::mutex> lock(InstancesMutex());
    // An engine without a previous one is the head of the list, so the head itself moves on.
    if (mPreviousInstance != nullptr)
        mPreviousInstance->mNextInstance = mNextInstance;
    else
        m_instances = mNextInstance;
    if (mNextInstance != nullptr)
        mNextInstance->mPreviousInstance = mPreviousInstance;
}

// Only the edit record changes here; the new pattern is heard from the next flush. Presets have no
// pattern source, while user numbers read the edit pattern.
void Arpeggiator::ChangePatternNum(unsigned short number)
{
    if (number < ArpParameter::kFirstUserPattern)
    {
        mUserPatternSource = nullptr;
        mEditParameters.patternNumber = number;
    }
    else
    {
        mUserPatternSource = &mEditPattern;
        mEditParameters.patternNumber =
            number > ArpParameter::kLastUserPattern ? ArpParameter::kLastUserPattern : number;
    }
    mEditParameters.changed = 1;
}

void Arpeggiator::Initialize()
{
    mProcess.Initialize();
    mOutput.Reset();
}

void Arpeggiator::Start()
{
    // A second start while running would otherwise forget the held keys.
    if (mRunning)
        return;
    Initialize();
    mProcess.SwitchOnOff();
    Reset(true);
    mRunning = true;
}

void Arpeggiator::Stop()
{
    if (!mRunning)
        return;
    // The release must come first: Initialize drops the output's records without sending
    // note-offs, and sounding notes would hang.
    ReleaseAll();
    Initialize();
    mRunning = false;
}

void Arpeggiator::Reset(bool releaseAll)
{
    if (releaseAll)
        ReleaseAll();
    mProcess.ResetStep();
}

void Arpeggiator::FlushParameters()
{
    if (mUserPatternSource != nullptr)
    {
        // A change to either record copies both, so the parameters and the pattern in use always
        // belong together. Playing from the copy keeps later edits out until the next flush.
        if (mEditParameters.changed != 0 || mUserPatternSource->IsChanged())
        {
            mAppliedParameters = mEditParameters;
            mAppliedPattern = *mUserPatternSource;
            Apply(&mAppliedPattern);
            mUserPatternSource->ClearChanged();
        }
    }
    else if (mEditParameters.changed != 0)
    {
        mAppliedParameters = mEditParameters;
        Apply(nullptr);
    }
    mEditParameters.changed = 0;
}

void Arpeggiator::Apply(const ArpPattern* pattern)
{
    // Turns a resolution code into an index of the step table, where lengths ascend. Code 1 gives
    // index 3, a 1/16 note, while codes 6 and 7 give the two shortest steps.
    static constexpr int kCodeToStepBase[ArpStep::kNumStepBases] = {2, 3, 4, 5, 6, 7, 0, 1};
    ReleaseAll();
    ArpStatus& status = mProcess.GetStatus();
    status.parameters = &mAppliedParameters;
    status.pattern = pattern;
    mProcess.GetStep().ChangeStepBase(kCodeToStepBase[mAppliedParameters.GetResolutionCode()]);
    status.parametersApplied = true;
}

// The answer is at least 1, so a caller that waits for it always moves forward.
int Arpeggiator::Process(int elapsed)
{
    FlushParameters();
    mEvents.Clear();
    mProcess.Process(static_cast<std::uint32_t>(elapsed), mRunning, mEvents);
    return OutRegistEvent(mEvents);
}

bool Arpeggiator::HandleNoteOn(int note, int velocity)
{
    // By MIDI convention a note-on with velocity 0 is a note-off.
    if (velocity == 0)
        return HandleNoteOff(note, 0);
    const bool inZone = mAppliedParameters.IsInZone(note, velocity);
    // A key outside the zone never reaches KeyOn, so it cannot join the held notes or restart the
    // pattern.
    if (inZone && mProcess.KeyOn(note, velocity))
    {
        mProcess.SetWaitingForFirstKey(false);
        Reset(true);
    }
    return mProcess.HandlePassThroughNoteOn(note, inZone, mRunning);
}

bool Arpeggiator::HandleNoteOff(int note, int velocity)
{
    // The queue is shared with Process, and events left from the last pass would be delivered
    // again.
    mEvents.Clear();
    const bool passOn = mProcess.KeyOff(note, velocity, mRunning, mEvents);
    if (!mEvents.IsEmpty())
        OutRegistEvent(mEvents);
    return passOn;
}

int Arpeggiator::OutRegistEvent(const ArpEventQueue& events)
{
    const ArpStep& step = mProcess.GetStep();
    std::uint32_t d = 0;
    std::int32_t e = static_cast<std::int32_t>(step.nextCount - step.currentCount);
    for (int i = 0; i < events.GetCount(); ++i)
    {
        const ArpEvent& event = events[i];
        switch (event.kind)
        {
        case ArpEvent::NoteOn:
            // A flammed note lies later than its step and waits in the output until its own count.
            if (event.onCount > event.count)
            {
                mOutput.Defer(event);
                break;
            }
            mOutput.RegistNoteOn(event.info, event.mode, event.toneSlot, event.velocity);
            d = event.count;
            e = static_cast<std::int32_t>(step.nextCount - d);
            break;
        case ArpEvent::ReleaseDue:
            mOutput.RegistNoteOff(event.count);
            d = event.count;
            e = static_cast<std::int32_t>(step.nextCount - d);
            break;
        case ArpEvent::ReleaseAll:
            ReleaseAll();
            break;
        case ArpEvent::Loop:
            mOutput.DecAttemptedEventRegistCountForRoop(event.count);
            d = step.currentCount;
            break;
        case ArpEvent::None:
            break;
        }
    }
    // The step may already be due or overdue, which would make e zero or negative.
    return mOutput.CalcDeltaCountToNextEvent(d, e > 1 ? e : 1);
}

// --- ArpOutput ---------------------------------------------------------------------

ArpOutput::ArpOutput(const ArpStatus& status) : mStatus(status)
{
    mOrder.Reset();
}

// Sends no note-offs, so whatever still sounds has to be released beforehand.
void ArpOutput::Reset()
{
    mOrder.Reset();
    mNumDeferred = 0;
}

void ArpOutput::SendNote(bool on, int note, int parallelOctaves, int velocity)
{
    if (mOwner == nullptr)
        return;
    // Parallel octaves add a single note at the top of the range: note 60 with 2 octaves also
    // plays 84. The same limit of 127 applies to on and off, so the two always pair up.
    const int upper = note + 12 * parallelOctaves;
    if (on)
    {
        mOwner->OnArpeggiatorNoteOn(note, velocity);
        if (parallelOctaves > 0 && upper <= 127)
            mOwner->OnArpeggiatorNoteOn(upper, velocity);
    }
    else
    {
        mOwner->OnArpeggiatorNoteOff(note, 64);
        if (parallelOctaves > 0 && upper <= 127)
            mOwner->OnArpeggiatorNoteOff(upper, 64);
    }
}

void ArpOutput::RegistNoteOn(const ArpEventInformation& info, int mode, int slot, int velocity)
{
    if (!mStatus.parametersApplied)
        return;
    ArpOrderStatusType* target = nullptr;
    int replacedNote = -1;
    int replacedParallel = 0;
    if (mode == ArpEvent::ModePreset)
    {
        // A preset note that is already sounding is not struck again; only its end moves.
        for (ArpOrderStatusType& sounding : mOrder.slots)
            if (sounding.note >= 0 && sounding.note == info.note)
            {
                sounding.noteOffCount = info.noteOffCount;
                return;
            }
        for (ArpOrderStatusType& free : mOrder.slots)
            if (free.note < 0)
            {
                target = &free;
                break;
            }
        // With every slot taken the new note is dropped.
        if (target == nullptr)
            return;
    }
    else
    {
        if (slot < 0 || slot >= ArpOrderStatus::kNumSlots)
            return;
        // In user mode the slot belongs to the tone. A note of -1 frees it and starts nothing,
        // which is how a silent step ends the previous note.
        target = &mOrder.slots[slot];
        if (target->note >= 0)
        {
            replacedNote = target->note;
            replacedParallel = target->parallelOctaves;
            target->note = -1;
            --mOrder.numSounding;
        }
    }
    if (info.note >= 0)
    {
        target->note = info.note;
        target->noteOffCount = info.noteOffCount;
        target->parallelOctaves = static_cast<std::int8_t>(info.parallelOctaves);
        target->velocity = static_cast<std::uint8_t>(velocity);
        target->legato = info.legato;
        ++mOrder.numSounding;
        SendNote(true, info.note, info.parallelOctaves, velocity);
    }
    // A new note of a tone sounds before the tone's previous note ends.
    if (replacedNote >= 0)
        SendNote(false, replacedNote, replacedParallel, 64);
}

void ArpOutput::Release(ArpOrderStatusType& slot)
{
    const int note = slot.note;
    slot.note = -1;
    --mOrder.numSounding;
    // Uses the octaves stored at the note-on, so the upper note ends even if the range has changed
    // since.
    SendNote(false, note, slot.parallelOctaves, 64);
}

void ArpOutput::RegistNoteOff(std::uint32_t count)
{
    if (!mStatus.parametersApplied)
        return;
    // A note due exactly at count is released too; ReleaseAll passes the largest count and so
    // reaches every slot.
    for (ArpOrderStatusType& slot : mOrder.slots)
        if (slot.note >= 0 && slot.noteOffCount <= count)
            Release(slot);
}

void ArpOutput::Defer(const ArpEvent& event)
{
    // Never reached (see the capacity); a note is played early rather than lost.
    if (mNumDeferred >= kDeferredCapacity)
    {
        RegistNoteOn(event.info, event.mode, event.toneSlot, event.velocity);
        return;
    }
    mDeferred[mNumDeferred++] = event;
}

void ArpOutput::DecAttemptedEventRegistCountForRoop(std::uint32_t count)
{
    mOrder.DecCurrentOffCount(count);
    for (int i = 0; i < mNumDeferred; ++i)
    {
        ArpEvent& event = mDeferred[i];
        std::uint32_t& off = event.info.noteOffCount;
        if (count < event.onCount)
        {
            event.onCount -= count;
            off = off > count ? off - count : 0;
        }
        else
        {
            const std::uint64_t less = std::uint64_t{event.onCount} + count;
            off = off > less ? static_cast<std::uint32_t>(off - less) : 0;
            event.onCount = 0;
        }
    }
}

void ArpOutput::CheckAttemptedEvent(std::uint32_t count)
{
    // Compacts the array in place. kept never passes i, so no unread event is overwritten and the
    // order is preserved.
    int kept = 0;
    for (int i = 0; i < mNumDeferred; ++i)
    {
        const ArpEvent& event = mDeferred[i];
        if (event.onCount <= count)
            RegistNoteOn(event.info, event.mode, event.toneSlot, event.velocity);
        else
            mDeferred[kept++] = event;
    }
    mNumDeferred = kept;
}

int ArpOutput::CalcDeltaCountToNextEvent(std::uint32_t count, int toNextStep)
{
    // Due notes are started first, so that their off counts take part in the search below.
    CheckAttemptedEvent(count);
    std::uint32_t delta = static_cast<std::uint32_t>(toNextStep);
    // Takes the nearest of the next step, the note-offs and the deferred note-ons. A note at 0
    // that ends at 96 gives 96, ahead of a step at 120. Counts not after the current one are
    // skipped, as the unsigned difference would wrap.
    for (const ArpOrderStatusType& slot : mOrder.slots)
        if (slot.note >= 0 && slot.noteOffCount > count && slot.noteOffCount - count < delta)
            delta = slot.noteOffCount - count;
    for (int i = 0; i < mNumDeferred; ++i)
    {
        const std::uint32_t on = mDeferred[i].onCount;
        if (on > count && on - count < delta)
            delta = on - count;
    }
    return static_cast<int>(delta);
}
