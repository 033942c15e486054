#include "platform/RawMidi/FifoRawMidiBackend.h"

#include "Util/PlatformRoot.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace Quorvane
{
namespace
{
constexpr int kDevice = 0;

std::string FifoPortId(std::size_t card)
{
    return "hw:" + std::to_string(card) + "," + std::to_string(kDevice);
}

bool MakeFifo(const std::string& path)
{
    struct stat info
    {
    };
    if (::stat(path.c_str(), &info) == 0)
        return S_ISFIFO(info.st_mode);
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    return ::mkfifo(path.c_str(), 0666) == 0 || errno == EEXIST;
}

class FifoPort : public RawMidiPort
{
  public:
    explicit FifoPort(int fd) : mFd(fd) {}
    ~FifoPort() override { ::close(mFd); }

    ssize_t Read(void* buffer, size_t size) override
    {
        const ssize_t n = ::read(mFd, buffer, size);
        return n < 0 ? -errno : n;
    }
    ssize_t Write(const void* data, size_t size) override
    {
        const ssize_t n = ::write(mFd, data, size);
        return n < 0 ? -errno : n;
    }

  protected:
    int mFd;
};

// An input pipe with a watcher that sleeps until bytes arrive and then marks
// the port readable, as the board's driver fills its buffer from the
// interrupt: a read with nothing waiting answers at once without a system
// call, which the polling of every input each 500 microseconds would
// otherwise cost thousands of times a second.
class WatchedFifoPort : public FifoPort
{
  public:
    WatchedFifoPort(int fd, int stop) : FifoPort(fd), mStop(stop), mWatcher([this] { Watch(); }) {}
    ~WatchedFifoPort() override
    {
        // Wherever the watcher is: in the poll, on its way to the mark or
        // waiting for a read.
        mState.store(kClosed);
        mState.notify_one();
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(mStop, &one, sizeof one);
        mWatcher.join();
        ::close(mStop);
    }

    ssize_t Read(void* buffer, size_t size) override
    {
        if (mState.load(std::memory_order_acquire) != kReadable)
            return -EAGAIN;
        const ssize_t n = ::read(mFd, buffer, size);
        const int error = errno;
        // Found empty (a short read empties a pipe): the watcher looks again,
        // so bytes that came after the read mark the port once more.
        if (n < 0 ? error == EAGAIN || error == EWOULDBLOCK : static_cast<size_t>(n) < size)
        {
            mState.store(kEmpty, std::memory_order_release);
            mState.notify_one();
        }
        return n < 0 ? -error : n;
    }

  private:
    static constexpr int kEmpty = 0;
    static constexpr int kReadable = 1;
    static constexpr int kClosed = 2;

    void Watch()
    {
        pollfd watched[2] = {{mFd, POLLIN, 0}, {mStop, POLLIN, 0}};
        while (mState.load() != kClosed)
        {
            if (::poll(watched, 2, -1) < 0)
            {
                if (errno == EINTR)
                    continue;
                return;
            }
            if (watched[1].revents != 0)
                return;
            if (watched[0].revents == 0)
                continue;
            int expected = kEmpty;
            if (!mState.compare_exchange_strong(expected, kReadable, std::memory_order_acq_rel))
                return;
            // Until a read finds the pipe empty or the port closes.
            mState.wait(kReadable, std::memory_order_acquire);
        }
    }

    int mStop;
    // Written by the watcher (empty to readable), the reader (readable to
    // empty) and the closing (to closed), which no read overlaps.
    std::atomic<int> mState{kEmpty};
    std::thread mWatcher;
};
} // namespace

std::vector<FifoRawMidiBackend::Pair> FifoRawMidiBackend::DefaultPairs()
{
    return {{kPortName, kInputPath, kOutputPath}, {kSerialPortName, kSerialInputPath, kSerialOutputPath}};
}

FifoRawMidiBackend::FifoRawMidiBackend() : FifoRawMidiBackend(DefaultPairs()) {}

FifoRawMidiBackend::FifoRawMidiBackend(std::vector<Pair> pairs)
{
    for (Pair& pair : pairs)
    {
        Card card;
        card.available = MakeFifo(PlatformPath(pair.inputPath)) && MakeFifo(PlatformPath(pair.outputPath));
        card.pair = std::move(pair);
        mCards.push_back(std::move(card));
    }
}

bool FifoRawMidiBackend::IsAvailable(int card) const
{
    return card >= 0 && card < static_cast<int>(mCards.size()) &&
           mCards[static_cast<std::size_t>(card)].available;
}

bool FifoRawMidiBackend::IsAvailable() const
{
    return !mCards.empty() &&
           std::all_of(mCards.begin(), mCards.end(), [](const Card& card) { return card.available; });
}

std::string FifoRawMidiBackend::GetInputPath(int card) const
{
    return card >= 0 && card < static_cast<int>(mCards.size())
               ? PlatformPath(mCards[static_cast<std::size_t>(card)].pair.inputPath)
               : std::string();
}

std::string FifoRawMidiBackend::GetOutputPath(int card) const
{
    return card >= 0 && card < static_cast<int>(mCards.size())
               ? PlatformPath(mCards[static_cast<std::size_t>(card)].pair.outputPath)
               : std::string();
}

const FifoRawMidiBackend::Card* FifoRawMidiBackend::FindCard(const std::string& portId) const
{
    for (std::size_t i = 0; i < mCards.size(); ++i)
        if (mCards[i].available && portId == FifoPortId(i))
            return &mCards[i];
    return nullptr;
}

bool FifoRawMidiBackend::NextCard(int& card)
{
    int next = card < 0 ? 0 : card + 1;
    while (next < static_cast<int>(mCards.size()) && !mCards[static_cast<std::size_t>(next)].available)
        ++next;
    card = next < static_cast<int>(mCards.size()) ? next : -1;
    return true;
}

void* FifoRawMidiBackend::OpenControl(int card)
{
    if (card < 0 || card >= static_cast<int>(mCards.size()) ||
        !mCards[static_cast<std::size_t>(card)].available)
        return nullptr;
    return &mCards[static_cast<std::size_t>(card)];
}

void FifoRawMidiBackend::CloseControl(void*) {}

bool FifoRawMidiBackend::NextDevice(void*, int& device)
{
    device = device < kDevice ? kDevice : -1;
    return true;
}

bool FifoRawMidiBackend::GetInfo(void* control, int device, bool, int subdevice, Info& info)
{
    if (control == nullptr || device != kDevice || subdevice != 0)
        return false;
    info.subdeviceCount = 1;
    info.name = static_cast<const Card*>(control)->pair.name;
    info.subdeviceName.clear();
    return true;
}

std::unique_ptr<RawMidiPort> FifoRawMidiBackend::Open(const std::string& portId, bool input)
{
    const Card* card = FindCard(portId);
    if (card == nullptr)
        return nullptr;
    // Read and write, so that the pipe neither reports an end when the user's
    // writer closes nor refuses to open while no reader is there.
    const int fd = ::open(PlatformPath(input ? card->pair.inputPath : card->pair.outputPath).c_str(),
                          O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    if (!input)
        return std::make_unique<FifoPort>(fd);
    const int stop = ::eventfd(0, EFD_CLOEXEC);
    if (stop < 0)
    {
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<WatchedFifoPort>(fd, stop);
}
} // namespace Quorvane
