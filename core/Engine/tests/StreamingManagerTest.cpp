/*
 * Checks how StreamingManager keeps the ring of each StreamingBuffer supplied with 8192-byte pages
 * from sample files, and how it shares and closes those files. Each test opens a file in SetUp,
 * starts buffers through a FakeSampleSource holding its slot, and plays the DSP's part with
 * ConsumeBytesInBuffer, which frees room and asks for more pages. With the device's worker paused,
 * requests pile up unread, so fill levels and page orders can be compared exactly. Tests that need
 * the data itself let the worker run and wait until it is idle.
 */
#include "Engine/StreamingManager.h"

#include "StreamingTestSupport.h"
#include "platform/PhysicalMemory/PhysicalMemory.h"
#include "platform/PvnDevice/PvnDevice.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstring>
#include <fstream>
#include <memory>

namespace Quorvane
{
namespace
{
namespace Device = Platform::PvnDevice;
using Platform::PhysicalMemoryWindow;

// Adds up what the manager reports. Despite the name, pages count as soon as they are requested,
// even with the worker paused, and cancelled pages come back as a negative number.
struct ByteCounter : StreamingManager::Listener
{
    int total = 0;
    std::vector<int> reports;
    void BytesRead(int bytes) override
    {
        total += bytes;
        reports.push_back(bytes);
    }
};

class Streaming : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Pages 0 to 47 are full and page 48 holds the last 1000 bytes, so the tests can also read
        // a partly filled page.
        file = root.MakeFile("sample.raw", kFilePages * 8192 + 1000);
        ::testing::internal::CaptureStdout();
        // The area of 0x2000000 bytes has room for 256 rings of 0x20000 bytes, 16 pages each.
        const int result = pvn_lib_initiliaze(reinterpret_cast<void*>(0x92000000), 0x2000000);
        ::testing::internal::GetCapturedStdout();
        ASSERT_EQ(result, 0);
        manager = std::make_unique<StreamingManager>();
        manager->Initialize();
        manager->AddListener(&counter);
        slot = manager->OpenFile(file);
        ASSERT_GE(slot, 0);
        source = std::make_unique<Testing::FakeSampleSource>(slot);
    }
    void TearDown() override
    {
        // The pause is a setting of the device and not of the manager, so a test that left it on
        // would also stall what follows.
        Device::SetWorkerPaused(false);
        ::testing::internal::CaptureStdout();
        // Done while the listener and the files under root still exist; both are destroyed only
        // after TearDown.
        manager.reset();
        ::testing::internal::GetCapturedStdout();
    }
    // Frame whose absolute byte lies in the given page (header 44, 4 bytes a frame).
    static int FrameInPage(int page, int byteInPage = 100) { return (page * 8192 + byteInPage - 44) / 4; }
    static constexpr int kFilePages = 48;
    Testing::StreamingDeviceRoot root;
    std::string file;
    std::unique_ptr<StreamingManager> manager;
    std::unique_ptr<Testing::FakeSampleSource> source;
    ByteCounter counter;
    int slot = -1;
};

