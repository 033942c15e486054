#pragma once

#include "MIDI/RawMidiBackend.h"

#include <string>

namespace Quorvane
{
// The raw-MIDI ports of a PC run, each a pair of named pipes under the
// platform root: bytes written to a port's input pipe reach the instrument,
// what it sends can be read from its output pipe. Card 0 looks like a USB
// MIDI interface ("USB MIDI (hw:0,0)"), card 1 like the board's serial MIDI
// port ("Serial MIDI #0 (hw:1,0)"), the one a factory test jig is wired to.
class FifoRawMidiBackend : public RawMidiBackend
{
  public:
    static constexpr const char* kInputPath = "/dev/usb-midi-in";
    static constexpr const char* kOutputPath = "/dev/usb-midi-out";
    static constexpr const char* kPortName = "USB MIDI";
    static constexpr const char* kSerialInputPath = "/dev/serial-midi-in";
    static constexpr const char* kSerialOutputPath = "/dev/serial-midi-out";
    static constexpr const char* kSerialPortName = "Serial MIDI #0";
    static constexpr int kNumCards = 2;

    // Makes the pipes that are missing.
    FifoRawMidiBackend();

    // False when a card's pipes could not be made: that card is not listed.
    bool IsAvailable(int card = 0) const;
    std::string GetInputPath(int card = 0) const;
    std::string GetOutputPath(int card = 0) const;

    bool NextCard(int& card) override;
    void* OpenControl(int card) override;
    void CloseControl(void* control) override;
    bool NextDevice(void* control, int& device) override;
    bool GetInfo(void* control, int device, bool input, int subdevice, Info& info) override;
    std::unique_ptr<RawMidiPort> Open(const std::string& portId, bool input) override;

  private:
    bool mAvailable[kNumCards] = {};
};
} // namespace Quorvane
