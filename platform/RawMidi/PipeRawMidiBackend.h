#pragma once

#include "MIDI/RawMidiBackend.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace Quorvane
{
// Sound cards described in memory whose raw-MIDI ports are pipes: bytes
// written to an input's pipe are read by the device that opened it, and what
// an output device writes can be read back. For machines without a sound card.
class PipeRawMidiBackend : public RawMidiBackend
{
  public:
    struct Side
    {
        bool answers = true;                 // false: the card refuses the query
        std::string name;                    // device name
        std::vector<std::string> subdevices; // subdevice names, one per subdevice
        int failAtSubdevice = -1;            // the query of this subdevice fails
    };
    struct Device
    {
        int number = 0;
        Side input;
        Side output;
    };
    struct Card
    {
        int number = 0;
        bool opens = true;
        std::vector<Device> devices;
    };

    PipeRawMidiBackend() = default;
    ~PipeRawMidiBackend() override;

    void SetCards(std::vector<Card> cards);

    // Feeds bytes to an input port ("hw:c,d[,s]"); false before a device
    // opened it.
    bool SendToInput(const std::string& portId, const void* data, size_t size);
    // Everything output devices wrote to the port so far.
    std::vector<unsigned char> TakeOutput(const std::string& portId);
    // Makes the port disappear: reads and writes of open devices fail.
    void RemovePort(const std::string& portId);
    int GetNumOpenPorts() const;

    bool NextCard(int& card) override;
    void* OpenControl(int card) override;
    void CloseControl(void* control) override;
    bool NextDevice(void* control, int& device) override;
    bool GetInfo(void* control, int device, bool input, int subdevice, Info& info) override;
    std::unique_ptr<RawMidiPort> Open(const std::string& portId, bool input) override;

  private:
    class Port;
    friend class Port;
    struct Pipe
    {
        int readFd = -1;
        int writeFd = -1;
        bool removed = false;
        int openCount = 0;
    };
    bool HasPort(const std::string& portId, bool input) const;
    void Closed(const std::string& key);

    mutable std::mutex mLock;
    std::vector<Card> mCards;
    std::map<std::string, Pipe> mPipes; // "in:" or "out:" + port id
};
} // namespace Quorvane
