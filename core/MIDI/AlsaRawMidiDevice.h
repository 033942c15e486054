#pragma once

#include "MIDI/MidiDataConcatenator.h"
#include "MIDI/MidiDevice.h"
#include "MIDI/RawMidiBackend.h"
#include "Util/SharedThreadTimer.h"
#include "Util/Thread.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Poco
{
class DirectoryWatcher;
class Exception;
} // namespace Poco

namespace Quorvane
{
// The raw-MIDI ports of every sound card. Port names are "<name> (hw:c,d[,s])"
// and are the keys everywhere else; the keybed port is taken out of the lists
// and read by the panel driver instead. Ports coming and going are noticed
// by watching "/dev/snd".
class AlsaRawMidiDeviceType : public MidiDeviceType, public SharedThreadTimer
{
  public:
    static constexpr int kRescanDelayMs = 100;

    // Without a backend, libasound.
    explicit AlsaRawMidiDeviceType(std::shared_ptr<RawMidiBackend> backend = nullptr);
    ~AlsaRawMidiDeviceType() override;

    // The input port name of a port id; "" when no input has it.
    std::string GetDeviceNameFromID(const std::string& id) const;
    // "" when the device's name is not listed.
    std::string GetDeviceID(MidiInputDevice* device) const;
    std::string GetDeviceID(MidiOutputDevice* device) const;

    std::string GetKeybedPortId() const;
    std::string GetKeybedPortName() const;
    bool IsWatchingDirectory() const { return mWatcher != nullptr; }

    // A change under "/dev/snd": one rescan once things are quiet.
    void HandleDirectoryChange();

    // Takes the keybed port out of one name list and its id list. For the
    // input lists the keybed's name and id are recorded; a list without a
    // keybed leaves them as they are.
    static void RemoveKeybedPort(std::vector<std::string>& names, std::vector<std::string>& ids, bool record,
                                 std::string& keybedName, std::string& keybedId);

  protected:
    void DoScanForDevices(std::vector<std::string>& inputNames,
                          std::vector<std::string>& outputNames) override;
    MidiInputDevice* DoCreateInputDevice(const std::string& name) override;
    MidiOutputDevice* DoCreateOutputDevice(const std::string& name) override;
    void TimerCallback() override;

  private:
    struct WatcherDelegate;
    void ListSide(void* control, int card, int device, bool input, std::vector<std::string>& names,
                  std::vector<std::string>& ids);
    std::string IdOf(bool input, const std::string& name) const;

    std::shared_ptr<RawMidiBackend> mBackend;
    // Guards the lists below: the rescan on the timer thread replaces them
    // while other threads create devices by name.
    mutable std::mutex mPortsLock;
    std::vector<std::string> mInputNames;
    std::vector<std::string> mInputIds;
    std::vector<std::string> mOutputNames;
    std::vector<std::string> mOutputIds;
    std::string mKeybedPortId;
    std::string mKeybedPortName;
    std::unique_ptr<WatcherDelegate> mWatcherDelegate;
    std::unique_ptr<Poco::DirectoryWatcher> mWatcher;
};

// Each open input is one polling job of the "High Priority" pool, reading at
// most 256 bytes per pass without blocking.
class AlsaRawMidiInputDevice : public MidiInputDevice, public ThreadPoolJob
{
  public:
    static constexpr int kReadChunkBytes = 256;

    AlsaRawMidiInputDevice(MidiDeviceType* type, const std::string& name, const std::string& portId,
                           RawMidiBackend& backend);
    ~AlsaRawMidiInputDevice() override;

    bool IsOpen() const { return mPort != nullptr; }
    const std::string& GetPortId() const { return mPortId; }

    bool RunJob() override;

  private:
    std::string mPortId;
    std::unique_ptr<RawMidiPort> mPort;
    MidiDataConcatenator mParser;
    ThreadPool* mPool = nullptr;
};

class AlsaRawMidiOutputDevice : public MidiOutputDevice
{
  public:
    AlsaRawMidiOutputDevice(MidiDeviceType* type, const std::string& name, const std::string& portId,
                            RawMidiBackend& backend);

    bool IsOpen() const { return mPort != nullptr; }
    const std::string& GetPortId() const { return mPortId; }

    // Bytes that do not fit into the driver's buffer are lost.
    void SendMessage(const MidiMessage& message) override;

  private:
    std::string mPortId;
    std::unique_ptr<RawMidiPort> mPort;
};
} // namespace Quorvane