TEST_F(Streaming, StreamsASampleFilePageByPageIntoTheArea)
{
    PhysicalMemoryWindow area;
    ASSERT_TRUE(area.Map(0x92000000, 0x2000000, PhysicalMemoryWindow::Access::ReadOnly,
                         PhysicalMemoryWindow::Content::Keep));
    std::ifstream in(file, std::ios::binary);
    auto md5 = [](const uint8_t* data)
    {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_Digest(data, 8192, digest, &length, EVP_md5(), nullptr);
        return std::string(reinterpret_cast<char*>(digest), length);
    };
    auto filePage = [&](int page)
    {
        // Starts as zeros, so the 7192 bytes past the end of the file in page 48 are expected to
        // be zero in the ring too.
        std::vector<uint8_t> bytes(8192, 0);
        // Reading the short last page sets the stream's fail bit, and a later seek would then do
        // nothing.
        in.clear();
        in.seekg(static_cast<std::streamoff>(page) * 8192);
        in.read(reinterpret_cast<char*>(bytes.data()), 8192);
        return bytes;
    };

    const int firstPage = 2;
    const int endPage = kFilePages; // the last, partly filled page of the file
    StreamingBuffer* buffer =
        manager->InitializeBuffer(source.get(), FrameInPage(firstPage), FrameInPage(endPage, 900), false, 0,
                                  false, 0, StreamingBuffer::kRateOne);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->GetIndex(), 255) << "the top of the free stack";
    EXPECT_EQ(buffer->GetFirstPage(), firstPage);
    EXPECT_EQ(buffer->GetEndPage(), endPage);

    int checked = 0;
    // There are 47 pages to compare, 2 to 48. The limit of 200 ticks ends the loop if requests
    // ever stop coming.
    for (int tick = 0; tick < 200 && checked < endPage - firstPage + 1; ++tick)
    {
        // Pages are counted when requested, so the worker has to finish before their bytes can be
        // compared.
        ASSERT_TRUE(Device::WaitUntilIdle(10000));
        const int requested = counter.total / 8192;
        // Compares all pages requested so far before more are consumed, because the ring is
        // reused: the 17th page lands at offset 0 again, on top of the first.
        for (; checked < requested; ++checked)
        {
            const uint8_t* inArea =
                static_cast<const uint8_t*>(area.GetAddress()) + 255 * 0x20000 + (checked * 8192) % 0x20000;
            EXPECT_EQ(md5(inArea), md5(filePage(firstPage + checked).data()))
                << "page " << firstPage + checked;
        }
        // The DSP plays one page a tick.
        manager->ConsumeBytesInBuffer(buffer, 8192, StreamingBuffer::kRateOne);
    }
    EXPECT_EQ(checked, endPage - firstPage + 1);
    EXPECT_TRUE(buffer->IsEnded());
    EXPECT_EQ(Device::PagesRead(), static_cast<uint64_t>(checked));
    manager->FreeBuffer(buffer);
}

// Both limits have to be met before requests stop. Two pages already give 84 ms, more than 64, but
// just 16384 bytes; three give 24576, and only the fourth, with 32768, passes 32767.
TEST_F(Streaming, RequestsUntilSixtyFourMillisecondsAndThirtyTwoKilobytesAreQueued)
{
    Device::SetWorkerPaused(true);
    StreamingBuffer* buffer = manager->InitializeBuffer(source.get(), FrameInPage(0), FrameInPage(40), false,
                                                        0, false, 0, StreamingBuffer::kRateOne);
    ASSERT_NE(buffer, nullptr);
    // 2048 frames a page at rate 1: 42 ms each; the fourth page passes 32767 bytes.
    EXPECT_EQ(buffer->GetFilled(), 4 * 8192);
    EXPECT_EQ(counter.total, 4 * 8192);
    EXPECT_EQ(buffer->RequestReadPages(StreamingBuffer::kRateOne, 0), 170) << "nothing more: 170 ms queued";
    // A slow rate makes each page last longer, a fast one shorter.
    EXPECT_EQ(buffer->RequestReadPages(StreamingBuffer::kRateOne / 2, 0), 341);
    // Here time is the limit. A page counts as 10 ms, rounded down, so 42 + 10 + 10 = 62 is still
    // short of 64 and a third page is needed.
    EXPECT_EQ(buffer->RequestReadPages(StreamingBuffer::kRateOne * 4, 0), 0);
    EXPECT_EQ(buffer->GetFilled(), 7 * 8192) << "42 ms queued, 10 ms a page: three more";
}

TEST_F(Streaming, CachedFramesCountAsBufferedTime)
{
    Device::SetWorkerPaused(true);
    // 70 ms held in memory: only the bytes are missing.
    StreamingBuffer* buffer = manager->InitializeBuffer(source.get(), FrameInPage(0), FrameInPage(40), false,
                                                        0, false, 70 * 48, StreamingBuffer::kRateOne);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->GetFilled(), 4 * 8192);
    // The 170 ms are the four pages in the ring; the 70 ms from memory counted only when the
    // buffer was started.
    EXPECT_EQ(buffer->RequestReadPages(StreamingBuffer::kRateOne, 0), 170);
}

// A page lasts under 3 ms at this rate, so even 16 of them stay below 64 ms, and it is the size of
// the ring that stops the requests.
TEST_F(Streaming, AFullRingRequestsNothing)
{
    Device::SetWorkerPaused(true);
    StreamingBuffer* buffer = manager->InitializeBuffer(source.get(), FrameInPage(0), FrameInPage(40), false,
                                                        0, false, 0, StreamingBuffer::kRateOne * 16);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->GetFilled(), 0x20000) << "at 16 times the rate the ring fills up";
    // Pages are requested whole: 8191 free bytes bring no request, and one byte more brings
    // exactly one page, which fills the ring again.
    manager->ConsumeBytesInBuffer(buffer, 8191, StreamingBuffer::kRateOne * 16);
    EXPECT_EQ(buffer->GetFilled(), 0x20000 - 8191) << "8191 bytes free is not a page";
    manager->ConsumeBytesInBuffer(buffer, 1, StreamingBuffer::kRateOne * 16);
    EXPECT_EQ(buffer->GetFilled(), 0x20000);
    EXPECT_EQ(buffer->GetReadPosition(), 8192);
}

