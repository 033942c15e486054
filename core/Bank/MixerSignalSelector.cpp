/*
 * Maps one integer parameter value to a mixer signal and back. The value is a flat index that runs
 * through an ordered list of source groups, starting with the off group, so it shifts in meaning
 * whenever buses or aux tracks come, go or move. The handlers for such changes therefore update
 * the group sizes and renumber the value together, so that it keeps naming the same object, or
 * falls back to 0 when that object is gone. The selector also keeps itself entered in the
 * referring list of the bus or track it points at. Derived constructors add their groups first and
 * then call ConstructorCommon, which binds the performance.
 */
#include "Bank/MixerSignalSelector.h"

#include "Bank/DynamicTrack.h"
#include "Bank/Performance.h"
#include "Bank/SoundingTrackData.h"
#include "SubRate/Mixer/Mixer.h"
#include "SubRate/Mixer/MixerSignalIdentifier.pb.h"

#include <algorithm>

namespace Quorvane
{
using Identifier = TavuProtocolMessage::MixerSignalIdentifier;

namespace
{
// Packs three bytes into one code, byte0 lowest: Code(2, 5, 0xFF) gives 0xFF0502. Each argument is
// masked, so a -1 turns into 0xFF instead of spilling into the bytes above it.
int Code(int byte0, int byte1, int byte2)
{
    return (byte0 & 0xFF) | ((byte1 & 0xFF) << 8) | ((byte2 & 0xFF) << 16);
}

// A group of one signal whose code is 0. The selector's constructor puts it first, which makes
// flat value 0 mean off in every selector.
class OffSourceGroup : public MixerSignalSelector::SourceGroup
{
  public:
    // A std::string must not be built from a null pointer, so a null text becomes an empty one.
    explicit OffSourceGroup(const char* text) : mText(text != nullptr ? text : "")
    {
        mNumSignals = 1;
        mCodeOfSignalAlone = true;
    }
    int GetMixerSignalIdentifier(const MixerSignalSelector::SourceSignalIdentifier&) const override
    {
        return 0;
    }
    std::string GetSignalName(const MixerSignalSelector::SourceSignalIdentifier&) const override
    {
        return mText;
    }
    void Store(Identifier& message, const MixerSignalSelector::SourceSignalIdentifier&) const override
    {
        message.set_type(Identifier::SIGNAL_TYPE_OFF);
    }
    bool Recall(const Identifier& message, MixerSignalSelector::SourceSignalIdentifier& id) const override
    {
        if (message.type() != Identifier::SIGNAL_TYPE_OFF)
            return false;
        id = {};
        return true;
    }

  private:
    std::string mText;
};

// Inputs and outputs of the mixer, stored by name.
template <class List> class MixerBusSourceGroup : public MixerSignalSelector::SourceGroup
{
  public:
    // The list is held by reference and must outlive the group. The number of signals is read
    // once, here.
    MixerBusSourceGroup(const List& buses, int groupIndex, int code, Identifier::SignalType type)
        : mBuses(buses), mGroupIndex(groupIndex), mCode(code), mType(type)
    {
        mNumSignals = buses.GetNumBuses();
        mCodeOfSignalAlone = true;
    }
    int GetMixerSignalIdentifier(const MixerSignalSelector::SourceSignalIdentifier& id) const override
    {
        // The code depends on nothing but the signal index, which is why the constructor sets
        // mCodeOfSignalAlone and the result may be kept.
        return Code(mCode, id.signal, 0);
    }
    std::string GetSignalName(const MixerSignalSelector::SourceSignalIdentifier& id) const override
    {
        const auto* bus = mBuses.GetBus(id.signal);
        return bus != nullptr ? bus->GetDisplayName() : std::string();
    }
    // Writes the name rather than the index, so that Recall finds the bus again even at another
    // position in the list.
    void Store(Identifier& message, const MixerSignalSelector::SourceSignalIdentifier& id) const override
    {
        message.set_type(mType);
        if (const auto* bus = mBuses.GetBus(id.signal))
            message.set_name(bus->GetName());
    }
    bool Recall(const Identifier& message, MixerSignalSelector::SourceSignalIdentifier& id) const override
    {
        if (message.type() != mType)
            return false;
        // An unknown name refuses the message, and MixerSignalSelector::Recall goes on to the next
        // group.
        const int index = mBuses.FindBusByName(message.name());
        if (index < 0)
            return false;
        id = {mGroupIndex, index, 0};
        return true;
    }

  private:
    const List& mBuses;
    int mGroupIndex;
    int mCode;
    Identifier::SignalType mType;
};

} // namespace

// --- referring lists ------------------------------------------------------------

MixerSignalSelectorReferringParameterList::~MixerSignalSelectorReferringParameterList()
{
    // The selectors hold a plain pointer to this list and call Remove through it, so they must let
    // go of it before it dies.
    for (MixerSignalSelector* selector : mSelectors)
        selector->ForgetReferringList();
}

// Adding twice leaves a single entry, so one Remove is enough to take a selector out. The list
// doesn't own the selectors.
void MixerSignalSelectorReferringParameterList::Add(MixerSignalSelector* selector)
{
    if (std::find(mSelectors.begin(), mSelectors.end(), selector) == mSelectors.end())
        mSelectors.push_back(selector);
}

void MixerSignalSelectorReferringParameterList::Remove(MixerSignalSelector* selector)
{
    mSelectors.erase(std::remove(mSelectors.begin(), mSelectors.end(), selector), mSelectors.end());
}

// --- the bus group ----------------------------------------------------------------

class MixerSignalSelector::BusSourceGroup : public SourceGroup
{
  public:
    // The group index is stored in recalled identifiers, so it must equal the position at which
    // the owner adds this group.
    BusSourceGroup(MixerSignalSelector& owner, int groupIndex) : mOwner(owner), mGroupIndex(groupIndex) {}

