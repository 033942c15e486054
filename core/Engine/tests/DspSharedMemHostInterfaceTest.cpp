/*
 * Tests the host's end of the shared-memory exchange with the DSP, with the test playing the DSP.
 * The fixture maps the status area writable, and the tests then stage counters and blocks on one
 * side and check how the host reacts on the other. Parameter blocks go out through a ring of four
 * slots picked by the write counter. Status comes back through two blocks, picked by the low bit
 * of the status read counter. Two tests build their own host, one in memory full of other bytes
 * and one whose windows cannot be mapped.
 */
#include "Engine/DspSharedMemHostInterface.h"

#include "Engine/AudioTick.h"
#include "TempPlatformRoot.h"
#include "platform/PhysicalMemory/PhysicalMemory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>

namespace Quorvane
{
namespace
{
using Platform::PhysicalMemoryWindow;

class HostInterface : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The tick is static and outlives each test, so it is set before the host is built; the
        // first test expects the working block to carry tick 1.
        AudioTick::sCurrent = 1;
        host = std::make_unique<DspSharedMemHostInterface>();
        ASSERT_TRUE(host->IsMapped());
        // The test plays the DSP: it maps the status area writable.
        ASSERT_TRUE(dspSide.Map(DspSharedMemHostInterface::kStatusAreaBase, sizeof(DspStatusMem),
                                PhysicalMemoryWindow::Access::ReadWrite,
                                PhysicalMemoryWindow::Content::Keep));
        status = static_cast<DspStatusMem*>(dspSide.GetAddress());
        // The host hands out a const view, but the tests must set its counters directly to stage a
        // given position in the ring.
        shared = const_cast<DspSharedMem*>(host->GetSharedMem());
    }

    // Declared first so that it is built before the host and the window and destroyed after both,
    // as members go in reverse order.
    Testing::TempPlatformRoot root;
    std::unique_ptr<DspSharedMemHostInterface> host;
    PhysicalMemoryWindow dspSide;
    DspStatusMem* status = nullptr;
    DspSharedMem* shared = nullptr;
};

TEST_F(HostInterface, StartsWithTheRingInitialised)
{
    EXPECT_EQ(DspSharedMemHostInterface::GetInstance(), host.get());
    EXPECT_EQ(shared->writeCounter, 1);
    EXPECT_EQ(shared->statusReadCounter, 0);
    EXPECT_EQ(shared->voiceModelTypes[9], 0u);
    for (const AudioRateParams& block : shared->ring)
    {
        EXPECT_EQ(block.debug.outputFrequency, 997);
        EXPECT_EQ(block.workList.last, -1);
    }
    EXPECT_EQ(host->GetWorkingParams().tick, 1);
    EXPECT_EQ(host->GetPcmPoolLength(), 0x2C000000u);
    // The valid indexes end at 9 for voice models and at 87 for effects; one past either end
    // returns false.
    EXPECT_TRUE(host->SetVoiceModelType(9, 0x51));
    EXPECT_FALSE(host->SetVoiceModelType(10, 0x51));
    EXPECT_TRUE(host->SetEffectAlgorithmType(87, 0x77));
    EXPECT_FALSE(host->SetEffectAlgorithmType(88, 0x77));
    EXPECT_EQ(shared->voiceModelTypes[9], 0x51u);
}

// A host made where the heap held other bytes: what reaches the ring is its
// own, padding and the product's part of the main output too.
TEST(HostInterfaceWorkingBlock, StartsFromZeroWhateverTheMemoryHeld)
{
    Testing::TempPlatformRoot root;
    AudioTick::sCurrent = 1;
    auto memory = std::make_unique<unsigned char[]>(sizeof(DspSharedMemHostInterface));
    std::memset(memory.get(), 0xA5, sizeof(DspSharedMemHostInterface));
    // Any member the constructor does not set keeps its 0xA5 bytes here, which is how a forgotten
    // one shows up in the checks below.
    auto* host = new (memory.get()) DspSharedMemHostInterface;
    const MainOutputAudioRateParams& mainOutput = host->GetWorkingParams().mainOutput;
    EXPECT_EQ(mainOutput.active, 0);
    EXPECT_EQ(mainOutput.masterGain, 0x7FFFFFFF);
    int dirty = 0;
    for (uint8_t byte : mainOutput.padding1)
        dirty += byte != 0 ? 1 : 0;
    for (uint8_t byte : mainOutput.components)
        dirty += byte != 0 ? 1 : 0;
    EXPECT_EQ(dirty, 0);
    // The unique_ptr owns raw bytes only, so the destructor has to be called by hand while that
    // memory still exists.
    host->~DspSharedMemHostInterface();
}

