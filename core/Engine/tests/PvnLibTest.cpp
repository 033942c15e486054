/*
 * Takes the PVN streaming library from initialisation to shutdown. Files are opened into slots, a
 * request names a slot, a page, a destination and a key, and the device's worker copies the page
 * into the memory area given at initialisation. The library keeps its state in one global object,
 * so the fixture sets it up and tears it down around each test. Pausing the worker holds requests
 * back; waiting until it is idle makes the counts final.
 */
#include "Engine/pvn_lib.h"

#include "StreamingTestSupport.h"
#include "platform/PhysicalMemory/PhysicalMemory.h"
#include "platform/PvnDevice/PvnDevice.h"
#include "platform/PvnDevice/pvn_abi.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>
#include <vector>

namespace Quorvane
{
namespace
{
namespace Device = Platform::PvnDevice;

class PvnLib : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        file = root.MakeFile("sample.raw", 64 * 8192);
        ::testing::internal::CaptureStdout();
        // The area of 0x2000000 bytes holds 4096 blocks of 8192 and the sample file holds 64,
        // which bound the requests below. If this fails, the assertion keeps the test body from
        // running.
        result = pvn_lib_initiliaze(reinterpret_cast<void*>(0x92000000), 0x2000000);
        log = ::testing::internal::GetCapturedStdout();
        ASSERT_EQ(result, 0) << log;
    }
    void TearDown() override
    {
        // A test that stopped early may have left the worker paused, so it is resumed before the
        // shutdown.
        Device::SetWorkerPaused(false);
        ::testing::internal::CaptureStdout();
        pvn_lib_deinitilize();
        ::testing::internal::GetCapturedStdout();
    }
    Testing::StreamingDeviceRoot root;
    std::string file;
    std::string log;
    int result = 0;
};

TEST(PvnLibWithoutDevice, InitialisationFailsClearly)
{
    Testing::TempPlatformRoot root;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(pvn_lib_initiliaze(reinterpret_cast<void*>(0x92000000), 0x2000000), -1);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "PVN [USER] [pvn_lib_initiliaze] cannot open PVN device file pvn_dev\n");
    EXPECT_EQ(pvn_lib_open_file("/etc/hostname"), -1);
    EXPECT_EQ(pvn_lib_enter_request(0, 0, 0, 0, 0), PVN_ERROR_NO_REQUEST);
}

TEST_F(PvnLib, InitialisationReportsTheEngineAndMapsTheTimer)
{
    EXPECT_NE(log.find("PVN [USER] [pvn_lib_show_engine_info] pipeline id 0\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[pvn_lib_show_engine_info] streaming block size : 8192\n"), std::string::npos);
    EXPECT_NE(log.find("[pvn_lib_show_engine_info] input_queue size mask: 1023\n"), std::string::npos);
    EXPECT_NE(log.find("[pvn_lib_initialize_timer] HW timer mapped to user memory"), std::string::npos);
    EXPECT_EQ(pvn_lib_get_streaming_block_size(), 8192);
    EXPECT_GT(pvn_lib_get_us_time(), 0u);
}

// Counter times nanoseconds, divided by 1000, needs a 64-bit product: 4294967295 * 30518 / 1000 =
// 131073811908, which is itself beyond 32 bits.
TEST_F(PvnLib, MicrosecondsAreComputedInSixtyFourBits)
{
    volatile uint32_t counter = 0xFFFFFFFF;
    // The mapped counter is put back at the end, because the replacement is a local variable that
    // dies with the test.
    volatile uint32_t* saved = pvn_lib.timer_counter;
    pvn_lib.timer_counter = &counter;
    pvn_lib.timer_interval_ns = 1000;
    EXPECT_EQ(pvn_lib_get_timer_counter(), 0xFFFFFFFFu);
    EXPECT_EQ(pvn_lib_get_us_time(), 4294967295ull);
    pvn_lib.timer_interval_ns = 30518;
    EXPECT_EQ(pvn_lib_get_us_time(), 0xFFFFFFFFull * 30518 / 1000);
    pvn_lib.timer_counter = saved;
}

// The same file can be open in many slots, here 0 to 29. After 7 is closed it is the only free
// one, so the next open must return it.
TEST_F(PvnLib, FileSlotsAreHandedOutLowestFirstAndReusedAfterClose)
{
    std::vector<int> slots;
    for (int i = 0; i < 30; ++i)
        slots.push_back(pvn_lib_open_file(file.c_str()));
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(slots[i], i);
    EXPECT_EQ(pvn_lib_open_file(file.c_str()), -1) << "all 30 slots in use";
    ::testing::internal::CaptureStdout();
    pvn_lib_close_file(7);
    pvn_lib_close_file(7); // a free slot is not closed twice
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "PVN [USER] [pvn_lib_close_file] closing file with handle 7\n"
                   "PVN [USER] [pvn_lib_close_file] file with handle 7 closed\n");
    EXPECT_EQ(pvn_lib_open_file(file.c_str()), 7);
    EXPECT_EQ(pvn_lib_open_file((root.Path() + "/missing").c_str()), -1);
}