    // Looks the bus up through the owner's current performance on every call, so the group holds
    // no bus pointer that could go stale.
    Bus* GetBus(int index) const
    {
        Performance* performance = mOwner.GetPerformance();
        return performance != nullptr ? performance->GetBuses().GetChild(index) : nullptr;
    }
    int GetMixerSignalIdentifier(const SourceSignalIdentifier& id) const override
    {
        const Bus* bus = GetBus(id.signal);
        // A bus without a physical bus would send 0xFF: it is off.
        if (bus == nullptr || bus->GetPhysicalBus() < 0)
            return 0;
        // The physical bus and the signal time are read from the bus and the owner at each call,
        // so this code is more than a function of the signal index.
        return Code(CodeBus, bus->GetPhysicalBus(), mOwner.GetBusSignalTime());
    }
    std::string GetSignalName(const SourceSignalIdentifier& id) const override
    {
        Bus* bus = GetBus(id.signal);
        if (bus == nullptr)
            return {};
        const std::string name = bus->GetNameParameter().GetValue().GetString();
        // An unnamed bus gets a bracketed text made from its object name. ConvertTextToValue
        // compares against this same text.
        return !name.empty() ? name : "(Bus " + std::string(bus->GetName()) + ")";
    }
    void Store(Identifier& message, const SourceSignalIdentifier& id) const override
    {
        message.set_type(Identifier::SIGNAL_TYPE_BUS);
        message.set_index(id.signal);
    }
    bool Recall(const Identifier& message, SourceSignalIdentifier& id) const override
    {
        // Without a performance mNumSignals is 0, so every index is refused here. The selector
        // then keeps the message until a performance is set.
        if (message.type() != Identifier::SIGNAL_TYPE_BUS || message.index() < 0 ||
            message.index() >= mNumSignals)
            return false;
        id = {mGroupIndex, message.index(), 0};
        return true;
    }

