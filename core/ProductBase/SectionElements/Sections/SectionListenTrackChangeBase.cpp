/*
 * Keeps a section's listener links and its two mirrored parameters in step with one track. A
 * performance change enters at ChildChanged and passes through UpdateTrackList to UpdateTrack,
 * which moves the listeners, stores the links and recalls the section's state; inserts, removals,
 * reorderings and type changes join at UpdateTrack. Values travel both ways, and two shared marks
 * stop them from looping: mUpdateFlag silences notifications during a rebind, and
 * mNotificationDepth marks a section write that came from the track. Rebinding locks mSectionMutex
 * inside its sub-rate task, so callers must not already hold it.
 */
#include "ProductBase/SectionElements/Sections/SectionListenTrackChangeBase.h"

#include "API/ObjectServer/QDMServer.h"
#include "Bank/DynamicTrack.h"
#include "Bank/Performance.h"
#include "Bank/PerformanceSelect.h"
#include "Bank/Track.h"
#include "Object/ListenerRoom.h"
#include "Object/SubRateTasks.h"

namespace Quorvane::ProductSectionElements
{
using SectionVolumeDescriptor = SectionListenTrackChangeBase::SectionVolumeGainDbParameterDescriptor;

// The upper half of the travel covers only the top 12 dB, from -120 to the maximum, while
// everything below -500 is squeezed into the first hundredth.
SectionVolumeDescriptor::SectionVolumeControlTaper::SectionVolumeControlTaper(
    const ParameterDescriptor& descriptor)
{
    AddBreakPoint(0.0f, ParameterValue(descriptor.GetMinValue()));
    AddBreakPoint(0.01f, ParameterValue(-500));
    AddBreakPoint(0.5f, ParameterValue(-120));
    AddBreakPoint(1.0f, ParameterValue(descriptor.GetMaxValue()));
}

// The base is complete before mSectionTaper is built, so the taper's constructor can already ask
// *this for its minimum and maximum.
SectionVolumeDescriptor::SectionVolumeGainDbParameterDescriptor()
    : MinusInfinityGainDecibelParameterDescriptor("Section Volume", 0.0f, false), mSectionTaper(*this)
{
}

const SectionVolumeDescriptor& SectionVolumeDescriptor::GetInstance()
{
    static const SectionVolumeGainDbParameterDescriptor descriptor;
    return descriptor;
}

namespace
{
// Built at program start, before any section can ask from another thread.
[[maybe_unused]] const SectionVolumeDescriptor& kSectionVolumeAtStart =
    SectionVolumeDescriptor::GetInstance();
} // namespace

void SectionListenTrackChangeBase::UpdateTrackChildSharedThreadTimer::TimerCallback()
{
    // Makes the timer one-shot. It must not wait for a running callback here, because this is that
    // callback.
    StopTimerInternal(false);
    // The armed number is read before queueing and compared inside the task. If it is 5 and a stop
    // raises the generation to 6 while the task waits in the queue, the recall is skipped.
    const unsigned armed = mSection->mTrackChildArmed.load();
    RunOnSubRate(
        [this, armed]
        {
            if (mSection->mTrackChildGeneration.load() == armed)
                mSection->UpdateTrackChildFromTimer();
        });
}

void SectionListenTrackChangeBase::UpdateTrackSharedThreadTimer::TimerCallback()
{
    StopTimerInternal(false);
    // Reads and clears the force mark in one step, so a forced rebind does not make the next
    // ordinary one forced too.
    const bool force = mForce.exchange(false);
    mSection->UpdateTrack(force);
}

SectionListenTrackChangeBase::SectionListenTrackChangeBase(int trackIndex, const char* name,
                                                           bool hasSectionParameters)
    : ServerObject(name), mTrackIndex(trackIndex), mHasSectionParameters(hasSectionParameters)
{
    // Without section parameters neither is registered, and SetSectionValue drops writes to them;
    // the track links are followed all the same.
    if (hasSectionParameters)
    {
        RegisterParameter(mSectionOnOff, "Section On/Off", &BoolParameterDescriptor::NonModulatableInstance,
                          ParameterValue(1), Enabled);
        RegisterParameter(mSectionVolume, "Section Volume", &SectionVolumeDescriptor::GetInstance(),
                          ParameterValue(0), Enabled);
    }
    if (PerformanceSelect* selector = GetPerformanceSelector())
        selector->AddListener(this);
    mBindingPreparation.Start();
}

SectionListenTrackChangeBase::~SectionListenTrackChangeBase()
{
    // The timers stop before the mutex is taken: a running callback may need that mutex to finish,
    // and waiting for it with the mutex held would never end.
    StopSectionTimers();
    std::lock_guard<std::mutex> lock(mSectionMutex);
    Unlisten(mCurrentTrack.exchange(nullptr));
    Unlisten(mTypeLink.exchange(nullptr));
    Unlisten(mVolumeLink.exchange(nullptr));
    Unlisten(mEnableLink.exchange(nullptr));
    Unlisten(mTrackList.exchange(nullptr));
    if (PerformanceSelect* selector = GetPerformanceSelector())
        selector->RemoveListener(this);
}

void SectionListenTrackChangeBase::StopTrackChildTimer()
{
    // Raising the generation disowns a recall already queued by the callback, which stopping the
    // timer alone could not reach.
    mTrackChildGeneration.fetch_add(1);
    mTrackChildTimer.StopTimerInternal(false);
}

void SectionListenTrackChangeBase::StopSectionTimers()
{
    mBindingPreparation.Stop();
    mTrackChildTimer.StopTimer();
    mTrackUpdateTimer.StopTimer();
}

namespace
{
// Gives null for an index outside 0 to kMaxTracks - 1, and also when the child there is not a
// DynamicTrack.
DynamicTrack* EntryAt(Performance& performance, int index)
{
    if (index < 0 || index >= TrackList::kMaxTracks)
        return nullptr;
    return dynamic_cast<DynamicTrack*>(performance.GetTracks().GetMutableChildObject(index));
}
} // namespace

Track* SectionListenTrackChangeBase::TrackAt(Performance& performance, int index)
{
    DynamicTrack* entry = EntryAt(performance, index);
    return entry != nullptr ? entry->GetTrack() : nullptr;
}

// Names the same objects that UpdateTrackList, GetTrackFromTrackList and UpdateTrack listen to. A
// new listener added there needs its room added here as well.
void SectionListenTrackChangeBase::PrepareBindings(Performance& performance, ListenerRoom& room) const
{
    room.Add(&performance.GetTracks(), kBindingRoom);
    DynamicTrack* entry = EntryAt(performance, mTrackIndex);
    if (entry == nullptr)
        return;
    room.Add(&entry->GetTypeParameter(), kBindingRoom);
    if (Track* track = entry->GetTrack())
    {
        room.Add(track, kBindingRoom);
        room.Add(&track->GetOutput().GetVolume(), kBindingRoom);
        room.Add(&track->GetEnable(), kBindingRoom);
    }
}

PerformanceSelect* SectionListenTrackChangeBase::GetPerformanceSelector()
{
    QDMServer* server = QDMServer::GetInstance();
    return server != nullptr ? &server->GetCurrentPerformance() : nullptr;
}

void SectionListenTrackChangeBase::RunOnSubRate(const std::function<void()>& work)
{
    // Capturing the work by reference is sound only because this call waits until the task has
    // run.
    SubRateTasks::PushTaskAndWait([&work] { work(); });
}

void SectionListenTrackChangeBase::Listen(Object* object)
{
    if (object != nullptr)
        object->AddListener(this);
}

void SectionListenTrackChangeBase::Unlisten(Object* object)
{
    if (object != nullptr)
        object->RemoveListener(this);
}

void SectionListenTrackChangeBase::SetSectionValue(ParameterBase& parameter, const ParameterValue& value)
{
    if (mHasSectionParameters)
        parameter.SetValue(value, ChangeTypeInternal, false);
}

void SectionListenTrackChangeBase::CopyTrackVolume()
{
    if (Object* volume = mVolumeLink.load(std::memory_order_acquire))
    {
        DepthScope echo(mNotificationDepth);
        SetSectionValue(mSectionVolume, volume->GetValue());
    }
}

void SectionListenTrackChangeBase::UpdateTrackList()
{
    // The mutex is locked inside the task, not around it, so the caller never waits on the queue
    // while holding it.
    RunOnSubRate(
        [this]
        {
            {
                std::lock_guard<std::mutex> lock(mSectionMutex);
                UpdateScope updating(mUpdateFlag);
                PerformanceSelect* selector = GetPerformanceSelector();
                Performance* performance = selector != nullptr ? selector->GetPerformance() : nullptr;
                TrackList* fresh = performance != nullptr ? &performance->GetTracks() : nullptr;
                TrackList* old = mTrackList.load(std::memory_order_acquire);
                // Leaves the whole task, so an unchanged list also skips the UpdateTrack below.
                if (fresh == old)
                    return;
                Unlisten(old);
                mTrackList.store(fresh, std::memory_order_release);
                Listen(fresh);
            }
            // Stands outside the inner scope because UpdateTrack locks the same non-recursive
            // mutex. Already on the sub-rate thread, it runs at once within this task.
            UpdateTrack(false);
        });
}

// More than a lookup: it also moves the type listener to the entry at this index. The old type is
// dropped first, so an empty slot leaves mTypeLink null.
Track* SectionListenTrackChangeBase::GetTrackFromTrackList(unsigned index)
{
    TrackList* list = mTrackList.load(std::memory_order_acquire);
    auto* entry = list != nullptr && index < static_cast<unsigned>(TrackList::kMaxTracks)
                      ? dynamic_cast<DynamicTrack*>(list->GetMutableChildObject(static_cast<int>(index)))
                      : nullptr;
    Unlisten(mTypeLink.exchange(nullptr));
    if (entry == nullptr)
        return nullptr;
    Object* type = &entry->GetTypeParameter();
    mTypeLink.store(type, std::memory_order_release);
    Listen(type);
    return entry->GetTrack();
}

void SectionListenTrackChangeBase::UpdateTrack(bool force)
{
    RunOnSubRate(
        [this, force]
        {
            std::lock_guard<std::mutex> lock(mSectionMutex);
            UpdateScope updating(mUpdateFlag);
            Track* track =
                mTrackIndex >= 0 ? GetTrackFromTrackList(static_cast<unsigned>(mTrackIndex)) : nullptr;
            Track* current = mCurrentTrack.load(std::memory_order_acquire);
            // With force set, the same track is unlistened and listened to again, which repeats
            // the recall without doubling the listener.
            if (track == current && !force)
                return;
            if (current != nullptr)
            {
                Unlisten(current);
                Unlisten(mVolumeLink.exchange(nullptr));
                Unlisten(mEnableLink.exchange(nullptr));
            }
            mCurrentTrack.store(track, std::memory_order_release);
            // The override sees the new current track, but the new volume and enable links are not
            // stored yet. It runs with the section mutex held and must not lock it.
            SubUpdateTrack();
            if (track == nullptr)
            {
                // The block above is skipped when the old track was already cleared by
                // ObjectDeleted, so the links are nulled here too.
                mVolumeLink.store(nullptr, std::memory_order_release);
                mEnableLink.store(nullptr, std::memory_order_release);
                return;
            }
            Listen(track);
            Object* volume = &track->GetOutput().GetVolume();
            Object* enable = &track->GetEnable();
            mVolumeLink.store(volume, std::memory_order_release);
            mEnableLink.store(enable, std::memory_order_release);
            Listen(volume);
            Listen(enable);
            // Needs mVolumeLink stored above, just as JudgeSectionEnable below needs mEnableLink.
            CopyTrackVolume();
            if (!JudgeSectionEnable())
            {
                // The update flag is set, so this write is not passed on to the track's enable.
                // Only the off case is handled here; the recall below switches the section on.
                SetSectionValue(mSectionOnOff, ParameterValue(0));
                DoAfterRecallSectionDisable();
            }
            UpdateTrackChildByRecalling();
        });
}

// Returns 0 when no type is linked or its value is not a 32-bit integer, so a caller cannot tell
// these cases from a type of 0.
int SectionListenTrackChangeBase::GetTrackType() const
{
    Object* type = mTypeLink.load(std::memory_order_acquire);
    if (type == nullptr)
        return 0;
    const ParameterValue value = type->GetValue();
    return value.GetType() == ParameterValue::TypeInt32 ? value.GetInt32() : 0;
}

// The section counts as on only if the track's enable is a nonzero integer and the deriving class
// agrees. No linked track means off.
bool SectionListenTrackChangeBase::JudgeSectionEnable()
{
    Object* enable = mEnableLink.load(std::memory_order_acquire);
    if (enable == nullptr)
        return false;
    const ParameterValue value = enable->GetValue();
    if (value.GetType() != ParameterValue::TypeInt32 || value.GetInt32() == 0)
        return false;
    return SubJudgeSectionEnable();
}

void SectionListenTrackChangeBase::UpdateSectionEnable()
{
    // ObjectValueChanged calls this with the notification depth raised, which keeps the result
    // from being written back to the track.
    SetSectionValue(mSectionOnOff, ParameterValue(JudgeSectionEnable() ? 1 : 0));
}

void SectionListenTrackChangeBase::SetTrackEnable(bool enable)
{
    if (Object* link = mEnableLink.load(std::memory_order_acquire))
        link->SetValue(ParameterValue(enable ? 1 : 0), ChangeTypeUser, false);
    // Runs even when no track is linked, so an override cannot take a current track for granted.
    SubSetTrackEnable(enable);
}

void SectionListenTrackChangeBase::UpdateTrackChildByRecalling()
{
    // The children are brought up to date before the section is shown as on. Both callers hold the
    // mutex and the update flag; the flag keeps the write below away from the track.
    UpdateTrackChild();
    if (JudgeSectionEnable())
    {
        DoBeforeRecallSectionEnable();
        SetSectionValue(mSectionOnOff, ParameterValue(1));
    }
}

void SectionListenTrackChangeBase::UpdateTrackChildFromTimer()
{
    RunOnSubRate(
        [this]
        {
            std::lock_guard<std::mutex> lock(mSectionMutex);
            UpdateScope updating(mUpdateFlag);
            UpdateTrackChildByRecalling();
        });
}

void SectionListenTrackChangeBase::UpdateProductParameters()
{
    // Force is set before the start so that the callback finds it, and the rebind then happens
    // even if the track is the same.
    mTrackUpdateTimer.SetForce(true);
    mTrackUpdateTimer.StartTimer(kRebindDelayMs);
}

void SectionListenTrackChangeBase::SetSectionVolumeDesc(const ParameterDescriptor* descriptor)
{
    mSectionVolume.SetParameterDescriptor(descriptor);
    // The new descriptor may have another range, so the value is taken afresh from the track
    // rather than kept from the old range.
    CopyTrackVolume();
}

void SectionListenTrackChangeBase::ResetSectionVolumeDesc()
{
    SetSectionVolumeDesc(&SectionVolumeDescriptor::GetInstance());
}

void SectionListenTrackChangeBase::ObjectValueChanged(Object* object)
{
    if (mUpdateFlag.load(std::memory_order_acquire))
        return;
    // Held through the whole dispatch, so section values set by any branch below count as echoes
    // and are not sent back.
    DepthScope notification(mNotificationDepth);
    if (object == mVolumeLink.load(std::memory_order_acquire))
        SetSectionValue(mSectionVolume, object->GetValue());
    else if (object == mEnableLink.load(std::memory_order_acquire))
        UpdateSectionEnable();
    else if (object == mTypeLink.load(std::memory_order_acquire))
        UpdateTrack(false);
    else
        SubObjectValueChanged(object);
}

void SectionListenTrackChangeBase::ChildChanged(Object* object, int /*index*/, Object* /*oldChild*/)
{
    if (object == mCurrentTrack.load(std::memory_order_acquire))
    {
        std::lock_guard<std::mutex> lock(mSectionMutex);
        UpdateScope updating(mUpdateFlag);
        // The override gets the quick part of the work at once, with the mutex held, so it must
        // not lock it or call RunOnSubRate. The full recall follows after kRebindDelayMs.
        UpdateTrackChildImmediately();
        // fetch_add returns the old count, so with the generation at 4 both become 5. A recall
        // still queued from an earlier arming then no longer matches and leaves the work to the
        // new timer.
        mTrackChildArmed.store(mTrackChildGeneration.fetch_add(1) + 1);
        mTrackChildTimer.StartTimer(kRebindDelayMs);
        return;
    }
    if (object == GetPerformanceSelector())
    {
        // Called while the old list and track are still bound, the last chance for a deriving
        // class to drop work meant for them.
        DoBeforeUpdateTrackList();
        UpdateTrackList();
    }
}

void SectionListenTrackChangeBase::ChildAdded(Object* object, int index, int /*count*/)
{
    // An insert at or before the section's index shifts its entry: for index 3, an insert at 1
    // starts the timer and one at 5 does not.
    if (object == mTrackList.load(std::memory_order_acquire) && mTrackIndex >= index)
        mTrackUpdateTimer.StartTimer(kRebindDelayMs);
}

void SectionListenTrackChangeBase::ChildRemoved(Object* object, int index, int /*count*/)
{
    if (object == mTrackList.load(std::memory_order_acquire) && index <= mTrackIndex)
        UpdateTrack(false);
}

void SectionListenTrackChangeBase::ChildRearranged(Object* object, const std::vector<int>& newPositions)
{
    if (object != mTrackList.load(std::memory_order_acquire))
        return;
    // Only a moved entry matters: with positions {1, 0, 2}, sections 0 and 1 rebind and section 2
    // stays. An index past the end of the vector is ignored.
    if (mTrackIndex >= 0 && mTrackIndex < static_cast<int>(newPositions.size()) &&
        newPositions[static_cast<std::size_t>(mTrackIndex)] != mTrackIndex)
        UpdateTrack(false);
}

void SectionListenTrackChangeBase::ObjectDeleted(Object* object)
{
    // Clears a link without removing the listener, as the object is going away. The cast to
    // Object* brings the differently typed links to one pointer type for the comparison.
    auto clear = [object](auto& link)
    {
        auto* expected = link.load(std::memory_order_acquire);
        if (expected == nullptr || static_cast<Object*>(expected) != object)
            return false;
        link.store(nullptr, std::memory_order_release);
        return true;
    };
    if (!clear(mCurrentTrack) && !clear(mTrackList) && !clear(mVolumeLink) && !clear(mEnableLink))
        clear(mTypeLink);
}

void SectionListenTrackChangeBase::HandleChildValueAboutToChange(Object* child, ParameterValue& newValue)
{
    if (!mUpdateFlag.load(std::memory_order_acquire))
        SubHandleChildValueAboutToChange(child, newValue);
}

void SectionListenTrackChangeBase::HandleChildValueChanged(Object* child, ChangeType changeType)
{
    // Runs even during a rebind, so an override must check IsUpdating itself if that matters to
    // it.
    SubHandleChildValueChangedDoAlways(child, changeType);
    if (mUpdateFlag.load(std::memory_order_acquire))
        return;
    // A nonzero depth means the change was mirrored from the track and must not be returned to it.
    const bool echo = mNotificationDepth.load(std::memory_order_acquire) != 0;
    if (mHasSectionParameters && child == &mSectionOnOff)
    {
        if (!echo)
        {
            if (mSectionOnOff.GetInt() == 1)
                SetSectionEnable();
            else
                SetSectionDisable();
        }
        // On/Off and volume changes end in this method, echo or not; a deriving class sees them
        // only through SubHandleChildValueChangedDoAlways.
        return;
    }
    if (mHasSectionParameters && child == &mSectionVolume)
    {
        // Only the user's own change goes to the track: a mirrored value may
        // have been clipped to 0 dB and would lower a louder track.
        if (!echo)
            if (Object* volume = mVolumeLink.load(std::memory_order_acquire))
                volume->SetValue(mSectionVolume.GetValue(), ChangeTypeUser, false);
        return;
    }
    // Echoes are not filtered out here, so an override has to look at GetNotificationDepth to tell
    // them apart.
    SubHandleChildValueChanged(child, changeType);
}
} // namespace Quorvane::ProductSectionElements
