/*
 * Advances one MIDI clock per sub-rate tick, taken from an external follower or the active slot's
 * generator, and publishes it as records of position, step and tempo. ProcessSubRate picks the
 * source, adds its pulses to a running total and derives the current record, which it copies to
 * the active slot, or to both slots when the clock is external. EnableActivePerfClock must come
 * first, since without an active slot the tick returns at once. The source setting arrives through
 * Initialize and the change notifications of the preference object.
 */
#include "MIDI/MidiSyncManager.h"
#include "Util/FixedPoint.h"

#include "MIDI/MidiDeviceGroup.h"
#include "MIDI/MidiEngineServices.h"

#include <algorithm>
#include <cmath>

namespace Quorvane
{
namespace
{
constexpr double kFixedOne = 4294967296.0; // 2^32

// A tempo needs the interval between two clocks, so a follower with fewer counts as not running,
// and so does a null one.
bool IsRunningWithTwoClocks(const MidiClockSync* follower)
{
    return follower != nullptr && follower->IsRunning() && follower->GetClockCount() >= 2;
}
} // namespace

MidiSyncManager::~MidiSyncManager()
{
    // Left registered, this listener would be notified after its destruction.
    if (mSourceObject != nullptr)
        mSourceObject->RemoveListener(this);
}

void MidiSyncManager::Initialize(MidiSyncPreferences* preferences)
{
    if (mSourceObject != nullptr)
        mSourceObject->RemoveListener(this);
    mPreferences = preferences;
    mSourceObject = preferences != nullptr ? preferences->GetMidiClockSourceObject() : nullptr;
    if (mSourceObject != nullptr)
        mSourceObject->AddListener(this);
    SetClockSource(preferences != nullptr ? preferences->GetMidiClockSource() : Off);
}

void MidiSyncManager::ObjectValueChanged(Object*)
{
    if (mPreferences != nullptr)
        SetClockSource(mPreferences->GetMidiClockSource());
}

void MidiSyncManager::ObjectDeleted(Object* object)
{
    // Forgetting the pointer keeps the destructor and Initialize from calling RemoveListener on a
    // deleted object.
    if (object == mSourceObject)
        mSourceObject = nullptr;
}

// 0.064 clocks per tick is 120 BPM, and 0.064 * 15.625 = 1, so that tempo gives exponent 0. Twice
// the tempo is one octave up, 16384 in Q14.
int MidiSyncManager::TempoExponent(double tempo)
{
    // A stopped clock has no logarithm: the lowest exponent stands for it.
    const float octaves = tempo > 0.0 ? std::log2(static_cast<float>(tempo * 15.625)) : -64.0f;
    return FloatToQ14(std::max(octaves, -64.0f));
}

int MidiSyncManager::ExponentCache::Get(double tempo)
{
    // Without the valid flag, a first tempo of 0 would match the initial lastTempo and return 0,
    // the exponent of 120 BPM.
    if (!valid || tempo != lastTempo)
    {
        lastTempo = tempo;
        exponent = TempoExponent(tempo);
        valid = true;
    }
    return exponent;
}

void MidiSyncManager::EnableActivePerfClock(unsigned slot, float bpm)
{
    if (slot >= kNumSlots)
        return;
    mActiveSlot = static_cast<int>(slot);
    mGenerators[slot].Reset(bpm);
    // Starting from the current record lets the slot's position go on from the running clock.
    mSlotRecords[slot] = mCurrent;
}

void MidiSyncManager::DisableActivePerfClock()
{
    mActiveSlot = -1;
    // The follower may belong to an input that goes away meanwhile.
    mSelected = nullptr;
}

double MidiSyncManager::GetFilteredTempoBPM(unsigned slot) const
{
    const int source = GetClockSource();
    if ((source == External || source == Auto) && mSelected != nullptr)
        return IsRunningWithTwoClocks(mSelected) ? mSelected->GetFilteredBPM() : 0.0;
    return mSlotRecords[slot < kNumSlots ? slot : 0].tempo * MidiClockSync::kNormalizedToBpm;
}

void MidiSyncManager::ProcessSubRate()
{
    if (mActiveSlot < 0)
        return;
    MidiDeviceGroup* group = MidiEngineServices::GetExternalGroup();

    // One source for the whole tick, however often a client changes it.
    const int source = GetClockSource();
    const bool externalSource = source == External || source == Auto;

    // One walk: the first follower running with two clocks, judged before its
    // own tick, is the selected one and the only one whose tick counts.
    // Idle followers with nothing new would each return at once, selecting
    // none and adding nothing: their walk is skipped.
    MidiClockSyncSubRateData external;
    mSelected = nullptr;
    // Read before the walk, so that activity arriving during it differs from the stored count on
    // the next tick and causes another walk.
    const uint32_t activity = MidiClockSync::GetActivity();
    if (group != nullptr && (mFollowersBusy || activity != mWalkedActivity || group != mWalkedGroup))
    {
        bool busy = false;
        group->ForEachInputWithoutLock(
            [&](MidiInputDevice* input)
            {
                MidiClockSync& follower = input->GetClockSync();
                if (mSelected == nullptr && IsRunningWithTwoClocks(&follower))
                {
                    mSelected = &follower;
                    if (externalSource)
                    {
                        follower.ProcessSubRate(external);
                        busy = true;
                        return;
                    }
                }
                // Followers that do not drive the clock are still ticked, but their pulses must
                // not reach external.
                MidiClockSyncSubRateData ignored;
                follower.ProcessSubRate(ignored);
                busy = busy || follower.IsRunning() || follower.GetEventCount() != 0;
            });
        mWalkedActivity = activity;
        mWalkedGroup = group;
        mFollowersBusy = busy;
    }

    const bool followExternal = mSelected != nullptr && externalSource;
    const bool waitForExternal = mSelected == nullptr && source == External;
    const int active = mActiveSlot;
    const int other = 1 - active;

    MidiClockSyncSubRateData scratch;
    if (followExternal || waitForExternal)
    {
        for (MidiClockGenerator& generator : mGenerators)
        {
            scratch = MidiClockSyncSubRateData();
            generator.ProcessSubRate(scratch, false);
        }
    }
    else
    {
        // Off, Internal and Auto without a running follower all end here. The active generator
        // fills external; the other is ticked into scratch and adds nothing to the clock total.
        mGenerators[active].ProcessSubRate(external, source != Off);
        mGenerators[other].ProcessSubRate(scratch, false);
        PerfMidiSyncData& record = mSlotRecords[other];
        record.position = std::llrint(mGenerators[other].GetPosition() * kFixedOne);
        record.tempo = mGenerators[other].GetTempo() * static_cast<float>(MidiClockSync::kBpmToNormalized);
        record.tempoExponent = mOtherExponent.Get(record.tempo);
    }

    mClockTotal += external.pulseCount;
    // Whole clocks go in the upper 32 bits and the fraction is added below: a total of 10 with
    // position 0.25 is 10.25 clocks. If the last tick stood at 9.75, the step is 0.5, or 2^31. The
    // step must be taken before the old position is overwritten.
    const int64_t position = static_cast<int64_t>(static_cast<uint64_t>(mClockTotal) << 32) +
                             std::llrint(external.position * kFixedOne);
    mCurrent.step = position - mCurrent.position;
    mCurrent.position = position;
    mCurrent.stepInClocks = static_cast<double>(mCurrent.step) / kFixedOne;
    // The follower was selected before its own tick, which may have stopped it, so it is tested
    // again and a stopped one gives tempo 0.
    if (followExternal)
        mCurrent.tempo = IsRunningWithTwoClocks(mSelected) ? mSelected->GetNormalizedTempo() : 0.0;
    else if (waitForExternal)
        mCurrent.tempo = 0.0;
    else
        mCurrent.tempo = mGenerators[active].GetTempo() * static_cast<float>(MidiClockSync::kBpmToNormalized);
    mCurrent.tempoExponent = mCurrentExponent.Get(mCurrent.tempo);

    if (followExternal || waitForExternal)
    {
        mSlotRecords[0] = mCurrent;
        mSlotRecords[1] = mCurrent;
    }
    else
    {
        mSlotRecords[active] = mCurrent;
        mSlotRecords[other].position += mSlotRecords[other].step;
    }

    if (mPreferences != nullptr)
    {
        if (waitForExternal)
            mPreferences->UpdateSystemTempo(0, true);
        else
        {
            // Adding 0.5 makes the cast round: 99.996 BPM becomes 10000.1 and then 10000. The
            // clamp keeps the result within an unsigned short.
            const double hundredths = 0.5 + GetFilteredTempoBPM(static_cast<unsigned>(active)) * 100.0;
            mPreferences->UpdateSystemTempo(static_cast<unsigned short>(std::clamp(hundredths, 0.0, 65535.0)),
                                            followExternal);
        }
    }
}
} // namespace Quorvane
