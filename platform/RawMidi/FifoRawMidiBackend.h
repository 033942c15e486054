#pragma once

#include "MIDI/RawMidiBackend.h"

#include <string>

namespace Quorvane
{
// The raw-MIDI port pair of a PC run: one card that looks like a USB MIDI
// interface ("USB MIDI", port "hw:0,0") whose input and output are named
// pipes under the platform root. Bytes written to kInputPath reach the
// instrument; what it sends can be read from kOutputPath.
class FifoRawMidiBackend : public RawMidiBackend
{
  public:
    static constexpr const char* kInputPath = "/dev/usb-midi-in";
    static constexpr const char* kOutputPath = "/dev/usb-midi-out";
    static constexpr const char* kPortName = "USB MIDI";

    // Makes the two pipes when they are missing.
    FifoRawMidiBackend();

    // False when the pipes could not be made: the card is not listed then.
    bool IsAvailable() const { return mAvailable; }
    std::string GetInputPath() const;
    std::string GetOutputPath() const;

    bool NextCard(int& card) override;
    void* OpenControl(int card) override;
    void CloseControl(void* control) override;
    bool NextDevice(void* control, int& device) override;
    bool GetInfo(void* control, int device, bool input, int subdevice, Info& info) override;
    std::unique_ptr<RawMidiPort> Open(const std::string& portId, bool input) override;

  private:
    bool mAvailable = false;
};
} // namespace Quorvane
