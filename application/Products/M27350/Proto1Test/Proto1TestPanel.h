#pragma once

#include <memory>
#include <vector>

#include "MIDI/MidiDevice.h"
#include "UI/PanelDriver/EventHandlerBase.h"
#include "UI/PanelDriver/ProductPanelBase.h"

namespace Quorvane
{
class LED;
class LEDGroup;
} // namespace Quorvane

namespace Quorvane::M27350::Proto1Test
{
class MultiParameterLedOr;

// The handler set of the prototype's only mode: nine switches bound to
// debug settings, the two McBSP rows, two OR LEDs, and every other LED of
// the panel lit by the all-LEDs-on test.
class PanelEventHandler : public EventHandlerBase
{
  public:
    static constexpr const char* kName = "M27350_Proto1Test";
    static constexpr int kNumPanelLeds = 236;
    // Switched on once when the set is built and left so.
    static constexpr int kSteadyLedIds[13] = {12, 14, 21, 28, 29, 30, 31, 32, 33, 35, 37, 41, 50};
    // Driven by the rows and the OR LEDs.
    static constexpr int kDrivenLedIds[7] = {3, 4, 6, 7, 8, 15, 16};

    PanelEventHandler();
    ~PanelEventHandler() override;

    const std::vector<std::unique_ptr<LEDGroup>>& GetLedGroups() const { return mLedGroups; }
    int GetNumTestLeds() const { return static_cast<int>(mTestLeds.size()); }

  private:
    void Initialize();

    std::vector<std::unique_ptr<LEDGroup>> mLedGroups;
    std::unique_ptr<MultiParameterLedOr> mOrLed15;
    std::unique_ptr<MultiParameterLedOr> mOrLed16;
    std::vector<std::unique_ptr<LED>> mTestLeds;
};

// The panel application of the first hardware prototype (boot mode
// "proto1_test"): its one mode binds switches and LEDs to the debug
// settings, and every message of the first virtual raw-MIDI port goes out
// unchanged on the first USB MIDI port.
class Proto1TestPanel : public ProductPanelBase, public MidiInputDevice::Listener
{
  public:
    static constexpr const char* kInputPortPrefix = "Virtual Raw MIDI";
    static constexpr const char* kOutputPortPrefix = "USB MIDI";

    Proto1TestPanel();
    ~Proto1TestPanel() override;

    // Mode 0 only.
    EventHandlerBase* MakeHandler(int mode) override;
    // On the port's polling thread ("High Priority"): nothing allocated,
    // nothing locked.
    void HandleMidiMessage(MidiInputDevice* device, const MidiMessage& message) override;

    const std::shared_ptr<MidiInputDevice>& GetInputPort() const { return mInputPort; }
    const std::shared_ptr<MidiOutputDevice>& GetOutputPort() const { return mOutputPort; }

  private:
    std::shared_ptr<MidiInputDevice> mInputPort;
    std::shared_ptr<MidiOutputDevice> mOutputPort;
};
} // namespace Quorvane::M27350::Proto1Test
