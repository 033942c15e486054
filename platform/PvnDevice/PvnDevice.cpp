// User-space stand-in of the streaming-engine driver: one pipeline whose
// worker reads 8192-byte pages of open files into the streaming area as the
// library enters requests, skipping cancelled ones.

#include "platform/PvnDevice/PvnDevice.h"

#include "platform/PhysicalMemory/PhysicalMemory.h"
#include "platform/PhysicalMemory/StandInPath.h"
#include "platform/PvnDevice/pvn_abi.h"
#include "platform/PvnDevice/pvn_device.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <time.h>
#include <unistd.h>

namespace
{
using Quorvane::Platform::PhysicalMemoryWindow;

static_assert(sizeof(pvn_pipeline_info) == 60);
static_assert(sizeof(pvn_engine_info) == 256);
static_assert(sizeof(pvn_file_slot) == 24);
static_assert(sizeof(pvn_request) == 32);
static_assert(sizeof(pvn_shared_queue) == 20);

// Control area layout of the one pipeline.
constexpr uint32_t kStateOffset = 0;
constexpr uint32_t kInputQueueOffset = 64;
constexpr uint32_t kQueueLength = 20 + 4 * PVN_REQUESTS_PER_POOL;
constexpr uint32_t kEmptyQueueOffset = kInputQueueOffset + ((kQueueLength + 63) & ~63u);
constexpr uint32_t kPoolOffset = kEmptyQueueOffset + ((kQueueLength + 63) & ~63u);
static_assert(kPoolOffset + PVN_REQUESTS_PER_POOL * sizeof(pvn_request) <= PVN_CONTROL_AREA_LENGTH);

// How stale the counter may grow while no request comes: on the board it is
// a hardware timer; here nothing reads it but the library's time stamps.
constexpr std::chrono::milliseconds kTimerRefresh{100};

struct Device
{
    std::mutex mutex;
    std::condition_variable wake;
    int fd = -1;
    int32_t lastError = 0;
    bool initialized = false;
    bool stopping = false;
    bool paused = false;
    bool busy = false;
    uint8_t* control = nullptr;
    PhysicalMemoryWindow area;
    PhysicalMemoryWindow timer;
    uint32_t areaSize = 0;
    std::map<uint32_t, int> files; // driver handle -> descriptor
    uint32_t nextHandle = 1;
    std::thread worker;
    std::atomic<uint64_t> pagesRead{0};
    std::atomic<uint64_t> pagesCancelled{0};

    ~Device() { Shutdown(); }

    pvn_shared_queue* Queue(uint32_t offset) { return reinterpret_cast<pvn_shared_queue*>(control + offset); }
    pvn_request* Pool() { return reinterpret_cast<pvn_request*>(control + kPoolOffset); }
    uint32_t* State() { return reinterpret_cast<uint32_t*>(control + kStateOffset); }

    void UpdateTimer()
    {
        if (!timer.IsMapped())
            return;
        timespec ts;
        clock_gettime(CLOCK_MONOTONIC, &ts);
        const uint64_t us = static_cast<uint64_t>(ts.tv_sec) * 1000000u + ts.tv_nsec / 1000;
        auto* counter =
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(timer.GetAddress()) +
                                        (Quorvane::Platform::PvnDevice::kCoreTimerAddress & 0xFFF));
        __atomic_store_n(counter, static_cast<uint32_t>(us), __ATOMIC_RELAXED);
    }

