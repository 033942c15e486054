#pragma once

#include <memory>
#include <string>
#include <sys/types.h>

namespace Quorvane
{
// One open raw-MIDI port, non-blocking both ways.
class RawMidiPort
{
  public:
    virtual ~RawMidiPort() = default;
    // Bytes read; negative when nothing is waiting or on error.
    virtual ssize_t Read(void* buffer, size_t size) = 0;
    virtual ssize_t Write(const void* data, size_t size) = 0;
};

// The sound-card calls the raw-MIDI device type makes, one for one: ALSA on
// the instrument, a pipe stand-in on machines without a sound card.
class RawMidiBackend
{
  public:
    struct Info
    {
        int subdeviceCount = 0;
        std::string name;
        std::string subdeviceName;
    };

    virtual ~RawMidiBackend() = default;

    // The card after the given one (start from -1); false or -1 ends.
    virtual bool NextCard(int& card) = 0;
    // The card's control interface, null when it cannot be opened.
    virtual void* OpenControl(int card) = 0;
    virtual void CloseControl(void* control) = 0;
    // The raw-MIDI device after the given one (start from -1); false or a
    // negative number ends.
    virtual bool NextDevice(void* control, int& device) = 0;
    // One side of one subdevice; false when the card does not answer.
    virtual bool GetInfo(void* control, int device, bool input, int subdevice, Info& info) = 0;
    // Opens "hw:c,d[,s]" non-blocking for input or for output; null on failure.
    virtual std::unique_ptr<RawMidiPort> Open(const std::string& portId, bool input) = 0;
};
} // namespace Quorvane
