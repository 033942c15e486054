/*
 * Serves raw-MIDI ports from card descriptions held in memory, with one non-blocking pipe behind
 * each direction of a port. Open finds the port id among the described cards, makes the pipe on
 * first use and hands out a port on one end. SendToInput and TakeOutput work the other end. The
 * backend owns both descriptors until it is destroyed, so it must outlive its ports, which call
 * back into it. A single mutex guards the cards and the pipe table.
 */
#include "platform/RawMidi/PipeRawMidiBackend.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace Quorvane
{
namespace
{
// The subdevice number appears only when there are several subdevices or this one has a name. Card
// 1, device 0 with a single unnamed subdevice gives "hw:1,0"; with two subdevices the first gives
// "hw:1,0,0".
std::string Id(int card, int device, int subdevice, int count, const std::string& subdeviceName)
{
    char text[64];
    if (count > 1 || !subdeviceName.empty())
        std::snprintf(text, sizeof(text), "hw:%d,%d,%d", card, device, subdevice);
    else
        std::snprintf(text, sizeof(text), "hw:%d,%d", card, device);
    return text;
}
} // namespace

class PipeRawMidiBackend::Port : public RawMidiPort
{
  public:
    Port(PipeRawMidiBackend& backend, std::string key, int fd, bool input)
        : mBackend(backend), mKey(std::move(key)), mFd(fd), mInput(input)
    {
    }
    // Only the open count drops here. The descriptor belongs to the backend and stays open for the
    // next opening.
    ~Port() override { mBackend.Closed(mKey); }

    ssize_t Read(void* buffer, size_t size) override
    {
        // An output port refuses reads with the same error as a removed port.
        if (!mInput || Removed())
            return -ENODEV;
        // The backend keeps the write end open, so an empty pipe gives -EAGAIN rather than an end
        // of file.
        const ssize_t n = ::read(mFd, buffer, size);
        return n < 0 ? -errno : n;
    }

    ssize_t Write(const void* data, size_t size) override
    {
        if (mInput || Removed())
            return -ENODEV;
        const ssize_t n = ::write(mFd, data, size);
        return n < 0 ? -errno : n;
    }

  private:
    bool Removed()
    {
        // The lock is let go before the caller reads or writes, so it covers the flag and not the
        // transfer.
        std::lock_guard<std::mutex> lock(mBackend.mLock);
        return mBackend.mPipes[mKey].removed;
    }

    PipeRawMidiBackend& mBackend;
    std::string mKey;
    int mFd;
    bool mInput;
};

PipeRawMidiBackend::~PipeRawMidiBackend()
{
    for (auto& entry : mPipes)
    {
        if (entry.second.readFd >= 0)
            ::close(entry.second.readFd);
        if (entry.second.writeFd >= 0)
            ::close(entry.second.writeFd);
    }
}

// Controls from OpenControl point into the old list, so none may be used after this call.
void PipeRawMidiBackend::SetCards(std::vector<Card> cards)
{
    std::lock_guard<std::mutex> lock(mLock);
    mCards = std::move(cards);
}

bool PipeRawMidiBackend::NextCard(int& card)
{
    std::lock_guard<std::mutex> lock(mLock);
    // Picks the lowest number above the given one, so cards may be listed in any order. With cards
    // 2 and 0, starting from -1 gives 0, then 2, then -1 for the end.
    int next = -1;
    for (const Card& c : mCards)
    {
        if (c.number > card && (next < 0 || c.number < next))
            next = c.number;
    }
    card = next;
    return true;
}

void* PipeRawMidiBackend::OpenControl(int card)
{
    std::lock_guard<std::mutex> lock(mLock);
    for (Card& c : mCards)
    {
        if (c.number == card)
            return c.opens ? &c : nullptr;
    }
    return nullptr;
}

void PipeRawMidiBackend::CloseControl(void*) {}

bool PipeRawMidiBackend::NextDevice(void* control, int& device)
{
    std::lock_guard<std::mutex> lock(mLock);
    const Card& card = *static_cast<Card*>(control);
    int next = -1;
    for (const Device& d : card.devices)
    {
        if (d.number > device && (next < 0 || d.number < next))
            next = d.number;
    }
    device = next;
    return true;
}

bool PipeRawMidiBackend::GetInfo(void* control, int device, bool input, int subdevice, Info& info)
{
    std::lock_guard<std::mutex> lock(mLock);
    const Card& card = *static_cast<Card*>(control);
    for (const Device& d : card.devices)
    {
        if (d.number != device)
            continue;
        const Side& side = input ? d.input : d.output;
        // The default failAtSubdevice of -1 matches no valid subdevice, so it makes no query fail.
        if (!side.answers || side.subdevices.empty() || subdevice == side.failAtSubdevice || subdevice < 0 ||
            subdevice >= static_cast<int>(side.subdevices.size()))
            return false;
        info.subdeviceCount = static_cast<int>(side.subdevices.size());
        info.name = side.name;
        info.subdeviceName = side.subdevices[subdevice];
        return true;
    }
    return false;
}

// The caller must hold mLock; it is not taken here because the mutex is not recursive. Ids are
// built by the same function for every subdevice, so a port matches only in its exact form, and
// neither opens nor answers is consulted.
bool PipeRawMidiBackend::HasPort(const std::string& portId, bool input) const
{
    for (const Card& card : mCards)
    {
        for (const Device& d : card.devices)
        {
            const Side& side = input ? d.input : d.output;
            const int count = static_cast<int>(side.subdevices.size());
            for (int s = 0; s < count; ++s)
            {
                if (Id(card.number, d.number, s, count, side.subdevices[s]) == portId)
                    return true;
            }
        }
    }
    return false;
}

std::unique_ptr<RawMidiPort> PipeRawMidiBackend::Open(const std::string& portId, bool input)
{
    std::lock_guard<std::mutex> lock(mLock);
    if (!HasPort(portId, input))
        return nullptr;
    const std::string key = (input ? "in:" : "out:") + portId;
    // Creates the entry if there is none. It may already exist without descriptors, either marked
    // by RemovePort or left by a failed pipe2.
    Pipe& pipe = mPipes[key];
    if (pipe.removed)
        return nullptr;
    // A later opening reuses the pipe, so bytes left unread by an earlier one are still in it.
    if (pipe.readFd < 0)
    {
        int fds[2];
        if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0)
            return nullptr;
        pipe.readFd = fds[0];
        pipe.writeFd = fds[1];
    }
    ++pipe.openCount;
    return std::make_unique<Port>(*this, key, input ? pipe.readFd : pipe.writeFd, input);
}