  private:
    MixerSignalSelector& mOwner;
    int mGroupIndex;
};

// --- the selector -----------------------------------------------------------------

MixerSignalSelector::MixerSignalSelector(const char* descriptorName, const char* parameterName,
                                         Performance* performance, MixerSignalLocation location,
                                         const char* offText)
    : IntParameter(parameterName), IntParameterDescriptor(descriptorName), mLocation(location)
{
    // mOwnedGroups holds the ownership, while the lookups go through the plain pointers in
    // mGroups.
    mOwnedGroups.push_back(std::make_unique<OffSourceGroup>(offText));
    AddGroup(mOwnedGroups.back().get());
    // At this point only the off group exists, so 0 is the one value that is valid.
    InitializeValue(parameterName, this, ParameterValue(0), Enabled);
    AddListener(this);
    // Only stored here. The bus count, the track groups and the listeners wait for
    // ConstructorCommon, because the derived class has not added its groups yet.
    mPerformance = performance;
}

MixerSignalSelector::~MixerSignalSelector()
{
    // Listeners go first, while mPerformance is still set, since the removal returns at once
    // without it.
    RemovePerformanceListeners();
    RemoveListener(this);
    if (mReferringList != nullptr)
        mReferringList->Remove(this);
}

// Runs at the end of each derived constructor, when virtual calls reach the derived handlers and
// the groups exist. Until mConstructed is set, UpdateReferringList does nothing. The value is
// still 0 here, so filling the groups has nothing to renumber.
void MixerSignalSelector::ConstructorCommon()
{
    mConstructed = true;
    if (mPerformance != nullptr)
    {
        UpdateBusCount();
        HandleTracksAdded(0, mPerformance->GetTracks().GetNumChildObjects());
        AddPerformanceListeners();
    }
    UpdateReferringList();
}

int MixerSignalSelector::GetNumSignals() const
{
    int n = 0;
    for (const SourceGroup* group : mGroups)
        n += group->mChannelsPerSignal * group->mNumSignals;
    return n;
}

// Walks the groups and takes off each one's size until the index fits. With group sizes 1, 2 and 4
// and one channel per signal, index 4 becomes 3, then 1, and gives group 2, signal 1, channel 0.
// An index out of range gives the default identifier.
MixerSignalSelector::SourceSignalIdentifier MixerSignalSelector::FindSignal(int flatIndex) const
{
    if (flatIndex < 0 || flatIndex >= GetNumSignals())
        return {};
    int index = flatIndex;
    for (int g = 0; g < static_cast<int>(mGroups.size()); ++g)
    {
        // At least 1, so the division below can't be by zero.
        const int channels = std::max(1, mGroups[g]->mChannelsPerSignal);
        const int size = channels * mGroups[g]->mNumSignals;
        if (index < size)
            return {g, index / channels, index % channels};
        index -= size;
    }
    return {};
}

int MixerSignalSelector::GetFlatSignalIndex(const SourceSignalIdentifier& id) const
{
    int flat = 0;
    for (int g = 0; g < id.group && g < static_cast<int>(mGroups.size()); ++g)
        flat += mGroups[g]->mChannelsPerSignal * mGroups[g]->mNumSignals;
    if (id.group >= 0 && id.group < static_cast<int>(mGroups.size()))
        flat += id.signal * mGroups[id.group]->mChannelsPerSignal + id.channel;
    return flat;
}

std::string MixerSignalSelector::GetSignalName(int flatIndex) const
{
    const SourceSignalIdentifier id = FindSignal(flatIndex);
    return mGroups[id.group]->GetSignalName(id);
}

namespace
{
bool FitsAByte(int value)
{
    return value >= 0 && value <= 0xFF;
}
} // namespace

// The generation is shared by all selectors, so a change in one of them makes the kept lookups of
// every selector stale. Call it after changing a group's size or the meaning of its positions.
void MixerSignalSelector::NoteLayoutChanged()
{
    sLayoutGeneration.fetch_add(1, std::memory_order_acq_rel);
}

// FindSignal with a memory of the last result. One atomic word holds the key above bit 23 and the
// group, signal and channel in the three bytes below, so group 2, signal 1, channel 0 is kept as
// 0x020100. A reader on another thread sees either a whole entry or none that matches.
MixerSignalSelector::SourceSignalIdentifier MixerSignalSelector::FindSignalOfValue(int flatIndex) const
{
    // The key is taken before the search, so a result found while the layout changes is filed
    // under the old key.
    const uint64_t key = Key(flatIndex);
    const uint64_t kept = mFoundSignal.load(std::memory_order_relaxed);
    if (flatIndex >= 0 && flatIndex <= 0xFFFF && (kept & ~uint64_t{0xFFFFFF}) == key)
        return {static_cast<int>((kept >> 16) & 0xFF), static_cast<int>((kept >> 8) & 0xFF),
                static_cast<int>(kept & 0xFF)};
    const SourceSignalIdentifier id = FindSignal(flatIndex);
    // Whatever doesn't fit its field is returned but not kept, as it would spill into the
    // neighbouring bits and match a wrong key.
    if (flatIndex >= 0 && flatIndex <= 0xFFFF && FitsAByte(id.group) && FitsAByte(id.signal) &&
        FitsAByte(id.channel))
        mFoundSignal.store(key | (static_cast<uint64_t>(id.group) << 16) |
                               (static_cast<uint64_t>(id.signal) << 8) | static_cast<uint64_t>(id.channel),
                           std::memory_order_relaxed);
    return id;
}

int MixerSignalSelector::FindMixerSignalIdentifier(int value) const
{
    // The layout before the lookup: a change meanwhile leaves a key that
    // no longer matches.
    const uint64_t key = Key(value);
    const SourceSignalIdentifier id = FindSignalOfValue(value);
    const SourceGroup& group = *mGroups[id.group];
    const int code = group.GetMixerSignalIdentifier(id);
    // Only groups whose code follows from the signal index may be kept. The codes of buses and aux
    // tracks change with the physical bus or the mixer channel, with no change of layout to make a
    // kept code stale.
    if (group.mCodeOfSignalAlone && value >= 0 && value <= 0xFFFF && code >= 0 &&
        static_cast<uint64_t>(code) <= kPayloadMask)
        mKeptCode.store(key | static_cast<uint64_t>(code), std::memory_order_relaxed);
    return code;
}

void MixerSignalSelector::Store(Identifier& message) const
{
    const SourceSignalIdentifier id = FindSignal(GetInt());
    mGroups[id.group]->Store(message, id);
}

// The first group that accepts the message fills in the identifier; when none does, it stays at
// its default.
void MixerSignalSelector::Recall(const Identifier& message)
{
    SourceSignalIdentifier id;
    for (const SourceGroup* group : mGroups)
        if (group->Recall(message, id))
            break;
    // The value must be set before mPending, because the value's own change notice clears
    // mPending. In the other order a recall made before binding would be lost.
    SetFlatValue(GetFlatSignalIndex(id));
    if (mPerformance != nullptr)
        mPending.reset();
    else
        mPending = std::make_unique<Identifier>(message);
}

// Moves the selector from one performance to another, either of which may be null. The old one is
// treated as if all its tracks and buses were deleted, so a value that pointed into it becomes 0,
// and the new one as if all of its own were added.
void MixerSignalSelector::SetPerformance(Performance* performance)
{
    Performance* old = mPerformance;
    DoSetPerformance(old, performance);
    if (old != nullptr)
    {
        // Counted before mPerformance is cleared. The handlers below then rebuild their groups
        // against no performance and end up empty.
        const int tracks = old->GetTracks().GetNumChildObjects();
        const int buses = old->GetBuses().GetNumChildObjects();
        RemovePerformanceListeners();
        mPerformance = nullptr;
        HandleTracksDeleted(0, tracks);
        HandleBusesRemoved(0, buses);
    }
    if (performance != nullptr)
    {
        mPerformance = performance;
        HandleTracksAdded(0, performance->GetTracks().GetNumChildObjects());
        HandleBusesAdded(0, performance->GetBuses().GetNumChildObjects());
        AddPerformanceListeners();
        // Only now do the bus and track groups have their signals, so a message that could not be
        // resolved before gets its second try.
        if (mPending != nullptr)
        {
            // Moved out first, because Recall clears mPending and would otherwise destroy the
            // message it is reading.
            const std::unique_ptr<Identifier> pending = std::move(mPending);
            Recall(*pending);
        }
    }
    UpdateReferringList();
}

MixerSignalSelector::SourceGroup* MixerSignalSelector::GetBusSourceGroup() const
{
    return mBusGroupIndex >= 0 ? mGroups[static_cast<size_t>(mBusGroupIndex)] : nullptr;
}

int MixerSignalSelector::GetSignalBusIndex(const SourceSignalIdentifier& id) const
{
    return id.group == mBusGroupIndex && mBusGroupIndex >= 0 ? id.signal : -1;
}

// When several signals share a name the first one wins. Text that matches none gives 0.
ParameterValue MixerSignalSelector::ConvertTextToValue(const std::string& text) const
{
    for (int i = 0; i < GetNumSignals(); ++i)
        if (GetSignalName(i) == text)
            return ParameterValue(i);
    return ParameterValue(0);
}

std::string MixerSignalSelector::ConvertValueToText(const ParameterValue& value) const
{
    return GetSignalName(value.GetType() == ParameterValue::TypeInt32 ? value.GetInt32() : 0);
}

// A value out of range goes to 0 and not to the nearest end, as the last signal would be an
// arbitrary choice.
void MixerSignalSelector::ClipValue(ParameterValue& value) const
{
    if (value.GetType() != ParameterValue::TypeInt32 || value.GetInt32() < 0 ||
        value.GetInt32() >= GetNumSignals())
        value = ParameterValue(0);
}

bool MixerSignalSelector::IsValidValue(const ParameterValue& value) const
{
    return value.GetType() == ParameterValue::TypeInt32 && value.GetInt32() >= 0 &&
           value.GetInt32() < GetNumSignals();
}

// Hears both its own value and the watched name parameters. A changed name leaves the value alone
// but alters the texts the descriptor offers.
void MixerSignalSelector::ObjectValueChanged(Object* object)
{
    if (object != this)
    {
        NotifyDescriptorChanged();
        return;
    }
    UpdateReferringList();
    // A choice made since supersedes one recalled before binding; a recall
    // keeps its own, set after its value.
    mPending.reset();
}

void MixerSignalSelector::SetFlatValue(int value)
{
    SetValue(ParameterValue(value), ChangeTypeInternal, false);
    // Checked directly as well, because after a layout change the same number can stand for
    // another object.
    UpdateReferringList();
}

// Shifts the value up when signals appear at or below it. The group sizes must already include
// them, since SetFlatValue resolves the new value through them.
void MixerSignalSelector::InsertValues(int at, int count)
{
    if (count > 0 && GetInt() >= at)
        SetFlatValue(GetInt() + count);
    NotifyDescriptorChanged();
}

// A value inside the deleted range becomes 0 and one above it moves down. With at 4 and count 2,
// the values 4 and 5 become 0, 6 becomes 4, and 3 stays.
void MixerSignalSelector::DeleteValues(int at, int count)
{
    const int value = GetInt();
    if (count > 0 && value >= at)
        SetFlatValue(value < at + count ? 0 : value - count);
    NotifyDescriptorChanged();
}

int MixerSignalSelector::BusGroupBase() const
{
    return GetFlatSignalIndex({mBusGroupIndex, 0, 0});
}

// Takes the count from the performance as it is now, or 0 without one. It doesn't renumber the
// value, which is left to the caller.
void MixerSignalSelector::UpdateBusCount()
{
    if (mBusGroupIndex >= 0)
    {
        mGroups[mBusGroupIndex]->mNumSignals =
            mPerformance != nullptr ? mPerformance->GetBuses().GetNumChildObjects() : 0;
        NoteLayoutChanged();
    }
}

void MixerSignalSelector::HandleBusesAdded(int first, int count)
{
    FollowBusesMoved(first, count, true);
}

void MixerSignalSelector::HandleBusesRemoved(int first, int count)
{
    FollowBusesMoved(first, count, false);
}

// With the bus group starting at 3 and one channel per signal, removing two buses from index 1
// gives at 4: values 4 and 5 become 0, and 6 becomes 4. Signals of groups after the buses shift in
// the same way.
void MixerSignalSelector::FollowBusesMoved(int first, int count, bool added)
{
    const SourceGroup* group = GetBusSourceGroup();
    if (group == nullptr)
        return;
    // The value still counts the old buses until the count moves.
    const int channels = group->mChannelsPerSignal;
    const int at = BusGroupBase() + first * channels;
    const int value = GetInt();
    // The count moves before the value is set, because SetFlatValue looks the new value up in the
    // new layout.
    UpdateBusCount();
    const int moved = count * channels;
    if (count > 0 && value >= at)
        SetFlatValue(added ? value + moved : (value < at + moved ? 0 : value - moved));
    NotifyDescriptorChanged();
}

// newOrder is indexed by the old position and holds the new one: with bus 2 selected and
// newOrder[2] equal to 0, the value moves to the first bus. The number of buses stays, so other
// groups keep their values.
void MixerSignalSelector::HandleBusesRearranged(const std::vector<int32_t>& newOrder)
{
    if (GetBusSourceGroup() == nullptr)
        return;
    const SourceSignalIdentifier id = FindSignal(GetInt());
    if (id.group == mBusGroupIndex && id.signal < static_cast<int>(newOrder.size()))
        SetFlatValue(GetFlatSignalIndex({mBusGroupIndex, newOrder[static_cast<size_t>(id.signal)], 0}));
    NotifyDescriptorChanged();
}

namespace
{
// Records what is listened to, so a repeated add or remove has no effect and
// RemovePerformanceListeners can undo exactly what was registered.
void Watch(std::vector<Object*>& watched, Object* object, Object::Listener* listener, bool watch)
{
    const auto found = std::find(watched.begin(), watched.end(), object);
    if (watch && found == watched.end())
    {
        object->AddListener(listener);
        watched.push_back(object);
    }
    else if (!watch && found != watched.end())
    {
        object->RemoveListener(listener);
        watched.erase(found);
    }
}
} // namespace

void MixerSignalSelector::WatchBusNames(int first, int count, bool watch)
{
    if (mPerformance == nullptr)
        return;
    for (int i = first; i < first + count; ++i)
        if (Bus* bus = mPerformance->GetBuses().GetChild(i))
            Watch(mWatchedNames, &bus->GetNameParameter(), this, watch);
}

void MixerSignalSelector::WatchTracks(int first, int count, bool watch)
{
    if (mPerformance == nullptr)
        return;
    for (int i = first; i < first + count; ++i)
        if (DynamicTrack* track = mPerformance->GetTracks().GetChild(i))
        {
            // Names report to the selector itself, types to a separate listener, since a changed
            // type can alter the set of aux signals and not just a text.
            Watch(mWatchedNames, &track->GetNameParameter(), this, watch);
            Watch(mWatchedTypes, &track->GetTypeParameter(), &mTrackTypeListener, watch);
        }
}

void MixerSignalSelector::TrackListListener::SignalsAdded(int index, int count)
{
    mOwner.HandleTracksAdded(index, count);
    mOwner.WatchTracks(index, count, true);
}

void MixerSignalSelector::TrackListListener::SignalsAboutToBeRemoved(int index, int count)
{
    // The tracks are looked up by index, so the listeners must come off while they are still in
    // the list.
    mOwner.WatchTracks(index, count, false);
}

// Only the type parameter is handed in, so its track is found by comparing addresses.
void MixerSignalSelector::TrackTypeListener::ObjectValueChanged(Object* object)
{
    Performance* performance = mOwner.GetPerformance();
    if (performance == nullptr)
        return;
    TrackList& tracks = performance->GetTracks();
    for (int i = 0; i < tracks.GetNumChildObjects(); ++i)
        if (DynamicTrack* track = tracks.GetChild(i);
            track != nullptr && &track->GetTypeParameter() == object)
            mOwner.HandleTrackTypeChanged(i);
}

void MixerSignalSelector::AddPerformanceListeners()
{
    if (mPerformance == nullptr)
        return;
    mPerformance->GetTracks().AddListener(&mTrackListListener);
    mPerformance->GetBuses().AddListener(&mBusListListener);
    WatchTracks(0, mPerformance->GetTracks().GetNumChildObjects(), true);
    WatchBusNames(0, mPerformance->GetBuses().GetNumChildObjects(), true);
    // A track's routing orders the mix: the performance hears of its changes.
    if (ShouldTouchActiveMixerChannelListDirtyFlag())
    {
        AddListener(mPerformance);
        mPerformance->SetActiveMixerChannelListChanged();
    }
}

// Must run while mPerformance still points at the performance being left. It goes by the recorded
// objects, not by the current tracks and buses, so nothing depends on indices that may have
// shifted.
void MixerSignalSelector::RemovePerformanceListeners()
{
    if (mPerformance == nullptr)
        return;
    mPerformance->GetTracks().RemoveListener(&mTrackListListener);
    mPerformance->GetBuses().RemoveListener(&mBusListListener);
    if (ShouldTouchActiveMixerChannelListDirtyFlag())
        RemoveListener(mPerformance);
    for (Object* name : mWatchedNames)
        name->RemoveListener(this);
    mWatchedNames.clear();
    for (Object* type : mWatchedTypes)
        type->RemoveListener(&mTrackTypeListener);
    mWatchedTypes.clear();
}

// The referring list of the selected track or bus. It is null for signals that are neither, and
// without a performance.
MixerSignalSelectorReferringParameterList* MixerSignalSelector::GetNewReferencedObject() const
{
    const SourceSignalIdentifier id = FindSignal(GetInt());
    if (mPerformance == nullptr)
        return nullptr;
    if (const int trackIndex = GetSignalTrackIndex(id); trackIndex >= 0)
    {
        DynamicTrack* track = mPerformance->GetTracks().GetChild(trackIndex);
        return track != nullptr ? &track->GetReferringParameters() : nullptr;
    }
    const int bus = GetSignalBusIndex(id);
    if (bus < 0)
        return nullptr;
    Bus* object = mPerformance->GetBuses().GetChild(bus);
    return object != nullptr ? &object->GetReferringParameters() : nullptr;
}

// Keeps the selector in at most one list, that of the object it now points at. It can be called
// after any change, as an unchanged target returns early.
void MixerSignalSelector::UpdateReferringList()
{
    if (!mConstructed)
        return;
    MixerSignalSelectorReferringParameterList* next = GetNewReferencedObject();
    if (next == mReferringList)
        return;
    if (mReferringList != nullptr)
        mReferringList->Remove(this);
    mReferringList = next;
    if (next != nullptr)
        next->Add(this);
}

// --- the concrete selectors ---------------------------------------------------------

InputSignalSelector::InputSignalSelector(const char* parameterName, Performance* performance,
                                         MixerSignalLocation location, const char* offText)
    : MixerSignalSelector("Input Signal Selector", parameterName, performance, location, offText)
{
    const Mixer* mixer = Mixer::GetInstance();
    // The numbers 1, 2 and 3 given to the groups are their positions after the off group, so they
    // must follow the order of the AddGroup calls.
    mOwnedGroups.push_back(std::make_unique<MixerBusSourceGroup<Mixer::InputList>>(
        mixer->GetInputs(), 1, CodeInput, Identifier::SIGNAL_TYPE_INPUT));
    AddGroup(mOwnedGroups.back().get());
    mOwnedGroups.push_back(std::make_unique<BusSourceGroup>(*this, 2));
    AddGroup(mOwnedGroups.back().get());
    SetBusGroupIndex(2);
    mOwnedGroups.push_back(std::make_unique<MixerBusSourceGroup<Mixer::OutputList>>(
        mixer->GetOutputs(), 3, CodeOutput, Identifier::SIGNAL_TYPE_OUTPUT));
    AddGroup(mOwnedGroups.back().get());
    ConstructorCommon();
}

// Becomes the third byte of a bus code. Physical bus 2 carries 0x00 there at locations 1 and 3,
// and 0xFF at other locations, with the lower two bytes the same.
int InputSignalSelector::GetBusSignalTime() const
{
    return GetLocation() == 1 || GetLocation() == 3 ? 0 : 0xFF;
}

// The performance's aux tracks other than the selector's own, by track index.
class OutputBusSelector::AuxTrackSourceGroup : public SourceGroup
{
  public:
    // The capacity of mIndices; Rebuild stops collecting when it is reached.
    static constexpr int kMaxTracks = 8;

