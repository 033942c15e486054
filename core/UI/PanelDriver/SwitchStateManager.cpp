/*
 * Keeps a table with the last state and modifier flag of each known panel switch, seeded from a
 * switch definition and updated by switch events. An id first brought by an event is appended,
 * with its flag taken from the definition held. Find and the Locked helper expect the mutex to be
 * held already, because it is not recursive and the public calls take it.
 */
#include "UI/PanelDriver/SwitchStateManager.h"

#include "UI/PanelDriver/Event/SwitchEvent.pb.h"
#include "UI/PanelDriver/PanelSwitchBase.h"

namespace Quorvane
{
SwitchStateManager::SwitchStateManager(PanelSwitchBase* definition)
{
    RegisterSwitchDefinition(definition);
}

SwitchStateManager::~SwitchStateManager() = default;

void SwitchStateManager::RegisterSwitchDefinition(PanelSwitchBase* definition)
{
    if (definition == nullptr)
        return;
    std::lock_guard<std::mutex> lock(mMutex);
    // Resetting the owner to the pointer it already holds would delete the object that is read
    // just below.
    if (mDefinition.get() != definition)
        mDefinition.reset(definition);
    const int count = definition->GetNumOfSwitchId();
    mStates.reserve(mStates.size() + static_cast<std::size_t>(count > 0 ? count : 0));
    for (int i = 0; i < count; ++i)
    {
        const int id = definition->GetSwitchIdFromIndex(i);
        mStates.push_back({id, 0, definition->IsModifier(id)});
    }
}

const SwitchStateManager::State* SwitchStateManager::Find(int id) const
{
    for (const State& entry : mStates)
        if (entry.switchId == id)
            return &entry;
    return nullptr;
}

void SwitchStateManager::SetSwitchState(const TavuProtocolMessage::SwitchEvent& event)
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (State* entry = const_cast<State*>(Find(event.switch_id())))
        entry->state = event.type();
    else
        AddSwitchLocked(event);
}

void SwitchStateManager::AddSwitch(const TavuProtocolMessage::SwitchEvent& event)
{
    std::lock_guard<std::mutex> lock(mMutex);
    AddSwitchLocked(event);
}

void SwitchStateManager::AddSwitchLocked(const TavuProtocolMessage::SwitchEvent& event)
{
    if (Find(event.switch_id()) != nullptr)
        return;
    // Without a definition a new switch counts as no modifier.
    const bool modifier = mDefinition && mDefinition->IsModifier(event.switch_id());
    mStates.push_back({event.switch_id(), event.type(), modifier});
}

int SwitchStateManager::GetSwitchState(int id) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    const State* entry = Find(id);
    return entry != nullptr ? entry->state : 0;
}

bool SwitchStateManager::IsPressed(int id) const
{
    return GetSwitchState(id) != 0;
}

bool SwitchStateManager::IsModifier(int id) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    const State* entry = Find(id);
    return entry != nullptr && entry->modifier;
}

int SwitchStateManager::GetSwitchIndex(int id) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    const State* entry = Find(id);
    // The index is the entry's distance from the start of the table. Entries are appended and not
    // removed, so it stays the same for an id; with ids 5 and 9 stored in that order, 9 gives 1.
    return entry != nullptr ? static_cast<int>(entry - mStates.data()) : -1;
}
} // namespace Quorvane