// The short loop spans 3 pages and fits into the ring, so its buffer ends like an unlooped one
// once the pages are in. The long loop has 18 pages, more than the ring's 16, so requests have to
// jump from page 38 back to 21.
TEST_F(Streaming, PageOrderFollowsDirectionAndLoop)
{
    Device::SetWorkerPaused(true);
    struct Case
    {
        const char* name;
        int start, end, loopFrom;
        bool loop, reverse;
        std::vector<int> pages;
        bool ended;
    };
    const std::vector<Case> cases = {
        {"forward", 3, 6, 0, false, false, {3, 4, 5, 6}, true},
        {"reverse", 9, 5, 0, false, true, {9, 8, 7, 6, 5}, true},
        {"short loop ends", 1, 4, 2, true, false, {1, 2, 3, 4}, true},
        {"long loop wraps",
         20,
         38,
         21,
         true,
         false,
         {20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 21, 22},
         false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // At 16 times the rate every page asks for the next; 4 pages of room per tick.
        StreamingBuffer* buffer =
            manager->InitializeBuffer(source.get(), FrameInPage(c.start), FrameInPage(c.end), c.loop,
                                      FrameInPage(c.loopFrom), c.reverse, 0, StreamingBuffer::kRateOne * 16);
        ASSERT_NE(buffer, nullptr);
        std::vector<int> pages;
        int page = c.start;
        int requested = buffer->GetFilled() / 8192;
        auto follow = [&](int count)
        {
            for (int i = 0; i < count && pages.size() < c.pages.size(); ++i)
            {
                pages.push_back(page);
                // Models the expected order: one step at a time towards the end page, then back to
                // the loop's first page. The unlooped cases stop at the end page because their
                // list is complete there.
                if (page != c.end)
                    page += c.reverse ? -1 : 1;
                else
                    page = c.loopFrom;
            }
        };
        follow(requested);
        // Only the long loop has pages left at this point: the first fill took 16 pages, 20 to 35,
        // so 36 must be next.
        EXPECT_EQ(buffer->GetNextPage(),
                  pages.size() < c.pages.size() ? c.pages[pages.size()] : buffer->GetNextPage());
        while (!buffer->IsEnded() && pages.size() < c.pages.size())
        {
            const int before = buffer->GetFilled();
            manager->ConsumeBytesInBuffer(buffer, 4 * 8192, StreamingBuffer::kRateOne * 16);
            // Four pages are consumed in each round, so whatever the level shows above the old one
            // less four pages was newly requested.
            follow((buffer->GetFilled() - (before - 4 * 8192)) / 8192);
        }
        EXPECT_EQ(pages, c.pages);
        EXPECT_EQ(buffer->IsEnded(), c.ended);
        manager->FreeBuffer(buffer);
    }
}

// Pages are read whole, so between the end of the loop and its start the ring holds frames that
// must not be played: the rest of the end page and the part of the loop page before the loop
// frame.
TEST_F(Streaming, LoopSkipFramesSpanTheEndAndTheLoopStart)
{
    Device::SetWorkerPaused(true);
    const int endFrame = FrameInPage(30, 400);
    const int loopFrame = FrameInPage(10, 800);
    StreamingBuffer* buffer = manager->InitializeBuffer(source.get(), FrameInPage(5), endFrame, true,
                                                        loopFrame, false, 0, StreamingBuffer::kRateOne);
    ASSERT_NE(buffer, nullptr);
    // The end frame itself is played, so the skip begins one frame after it.
    const int endAbs = 44 + (endFrame + 1) * 4;
    const int loopAbs = 44 + loopFrame * 4;
    // With these frames endAbs is 246164 and loopAbs is 82720. That leaves 7788 bytes after the
    // end on page 30 and 800 before the start on page 10, together 8588 bytes or 2147 frames.
    EXPECT_EQ(buffer->GetLoopSkipFrames(), (31 * 8192 - endAbs + loopAbs - 10 * 8192) / 4);
    EXPECT_FALSE(buffer->IsShortLoop());
    EXPECT_EQ(buffer->GetFramesPerPage(), 2048);
}

TEST_F(Streaming, FreeingCancelsOutstandingPagesAndReportsThem)
{
    // With the worker stopped none of the three pages can be read before the buffer is freed, so
    // all 24576 bytes must be reported back.
    Device::SetWorkerPaused(true);
    StreamingBuffer* buffer = manager->InitializeBuffer(source.get(), FrameInPage(0), FrameInPage(2), false,
                                                        0, false, 0, StreamingBuffer::kRateOne);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(counter.total, 3 * 8192);
    manager->FreeBuffer(buffer);
    EXPECT_EQ(counter.reports.back(), -24576);
    EXPECT_EQ(counter.total, 0);
    EXPECT_EQ(manager->GetNumFreeBuffers(), 256u);
    // A second push would put the same buffer on the free stack twice, and two voices could then
    // be given one ring.
    manager->FreeBuffer(buffer);
    EXPECT_EQ(manager->GetNumFreeBuffers(), 256u) << "a free buffer is not pushed twice";
    Device::SetWorkerPaused(false);
    ASSERT_TRUE(Device::WaitUntilIdle(10000));
    EXPECT_EQ(Device::PagesRead(), 0u);
}

// A refusal by the device must leave the buffer as it was: still usable, nothing counted and the
// same page next, so that a later tick can repeat the request.
TEST_F(Streaming, ARefusedPageIsNotCountedAndIsAskedForAgain)
{
    Device::SetWorkerPaused(true);
    // Use up the device's request records from another file.
    const std::string other = root.MakeFile("other.raw", 8192, 2);
    const int otherSlot = manager->OpenFile(other);
    int entered = 0;
    // Nothing is read during the pause, so no record comes back and the loop ends at the first
    // refusal.
    while (pvn_lib_enter_request(otherSlot, 0, 0, 0, 999) == 0)
        ++entered;
    EXPECT_EQ(entered, 1024);
    const int before = counter.total;
    StreamingBuffer* buffer = manager->InitializeBuffer(source.get(), FrameInPage(0), FrameInPage(10), false,
                                                        0, false, 0, StreamingBuffer::kRateOne);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->GetFilled(), 0);
    EXPECT_EQ(buffer->GetNextPage(), 0);
    EXPECT_EQ(counter.total, before);
    Device::SetWorkerPaused(false);
    ASSERT_TRUE(Device::WaitUntilIdle(10000));
    // Consumes nothing; the call is there for the request that goes with it, now that the worker
    // has given the records back.
    manager->ConsumeBytesInBuffer(buffer, 0, StreamingBuffer::kRateOne);
    EXPECT_EQ(buffer->GetFilled(), 4 * 8192) << "the next tick asks again";
    EXPECT_EQ(buffer->GetNextPage(), 4);
}