    explicit AuxTrackSourceGroup(OutputBusSelector& owner) : mOwner(owner) {}

    DynamicTrack* GetTrack(int position) const
    {
        Performance* performance = mOwner.GetPerformance();
        if (performance == nullptr || position < 0 || position >= mNumSignals)
            return nullptr;
        return performance->GetTracks().GetTrack(mIndices[position]);
    }
    // A position counts the aux signals, a track index counts all tracks. With aux tracks at
    // indices 1, 4 and 6, position 2 is track 6, and FindPosition(6) gives 2 again.
    int GetTrackIndex(int position) const
    {
        return position >= 0 && position < mNumSignals ? mIndices[position] : -1;
    }
    int FindPosition(int trackIndex) const
    {
        for (int i = 0; i < mNumSignals; ++i)
            if (mIndices[i] == trackIndex)
                return i;
        return -1;
    }
    // Collects the track indices in rising order, which AuxSignalsOfTracks relies on. The
    // selector's own track is left out, so it can't be chosen as its own destination.
    void Rebuild()
    {
        mNumSignals = 0;
        if (Performance* performance = mOwner.GetPerformance())
        {
            TrackList& tracks = performance->GetTracks();
            for (int i = 0; i < tracks.GetNumChildObjects() && mNumSignals < kMaxTracks; ++i)
                if (DynamicTrack* track = tracks.GetChild(i); track != nullptr &&
                                                              track->GetType() == TrackTypeAux &&
                                                              track->GetTrack() != mOwner.mTrack)
                    mIndices[mNumSignals++] = i;
        }
        // Needed even when the number of signals stays the same, since a position may now mean
        // another track.
        MixerSignalSelector::NoteLayoutChanged();
    }

