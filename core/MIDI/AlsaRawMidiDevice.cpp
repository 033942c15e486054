/*
 * Lists the raw-MIDI ports of the sound cards, hides the keybed's port and opens the others by
 * name. A scan builds names and ids in step, entry i of one list belonging to entry i of the
 * other, and puts them in place under mPortsLock; lookups between name and id take the same lock.
 * A directory event only starts a timer, whose callback rescans. Open inputs are polled by a
 * thread pool job that feeds a parser, while outputs write straight to their port.
 */
#include "MIDI/AlsaRawMidiDevice.h"

#include "MIDI/AlsaRawMidiBackend.h"
#include "Util/PlatformRoot.h"
#include "Util/STLHelper.h"

#include <Poco/Delegate.h>
#include <Poco/DirectoryWatcher.h>
#include <Poco/Exception.h>

#include <algorithm>
#include <cstdio>

namespace Quorvane
{
namespace
{
// Compared with the start of a listed name. The prefix includes the opening of the id that
// ListSide appends, so a port called "Keyboard 2" does not match.
const char* const kKeyboardPrefix = "Keyboard (hw:";
const char* const kSerialPrefix = "Serial MIDI #0 (hw:";

std::string PortId(int card, int device)
{
    char text[48];
    std::snprintf(text, sizeof(text), "hw:%d,%d", card, device);
    return text;
}

std::string PortId(int card, int device, int subdevice)
{
    char text[64];
    std::snprintf(text, sizeof(text), "hw:%d,%d,%d", card, device, subdevice);
    return text;
}
} // namespace

// Poco's events call a member of this; it forwards to the type.
struct AlsaRawMidiDeviceType::WatcherDelegate
{
    explicit WatcherDelegate(AlsaRawMidiDeviceType& owner) : type(owner) {}
    void Changed(const void*, const Poco::DirectoryWatcher::DirectoryEvent&) { type.HandleDirectoryChange(); }
    // The watcher's scan errors do not matter: the next event or scan heals.
    void ScanError(const void*, const Poco::Exception&) {}