TEST_F(HostInterface, RegistrationFillsTheTypeTables)
{
    struct Case
    {
        int index;
        uint32_t type;
        bool registered;
    };
    // The cases build on each other. Index 1 takes type 3 and accepts the same type again, but
    // refuses 4 because the slot is already taken. Indexes 10 and -1 lie outside the table.
    const Case voiceModels[] = {{0, 0x10, true}, {1, 3, true},   {1, 3, true},  {1, 4, false},
                                {9, 8, true},    {10, 8, false}, {-1, 8, false}};
    for (const Case& c : voiceModels)
    {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(host->RegisterNewVoiceModel(c.index, c.type), c.registered);
    }
    EXPECT_EQ(shared->voiceModelTypes[0], 0x10u);
    EXPECT_EQ(shared->voiceModelTypes[1], 3u);
    EXPECT_EQ(shared->voiceModelTypes[9], 8u);

    const Case effects[] = {{0, 21, true}, {87, 5, true}, {87, 6, false}, {88, 5, false}, {-1, 5, false}};
    for (const Case& c : effects)
    {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(host->RegisterNewEffectAlgorithm(c.index, c.type), c.registered);
    }
    EXPECT_EQ(shared->effectAlgorithmTypes[87], 5u);
    // The algorithm table starts where the model table ends.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(&shared->effectAlgorithmTypes[0]) -
                  reinterpret_cast<const uint8_t*>(shared),
              40);
}

TEST_F(HostInterface, SendsOnlyWhileTheDspHoldsFewerThanFourBlocks)
{
    struct Case
    {
        uint8_t written;
        uint8_t consumed;
        bool sent;
    };
    // The number of blocks held is written minus consumed in eight bits. 5 - 1 and 2 - 254 both
    // give 4, so nothing is sent; 2 - 255 and 0 - 253 give 3, so one more block fits.
    const Case cases[] = {{5, 1, false}, {2, 254, false}, {2, 255, true}, {7, 7, true}, {0, 253, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << int(c.written) << "/" << int(c.consumed));
        shared->writeCounter = c.written;
        status->consumedCounter = c.consumed;
        // Marks the working block, so that the ring check below can tell that this very block was
        // copied.
        host->GetWorkingParams().tick = 1000 + c.written;
        EXPECT_EQ(host->SendAudioRateParamsToDsp(), c.sent);
        EXPECT_EQ(shared->writeCounter, static_cast<uint8_t>(c.written + (c.sent ? 1 : 0)));
        if (c.sent)
        {
            // The slot comes from the counter before it is raised: with 7 written the block lands
            // in slot 3 and the counter moves on to 8.
            EXPECT_EQ(shared->ring[c.written % 4].tick, 1000 + c.written);
        }
    }
}

TEST_F(HostInterface, StatusReadCounterTrailsTheDspByAtMostOne)
{
    struct Case
    {
        uint8_t statusWritten;
        uint8_t readBefore;
        uint8_t readAfter;
    };
    // When the DSP is ahead, the read counter jumps to one less than the DSP's counter, skipping
    // older blocks: 7 against 3 gives 6, and 2 against 255 gives 1 across the wrap. If it already
    // trails by one or is level, it stays.
    const Case cases[] = {{7, 3, 6}, {0, 0, 0}, {1, 0, 0}, {2, 255, 1}, {4, 4, 4}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << int(c.statusWritten) << "/" << int(c.readBefore));
        status->statusWriteCounter = c.statusWritten;
        shared->statusReadCounter = c.readBefore;
        host->ReceiveAudioRateStatusFromDsp();
        EXPECT_EQ(shared->statusReadCounter, c.readAfter);
        EXPECT_EQ(host->GetCurrentStatus(), &host->GetStatusMem()->blocks[c.readAfter & 1]);
    }
}

TEST_F(HostInterface, ReadsTheDspCyclesOfTheCurrentStatusBlock)
{
    EXPECT_EQ(host->GetDspTotalCycles(), 0u) << "no status block chosen yet";
    status->blocks[1].dspTotalCycles = 123456;
    status->blocks[1].dspVoiceCycles = 654;
    // With the read counter still at 0, a DSP counter of 2 moves it to 1, which selects blocks[1],
    // the one filled above.
    status->statusWriteCounter = 2;
    host->ReceiveAudioRateStatusFromDsp();
    EXPECT_EQ(host->GetDspTotalCycles(), 123456u);
    EXPECT_EQ(host->GetDspVoiceCycles(), 654u);
}

TEST(HostInterfaceMapping, AFailedWindowLeavesNoInterface)
{
    struct Case
    {
        uint64_t base;
        const char* message;
    };
    const Case cases[] = {
        {DspSharedMemHostInterface::kSharedAreaBase, "mapping m_DspSharedMem failed"},
        {DspSharedMemHostInterface::kStatusAreaBase, "mapping m_DspStatusMem failed"},
        {DspSharedMemHostInterface::kPcmPoolBase, "mapping PCM block pool mem failed"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        // A new root for each case, so that the directory blocking one window is gone when the
        // next window is tried.
        Testing::TempPlatformRoot root;
        // A directory where the window's file should be cannot be mapped.
        std::filesystem::create_directories(PhysicalMemoryWindow::FilePath(c.base));
        ::testing::internal::CaptureStdout();
        DspSharedMemHostInterface host;
        std::fflush(stdout);
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_NE(
            out.find(std::string("DspSharedMemHostInterface::DspSharedMemHostInterface() ") + c.message),
            std::string::npos)
            << out;
        EXPECT_FALSE(host.IsMapped());
        EXPECT_EQ(DspSharedMemHostInterface::GetInstance(), nullptr);
        // Without all three windows both calls must still return: sending reports false and
        // receiving leaves no current status block.
        EXPECT_FALSE(host.SendAudioRateParamsToDsp());
        host.ReceiveAudioRateStatusFromDsp();
        EXPECT_EQ(host.GetCurrentStatus(), nullptr);
    }
}
} // namespace
} // namespace Quorvane
