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
constexpr int kCard = 0;
constexpr int kDevice = 0;
constexpr const char* kPortId = "hw:0,0";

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
    mAvailable = MakeFifo(GetInputPath()) && MakeFifo(GetOutputPath());
}

std::string FifoRawMidiBackend::GetInputPath() const
{
    return PlatformPath(kInputPath);
}

std::string FifoRawMidiBackend::GetOutputPath() const
{
    return PlatformPath(kOutputPath);
}

bool FifoRawMidiBackend::NextCard(int& card)
{
    card = mAvailable && card < kCard ? kCard : -1;
    return true;
}

void* FifoRawMidiBackend::OpenControl(int card)
{
    return card == kCard && mAvailable ? this : nullptr;
}

void FifoRawMidiBackend::CloseControl(void*) {}

bool FifoRawMidiBackend::NextDevice(void*, int& device)
{
    device = device < kDevice ? kDevice : -1;
    return true;
}

bool FifoRawMidiBackend::GetInfo(void*, int device, bool, int subdevice, Info& info)
{
    if (device != kDevice || subdevice != 0)
        return false;
    info.subdeviceCount = 1;
    info.name = kPortName;
    info.subdeviceName.clear();
    return true;
}

std::unique_ptr<RawMidiPort> FifoRawMidiBackend::Open(const std::string& portId, bool input)
{
    if (!mAvailable || portId != kPortId)
        return nullptr;
    // Read and write, so that the pipe neither reports an end when the user's
    // writer closes nor refuses to open while no reader is there.
    const int fd =
        ::open((input ? GetInputPath() : GetOutputPath()).c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    return std::make_unique<FifoPort>(fd);
}
} // namespace Quorvane
