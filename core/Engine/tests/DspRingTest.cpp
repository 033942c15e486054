/*
 * Runs the host's side of the shared ring against the DSP program, one tick at a time. Every pass
 * takes the DSP's status, sends the working block, advances the audio tick and then synchronizes
 * the working block to it. One test keeps this up for a thousand ticks and has a script check the
 * shared files; the other changes many regions on different schedules and compares each sent block
 * byte by byte. Both look at the shared memory through its file and not through the host's own
 * pointers, so they see what the DSP would see.
 */
#include "Engine/AudioTick.h"
#include "Engine/DspBoot.h"
#include "Engine/DspSharedMemHostInterface.h"

#include "TempPlatformRoot.h"
#include "TransferredBytes.h"
#include "platform/DspLink/DspLinkControl.h"
#include "platform/DspProgram/DspProgramStats.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

namespace Quorvane
{
namespace
{
namespace Control = Platform::DspLinkControl;

// The host and the DSP stand-in in lock step, on virtual time.
class DspRing : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        Control::Reset();
        Control::SetVirtualTime(true);
        // The tick is global, so each test starts it from the same value before the host is
        // created.
        AudioTick::sCurrent = 1;
        host = std::make_unique<DspSharedMemHostInterface>();
        // A fatal failure in SetUp also skips the test body, so no test goes on with unmapped
        // memory.
        ASSERT_TRUE(host->IsMapped());
    }
    void TearDown() override { Control::Reset(); }

    // Queues the tick that ends the wait in WakeupDsp. The loops below use it as their first tick.
    bool WakeDsp()
    {
        Control::QueueTicks(1);
        ::testing::internal::CaptureStdout();
        const bool woke = DspIf::WakeupDsp(QUORVANE_DSP_PROGRAM, 0);
        ::testing::internal::GetCapturedStdout();
        return woke;
    }

    // Declared before the host, so the temporary root is there first and is removed only after the
    // host is gone.
    Testing::TempPlatformRoot root;
    std::unique_ptr<DspSharedMemHostInterface> host;
};