TEST_F(Streaming, ZeroOrNegativeRatesAreRefused)
{
    for (int rate : {0, -67108864})
    {
        SCOPED_TRACE(rate);
        EXPECT_EQ(manager->InitializeBuffer(source.get(), 0, 1000, false, 0, false, 0, rate), nullptr);
    }
    StreamingBuffer* buffer =
        manager->InitializeBuffer(source.get(), 0, 100000, false, 0, false, 0, StreamingBuffer::kRateOne);
    ASSERT_NE(buffer, nullptr);
    // The rate is checked for the request but not for the consumption: one of the four pages is
    // taken off, no new one is asked for, and -1 tells the caller so.
    EXPECT_EQ(manager->ConsumeBytesInBuffer(buffer, 8192, 0), -1);
    EXPECT_EQ(buffer->GetFilled(), 3 * 8192) << "what was played is still consumed";
}

TEST_F(Streaming, BuffersAndFilesRunOutCleanly)
{
    Testing::FakeSampleSource closed(-1);
    EXPECT_EQ(manager->InitializeBuffer(&closed, 0, 1000, false, 0, false, 0, StreamingBuffer::kRateOne),
              nullptr);
    Device::SetWorkerPaused(true);
    std::vector<StreamingBuffer*> taken;
    // Frames 0 to 10 all lie in page 0, so each buffer asks for one page. That makes 256 requests
    // in all, well within the device's 1024 records, and only the buffers run out.
    for (int i = 0; i < 256; ++i)
        taken.push_back(
            manager->InitializeBuffer(source.get(), 0, 10, false, 0, false, 0, StreamingBuffer::kRateOne));
    EXPECT_EQ(taken.front()->GetIndex(), 255);
    EXPECT_EQ(taken.back()->GetIndex(), 0);
    EXPECT_EQ(manager->InitializeBuffer(source.get(), 0, 10, false, 0, false, 0, StreamingBuffer::kRateOne),
              nullptr);
    for (StreamingBuffer* buffer : taken)
        manager->FreeBuffer(buffer);
}