    int GetMixerSignalIdentifier(const SourceSignalIdentifier& id) const override
    {
        const DynamicTrack* track = GetTrack(id.signal);
        // An inactive track, or one without sounding data that holds a mixer channel, gives the
        // same code 0 as off. The selection itself remains and sounds again once a channel is
        // held.
        const Track* object = track != nullptr && track->IsActive() ? track->GetTrack() : nullptr;
        const SoundingTrackData* data = object != nullptr ? object->GetSoundingTrackData() : nullptr;
        if (data == nullptr || !data->HoldsMixerChannel())
            return 0;
        return Code(CodeAuxTrack, data->GetMixerChannel(), 0);
    }
    std::string GetSignalName(const SourceSignalIdentifier& id) const override
    {
        DynamicTrack* track = GetTrack(id.signal);
        if (track == nullptr)
            return {};
        const ParameterValue name = track->GetNameParameter().GetValue();
        const std::string text = name.IsString() ? name.GetString() : std::string();
        return !text.empty() ? text : "(Track " + std::string(track->GetName()) + ")";
    }
    void Store(Identifier& message, const SourceSignalIdentifier& id) const override
    {
        message.set_type(Identifier::SIGNAL_TYPE_AUX_TRACK);
        // Stores the track index, not the position, because a position shifts whenever an earlier
        // track becomes aux or stops being one.
        message.set_index(GetTrackIndex(id.signal));
    }
    bool Recall(const Identifier& message, SourceSignalIdentifier& id) const override
    {
        if (message.type() != Identifier::SIGNAL_TYPE_AUX_TRACK)
            return false;
        const int position = FindPosition(message.index());
        if (position < 0)
            return false;
        id = {3, position, 0};
        return true;
    }

