/*
 * Binds named states, each a list of parameter paths or ready objects, to live objects, and keeps
 * one state current. SetCurrentState selects a state, drops the objects of the previous one and
 * connects the new one together with the common state. Connecting runs in three steps:
 * BeginConnection copies the lists under the mutex, ResolveConnection looks the objects up without
 * it, and EndConnection puts the result in place under it again. mBindingGeneration reveals
 * whether the binding changed in between. References are collected in locals that outlive the
 * lock, so the objects are released outside it.
 */
#include "UI/PanelDriver/HandlerData.h"

#include <algorithm>

#include "UI/PanelDriver/PanelObjectClient.h"

namespace Quorvane
{
namespace
{
// The binding whose ResetStateConnection runs on this thread: the name it
// passes may be stale by the time the state is connected, as another thread
// may have changed the state meanwhile, so it is not taken.
thread_local const HandlerData* tRebindingCurrentState = nullptr;
} // namespace

// A state without a guard gets a lock that owns nothing, so callers can write the same code either
// way. The mutex is recursive because HandlerData's getters already hold it when they call into a
// state.
std::unique_lock<std::recursive_mutex> HandlerData::State::Lock() const
{
    return mGuard != nullptr ? std::unique_lock<std::recursive_mutex>(*mGuard)
                             : std::unique_lock<std::recursive_mutex>();
}

bool HandlerData::State::AddParameter(const std::string& path)
{
    const auto lock = Lock();
    mPaths.push_back(path);
    // An empty entry keeps mGivenObjects parallel to mPaths. mObjects is not extended, and the
    // resulting difference in length makes the next ResolveConnection look everything up again.
    mGivenObjects.emplace_back();
    return true;
}

bool HandlerData::State::AddParameter(ObjectRef object)
{
    const auto lock = Lock();
    // The empty path marks this slot as holding a given object, which ResolveConnection takes from
    // mGivenObjects instead of asking the client.
    mPaths.emplace_back();
    mGivenObjects.push_back(object);
    // With nothing connected yet, the object waits in mGivenObjects until the state is connected.
    if (!mObjects.empty())
        mObjects.push_back(std::move(object));
    return true;
}

HandlerData::ObjectRef HandlerData::State::GetObject(int index) const
{
    const auto lock = Lock();
    if (index < 0 || index >= static_cast<int>(mObjects.size()))
        return nullptr;
    return mObjects[static_cast<std::size_t>(index)];
}

int HandlerData::State::GetObjectListSize() const
{
    const auto lock = Lock();
    return static_cast<int>(mObjects.size());
}

std::vector<HandlerData::ObjectRef> HandlerData::State::GetObjects() const
{
    const auto lock = Lock();
    return mObjects;
}

void HandlerData::State::ForgetObject(const Object* object)
{
    // Declared before the lock and so destroyed after it. If one of these is the last reference,
    // the object's destructor runs without the mutex held.
    std::vector<ObjectRef> released;
    const auto lock = Lock();
    // Slots are emptied, not erased, so the indices handed out by AddParameter stay valid.
    for (ObjectRef& slot : mObjects)
        if (slot.get() == object)
            released.push_back(std::move(slot));
    for (ObjectRef& given : mGivenObjects)
        if (given.get() == object)
            released.push_back(std::move(given));
}

// Takes no lock; the caller holds it. Everything ResolveConnection needs is copied, so that step
// never reads the state itself.
HandlerData::State::Connection HandlerData::State::BeginConnection() const
{
    Connection connection;
    connection.needsConnection = mNeedsConnection;
    connection.paths = mPaths;
    connection.given = mGivenObjects;
    connection.objects = mObjects;
    return connection;
}

// Works on the copy alone and must run without the mutex, so that the client's lookups do not
// block threads reading the binding. The lookup is skipped when the state was connected before,
// force is off, and each path has a held object that is still initialized.
void HandlerData::State::ResolveConnection(Connection& connection, bool force)
{
    if (!connection.needsConnection)
    {
        const std::vector<ObjectRef>& held = connection.objects;
        const bool anyGone =
            std::any_of(held.begin(), held.end(),
                        [](const ObjectRef& object) { return object && !object->IsInitialized(); });
        // The lengths differ after paths were added or after TakeObjects emptied the list, so both
        // cases lead to a new lookup.
        const bool allResolved =
            held.size() == connection.paths.size() &&
            std::none_of(held.begin(), held.end(), [](const ObjectRef& object) { return !object; });
        if (!anyGone && !force && allResolved)
        {
            // Leaves resolve untouched, so EndConnection keeps the objects the state already has.
            connection.objects.clear();
            return;
        }
    }
    connection.resolve = true;
    connection.objects.clear();
    if (connection.paths.empty())
        return;

    // Without an installed client the path slots become null, while given objects are still taken
    // over.
    PanelObjectClient* client = PanelObjectClient::GetInstalled();
    connection.objects.reserve(connection.paths.size());
    for (std::size_t i = 0; i < connection.paths.size(); ++i)
    {
        if (connection.paths[i].empty())
            connection.objects.push_back(connection.given[i]);
        else
            connection.objects.push_back(client != nullptr ? client->GetObjectInternal(connection.paths[i])
                                                           : nullptr);
    }
    connection.result = connection.objects.back() != nullptr;
}

// The caller holds the lock. The swap leaves the old references in the connection, which must
// outlive that lock so that they are released after it.
void HandlerData::State::EndConnection(Connection& connection)
{
    if (!connection.resolve)
        return;
    mNeedsConnection = false;
    mObjects.swap(connection.objects);
}

// Takes no lock and leaves the paths in place, so the state can be connected again later. The
// caller decides where the references are dropped.
std::vector<HandlerData::ObjectRef> HandlerData::State::TakeObjects()
{
    std::vector<ObjectRef> taken;
    taken.swap(mObjects);
    return taken;
}

bool HandlerData::State::ConnectStateToParams(bool force)
{
    // Outlives both locks, since it carries the replaced objects out of the second one.
    Connection connection;
    {
        const auto lock = Lock();
        connection = BeginConnection();
    }
    ResolveConnection(connection, force);
    const auto lock = Lock();
    EndConnection(connection);
    return connection.result;
}

bool HandlerData::State::DisconnectStatefromParams()
{
    std::vector<ObjectRef> released;
    const auto lock = Lock();
    released = TakeObjects();
    return true;
}

HandlerData::HandlerData(int id) : mId(id) {}

HandlerData::~HandlerData()
{
    // Makes GetState return null from here on, so a call that comes back while the states are
    // being destroyed neither finds nor creates one.
    mDestroying = true;
    mStates.clear();
    mCommonState.DisconnectStatefromParams();
}

// Takes no lock itself. With create set, an unknown name adds a state; the result is null only for
// an unknown name without create, or during destruction.
HandlerData::State* HandlerData::GetState(const std::string& name, bool create)
{
    if (mDestroying)
        return nullptr;
    for (const auto& state : mStates)
        if (state->GetName() == name)
            return state.get();
    return create ? CreateState(name) : nullptr;
}

// The common state is not kept in mStates, so its name is checked first and wins over a listed
// state of the same name. An unknown name gives an empty list.
std::vector<std::string> HandlerData::GetStatePaths(const std::string& name) const
{
    const State* state = name == kCommonState ? &mCommonState : nullptr;
    for (const auto& candidate : mStates)
        if (state == nullptr && candidate->GetName() == name)
            state = candidate.get();
    std::vector<std::string> paths;
    if (state != nullptr)
        for (int i = 0; i < state->GetNumPaths(); ++i)
            paths.push_back(state->GetPath(i));
    return paths;
}

HandlerData::State* HandlerData::CreateState(const std::string& name)
{
    // The vector holds pointers to the states, so its growth does not move them and a State
    // pointer obtained earlier stays valid.
    mStates.push_back(std::make_unique<State>(name, &mBindingMutex));
    return mStates.back().get();
}

bool HandlerData::AddState(const std::string& name)
{
    return GetState(name, true) != nullptr;
}

// Returns the slot index to use with GetCurrentParameter while this state is current, or -1 during
// destruction. The object appears there once the state has been connected.
int HandlerData::AddParameter(const std::string& state, const std::string& path)
{
    State* target = GetState(state, true);
    if (target == nullptr)
        return -1;
    target->AddParameter(path);
    return target->GetNumPaths() - 1;
}

int HandlerData::AddMainParameter(const std::string& state, const std::string& path)
{
    const int index = AddParameter(state, path);
    if (index >= 0)
        GetState(state, false)->mainParameterIndex = index;
    return index;
}

// Returns the index of the first added path, with the others following in order: adding three to a
// state that has two returns 2 and fills slots 2 to 4. An empty list returns the current count,
// where no slot exists yet.
int HandlerData::AddParameters(const std::string& state, const std::vector<std::string>& paths)
{
    State* target = GetState(state, true);
    if (target == nullptr)
        return -1;
    const int first = target->GetNumPaths();
    for (const std::string& path : paths)
        target->AddParameter(path);
    return first;
}

int HandlerData::AddCommonParameter(const std::string& path)
{
    mCommonState.AddParameter(path);
    return mCommonState.GetNumPaths() - 1;
}

HandlerData::ObjectRef HandlerData::GetCommonParameter(int index) const
{
    return mCommonState.GetObject(index);
}

int HandlerData::GetCommonParameterListSize() const
{
    return mCommonState.GetObjectListSize();
}

HandlerData::State* HandlerData::GetCurrentState()
{
    const std::lock_guard<std::recursive_mutex> lock(mBindingMutex);
    return GetState(mCurrentStateName, false);
}

std::string HandlerData::GetCurrentStateName()
{
    const std::lock_guard<std::recursive_mutex> lock(mBindingMutex);
    State* state = GetCurrentState();
    return state != nullptr ? state->GetName() : std::string();
}

bool HandlerData::GetCurrentStateEnable()
{
    return GetCurrentState() != nullptr;
}

// The lock spans finding the state and reading it, so another thread cannot switch states in
// between. The getters below do the same.
int HandlerData::GetCurrentParameterListSize()
{
    const std::lock_guard<std::recursive_mutex> lock(mBindingMutex);
    State* state = GetCurrentState();
    return state != nullptr ? state->GetObjectListSize() : 0;
}

HandlerData::ObjectRef HandlerData::GetCurrentParameter(int index)
{
    const std::lock_guard<std::recursive_mutex> lock(mBindingMutex);
    State* state = GetCurrentState();
    return state != nullptr ? state->GetObject(index) : nullptr;
}

std::vector<HandlerData::ObjectRef> HandlerData::GetCurrentParameters()
{
    const std::lock_guard<std::recursive_mutex> lock(mBindingMutex);
    State* state = GetCurrentState();
    return state != nullptr ? state->GetObjects() : std::vector<ObjectRef>();
}

// Null when there is no current state, when the main index is out of range, or when that slot is
// unresolved.
HandlerData::ObjectRef HandlerData::GetMainParameter()
{
    const std::lock_guard<std::recursive_mutex> lock(mBindingMutex);
    State* state = GetCurrentState();
    return state != nullptr ? state->GetObject(state->mainParameterIndex) : nullptr;
}

HandlerData::ObjectRef HandlerData::CurrentBinding::Get(int index) const
{
    if (index < 0 || index >= static_cast<int>(objects.size()))
        return nullptr;
    return objects[static_cast<std::size_t>(index)];
}

// Copies name, objects and main index under one lock, so they belong together. Separate getter
// calls could mix two states if another thread switches between them.
HandlerData::CurrentBinding HandlerData::GetCurrentBinding()
{
    CurrentBinding binding;
    const std::lock_guard<std::recursive_mutex> lock(mBindingMutex);
    if (State* state = GetCurrentState())
    {
        binding.state = state->GetName();
        binding.objects = state->GetObjects();
        binding.mainParameterIndex = state->mainParameterIndex;
    }
    return binding;
}

bool HandlerData::SetCurrentState(const std::string& name, bool force)
{
    const bool rebinding = tRebindingCurrentState == this;
    // Cleared at once, so that a SetCurrentState made on this thread during the lookups counts as
    // an ordinary one and its name is honoured.
    tRebindingCurrentState = nullptr;
    bool changed = false;
    if (!rebinding)
    {
        // Ends with this block, after SelectCurrentState has unlocked and before the new state is
        // connected, so the old objects are let go first.
        std::vector<ObjectRef> released;
        changed = SelectCurrentState(name, released);
    }
    // Also runs when the name was unknown or already current; the state then in place is
    // reconnected if it needs it.
    const bool connected = ConnectCurrentState(force);
    return changed || connected;
}

// Returns false without touching anything for the current name or one that has no state. The
// previous state's references move into released, so that the caller drops them after the lock is
// gone.
bool HandlerData::SelectCurrentState(const std::string& name, std::vector<ObjectRef>& released)
{
    const std::lock_guard<std::recursive_mutex> lock(mBindingMutex);
    if (name == mCurrentStateName || GetState(name, false) == nullptr)
        return false;
    if (State* previous = GetState(mCurrentStateName, false))
        for (ObjectRef& object : previous->TakeObjects())
            released.push_back(std::move(object));
    mCurrentStateName = name;
    // Tells a ConnectCurrentState running on another thread that what it is resolving is out of
    // date.
    ++mBindingGeneration;
    return true;
}

// The common state is connected only along with a current state; without one this returns false
// before either is touched.
bool HandlerData::ConnectCurrentState(bool force)
{
    for (;;)
    {
        // Both live outside the inner locked blocks, so replaced or discarded references are
        // released without the mutex held.
        State::Connection common;
        State::Connection own;
        State* current = nullptr;
        std::uint64_t generation = 0;
        {
            const std::lock_guard<std::recursive_mutex> lock(mBindingMutex);
            current = GetState(mCurrentStateName, false);
            if (current == nullptr)
                return false;
            common = mCommonState.BeginConnection();
            own = current->BeginConnection();
            generation = mBindingGeneration;
        }
        State::ResolveConnection(common, force);
        State::ResolveConnection(own, force);
        {
            const std::lock_guard<std::recursive_mutex> lock(mBindingMutex);
            // Another thread changed the binding meanwhile: begin again from what
            // it left.
            if (generation != mBindingGeneration)
                continue;
            mCommonState.EndConnection(common);
            current->EndConnection(own);
            // New objects count as a changed binding, so a slower connection begun earlier starts
            // again instead of overwriting them.
            if (common.resolve || own.resolve)
                ++mBindingGeneration;
        }
        return common.result || own.result;
    }
}

// Forces a fresh lookup of the current state even if all its objects are still good.
bool HandlerData::ResetStateConnection()
{
    std::string name;
    {
        const std::lock_guard<std::recursive_mutex> lock(mBindingMutex);
        name = mCurrentStateName;
    }
    // Saved and restored so that a call nested inside another binding's reset leaves that one's
    // marker as it was.
    const HandlerData* outer = tRebindingCurrentState;
    tRebindingCurrentState = this;
    const bool result = SetCurrentState(name, true);
    tRebindingCurrentState = outer;
    return result;
}
} // namespace Quorvane