    AlsaRawMidiDeviceType& type;
};

AlsaRawMidiDeviceType::AlsaRawMidiDeviceType(std::shared_ptr<RawMidiBackend> backend)
    : MidiDeviceType("ALSA Raw"),
      mBackend(backend ? std::move(backend) : std::make_shared<AlsaRawMidiBackend>()),
      mWatcherDelegate(std::make_unique<WatcherDelegate>(*this))
{
    try
    {
        mWatcher = std::make_unique<Poco::DirectoryWatcher>(PlatformPath("/dev/snd"),
                                                            Poco::DirectoryWatcher::DW_FILTER_ENABLE_ALL, 5);
        // The delegate object must outlive these registrations; the destructor undoes the same
        // three with equal delegates.
        mWatcher->itemAdded += Poco::delegate(mWatcherDelegate.get(), &WatcherDelegate::Changed);
        mWatcher->itemRemoved += Poco::delegate(mWatcherDelegate.get(), &WatcherDelegate::Changed);
        mWatcher->scanError += Poco::delegate(mWatcherDelegate.get(), &WatcherDelegate::ScanError);
    }
    catch (const Poco::Exception&)
    {
        // No "/dev/snd" (a machine without sound cards): no hot-plug watch.
        mWatcher.reset();
    }
}

AlsaRawMidiDeviceType::~AlsaRawMidiDeviceType()
{
    // The watcher goes before the timer: an event arriving after StopTimer could otherwise start
    // the timer again on an object that is being destroyed.
    if (mWatcher)
    {
        mWatcher->itemAdded -= Poco::delegate(mWatcherDelegate.get(), &WatcherDelegate::Changed);
        mWatcher->itemRemoved -= Poco::delegate(mWatcherDelegate.get(), &WatcherDelegate::Changed);
        mWatcher->scanError -= Poco::delegate(mWatcherDelegate.get(), &WatcherDelegate::ScanError);
        mWatcher.reset();
    }
    StopTimer();
}

void AlsaRawMidiDeviceType::HandleDirectoryChange()
{
    StartTimer(kRescanDelayMs);
}

void AlsaRawMidiDeviceType::TimerCallback()
{
    // Stopped before the scan, not after it, so that a change which starts the timer during the
    // scan is not cancelled and gets its own rescan.
    StopTimerInternal(false);
    ScanForDevices();
}

void AlsaRawMidiDeviceType::ListSide(void* control, int card, int device, bool input,
                                     std::vector<std::string>& names, std::vector<std::string>& ids)
{
    // Subdevice 0 is asked first because its record also tells how many there are. A device
    // without this direction fails here and adds nothing.
    RawMidiBackend::Info info;
    if (!mBackend->GetInfo(control, device, input, 0, info))
        return;
    // Kept apart because the loop overwrites info on each pass.
    const int count = info.subdeviceCount;
    for (int subdevice = 0; subdevice < count; ++subdevice)
    {
        if (!mBackend->GetInfo(control, device, input, subdevice, info))
            break;
        std::string id;
        std::string text;
        // The subdevice goes into the id only when there are several or it has a name of its own.
        // A single unnamed one on card 1, device 0 gives "hw:1,0"; the second of two gives
        // "hw:1,0,1".
        if (count > 1 || !info.subdeviceName.empty())
        {
            id = PortId(card, device, subdevice);
            text = info.subdeviceName.empty() ? info.name : info.subdeviceName;
        }
        else
        {
            id = PortId(card, device);
            text = info.name;
        }
        // The id inside the name tells ports with equal names apart, and RemoveKeybedPort relies
        // on this form.
        names.push_back(text + " (" + id + ")");
        ids.push_back(id);
    }
}

void AlsaRawMidiDeviceType::DoScanForDevices(std::vector<std::string>& inputNames,
                                             std::vector<std::string>& outputNames)
{
    std::vector<std::string> inputIds;
    std::vector<std::string> outputIds;
    int card = -1;
    while (mBackend->NextCard(card) && card >= 0)
    {
        void* control = mBackend->OpenControl(card);
        // A card that cannot be opened is skipped; card keeps its number, so NextCard goes on
        // behind it.
        if (control == nullptr)
            continue;
        int device = -1;
        while (mBackend->NextDevice(control, device) && device >= 0)
        {
            ListSide(control, card, device, true, inputNames, inputIds);
            ListSide(control, card, device, false, outputNames, outputIds);
        }
        mBackend->CloseControl(control);
    }

    // The hardware has been queried without the lock, so lookups on other threads wait only while
    // the lists are replaced.
    std::lock_guard<std::mutex> lock(mPortsLock);
    // The keybed is taken out before duplicates are numbered, so hidden ports do not count as
    // duplicates. From here on the ids must keep their positions, since they are matched to the
    // names by index alone.
    RemoveKeybedPort(inputNames, inputIds, true, mKeybedPortName, mKeybedPortId);
    std::string unusedName;
    std::string unusedId;
    RemoveKeybedPort(outputNames, outputIds, false, unusedName, unusedId);
    STLHelper::append_numbers_to_duplicates(inputNames, " (", ")");
    STLHelper::append_numbers_to_duplicates(outputNames, " (", ")");
    mInputNames = inputNames;
    mInputIds = std::move(inputIds);
    mOutputNames = outputNames;
    mOutputIds = std::move(outputIds);
}

void AlsaRawMidiDeviceType::RemoveKeybedPort(std::vector<std::string>& names, std::vector<std::string>& ids,
                                             bool record, std::string& keybedName, std::string& keybedId)
{
    // The first match ends the search, so erasing never upsets n or the index. With "Serial MIDI
    // #0 (hw:0,0)", "Serial MIDI #0 (hw:0,1)" and "Synth (hw:1,0)", the recorded id is "hw:0,1"
    // and only the synth stays listed. The two serial entries must be neighbours; a single one
    // stays in the list.
    const std::size_t n = std::min(names.size(), ids.size());
    for (std::size_t i = 0; i < n; ++i)
    {
        if (STLHelper::starts_with(names[i], kKeyboardPrefix))
        {
            if (record)
            {
                keybedName = "Keyboard";
                keybedId = ids[i];
            }
            names.erase(names.begin() + i);
            ids.erase(ids.begin() + i);
            return;
        }
        // The keybed is the second of two serial ports; the first carries
        // the panel and is not a MIDI port either.
        if (STLHelper::starts_with(names[i], kSerialPrefix) && i + 1 < n &&
            STLHelper::starts_with(names[i + 1], kSerialPrefix))
        {
            if (record)
            {
                keybedName = "Serial MIDI #0";
                keybedId = ids[i + 1];
            }
            names.erase(names.begin() + i, names.begin() + i + 2);
            ids.erase(ids.begin() + i, ids.begin() + i + 2);
            return;
        }
    }
}

// The name must match exactly, with its id and any number added for duplicates. An empty result
// means that the port is not listed.
std::string AlsaRawMidiDeviceType::IdOf(bool input, const std::string& name) const
{
    std::lock_guard<std::mutex> lock(mPortsLock);
    const std::vector<std::string>& names = input ? mInputNames : mOutputNames;
    const std::vector<std::string>& ids = input ? mInputIds : mOutputIds;
    auto it = std::find(names.begin(), names.end(), name);
    if (it == names.end())
        return std::string();
    const std::size_t index = static_cast<std::size_t>(it - names.begin());
    return index < ids.size() ? ids[index] : std::string();
}

MidiInputDevice* AlsaRawMidiDeviceType::DoCreateInputDevice(const std::string& name)
{
    const std::string id = IdOf(true, name);
    if (id.empty())
        return nullptr;
    // The device is returned even when its port did not open; IsOpen tells the difference. The id
    // is a copy, so a rescan in the meantime cannot change it.
    return new AlsaRawMidiInputDevice(this, name, id, *mBackend);
}

MidiOutputDevice* AlsaRawMidiDeviceType::DoCreateOutputDevice(const std::string& name)
{
    const std::string id = IdOf(false, name);
    if (id.empty())
        return nullptr;
    return new AlsaRawMidiOutputDevice(this, name, id, *mBackend);
}

std::string AlsaRawMidiDeviceType::GetDeviceNameFromID(const std::string& id) const
{
    std::lock_guard<std::mutex> lock(mPortsLock);
    auto it = std::find(mInputIds.begin(), mInputIds.end(), id);
    if (it == mInputIds.end())
        return std::string();
    const std::size_t index = static_cast<std::size_t>(it - mInputIds.begin());
    return index < mInputNames.size() ? mInputNames[index] : std::string();
}

std::string AlsaRawMidiDeviceType::GetDeviceID(MidiInputDevice* device) const
{
    // Looked up by name at the time of the call, so a device whose port has gone since gets an
    // empty id.
    return device != nullptr ? IdOf(true, device->GetName()) : std::string();
}

std::string AlsaRawMidiDeviceType::GetDeviceID(MidiOutputDevice* device) const
{
    return device != nullptr ? IdOf(false, device->GetName()) : std::string();
}

std::string AlsaRawMidiDeviceType::GetKeybedPortId() const
{
    std::lock_guard<std::mutex> lock(mPortsLock);
    // The copy is made while the lock is held, as a rescan may replace the string.
    return mKeybedPortId;
}

std::string AlsaRawMidiDeviceType::GetKeybedPortName() const
{
    std::lock_guard<std::mutex> lock(mPortsLock);
    return mKeybedPortName;
}

// ---- input ----

AlsaRawMidiInputDevice::AlsaRawMidiInputDevice(MidiDeviceType* type, const std::string& name,
                                               const std::string& portId, RawMidiBackend& backend)
    : MidiInputDevice(type, name), mPortId(portId), mPort(backend.Open(portId, true))
{
    // Without an open port no job is added and mPool stays null, which leaves the destructor
    // nothing to remove.
    if (mPort)
    {
        mPool = GetThreadPool();
        if (mPool != nullptr)
            mPool->AddNewJob(this);
    }
}

AlsaRawMidiInputDevice::~AlsaRawMidiInputDevice()
{
    // Removing waits for a pass that runs now, so no read races the close.
    if (mPool != nullptr)
        mPool->RemoveJob(this);
    StopTimer();
    mPort.reset();
}

bool AlsaRawMidiInputDevice::RunJob()
{
    unsigned char buffer[kReadChunkBytes];
    const ssize_t count = mPort ? mPort->Read(buffer, sizeof(buffer)) : -1;
    // Zero and errors, such as no data waiting, are passed over until the next pass. The parser is
    // a member, not a local, because a message may be split between two reads.
    if (count > 0)
        mParser.PushMidiData(buffer, static_cast<int>(count), *this);
    return false;
}

// ---- output ----

AlsaRawMidiOutputDevice::AlsaRawMidiOutputDevice(MidiDeviceType* type, const std::string& name,
                                                 const std::string& portId, RawMidiBackend& backend)
    : MidiOutputDevice(type, name), mPortId(portId), mPort(backend.Open(portId, false))
{
}

void AlsaRawMidiOutputDevice::SendMessage(const MidiMessage& message)
{
    // With no open port, messages are dropped silently.
    if (mPort && message.GetRawDataSize() > 0)
        mPort->Write(message.GetRawData(), static_cast<size_t>(message.GetRawDataSize()));
}
} // namespace Quorvane
