#pragma once

#include "MIDI/RawMidiBackend.h"

#include <string>
#include <vector>

namespace Quorvane
{
// The raw-MIDI ports of a PC run: by default one card that looks like a USB
// MIDI interface ("USB MIDI", port "hw:0,0") whose input and output are named
// pipes under the platform root. Bytes written to kInputPath reach the
// instrument; what it sends can be read from kOutputPath. Further pairs, one
// card each in the order given ("hw:1,0", ...), stand for other interfaces.
class FifoRawMidiBackend : public RawMidiBackend
{
  public:
    static constexpr const char* kInputPath = "/dev/usb-midi-in";
    static constexpr const char* kOutputPath = "/dev/usb-midi-out";
    static constexpr const char* kPortName = "USB MIDI";

    // One port: its device name and its two pipes under the platform root.
    struct Pair
    {
        std::string name;
        std::string inputPath;
        std::string outputPath;
    };

    // Makes the two pipes when they are missing.
    FifoRawMidiBackend();
    explicit FifoRawMidiBackend(std::vector<Pair> pairs);

    // False when a pair's pipes could not be made: that card is not listed.
    bool IsAvailable() const;
    // The first pair's pipes.
    std::string GetInputPath() const;
    std::string GetOutputPath() const;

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
