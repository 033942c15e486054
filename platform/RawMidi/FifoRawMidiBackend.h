#pragma once

#include "MIDI/RawMidiBackend.h"

#include <string>
#include <vector>

namespace Quorvane
{
// The raw-MIDI ports of a PC run, each a pair of named pipes under the
// platform root, one card each in the order given ("hw:0,0", "hw:1,0", ...):
// bytes written to a port's input pipe reach the instrument, what it sends
// can be read from its output pipe. By default card 0 looks like a USB MIDI
// interface ("USB MIDI (hw:0,0)") and card 1 like the board's serial MIDI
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

    // One port: its device name and its two pipes under the platform root.
    struct Pair
    {
        std::string name;
        std::string inputPath;
        std::string outputPath;
    };

    // The USB pair, then the serial one.
    static std::vector<Pair> DefaultPairs();

    // Makes the pipes that are missing.
    FifoRawMidiBackend();
    explicit FifoRawMidiBackend(std::vector<Pair> pairs);

    // False when a card's pipes could not be made: that card is not listed.
    bool IsAvailable(int card) const;
    // Whether every card is.
    bool IsAvailable() const;
    std::string GetInputPath(int card = 0) const;
    std::string GetOutputPath(int card = 0) const;

    bool NextCard(int& card) override;
    void* OpenControl(int card) override;
    void CloseControl(void* control) override;
    bool NextDevice(void* control, int& device) override;
    bool GetInfo(void* control, int device, bool input, int subdevice, Info& info) override;
    std::unique_ptr<RawMidiPort> Open(const std::string& portId, bool input) override;

  private:
    struct Card
    {
        Pair pair;
        bool available = false;
    };
    const Card* FindCard(const std::string& portId) const;

    std::vector<Card> mCards;
};
} // namespace Quorvane