// With the worker paused, 1024 requests use up the pool and one more is refused. Three carry key
// 42 and 1021 carry key 7. A cancel returns how many it newly cancelled, and once the worker has
// run, 3 cancelled and 1021 read make up the 1024.
TEST_F(PvnLib, AFullRequestPoolRefusesAndCancellingCountsOutstandingOnly)
{
    const int slot = pvn_lib_open_file(file.c_str());
    ASSERT_GE(slot, 0);
    Device::SetWorkerPaused(true);
    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ(pvn_lib_enter_request(slot, i % 64, (i % 4096) * 8192, 1000, i < 3 ? 42 : 7), 0) << i;
    EXPECT_EQ(pvn_lib_enter_request(slot, 0, 0, 1000, 9), PVN_ERROR_NO_REQUEST);
    EXPECT_EQ(pvn_lib_cancel_requests(slot, 5), 0) << "no request carries key 5";
    EXPECT_EQ(pvn_lib_cancel_requests(slot, 42), 3);
    EXPECT_EQ(pvn_lib_cancel_requests(slot, 42), 0) << "already cancelled";
    Device::SetWorkerPaused(false);
    ASSERT_TRUE(Device::WaitUntilIdle(10000));
    EXPECT_EQ(Device::PagesCancelled(), 3u);
    EXPECT_EQ(Device::PagesRead(), 1021u);
    EXPECT_EQ(pvn_lib_cancel_requests(slot, 7), 0) << "served requests are not outstanding";
    EXPECT_EQ(pvn_lib_enter_request(slot, 0, 0, 1000, 9), 0) << "records came back";
}

// Waits, without touching the device, for what its worker does by itself.
bool WaitForWorker(const std::function<bool()>& condition)
{
    // The steady clock ignores changes to the system time. The condition is tried before the
    // deadline, so it runs at least once.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// An idle worker sleeps until the library wakes it: a request entered then is
// served, and meanwhile the time stamps' counter still runs.
TEST_F(PvnLib, AnIdleWorkerServesTheRequestThatWakesItAndTheCounterRuns)
{
    const int slot = pvn_lib_open_file(file.c_str());
    ASSERT_GE(slot, 0);
    ASSERT_TRUE(Device::WaitUntilIdle(10000));
    // The state is found by its byte offset in the control area. The worker may change it
    // meanwhile, hence the atomic load.
    const auto* state = reinterpret_cast<const uint32_t*>(static_cast<const char*>(pvn_lib.control_area) +
                                                          pvn_lib.info.pipelines[0].state);
    EXPECT_EQ(__atomic_load_n(state, __ATOMIC_ACQUIRE), static_cast<uint32_t>(PVN_PIPELINE_STATE_SLEEPING));

    // Long past the refreshes that the idle wait above may have caused.
    const uint64_t before = pvn_lib_get_us_time();
    EXPECT_TRUE(WaitForWorker([&] { return pvn_lib_get_us_time() > before + 500000; }))
        << "the counter stands still";

    // Page 5 starts at byte 40960 of the file and must arrive 24576 bytes into the area; with two
    // different positions, a mix-up would show.
    constexpr int kPage = 5;
    constexpr int kDestination = 3 * PVN_STREAMING_BLOCK_SIZE;
    ASSERT_EQ(pvn_lib_enter_request(slot, kPage, kDestination, 1000, 1), 0);
    ASSERT_TRUE(WaitForWorker([] { return Device::PagesRead() == 1; })) << "the request was not served";
    std::ifstream in(file, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Maps the same physical range again, read-only and with its content kept, to see what the
    // worker wrote.
    Platform::PhysicalMemoryWindow area;
    ASSERT_TRUE(area.Map(0x92000000, 0x2000000, Platform::PhysicalMemoryWindow::Access::ReadOnly,
                         Platform::PhysicalMemoryWindow::Content::Keep));
    EXPECT_EQ(std::memcmp(static_cast<const char*>(area.GetAddress()) + kDestination,
                          bytes.data() + kPage * PVN_STREAMING_BLOCK_SIZE, PVN_STREAMING_BLOCK_SIZE),
              0);
}

// Slots run from 0 to 29, so -1 and 30 lie just outside, while 3 is in range but closed.
// Cancelling on a bad slot finds nothing and returns 0 instead of an error.
TEST_F(PvnLib, RequestsOfABadSlotAreRefused)
{
    EXPECT_EQ(pvn_lib_enter_request(-1, 0, 0, 0, 0), PVN_ERROR_NO_REQUEST);
    EXPECT_EQ(pvn_lib_enter_request(30, 0, 0, 0, 0), PVN_ERROR_NO_REQUEST);
    EXPECT_EQ(pvn_lib_enter_request(3, 0, 0, 0, 0), PVN_ERROR_NO_REQUEST) << "slot not open";
    EXPECT_EQ(pvn_lib_cancel_requests(31, 0), 0);
}
} // namespace
} // namespace Quorvane
