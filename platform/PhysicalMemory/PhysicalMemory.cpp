#include "platform/PhysicalMemory/PhysicalMemory.h"

#include "platform/PhysicalMemory/StandInPath.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Quorvane::Platform
{
PhysicalMemoryWindow::~PhysicalMemoryWindow()
{
    Unmap();
}

PhysicalMemoryWindow::PhysicalMemoryWindow(PhysicalMemoryWindow&& other) noexcept
    : mAddress(other.mAddress), mLength(other.mLength)
{
    other.mAddress = nullptr;
    other.mLength = 0;
}

PhysicalMemoryWindow& PhysicalMemoryWindow::operator=(PhysicalMemoryWindow&& other) noexcept
{
    if (this != &other)
    {
        Unmap();
        mAddress = other.mAddress;
        mLength = other.mLength;
        other.mAddress = nullptr;
        other.mLength = 0;
    }
    return *this;
}

std::string PhysicalMemoryWindow::FilePath(uint64_t physicalBase)
{
    char name[64];
    std::snprintf(name, sizeof name, "/dev/shm/quorvane-mem-%08llx",
                  static_cast<unsigned long long>(physicalBase));
    return StandInPath(name);
}

bool PhysicalMemoryWindow::Map(uint64_t physicalBase, size_t length, Access access, Content content)
{
    return MapFile(FilePath(physicalBase), length, access, content);
}

bool PhysicalMemoryWindow::MapFile(const std::string& path, size_t length, Access access, Content content)
{
    Unmap();
    if (length == 0)
        return false;
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);

    // The file is always opened read-write so that the side that maps a
    // window read-only can still give it its size.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    bool ok = true;
    if (content == Content::PowerOn)
        ok = ::ftruncate(fd, 0) == 0;
    struct stat st = {};
    if (ok && ::fstat(fd, &st) == 0 && static_cast<size_t>(st.st_size) < length)
        ok = ::ftruncate(fd, static_cast<off_t>(length)) == 0;
    void* address = MAP_FAILED;
    if (ok)
    {
        const int protection = access == Access::ReadOnly ? PROT_READ : PROT_READ | PROT_WRITE;
        address = ::mmap(nullptr, length, protection, MAP_SHARED | MAP_NORESERVE, fd, 0);
    }
    ::close(fd);
    if (address == MAP_FAILED)
        return false;
    mAddress = address;
    mLength = length;
    return true;
}

void PhysicalMemoryWindow::Unmap()
{
    if (mAddress != nullptr)
        ::munmap(mAddress, mLength);
    mAddress = nullptr;
    mLength = 0;
}

} // namespace Quorvane::Platform
