#include "UI/PanelDriver/HandlerData.h"

#include <algorithm>

#include "UI/PanelDriver/PanelObjectClient.h"

namespace Quorvane
{
bool HandlerData::State::AddParameter(const std::string& path)
{
    mPaths.push_back(path);
    mGivenObjects.emplace_back();
    return true;
}

bool HandlerData::State::AddParameter(ObjectRef object)
{
    mPaths.emplace_back();
    mGivenObjects.push_back(object);
    if (!mObjects.empty())
        mObjects.push_back(std::move(object));
    return true;
}

HandlerData::ObjectRef HandlerData::State::GetObject(int index) const
{
    if (index < 0 || index >= GetObjectListSize())
        return nullptr;
    return mObjects[static_cast<std::size_t>(index)];
}

void HandlerData::State::ForgetObject(const Object* object)
{
    for (ObjectRef& slot : mObjects)
        if (slot.get() == object)
            slot.reset();
    for (ObjectRef& given : mGivenObjects)
        if (given.get() == object)
            given.reset();
}

bool HandlerData::State::ConnectStateToParams(bool force)
{
    if (mNeedsConnection)
    {
        mNeedsConnection = false;
    }
    else
    {
        const bool anyGone =
            std::any_of(mObjects.begin(), mObjects.end(),
                        [](const ObjectRef& object) { return object && !object->IsInitialized(); });
        const bool allResolved =
            mObjects.size() == mPaths.size() &&
            std::none_of(mObjects.begin(), mObjects.end(), [](const ObjectRef& object) { return !object; });
        if (!anyGone && !force && allResolved)
            return false;
    }
    mObjects.clear();
    if (mPaths.empty())
        return false;

    PanelObjectClient* client = PanelObjectClient::GetInstalled();
    mObjects.reserve(mPaths.size());
    for (std::size_t i = 0; i < mPaths.size(); ++i)
    {
        if (mPaths[i].empty())
            mObjects.push_back(mGivenObjects[i]);
        else
            mObjects.push_back(client != nullptr ? client->GetObjectInternal(mPaths[i]) : nullptr);
    }
    return mObjects.back() != nullptr;
}

bool HandlerData::State::DisconnectStatefromParams()
{
    mObjects.clear();
    return true;
}

HandlerData::HandlerData(int id) : mId(id) {}

HandlerData::~HandlerData()
{
    mDestroying = true;
    mStates.clear();
    mCommonState.DisconnectStatefromParams();
}

HandlerData::State* HandlerData::GetState(const std::string& name, bool create)
{
    if (mDestroying)
        return nullptr;
    for (const auto& state : mStates)
        if (state->GetName() == name)
            return state.get();
    return create ? CreateState(name) : nullptr;
}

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
    mStates.push_back(std::make_unique<State>(name));
    return mStates.back().get();
}

bool HandlerData::AddState(const std::string& name)
{
    return GetState(name, true) != nullptr;
}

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
    return GetState(mCurrentStateName, false);
}

std::string HandlerData::GetCurrentStateName()
{
    State* state = GetCurrentState();
    return state != nullptr ? state->GetName() : std::string();
}

bool HandlerData::GetCurrentStateEnable()
{
    return GetCurrentState() != nullptr;
}

int HandlerData::GetCurrentParameterListSize()
{
    State* state = GetCurrentState();
    return state != nullptr ? state->GetObjectListSize() : 0;
}

HandlerData::ObjectRef HandlerData::GetCurrentParameter(int index)
{
    State* state = GetCurrentState();
    return state != nullptr ? state->GetObject(index) : nullptr;
}

HandlerData::ObjectRef HandlerData::GetMainParameter()
{
    State* state = GetCurrentState();
    return state != nullptr ? state->GetObject(state->mainParameterIndex) : nullptr;
}

bool HandlerData::SetCurrentState(const std::string& name, bool force)
{
    bool changed = false;
    if (name != mCurrentStateName)
    {
        if (State* next = GetState(name, false))
        {
            (void)next;
            if (State* previous = GetCurrentState())
                previous->DisconnectStatefromParams();
            mCurrentStateName = name;
            changed = true;
        }
    }
    State* current = GetCurrentState();
    if (current == nullptr)
        return changed;
    const bool common = mCommonState.ConnectStateToParams(force);
    const bool own = current->ConnectStateToParams(force);
    return changed || common || own;
}

bool HandlerData::ResetStateConnection()
{
    return SetCurrentState(mCurrentStateName, true);
}
} // namespace Quorvane
