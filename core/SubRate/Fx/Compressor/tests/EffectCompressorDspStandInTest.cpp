#include "CostProfile/SystemCost.h"
#include "Engine/AudioTick.h"
#include "Engine/DspBoot.h"
#include "Engine/DspSharedMemHostInterface.h"
#include "Engine/SlotAllocator.h"
#include "SubRate/Fx/Compressor/EffectCompressor.h"
#include "SubRate/Fx/DynamicInsertEffect.h"

#include "Engine/tests/TempPlatformRoot.h"
#include "SubRate/Fx/tests/InsertsOnDspStandIn.h"
#include "platform/DspLink/DspLinkControl.h"
#include "platform/PhysicalMemory/PhysicalMemory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace Quorvane
{
namespace EffectCompressorDspStandInTestImpl
{
namespace Control = Platform::DspLinkControl;

// A published value or the one measured since: whichever a publication on
// the timer thread left, one of them shows the last reduction.
bool Shows(TimedMeterValue& meter, int value)
{
    return meter.GetMeasuredValue() == value || meter.GetValue() == ParameterValue(value);
}

// A compressor in a real insert slot, ticked as the engine ticks its inserts,
// against the DSP stand-in told to report a reduction for that slot: the
// meter follows the report, the block echoes its counters, and the words the
// DSP reads are the golden defaults.
TEST(EffectCompressorDspStandIn, TheMeterFollowsTheReductionTheDspReports)
{
    Testing::TempPlatformRoot root;
    EffectDspStandInTest::InsertsOnDspStandIn standIn;
    ASSERT_TRUE(standIn.Start());

    {
        DynamicInsertEffect insert("0");
        EffectDspStandInTest::MakeFirstInsertOf(insert, EffectCompressor::kType);
        auto* compressor = dynamic_cast<EffectCompressor*>(insert.GetEffect());
        ASSERT_NE(compressor, nullptr);
        insert.Activate(0);
        const int slot = insert.GetEffectSlot();
        ASSERT_GE(slot, 0);
        StereoEffectGainReductionMeter& meter = compressor->GetGainReductionMeter();

        // The queued start-up tick runs before the first image here.
        ASSERT_TRUE(Control::RunTicks(1));
        auto run = [&](int ticks) { ASSERT_TRUE(standIn.Ticks(insert, ticks)); };

        // Left: a reduction of one half (6.02 dB); right: none.
        ASSERT_TRUE(Control::SetEffectGainReduction(slot, 0, 16384));
        ASSERT_TRUE(Control::SetEffectGainReduction(slot, 1, 0));
        run(40);
        ASSERT_TRUE(insert.GetEnablement().IsEnabled());
        // Ticks before the first report showed none: publish them away.
        meter.GetLeftMeter().TimerCallback();
        meter.GetRightMeter().TimerCallback();
        run(20);
        EXPECT_TRUE(Shows(meter.GetLeftMeter(), -602));
        EXPECT_TRUE(Shows(meter.GetRightMeter(), 0));

        // The block echoes the counters of a status the DSP wrote.
        const EffectSlotAudioRateParams* record = insert.GetEffectSlotAudioRateParams();
        ASSERT_NE(record, nullptr);
        uint16_t echo[2];
        std::memcpy(echo, record->block + 104, sizeof echo);
        EXPECT_NE(echo[0], 0);
        EXPECT_EQ(echo[1], static_cast<uint16_t>(echo[0] ^ 0xFFFF)) << "left and right counters both echoed";

        // The reduction moves to the right channel; a meter holds its largest
        // reduction until it publishes, so publish once the report changed.
        ASSERT_TRUE(Control::SetEffectGainReduction(slot, 0, 0));
        ASSERT_TRUE(Control::SetEffectGainReduction(slot, 1, 24576));
        run(4);
        meter.GetLeftMeter().TimerCallback();
        meter.GetRightMeter().TimerCallback();
        run(20);
        EXPECT_TRUE(Shows(meter.GetLeftMeter(), 0));
        EXPECT_TRUE(Shows(meter.GetRightMeter(), -1204));

        const std::string command = std::string(QUORVANE_PYTHON) +
                                    " '" QUORVANE_TEST_DIR "/../Compressor/tests/read_compressor_slot.py' '" +
                                    Platform::PhysicalMemoryWindow::FilePath(0x8E300000) + "' " +
                                    std::to_string(slot) +
                                    " '" QUORVANE_TEST_DIR "/../Compressor/tests/golden/Compressor.txt'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        insert.Deactivate();
    }
    EXPECT_TRUE(standIn.Stop());
}
} // namespace EffectCompressorDspStandInTestImpl
} // namespace Quorvane