TEST_F(Streaming, FilesAreSharedByPathAndClosedWithTheirLastUser)
{
    // Every successful lookup takes a reference, also GetFileHandle. With the one from SetUp there
    // are three, so the first two closes only count down and the third reaches the device.
    EXPECT_EQ(manager->OpenFile(file), slot);
    EXPECT_EQ(manager->GetFileHandle(file), slot);
    EXPECT_EQ(manager->GetFileHandle(root.Path() + "/not-open"), -1);
    EXPECT_TRUE(manager->CloseFile(slot));
    EXPECT_TRUE(manager->CloseFile(slot));
    EXPECT_EQ(manager->GetNumOpenFiles(), 1u);
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(manager->CloseFile(slot));
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("closing file with handle"), std::string::npos)
        << "closed on the device by the last user";
    EXPECT_EQ(manager->GetNumOpenFiles(), 0u);
    EXPECT_FALSE(manager->CloseFile(slot));
    EXPECT_EQ(manager->OpenFile(root.Path()), -1) << "a folder is no sample file";
    EXPECT_EQ(manager->OpenFile(root.Path() + "/missing"), -1);
}

TEST_F(Streaming, AReopenedFileMovesItsUsersToANewSlotAndLeavesTheOldOneOpenUntilItIsRetired)
{
    EXPECT_EQ(manager->OpenFile(file), slot);
    // Neither a slot nor the -1 for "none", so the check below shows that ReopenFile has set it.
    int retired = -2;
    const int fresh = manager->ReopenFile(file, retired);
    ASSERT_GE(fresh, 0);
    EXPECT_NE(fresh, slot);
    EXPECT_EQ(retired, slot);
    EXPECT_EQ(manager->GetFileHandle(file), fresh) << "the path's users are on the new slot";
    EXPECT_EQ(manager->GetNumOpenFiles(), 1u);
    EXPECT_FALSE(manager->CloseFile(slot)) << "the old slot is no longer the path's";
    // A reader of the old slot is still served until it is retired.
    StreamingBuffer* buffer =
        manager->InitializeBuffer(source.get(), 0, 4000, false, 0, false, 0, StreamingBuffer::kRateOne);
    ASSERT_NE(buffer, nullptr);
    EXPECT_GT(counter.total, 0) << "pages are still asked of the old slot";
    EXPECT_TRUE(Device::WaitUntilIdle(10000));
    // The buffer reads through the old slot, so it is given back before that slot is closed.
    manager->FreeBuffer(buffer);
    ::testing::internal::CaptureStdout();
    manager->CloseRetiredFile(retired);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("closing file with handle " + std::to_string(retired)), std::string::npos);
    // Three references (the fixture's, one open and one handle look-up) on the new slot.
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(manager->CloseFile(fresh));
    EXPECT_EQ(manager->GetNumOpenFiles(), 1u);
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(manager->CloseFile(fresh));
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(manager->GetNumOpenFiles(), 0u);

    // No user was left, so there is no old slot to retire and the call acts like a plain open.
    const int alone = manager->ReopenFile(file, retired);
    EXPECT_GE(alone, 0) << "a file not open is opened";
    EXPECT_EQ(retired, -1);
    EXPECT_EQ(manager->ReopenFile(root.Path() + "/missing", retired), -1);
    EXPECT_EQ(retired, -1);
    EXPECT_EQ(manager->GetFileHandle(file), alone) << "a failed reopen of another path changes nothing";
}

TEST_F(Streaming, ManyOpensOverTheLifeOfTheProcess)
{
    // Opening and closing again and again must not use up the device's 30 slots.
    for (int i = 0; i < 100; ++i)
    {
        const std::string path = root.MakeFile("f" + std::to_string(i % 3), 8192, i);
        // The fixture's own file holds one of the 30 slots. If each pass lost one, the open would
        // fail at i = 29, long before the 100 passes are over.
        const int s = manager->OpenFile(path);
        ASSERT_GE(s, 0) << i;
        ::testing::internal::CaptureStdout();
        EXPECT_TRUE(manager->CloseFile(s));
        ::testing::internal::GetCapturedStdout();
    }
}
} // namespace
} // namespace Quorvane