    int Initialize(const pvn_area& request)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (initialized || request.size == 0)
        {
            lastError = -EBUSY;
            return -1;
        }
        if (!area.Map(request.physical_base, request.size, PhysicalMemoryWindow::Access::ReadWrite,
                      PhysicalMemoryWindow::Content::PowerOn))
        {
            lastError = -ENOMEM;
            return -1;
        }
        timer.Map(Quorvane::Platform::PvnDevice::kCoreTimerAddress & ~0xFFFu, 4096,
                  PhysicalMemoryWindow::Access::ReadWrite, PhysicalMemoryWindow::Content::PowerOn);
        void* mapped = ::mmap(nullptr, PVN_CONTROL_AREA_LENGTH, PROT_READ | PROT_WRITE,
                              MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED)
        {
            area.Unmap();
            lastError = -ENOMEM;
            return -1;
        }
        control = static_cast<uint8_t*>(mapped);
        areaSize = request.size;
        for (uint32_t offset : {kInputQueueOffset, kEmptyQueueOffset})
            Queue(offset)->size_mask = PVN_REQUESTS_PER_POOL - 1;
        pvn_shared_queue* empty = Queue(kEmptyQueueOffset);
        for (uint32_t i = 0; i < PVN_REQUESTS_PER_POOL; ++i)
            empty->elements[i] = i;
        __atomic_store_n(&empty->write_count, PVN_REQUESTS_PER_POOL, __ATOMIC_RELEASE);
        *State() = PVN_PIPELINE_STATE_SLEEPING;
        UpdateTimer();
        initialized = true;
        stopping = false;
        // The counts describe this engine's life, not the process's.
        pagesRead = 0;
        pagesCancelled = 0;
        worker = std::thread([this] { Work(); });
        return 0;
    }

    void Shutdown()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
            wake.notify_all();
        }
        if (worker.joinable())
            worker.join();
        std::lock_guard<std::mutex> lock(mutex);
        for (auto& [handle, descriptor] : files)
            ::close(descriptor);
        files.clear();
        if (control != nullptr)
            ::munmap(control, PVN_CONTROL_AREA_LENGTH);
        control = nullptr;
        area.Unmap();
        timer.Unmap();
        initialized = false;
    }

    void FillInfo(pvn_engine_info& info)
    {
        std::memset(&info, 0, sizeof info);
        info.pipeline_count = 1;
        pvn_pipeline_info& p = info.pipelines[0];
        std::strncpy(p.block_device_name, "pvnblk0", sizeof p.block_device_name - 1);
        p.sector_size = 512;
        p.sector_count = 0x01000000;
        p.input_queue = kInputQueueOffset;
        p.empty_queue = kEmptyQueueOffset;
        p.requests_pool = kPoolOffset;
        p.state = kStateOffset;
        info.core_timer_counter_address = Quorvane::Platform::PvnDevice::kCoreTimerAddress;
        info.core_timer_interval_ns = Quorvane::Platform::PvnDevice::kCoreTimerIntervalNs;
    }

    int OpenFile(pvn_file_slot& slot)
    {
        const char* path = reinterpret_cast<const char*>(static_cast<uintptr_t>(slot.path));
        const int descriptor = path != nullptr ? ::open(path, O_RDONLY | O_CLOEXEC) : -1;
        std::lock_guard<std::mutex> lock(mutex);
        if (descriptor < 0)
        {
            lastError = -ENOENT;
            return -1;
        }
        slot.handle = nextHandle++;
        slot.pipeline = 0;
        files[slot.handle] = descriptor;
        return 0;
    }

    int CloseFile(uint32_t handle)
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = files.find(handle);
        if (it == files.end())
        {
            lastError = -EBADF;
            return -1;
        }
        ::close(it->second);
        files.erase(it);
        return 0;
    }

    void Read(const pvn_request& request)
    {
        int descriptor = -1;
        {
            std::lock_guard<std::mutex> lock(mutex);
            auto it = files.find(request.handle);
            if (it != files.end())
                descriptor = it->second;
        }
        const uint64_t end = uint64_t{request.destination} + PVN_STREAMING_BLOCK_SIZE;
        if (descriptor < 0 || end > areaSize)
        {
            std::lock_guard<std::mutex> lock(mutex);
            lastError = -EINVAL;
            return;
        }
        uint8_t* destination = static_cast<uint8_t*>(area.GetAddress()) + request.destination;
        const off_t offset = static_cast<off_t>(request.page) * PVN_STREAMING_BLOCK_SIZE;
        ssize_t got = ::pread(descriptor, destination, PVN_STREAMING_BLOCK_SIZE, offset);
        if (got < 0)
            got = 0;
        // Past the end of the file the page reads as silence.
        std::memset(destination + got, 0, PVN_STREAMING_BLOCK_SIZE - static_cast<size_t>(got));
        pagesRead.fetch_add(1);
    }

    // Takes one request from the input queue; false when there is none.
    bool ServeOne()
    {
        pvn_shared_queue* input = Queue(kInputQueueOffset);
        const uint32_t read = input->read_count;
        if (__atomic_load_n(&input->write_count, __ATOMIC_ACQUIRE) == read)
            return false;
        const uint32_t index = input->elements[read & input->size_mask] % PVN_REQUESTS_PER_POOL;
        __atomic_store_n(&input->read_count, read + 1, __ATOMIC_RELEASE);

        pvn_request& request = Pool()[index];
        if (__atomic_load_n(&request.cancelled, __ATOMIC_ACQUIRE) != 0)
            pagesCancelled.fetch_add(1);
        else
        {
            Read(request);
            // A served record is marked 2, so that cancelling counts only what
            // is still outstanding; one cancelled while it was read keeps its 1.
            uint32_t notCancelled = 0;
            __atomic_compare_exchange_n(&request.cancelled, &notCancelled, 2u, false, __ATOMIC_ACQ_REL,
                                        __ATOMIC_ACQUIRE);
        }
        pvn_shared_queue* empty = Queue(kEmptyQueueOffset);
        const uint32_t written = empty->write_count;
        empty->elements[written & empty->size_mask] = index;
        __atomic_store_n(&empty->write_count, written + 1, __ATOMIC_RELEASE);
        return true;
    }

    // Idle, the worker waits for a request, a pause or the shutdown; it only
    // wakes by itself to keep the free-running counter running roughly.
    void Idle(std::unique_lock<std::mutex>& lock)
    {
        wake.wait_for(lock, kTimerRefresh);
        UpdateTimer();
    }

    void Work()
    {
        std::unique_lock<std::mutex> lock(mutex);
        UpdateTimer();
        while (!stopping)
        {
            if (paused)
            {
                Idle(lock);
                continue;
            }
            busy = true;
            __atomic_store_n(State(), 1u, __ATOMIC_RELEASE);
            lock.unlock();
            while (ServeOne())
                UpdateTimer();
            lock.lock();
            // Announce the sleep first, then look once more, so that a request
            // entered in between either sees the sleep or is seen here.
            __atomic_store_n(State(), static_cast<uint32_t>(PVN_PIPELINE_STATE_SLEEPING), __ATOMIC_SEQ_CST);
            pvn_shared_queue* input = Queue(kInputQueueOffset);
            if (__atomic_load_n(&input->write_count, __ATOMIC_SEQ_CST) != input->read_count)
                continue;
            busy = false;
            wake.notify_all();
            Idle(lock);
        }
        busy = false;
        wake.notify_all();
    }
};