void PipeRawMidiBackend::Closed(const std::string& key)
{
    std::lock_guard<std::mutex> lock(mLock);
    auto it = mPipes.find(key);
    if (it != mPipes.end())
        --it->second.openCount;
}

// Counts each direction separately: a port open as both input and output adds two.
int PipeRawMidiBackend::GetNumOpenPorts() const
{
    std::lock_guard<std::mutex> lock(mLock);
    int open = 0;
    for (const auto& entry : mPipes)
        open += entry.second.openCount;
    return open;
}

bool PipeRawMidiBackend::SendToInput(const std::string& portId, const void* data, size_t size)
{
    std::lock_guard<std::mutex> lock(mLock);
    auto it = mPipes.find("in:" + portId);
    if (it == mPipes.end() || it->second.writeFd < 0)
        return false;
    // A full pipe makes this fail at once instead of blocking with the lock held. False can also
    // follow a partial write, whose bytes stay in the pipe.
    return ::write(it->second.writeFd, data, size) == static_cast<ssize_t>(size);
}

std::vector<unsigned char> PipeRawMidiBackend::TakeOutput(const std::string& portId)
{
    std::lock_guard<std::mutex> lock(mLock);
    std::vector<unsigned char> out;
    auto it = mPipes.find("out:" + portId);
    if (it == mPipes.end() || it->second.readFd < 0)
        return out;
    unsigned char buffer[512];
    ssize_t n;
    // Drains until the non-blocking read finds nothing: 600 waiting bytes come as 512 and then 88.
    while ((n = ::read(it->second.readFd, buffer, sizeof(buffer))) > 0)
        out.insert(out.end(), buffer, buffer + n);
    return out;
}

// Marks both directions but closes nothing, since open ports still hold the descriptors. A
// direction never opened gets an entry too, so that a later Open is refused.
void PipeRawMidiBackend::RemovePort(const std::string& portId)
{
    std::lock_guard<std::mutex> lock(mLock);
    for (const char* prefix : {"in:", "out:"})
    {
        auto it = mPipes.find(prefix + portId);
        if (it != mPipes.end())
            it->second.removed = true;
        else
            mPipes[prefix + portId].removed = true;
    }
}
} // namespace Quorvane