// The host and the DSP stand-in in lock step: each DSP tick is answered by
// one slice's worth of ring traffic, and the shared files are then checked
// from outside, the way the DSP program reads them.
TEST_F(DspRing, ThousandTicksKeepTheProtocolSeenFromOutside)
{
    MutableAudioRateParams& working = host->GetWorkingParams();
    // Something on every list, so the echoes have words to repeat.
    working.ActivatePatchSlot(3, 0, 0, 1, 64);
    ASSERT_TRUE(working.AddVoice({17, 0, 32, 0, 1, 3}));
    working.mainOutput.active = 1;

    ASSERT_TRUE(WakeDsp());

    unsigned notSent = 0;
    for (int tick = 0; tick < 1000; ++tick)
    {
        // The first pass answers the tick that woke the host, so 1000 passes ask for only 999 more
        // and the DSP ends at tick 1000.
        if (tick > 0)
        {
            ASSERT_TRUE(Control::RunTicks(1));
        }
        host->ReceiveAudioRateStatusFromDsp();
        // Failed sends are counted rather than asserted, so the run goes to its end and reports
        // how many there were.
        if (!host->SendAudioRateParamsToDsp())
            ++notSent;
        ++AudioTick::sCurrent;
        working.SynchronizeToAudioTick();
    }
    EXPECT_EQ(notSent, 0u);
    EXPECT_EQ(host->GetCurrentStatus()->patches[3].activationCount, 1u) << "the DSP echoes the patch";
    EXPECT_EQ(host->GetCurrentStatus()->dspTick, 1000);

    ::testing::internal::CaptureStdout();
    // The DSP is stopped before the script runs, so it no longer writes to the files being read.
    EXPECT_TRUE(DspIf::ShutdownDsp(0));
    ::testing::internal::GetCapturedStdout();

    // The paths are quoted in case they contain spaces. The last argument repeats the loop's tick
    // count and has to change with it.
    const std::string command = std::string(QUORVANE_PYTHON) + " " + QUORVANE_TEST_DIR "/check_dsp_ring.py " +
                                "\"" + Platform::PhysicalMemoryWindow::FilePath(0x8E300000) + "\" \"" +
                                Platform::PhysicalMemoryWindow::FilePath(0x8E4E0000) + "\" \"" +
                                Platform::DspProgramStatsPath() + "\" 1000";
    // Zero needs both a script that could be started and one that found nothing wrong.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

// Copies four bytes with memcpy, since the targets are byte areas as well as typed fields and need
// not be aligned for a uint32_t. In a 32-byte area, offset 28 therefore fills the last word.
void Put(void* at, uint32_t value)
{
    std::memcpy(at, &value, sizeof value);
}

// The ring block as the DSP finds it: read from the window's file.
std::vector<uint8_t> RingBlockFromOutside(int slot)
{
    std::ifstream in(Platform::PhysicalMemoryWindow::FilePath(0x8E300000), std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offsetof(DspSharedMem, ring) + slot * sizeof(AudioRateParams)));
    std::vector<uint8_t> bytes(sizeof(AudioRateParams));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// Writers change the working block each slice, a few regions at a time and
// each then left alone for more than the ring's four blocks; every block the
// DSP takes holds, in every byte it reads, what the working block held when
// it was sent.
TEST_F(DspRing, EveryBlockTheDspTakesHoldsTheWorkingBlocksWords)
{
    MutableAudioRateParams& working = host->GetWorkingParams();
    working.ActivatePatchSlot(3, 0, 0, 2, 64);
    working.ActivatePatchSlot(7, 1, 0, 2, 720);
    ASSERT_TRUE(working.AddVoice({17, 0, 32, 0, 2, 3}));
    ASSERT_TRUE(working.AddVoice({40, 1, 280, 0, 2, 7}));
    // Makes channel 2 the only member of list 0: it is both ends, and -1 marks that nothing comes
    // before or after it.
    working.mixer.lists[0] = {2, 2};
    working.mixer.channels[2].next = -1;
    working.mixer.channels[2].previous = -1;
    // Effects 5 and 6 are reached through the mixer channel and effect 9 through the performance's
    // sub-block, so both routes to an effect slot are covered.
    working.mixer.channels[2].insertEffectSlots[0] = 5;
    working.mixer.channels[2].insertEffectSlots[2] = 6;
    working.TouchMixerAudioRateParamsTimeStamp();
    PerformanceAudioRateParams& performance = working.performances[0];
    performance.subBlocksInUse = 1;
    performance.subBlockCount = 1;
    performance.subBlocks[0].moreEffectSlots[1] = 9;
    for (int slot : {5, 6, 9})
    {
        working.effectSlots[slot].blockSize = 40;
        working.TouchEffectSlotAudioRateParamsTimeStamp(&working.effectSlots[slot]);
    }
    working.mainOutput.active = 1;

    // Who changes what, and in which slices: the words land at a region's
    // first, last and header bytes; stamped regions renew their stamp.
    struct Change
    {
        const char* region;
        int firstSlice;
        int every; // slices
        void (*apply)(MutableAudioRateParams&, uint32_t);
    };
    // A change applies at its first slice and then at every given step: voice 17 with 1 and 7
    // changes in slices 1, 8, 15 and 22. The shortest step is 4, as many slices as the ring has
    // blocks, so each value is sent once into every block before the next one replaces it.
    const Change changes[] = {
        {"voice 17", 1, 7,
         [](MutableAudioRateParams& w, uint32_t v)
         {
             Put(&w.voices[17].modelArea[0], v);
             Put(&w.voices[17].modelArea[28], v);
             w.voices[17].flag = static_cast<uint8_t>(v);
             w.TouchAudioRateParamsTimeStamp(w.voices[17]);
         }},
        {"voice 40", 2, 6,
         [](MutableAudioRateParams& w, uint32_t v)
         {
             Put(&w.voices[40].modelArea[276], v);
             w.TouchAudioRateParamsTimeStamp(w.voices[40]);
         }},
        {"patch 3", 1, 5,
         [](MutableAudioRateParams& w, uint32_t v)
         {
             // Patches, performance, main output and debug are written without renewing a stamp,
             // unlike voices, mixer and effects, and their new words must arrive all the same.
             w.patches[3].updateTick = static_cast<int32_t>(v);
             Put(&w.patches[3].patchArea[60], v);
         }},
        {"patch 7", 3, 6,
         [](MutableAudioRateParams& w, uint32_t v) { Put(&w.patches[7].patchArea[716], v); }},
        {"mixer channel 2", 2, 7,
         [](MutableAudioRateParams& w, uint32_t v)
         {
             Put(&w.mixer.channels[2].eq[0], v);
             Put(&w.mixer.channels[2].transitionGain, v);
             w.TouchMixerAudioRateParamsTimeStamp();
         }},
        {"channel effect 5", 1, 6,
         [](MutableAudioRateParams& w, uint32_t v)
         {
             w.effectSlots[5].enabled = static_cast<uint8_t>(v);
             Put(&w.effectSlots[5].ioMeter.words[2], v);
             Put(&w.effectSlots[5].block[36], v);
             w.TouchEffectSlotAudioRateParamsTimeStamp(&w.effectSlots[5]);
         }},
        {"channel effect 6", 4, 9,
         [](MutableAudioRateParams& w, uint32_t v)
         {
             Put(&w.effectSlots[6].activationCounter, v);
             w.TouchEffectSlotAudioRateParamsTimeStamp(&w.effectSlots[6]);
         }},
        {"sub-block effect 9", 2, 5,
         [](MutableAudioRateParams& w, uint32_t v)
         {
             Put(&w.effectSlots[9].enableChangeCounter, v);
             Put(&w.effectSlots[9].block[0], v);
             w.TouchEffectSlotAudioRateParamsTimeStamp(&w.effectSlots[9]);
         }},
        {"performance", 3, 4,
         [](MutableAudioRateParams& w, uint32_t v)
         {
             Put(&w.performances[0].level, v);
             w.performances[0].subBlocks[0].gain = static_cast<int16_t>(v);
         }},
        {"main output", 1, 8,
         [](MutableAudioRateParams& w, uint32_t v) { Put(&w.mainOutput.components[548], v); }},
        {"debug", 5, 10,
         [](MutableAudioRateParams& w, uint32_t v) { w.debug.outputGain = static_cast<int32_t>(v); }},
    };

    ASSERT_TRUE(WakeDsp());

    constexpr int kSlices = 24;
    for (int slice = 0; slice < kSlices; ++slice)
    {
        if (slice > 0)
        {
            ASSERT_TRUE(Control::RunTicks(1));
        }
        host->ReceiveAudioRateStatusFromDsp();
        // The value carries the slice number twice: slice 10 gives 0x5A000A0A. Fields of one or
        // two bytes take the low end, 0x0A or 0x0A0A, so they change with every slice as well.
        for (const Change& change : changes)
            if (slice >= change.firstSlice && (slice - change.firstSlice) % change.every == 0)
                change.apply(working,
                             0x5A000000u | static_cast<uint32_t>(slice << 8) | static_cast<uint32_t>(slice));
        // Read before sending, because the counter then still names the block about to be filled:
        // a count of 6 means block 2.
        const int slot = host->GetSharedMem()->writeCounter % 4;
        ASSERT_TRUE(host->SendAudioRateParamsToDsp()) << slice;
        const std::vector<uint8_t> taken = RingBlockFromOutside(slot);
        // Marks the bytes that count for the present working block. The rest of a ring block may
        // hold something else and is not compared.
        const std::vector<bool> reads = Testing::BytesToMove(working, nullptr);
        const auto* expected = reinterpret_cast<const uint8_t*>(&working);
        // Stops after five differing bytes per slice, so that one broken region does not flood the
        // log.
        int wrong = 0;
        for (size_t i = 0; i < sizeof(AudioRateParams) && wrong < 5; ++i)
            if (reads[i] && taken[i] != expected[i])
            {
                ADD_FAILURE() << "slice " << slice << ", ring block " << slot << ": byte " << i;
                ++wrong;
            }
        // The working block stays untouched between the send and this point, so the comparison
        // above sees exactly what was sent.
        ++AudioTick::sCurrent;
        working.SynchronizeToAudioTick();
    }

    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(DspIf::ShutdownDsp(0));
    ::testing::internal::GetCapturedStdout();
}
} // namespace
} // namespace Quorvane
