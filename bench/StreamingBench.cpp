// Streaming on the sub-rate thread (consumption and page scheduling of one
// voice per tick) and the device stand-in's throughput against plain pread.

#include "Engine/StreamingManager.h"
#include "Engine/pvn_lib.h"
#include "Util/tests/support/TemporaryFolder.h"
#include "platform/PvnDevice/PvnDevice.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <unistd.h>
#include <vector>

namespace
{
using Quorvane::StreamingBuffer;
using Quorvane::StreamingManager;

constexpr int kFilePages = 1024; // 8 MiB

// Describes the file as headerless 16-bit stereo: 2 channels of 2 bytes make 4 bytes a frame, so
// an 8192-byte page holds 2048 frames and frame 2048 starts page 1.
struct Source : Quorvane::StreamedSampleSource
{
    int slot = -1;
    int GetFileHandle() const override { return slot; }
    int GetFileHeaderSize() const override { return 0; }
    int GetFilePositionOfFrame(int frame) const override { return frame * 4; }
    int GetCompressionType() const override { return 0; }
    int GetNumChannels() const override { return 2; }
    int GetBytesPerSample() const override { return 2; }
};

// A sandbox with the device node and one sample file, for the whole run.
struct Sandbox
{
    // The order matters: the environment variable and the device node come before the library and
    // manager start, and the sample file is closed, so its buffered data is flushed, before
    // OpenFile.
    Sandbox()
    {
        ::setenv("QUORVANE_PLATFORM_ROOT", root.c_str(), 1);
        std::filesystem::create_directories(root + "/dev");
        std::ofstream(root + "/dev/pvn_dev").close();
        file = root + "/sample.raw";
        std::vector<char> page(8192, 0x5A);
        std::ofstream out(file, std::ios::binary);
        for (int i = 0; i < kFilePages; ++i)
            out.write(page.data(), static_cast<std::streamsize>(page.size()));
        out.close();
        // The area is 0x2000000 bytes, 32 MiB or 4096 pages, which is the 4096 that the page loops
        // below wrap at.
        pvn_lib_initiliaze(reinterpret_cast<void*>(0x92000000), 0x2000000);
        manager = std::make_unique<StreamingManager>();
        manager->Initialize();
        source.slot = manager->OpenFile(file);
    }
    // source is declared after manager and would otherwise be destroyed first; the reset ends the
    // manager while source and the folder still exist.
    ~Sandbox() { manager.reset(); }
    Quorvane::Testing::TemporaryFolder scratch{"quorvane-stream-bench"};
    std::string root = scratch.Path();
    std::string file;
    std::unique_ptr<StreamingManager> manager;
    Source source;
};

Sandbox& TheSandbox()
{
    static Sandbox sandbox;
    return sandbox;
}

// One voice per tick: the DSP played 64 stereo frames; the ring is topped up.
void ConsumeAndSchedulePerVoiceTick(benchmark::State& state)
{
    Sandbox& box = TheSandbox();
    StreamingBuffer* buffer = box.manager->InitializeBuffer(&box.source, 0, kFilePages * 2048 - 1, true, 0,
                                                            false, 0, StreamingBuffer::kRateOne);
    // 64 frames of 4 bytes are 256 bytes a tick, so a page lasts 32 ticks.
    for (auto _ : state)
        benchmark::DoNotOptimize(box.manager->ConsumeBytesInBuffer(buffer, 256, StreamingBuffer::kRateOne));
    box.manager->FreeBuffer(buffer);
    Quorvane::Platform::PvnDevice::WaitUntilIdle(10000);
}

void StandInThroughput(benchmark::State& state)
{
    Sandbox& box = TheSandbox();
    for (auto _ : state)
    {
        for (int page = 0; page < kFilePages; ++page)
        {
            // A nonzero result is taken as a request not accepted; the loop waits for the device
            // to drain and offers the same page again.
            while (pvn_lib_enter_request(box.source.slot, page, (page % 4096) * 8192, 0, 1) != 0)
                Quorvane::Platform::PvnDevice::WaitUntilIdle(10000);
        }
        // Waiting here puts the completion of the reads, not just their queueing, inside the timed
        // pass.
        Quorvane::Platform::PvnDevice::WaitUntilIdle(10000);
    }
    state.SetBytesProcessed(state.iterations() * int64_t{kFilePages} * 8192);
}

void PlainPreadBaseline(benchmark::State& state)
{
    Sandbox& box = TheSandbox();
    const int fd = ::open(box.file.c_str(), O_RDONLY);
    // Zero-filled before the loop, so first-touch page faults stay out of the timing.
    std::vector<char> area(0x2000000);
    for (auto _ : state)
    {
        for (int page = 0; page < kFilePages; ++page)
            benchmark::DoNotOptimize(
                ::pread(fd, area.data() + (page % 4096) * 8192, 8192, off_t{page} * 8192));
        benchmark::ClobberMemory();
    }
    ::close(fd);
    state.SetBytesProcessed(state.iterations() * int64_t{kFilePages} * 8192);
}

BENCHMARK(ConsumeAndSchedulePerVoiceTick);
// Wall time counts the waits on the device, which the calling thread's CPU time would leave out;
// the baseline uses it too so that the rates compare.
BENCHMARK(StandInThroughput)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PlainPreadBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

BENCHMARK_MAIN();
