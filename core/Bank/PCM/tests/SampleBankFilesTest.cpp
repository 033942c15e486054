#include "Bank/PCM/SampleBankFlat.h"

#include "Engine/StreamingManager.h"
#include "Engine/pvn_lib.h"
#include "Engine/tests/StreamingTestSupport.h"
#include "FlatBankTestSupport.h"
#include "Storage/SubRateBlocker.h"

#include <gtest/gtest.h>

namespace Quorvane
{
namespace
{
using namespace Testing;

// The streaming library started over the device's window, quietly; null if
// it did not start. An earlier test in the process may have left it running.
StreamingManager* StartStreaming()
{
    ::testing::internal::CaptureStdout();
    pvn_lib_deinitilize();
    const int result = pvn_lib_initiliaze(reinterpret_cast<void*>(0x92000000), 0x2000000);
    ::testing::internal::GetCapturedStdout();
    if (result != 0)
        return nullptr;
    StreamingManager* streaming = StreamingManager::GetInstance();
    streaming->Initialize();
    return streaming;
}

// The bank opens and closes its data files through the streaming manager,
// which holds them on the streaming device.
TEST(SampleBankFiles, DataFilesOpenAndCloseThroughTheStreamingManager)
{
    StreamingDeviceRoot device;
    TempDataRoot root;
    StreamingManager* streaming = StartStreaming();
    ASSERT_NE(streaming, nullptr);

    TestBankBuilder builder;
    builder.AddSourceSample({.fileIndex = 0});
    builder.AddSourceSample({.fileIndex = 1});
    builder.AddSimpleMultiSample();
    {
        SampleBankFlat bank(ToBuffer(builder.Finish()));
        const std::string file0 = bank.GetPcmFilePath(0);
        WriteFile(file0, std::vector<uint8_t>(64 + 2000));

        SampleDataSourceBase* source = bank.GetSample(0)->GetMutableSampleDataSource();
        const int handle = source->GetFileHandle();
        ASSERT_GE(handle, 0);
        EXPECT_EQ(streaming->GetNumOpenFiles(), 1u);
        EXPECT_EQ(bank.GetPcmFileHandle(0), handle);
        EXPECT_EQ(source->GetFileHandle(), handle); // kept, not opened again

        // A missing file leaves -1 and is tried again on the next ask.
        SampleDataSourceBase* missing = bank.GetSample(1)->GetMutableSampleDataSource();
        EXPECT_EQ(missing->GetFileHandle(), -1);
        WriteFile(bank.GetPcmFilePath(1), std::vector<uint8_t>(64 + 2000));
        EXPECT_GE(missing->GetFileHandle(), 0);
        EXPECT_EQ(streaming->GetNumOpenFiles(), 2u);

        // Only data files 0 to 127; the list does not grow for others.
        EXPECT_EQ(bank.OpenPcmFile(128), -1);
        EXPECT_EQ(bank.OpenPcmFile(-1), -1);
        EXPECT_EQ(bank.GetNumPcmFileHandles(), 2);

        bank.ClosePcmFile(0);
        EXPECT_EQ(bank.GetPcmFileHandle(0), -1);
        EXPECT_EQ(streaming->GetNumOpenFiles(), 1u);
        bank.ClosePcmFile(0);
        bank.ClosePcmFile(50);
    }
    // The bank closed file 1 when it went.
    EXPECT_EQ(streaming->GetNumOpenFiles(), 0u);
}
// What a hold of the slice sees as it begins: the bank's handle and the
// slot the streaming manager has for the file by then.
struct ReopenBlockProbe
{
    static inline const SampleBankBase* bank = nullptr;
    static inline std::string path;
    static inline int blocks = 0;
    static inline int bankHandle = -2;
    static inline int pathSlot = -2;
    static void Begin()
    {
        ++blocks;
        bankHandle = bank->GetPcmFileHandle(0);
        StreamingManager* streaming = StreamingManager::GetInstance();
        pathSlot = streaming->GetFileHandle(path);
        streaming->CloseFile(pathSlot);
    }
    static void End() {}
};

TEST(SampleBankFiles, AReopenedDataFileIsOpenedBeforeTheHoldAndItsOldSlotClosedAfter)
{
    StreamingDeviceRoot device;
    TempDataRoot root;
    StreamingManager* streaming = StartStreaming();
    ASSERT_NE(streaming, nullptr);

    TestBankBuilder builder;
    builder.AddSourceSample({.fileIndex = 0});
    builder.AddSimpleMultiSample();
    {
        SampleBankFlat bank(ToBuffer(builder.Finish()));
        const std::string path = bank.GetPcmFilePath(0);
        WriteFile(path, std::vector<uint8_t>(64 + 2000));
        ReopenBlockProbe::bank = &bank;
        ReopenBlockProbe::path = path;
        const SubRateBlocker::Hook oldBegin = SubRateBlocker::GetBeginHook();
        const SubRateBlocker::Hook oldEnd = SubRateBlocker::GetEndHook();
        SubRateBlocker::Install(&ReopenBlockProbe::Begin, &ReopenBlockProbe::End);

        struct Case
        {
            const char* what;
            bool openBefore;
        };
        for (const Case& c : {Case{"a file not open yet", false}, Case{"an open file", true}})
        {
            const int old = c.openBefore ? bank.OpenPcmFile(0) : -1;
            ReopenBlockProbe::blocks = 0;
            ::testing::internal::CaptureStdout();
            bank.ReopenPcmFile(0);
            const std::string out = ::testing::internal::GetCapturedStdout();
            const int handle = bank.GetPcmFileHandle(0);
            EXPECT_GE(handle, 0) << c.what;
            EXPECT_EQ(ReopenBlockProbe::blocks, 1) << c.what << ": one hold, for the swap";
            EXPECT_EQ(ReopenBlockProbe::bankHandle, old) << c.what;
            EXPECT_EQ(ReopenBlockProbe::pathSlot, handle) << c.what << ": opened before the hold";
            EXPECT_NE(handle, old) << c.what;
            if (old >= 0)
                EXPECT_NE(out.find("closing file with handle " + std::to_string(old)), std::string::npos)
                    << c.what << ": the old slot is closed after the hold";
            EXPECT_EQ(streaming->GetNumOpenFiles(), 1u) << c.what;
            ::testing::internal::CaptureStdout();
            bank.ClosePcmFile(0);
            ::testing::internal::GetCapturedStdout();
            EXPECT_EQ(streaming->GetNumOpenFiles(), 0u) << c.what << ": the bank holds one reference";
        }

        // A file that cannot be opened leaves no handle, as an open would.
        std::filesystem::remove(path);
        ReopenBlockProbe::blocks = 0;
        bank.ReopenPcmFile(0);
        EXPECT_EQ(bank.GetPcmFileHandle(0), -1);
        SubRateBlocker::Install(oldBegin, oldEnd);
    }
    EXPECT_EQ(streaming->GetNumOpenFiles(), 0u);
}
} // namespace
} // namespace Quorvane