Device& TheDevice()
{
    static Device device;
    return device;
}
} // namespace

extern "C" int pvn_device_open(const char* devicePath, int flags)
{
    struct stat st = {};
    if (devicePath == nullptr)
    {
        errno = ENOENT;
        return -1;
    }
    // The node, under the platform root, only marks the device as present;
    // a directory or a real device there is not taken for it.
    const std::string path = Quorvane::Platform::StandInPath(devicePath);
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    {
        errno = ENOENT;
        return -1;
    }
    const int fd = ::open(path.c_str(), (flags & ~O_ACCMODE & ~O_NONBLOCK) | O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    Device& device = TheDevice();
    std::lock_guard<std::mutex> lock(device.mutex);
    if (device.fd >= 0)
    {
        ::close(fd);
        errno = EBUSY;
        return -1;
    }
    device.fd = fd;
    device.lastError = 0;
    return fd;
}

extern "C" int pvn_device_ioctl(int fd, unsigned long request, void* argument)
{
    Device& device = TheDevice();
    {
        std::lock_guard<std::mutex> lock(device.mutex);
        if (fd < 0 || fd != device.fd)
        {
            errno = EBADF;
            return -1;
        }
    }
    switch (request)
    {
    case PVN_IOC_INIT:
        return device.Initialize(*static_cast<const pvn_area*>(argument));
    case PVN_IOC_SHUTDOWN:
        device.Shutdown();
        return 0;
    case PVN_IOC_GET_INFO:
    {
        std::lock_guard<std::mutex> lock(device.mutex);
        if (!device.initialized)
        {
            device.lastError = -ENODEV;
            return -1;
        }
        device.FillInfo(*static_cast<pvn_engine_info*>(argument));
        return 0;
    }
    case PVN_IOC_OPEN_FILE:
        return device.OpenFile(*static_cast<pvn_file_slot*>(argument));
    case PVN_IOC_CLOSE_FILE:
        return device.CloseFile(*static_cast<const uint32_t*>(argument));
    case PVN_IOC_GET_ERROR:
    {
        std::lock_guard<std::mutex> lock(device.mutex);
        *static_cast<int32_t*>(argument) = device.lastError;
        return 0;
    }
    case PVN_IOC_WAKE:
    {
        std::lock_guard<std::mutex> lock(device.mutex);
        device.wake.notify_all();
        return 0;
    }
    default:
        errno = ENOTTY;
        return -1;
    }
}

extern "C" void* pvn_device_mmap(size_t length, int fd)
{
    Device& device = TheDevice();
    std::lock_guard<std::mutex> lock(device.mutex);
    if (fd != device.fd || device.control == nullptr || length > PVN_CONTROL_AREA_LENGTH)
    {
        device.lastError = -EINVAL;
        return MAP_FAILED;
    }
    // The library shares the driver's control area itself.
    return device.control;
}

extern "C" int pvn_device_munmap(void* /*address*/, size_t /*length*/)
{
    return 0;
}

extern "C" int pvn_device_close(int fd)
{
    Device& device = TheDevice();
    {
        std::lock_guard<std::mutex> lock(device.mutex);
        if (fd != device.fd)
        {
            errno = EBADF;
            return -1;
        }
    }
    device.Shutdown();
    std::lock_guard<std::mutex> lock(device.mutex);
    device.fd = -1;
    return ::close(fd);
}

extern "C" void* pvn_device_map_physical(uint32_t physicalBase, size_t length)
{
    auto* window = new PhysicalMemoryWindow();
    if (!window->Map(physicalBase, length, PhysicalMemoryWindow::Access::ReadWrite,
                     PhysicalMemoryWindow::Content::Keep))
    {
        delete window;
        return nullptr;
    }
    static std::mutex sWindowsMutex;
    static std::map<void*, std::unique_ptr<PhysicalMemoryWindow>> sWindows;
    std::lock_guard<std::mutex> lock(sWindowsMutex);
    void* address = window->GetAddress();
    sWindows[address].reset(window);
    return address;
}

extern "C" void pvn_device_unmap_physical(void* /*address*/, size_t /*length*/)
{
    // Windows stay mapped for the life of the process, as the timer does.
}

namespace Quorvane::Platform::PvnDevice
{
std::string DevicePath()
{
    return StandInPath("/dev/pvn_dev");
}

uint64_t PagesRead()
{
    return TheDevice().pagesRead.load();
}

uint64_t PagesCancelled()
{
    return TheDevice().pagesCancelled.load();
}

void SetWorkerPaused(bool paused)
{
    Device& device = TheDevice();
    std::lock_guard<std::mutex> lock(device.mutex);
    device.paused = paused;
    device.wake.notify_all();
}

bool WaitUntilIdle(int timeoutMs)
{
    Device& device = TheDevice();
    std::unique_lock<std::mutex> lock(device.mutex);
    device.wake.notify_all();
    return device.wake.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                [&]
                                {
                                    if (device.control == nullptr)
                                        return true;
                                    pvn_shared_queue* input = device.Queue(kInputQueueOffset);
                                    return !device.busy &&
                                           __atomic_load_n(&input->write_count, __ATOMIC_ACQUIRE) ==
                                               input->read_count;
                                });
}
} // namespace Quorvane::Platform::PvnDevice
