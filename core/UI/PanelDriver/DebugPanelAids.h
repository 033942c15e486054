#pragma once

#include "Engine/DebugSettings.h"
#include "UI/PanelDriver/ExternalMidiPanelDriver.h"

namespace Quorvane
{
class PanelCommandSender;
class PanelEventMidiOutput;

// The panel side of the debug settings: "MIDI -> Panel" (registered with
// the panel event manager by the engine, not owned by it), "Panel -> MIDI"
// in the queued handler list from start to shutdown, and "Panel Command".
class DebugPanelAids : public DebugSettings::PanelAids
{
  public:
    // Makes every debug settings created afterwards build the aids.
    static void Install();

    explicit DebugPanelAids(DebugSettings& owner);
    ~DebugPanelAids() override;

    void Store(TavuProtocolMessage::MidiToPanelAssignment& message) const override;
    void Recall(const TavuProtocolMessage::MidiToPanelAssignment& message) override;

    ExternalMidiPanelDriver& GetMidiToPanel() { return mMidiToPanel; }
    PanelEventMidiOutput& GetPanelToMidi() { return *mPanelToMidi; }
    PanelCommandSender& GetPanelCommand() { return *mPanelCommand; }

  private:
    ExternalMidiPanelDriver mMidiToPanel;
    PanelEventMidiOutput* mPanelToMidi;
    PanelCommandSender* mPanelCommand;
};
} // namespace Quorvane