  private:
    OutputBusSelector& mOwner;
    int mIndices[kMaxTracks] = {};
};

OutputBusSelector::OutputBusSelector(const char* parameterName, Performance* performance, ServerObject* track)
    : MixerSignalSelector("Output Bus Selector", parameterName, performance, 1, "None"), mTrack(track)
{
    const Mixer* mixer = Mixer::GetInstance();
    mOwnedGroups.push_back(std::make_unique<MixerBusSourceGroup<Mixer::OutputList>>(
        mixer->GetOutputs(), 1, CodeOutput, Identifier::SIGNAL_TYPE_OUTPUT));
    AddGroup(mOwnedGroups.back().get());
    mOwnedGroups.push_back(std::make_unique<BusSourceGroup>(*this, 2));
    AddGroup(mOwnedGroups.back().get());
    SetBusGroupIndex(2);
    auto aux = std::make_unique<AuxTrackSourceGroup>(*this);
    // The plain pointer is taken before the ownership moves into mOwnedGroups. The handlers that
    // ConstructorCommon calls need it.
    mAuxGroup = aux.get();
    mOwnedGroups.push_back(std::move(aux));
    AddGroup(mAuxGroup);
    ConstructorCommon();
}

int OutputBusSelector::GetSignalTrackIndex(const SourceSignalIdentifier& id) const
{
    return id.group == 3 ? GetAuxGroup().GetTrackIndex(id.signal) : -1;
}

// Gives the half-open range of aux positions whose tracks lie in first to first + count - 1. With
// aux tracks at 1, 4 and 6, first 4 and count 2 give {1, 2}. Equal ends mean that none of these
// tracks is an aux signal.
std::pair<int, int> OutputBusSelector::AuxSignalsOfTracks(int first, int count) const
{
    const AuxTrackSourceGroup& aux = GetAuxGroup();
    int p = aux.mNumSignals;
    int q = aux.mNumSignals;
    // Running downwards leaves p and q at the lowest position that meets each bound, or at the
    // signal count when none does.
    for (int i = aux.mNumSignals - 1; i >= 0; --i)
    {
        if (aux.GetTrackIndex(i) >= first)
            p = i;
        if (aux.GetTrackIndex(i) >= first + count)
            q = i;
    }
    return {p, q};
}

void OutputBusSelector::HandleTracksAdded(int first, int count)
{
    // Rebuilt first, because the range is looked up among the new indices. If no added track is an
    // aux signal, positions are unchanged and the value stays, though the track indices behind it
    // may have moved.
    GetAuxGroup().Rebuild();
    const auto [p, q] = AuxSignalsOfTracks(first, count);
    if (q > p)
        InsertValues(GetFlatSignalIndex({3, p, 0}), q - p);
    NotifyDescriptorChanged();
}

void OutputBusSelector::HandleTracksDeleted(int first, int count)
{
    // The range must be found before Rebuild, while the deleted tracks are still listed. With aux
    // tracks at 1, 4 and 6, deleting track 4 sends a value on it to 0, and a value on track 6
    // moves down by one.
    const auto [p, q] = AuxSignalsOfTracks(first, count);
    const int at = GetFlatSignalIndex({3, p, 0});
    GetAuxGroup().Rebuild();
    if (q > p)
        DeleteValues(at, q - p);
    NotifyDescriptorChanged();
}

void OutputBusSelector::HandleTracksRearranged(const std::vector<int32_t>& newOrder)
{
    AuxTrackSourceGroup& aux = GetAuxGroup();
    const SourceSignalIdentifier id = FindSignal(GetInt());
    // The selected track's old index is read before Rebuild replaces the positions. It is then
    // mapped through newOrder and turned back into a position.
    const int selected = id.group == 3 ? aux.GetTrackIndex(id.signal) : -1;
    aux.Rebuild();
    if (selected >= 0 && selected < static_cast<int>(newOrder.size()))
    {
        const int position = aux.FindPosition(newOrder[static_cast<size_t>(selected)]);
        SetFlatValue(position >= 0 ? GetFlatSignalIndex({3, position, 0}) : 0);
    }
    NotifyDescriptorChanged();
}

// Compares the track's position before and after the rebuild. Leaving the aux signals deletes one
// value and joining them inserts one; a change between two other types moves nothing.
void OutputBusSelector::HandleTrackTypeChanged(int trackIndex)
{
    AuxTrackSourceGroup& aux = GetAuxGroup();
    const int before = aux.FindPosition(trackIndex);
    // Only used when before is a real position. It stays correct after Rebuild, because the start
    // of group 3 depends on the groups before it.
    const int at = GetFlatSignalIndex({3, before, 0});
    aux.Rebuild();
    const int after = aux.FindPosition(trackIndex);
    if (before >= 0 && after < 0)
        DeleteValues(at, 1);
    else if (before < 0 && after >= 0)
        InsertValues(GetFlatSignalIndex({3, after, 0}), 1);
    NotifyDescriptorChanged();
}

void OutputBusSelector::SetValueToMainOut()
{
    SetFlatValue(GetFlatSignalIndex({1, 0, 0}));
}

// Takes a position among the aux signals, not a track index.
void OutputBusSelector::SetValueToAux(int auxPosition)
{
    SetFlatValue(GetFlatSignalIndex({3, auxPosition, 0}));
}
} // namespace Quorvane
