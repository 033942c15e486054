/*
 * Builds the panel helpers of the debug settings and hooks them up. Install leaves a factory with
 * DebugSettings, and the object it makes attaches its helpers to the owner while being
 * constructed. Store and Recall reach only the MIDI-to-panel driver.
 */
#include "UI/PanelDriver/DebugPanelAids.h"

#include "UI/PanelDriver/PanelCommandSender.h"
#include "UI/PanelDriver/PanelEventManager.h"
#include "UI/PanelDriver/PanelEventMidiOutput.h"

namespace Quorvane
{
void DebugPanelAids::Install()
{
    DebugSettings::SetPanelAidsFactory([](DebugSettings& owner) -> DebugSettings::PanelAids*
                                       { return new DebugPanelAids(owner); });
}

DebugPanelAids::DebugPanelAids(DebugSettings& owner)
    : mPanelToMidi(new PanelEventMidiOutput()), mPanelCommand(new PanelCommandSender("Panel Command"))
{
    owner.AddChildObject(&mMidiToPanel);
    owner.AddChildObject(mPanelToMidi);
    owner.AddChildObject(mPanelCommand);
    if (PanelEventManager* manager = PanelEventManager::GetInstance())
        manager->AddEventHandler(mPanelToMidi, PanelEventManager::kCallbackQueued);
}

DebugPanelAids::~DebugPanelAids()
{
    // Asks without creating, so that shutdown does not bring a new manager to life.
    if (PanelEventManager* manager = PanelEventManager::GetInstanceWithoutCreating())
    {
        // Both must leave the manager before they are destroyed, or it could keep pointers to dead
        // objects.
        manager->RemoveEventHandler(mPanelToMidi, PanelEventManager::kCallbackQueued);
        manager->UnregisterDriver(&mMidiToPanel);
    }
    delete mPanelCommand;
    delete mPanelToMidi;
}

void DebugPanelAids::Store(TavuProtocolMessage::MidiToPanelAssignment& message) const
{
    mMidiToPanel.Store(message);
}

void DebugPanelAids::Recall(const TavuProtocolMessage::MidiToPanelAssignment& message)
{
    mMidiToPanel.Recall(message);
}
} // namespace Quorvane
