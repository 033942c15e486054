#pragma once

#include <memory>
#include <string>
#include <vector>

#include "DiagTestSupport.h"
#include "Engine/SystemPreferences.h"
#include "PanelDriverTestSupport.h"
#include "UI/PanelDriver/TavuHbxDriver.h"

namespace Quorvane::M27350::Diag::Testing
{
// A handler set with the debug settings that route the test signal, the
// jig's serial port and another port, and optionally the panel device whose
// audio control commands the test reads back.
class DiagJigWorld : public DiagWorld
{
  public:
    explicit DiagJigWorld(const std::string& bootMode, bool withDevice = false) : DiagWorld(bootMode)
    {
        debug.RegisterParameter(mcBsp1, "McBSP1 Output", &modes, ParameterValue(0), Object::Enabled);
        debug.RegisterParameter(mcBsp4, "McBSP4 Output", &modes, ParameterValue(0), Object::Enabled);
        debug.RegisterParameter(frequency, "Output Frequency", &hertz, ParameterValue(997), Object::Enabled);
        debug.RegisterParameter(gain, "Output Gain", &tenthsDb, ParameterValue(-1000), Object::Enabled);
        preferences.AddChildObject(&debug);
        if (withDevice)
        {
            device = std::make_unique<Quorvane::Testing::PanelDevicePeer>();
            driver = std::make_unique<TavuHbxDriver>(nullptr, &systemPreferences, nullptr);
            opened = driver->Open() && device->Accept();
        }
    }
    ~DiagJigWorld()
    {
        set.reset();
        driver.reset();
        device.reset();
        preferences.RemoveChildObject("Debug Settings", false);
    }

    // The bytes as one message from the port.
    void Send(const std::string& hex, MidiInputDevice* from = nullptr)
    {
        engine.externalGroup.HandleMidiMessage(from != nullptr ? from : &serial, MidiTest::Message(hex));
    }
    // A jig command: F0 M 22 22, the body, F7.
    void Jig(const std::string& body, MidiInputDevice* from = nullptr)
    {
        Send("F0 " + Byte(QUORVANE_DIAG_MANUFACTURER_ID) + " 22 22 " + body + " F7", from);
    }
    static std::string Byte(int value)
    {
        static const char* digits = "0123456789ABCDEF";
        return std::string{digits[(value >> 4) & 0x0F], digits[value & 0x0F]};
    }
    // The routing as it stands: McBSP1, McBSP4, gain, frequency.
    std::vector<int> Routing() const
    {
        return {mcBsp1.GetInt(), mcBsp4.GetInt(), gain.GetInt(), frequency.GetInt()};
    }
    // Byte 7 of each audio control command written to the device since the last call.
    std::vector<int> AudioControls()
    {
        std::vector<int> values;
        if (!driver)
            return values;
        driver->RunJob();
        const std::vector<uint8_t> bytes = device->Receive();
        for (std::size_t at = 0; at + 8 <= bytes.size(); at += 8)
            if (bytes[at] == 0 && bytes[at + 1] == 0 && bytes[at + 2] == 0 && bytes[at + 3] == 16)
                values.push_back(bytes[at + 7]);
        return values;
    }
    // The test timer stopped and its counts back at their start, so the test
    // moves only by the ticks it is given; what a tick of the timer did before
    // it stopped is for the caller to discard.
    static void HoldTimer()
    {
        PanelEventHandler::Serialised(
            []
            {
                PanelEventHandler::StopCycleTimer();
                DiagCtrl& control = *PanelEventHandler::m_DiagCtrlPtr;
                control.cycleCount = 0;
                control.testStep = 0;
                control.cycleDone = 0;
            });
    }
    static void Tick(int count = 1)
    {
        for (int i = 0; i < count; ++i)
            PanelEventHandler::Serialised([] { DiagCycleLed::m_CycleProcPtr(); });
    }

    IntegerParameterDescriptor modes{"Diag Output Mode", 0, 5, false};
    IntegerParameterDescriptor hertz{"Diag Output Frequency", 0, 24000, false};
    IntegerParameterDescriptor tenthsDb{"Diag Output Gain", -1000, 0, false};
    ServerObject debug{"Debug Settings"};
    IntParameter mcBsp1;
    IntParameter mcBsp4;
    IntParameter frequency;
    IntParameter gain;
    MidiTest::TestInput serial{"Serial MIDI #0"};
    MidiTest::TestInput usb{"USB MIDI (hw:0,0)"};
    Quorvane::SystemPreferences systemPreferences;
    std::unique_ptr<Quorvane::Testing::PanelDevicePeer> device;
    std::unique_ptr<TavuHbxDriver> driver;
    bool opened = false;
};
} // namespace Quorvane::M27350::Diag::Testing
