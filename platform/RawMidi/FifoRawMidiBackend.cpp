#include "platform/RawMidi/FifoRawMidiBackend.h"

#include "Util/PlatformRoot.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace Quorvane
{
namespace
{
constexpr int kDevice = 0;

struct FifoCard
{
    const char* portId; // one device of one unnamed subdevice
    const char* name;
    const char* inputPath;
    const char* outputPath;
};
constexpr FifoCard kCards[FifoRawMidiBackend::kNumCards] = {
    {"hw:0,0", FifoRawMidiBackend::kPortName, FifoRawMidiBackend::kInputPath,
     FifoRawMidiBackend::kOutputPath},
    {"hw:1,0", FifoRawMidiBackend::kSerialPortName, FifoRawMidiBackend::kSerialInputPath,
     FifoRawMidiBackend::kSerialOutputPath},
};

// The card a control handle stands for: the handle is the card's entry.
const FifoCard* CardOf(void* control)
{
    for (const FifoCard& card : kCards)
        if (control == &card)
            return &card;
    return nullptr;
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

  private:
    int mFd;
};
} // namespace

FifoRawMidiBackend::FifoRawMidiBackend()
{
    for (int card = 0; card < kNumCards; ++card)
        mAvailable[card] = MakeFifo(GetInputPath(card)) && MakeFifo(GetOutputPath(card));
}

bool FifoRawMidiBackend::IsAvailable(int card) const
{
    return card >= 0 && card < kNumCards && mAvailable[card];
}

std::string FifoRawMidiBackend::GetInputPath(int card) const
{
    return card >= 0 && card < kNumCards ? PlatformPath(kCards[card].inputPath) : std::string();
}

std::string FifoRawMidiBackend::GetOutputPath(int card) const
{
    return card >= 0 && card < kNumCards ? PlatformPath(kCards[card].outputPath) : std::string();
}

bool FifoRawMidiBackend::NextCard(int& card)
{
    int next = card < 0 ? 0 : card + 1;
    while (next < kNumCards && !mAvailable[next])
        ++next;
    card = next < kNumCards ? next : -1;
    return true;
}

void* FifoRawMidiBackend::OpenControl(int card)
{
    return IsAvailable(card) ? const_cast<FifoCard*>(&kCards[card]) : nullptr;
}

void FifoRawMidiBackend::CloseControl(void*) {}

bool FifoRawMidiBackend::NextDevice(void*, int& device)
{
    device = device < kDevice ? kDevice : -1;
    return true;
}

bool FifoRawMidiBackend::GetInfo(void* control, int device, bool, int subdevice, Info& info)
{
    const FifoCard* card = CardOf(control);
    if (card == nullptr || device != kDevice || subdevice != 0)
        return false;
    info.subdeviceCount = 1;
    info.name = card->name;
    info.subdeviceName.clear();
    return true;
}

std::unique_ptr<RawMidiPort> FifoRawMidiBackend::Open(const std::string& portId, bool input)
{
    for (int card = 0; card < kNumCards; ++card)
    {
        if (!mAvailable[card] || portId != kCards[card].portId)
            continue;
        // Read and write, so that the pipe neither reports an end when the
        // user's writer closes nor refuses to open while no reader is there.
        const int fd = ::open((input ? GetInputPath(card) : GetOutputPath(card)).c_str(),
                              O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return nullptr;
        return std::make_unique<FifoPort>(fd);
    }
    return nullptr;
}
} // namespace Quorvane
