#pragma once

#include <memory>
#include <mutex>
#include <vector>

namespace TavuProtocolMessage
{
class SwitchEvent;
}

namespace Quorvane
{
class PanelSwitchBase;

// The last seen state and the modifier flag of every panel switch. Drivers'
// threads update it while panel threads read it, so the table has a mutex
// that is held only for the lookup or update itself.
class SwitchStateManager
{
  public:
    struct State
    {
        int switchId;
        // The SwitchEvent type last seen: 0 released, 1 pressed.
        int state;
        bool modifier;
    };

    explicit SwitchStateManager(PanelSwitchBase* definition = nullptr);
    virtual ~SwitchStateManager();
    SwitchStateManager(const SwitchStateManager&) = delete;
    SwitchStateManager& operator=(const SwitchStateManager&) = delete;

    // Takes the definition and appends one released entry per switch of it;
    // entries already in the table stay ahead of them, so for a repeated id
    // the older entry is the one found.
    void RegisterSwitchDefinition(PanelSwitchBase* definition);

    void SetSwitchState(const TavuProtocolMessage::SwitchEvent& event);
    // Appends the id when no entry has it yet.
    void AddSwitch(const TavuProtocolMessage::SwitchEvent& event);

    // 0, false, false and -1 for an id not in the table.
    int GetSwitchState(int id) const;
    bool IsPressed(int id) const;
    bool IsModifier(int id) const;
    int GetSwitchIndex(int id) const;

  private:
    // The first entry with the id, or null; call with the mutex held.
    const State* Find(int id) const;
    void AddSwitchLocked(const TavuProtocolMessage::SwitchEvent& event);

    mutable std::mutex mMutex;
    std::vector<State> mStates;
    std::unique_ptr<PanelSwitchBase> mDefinition;
};
} // namespace Quorvane
