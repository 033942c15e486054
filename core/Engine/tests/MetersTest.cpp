/*
 * Feeds meters by hand and checks what they publish, first singly and then as the system's set.
 * Figures come in through calls such as Report, BytesRead or ProcessSubRate, a peak or sum is
 * held, and TimerCallback publishes it within the descriptor's limits and starts a new period.
 * Tests that publish by hand first stop or deactivate an active meter, or the timer could clear
 * the held figure between two steps. Voice stealing instead counts ticks and publishes by itself.
 */
#include <gtest/gtest.h>

#include "Engine/Meters.h"
#include "Util/CpuCycleCount.h"
#include "Util/DynamicHeap.h"

#include <array>
#include <memory>

namespace Quorvane
{
namespace
{
// Values are hundredths of a dB relative to level 8192: 16384 gives 20*log10(2) = 6.02 dB, stored
// as 602, and 4096 gives -602. Level 0 has no logarithm and takes the floor of -8400; 32767 would
// be about 1204 and is held at 1200.
TEST(MetersTest, PeakLevelTableEntries)
{
    const auto& table = PeakLevelMeterParameterDescriptor::MeterValueTable::Get();
    struct Case
    {
        int level;
        int32_t value;
    };
    const Case cases[] = {{0, -8400}, {1, -7827}, {8192, 0}, {16384, 602}, {32767, 1200}, {4096, -602}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(table[c.level], c.value) << c.level;
        EXPECT_EQ(ConvertMixerSignalLevel16ToMeterValue_Calculate(static_cast<short>(c.level)), c.value);
    }
    // Equal neighbours are allowed: 32768 levels share the 9601 whole numbers from -8400 to 1200,
    // so many must repeat.
    for (int level = 1; level < 32768; ++level)
        ASSERT_GE(table[level], table[level - 1]) << "rises with the level";
    const auto& descriptor = PeakLevelMeterParameterDescriptor::Instance.Get();
    EXPECT_EQ(descriptor.GetMinValue(), -8400);
    EXPECT_EQ(descriptor.GetMaxValue(), 1200);
    EXPECT_EQ(descriptor.GetUnitText(), "dB");
}

// A steady rate is worth 50 a stolen voice, so 2 in each tick give 100. A higher figure is taken
// at once, while a lower one is approached by losing about 18 percent of the excess each period:
// 100, 82, 68 towards 0, then 68 towards 50 keeps 15 of the 18, hence 65.
TEST(MetersTest, VoiceStealingRisesAtOnceAndDecays)
{
    VoiceStealingMeter meter;
    meter.InitializeValue("Voice Stealing", &VoiceCountMeterParameterDescriptor::Instance, ParameterValue(0),
                          Object::Enabled);
    auto period = [&](int perTick)
    {
        for (int i = 0; i < VoiceStealingMeter::kTicksPerPeriod; ++i)
            meter.NotifyNumStolenVoicesInThisTick(perTick);
        return meter.GetValue().GetInt32();
    };
    EXPECT_EQ(period(2), 100);
    EXPECT_EQ(period(0), 82);
    EXPECT_EQ(period(0), 68);
    EXPECT_EQ(period(1), 65) << "50 lies below; the excess decays";
    EXPECT_EQ(period(3), 128) << "published through the 0..128 descriptor";
    // The smoothed figure is kept in 1/256 steps and is not limited: 3 a tick give 150, held as
    // 38400, although 128 was published.
    EXPECT_EQ(meter.GetSmoothedValue(), 150 * 256);
}

// Reports keep the maximum, so 300, 700 and 500 hold 700. The callback must also put the held
// figure back to 0, or one peak would stay on display in later periods.
TEST(MetersTest, TimedMeterPublishesAndResetsOnEachPeriod)
{
    CpuUsageMeter cpu;
    CpuUsageMeterParameterDescriptor descriptor("Arm Usage Meter", 1000);
    cpu.InitializeValue("Arm Usage", &descriptor, ParameterValue(0), Object::Enabled);
    cpu.Activate();
    cpu.StopTimer(); // the test publishes by hand
    cpu.Report(300);
    cpu.Report(700);
    cpu.Report(500);
    cpu.TimerCallback();
    EXPECT_EQ(cpu.GetValue(), ParameterValue(700)) << "the largest of the period";
    EXPECT_EQ(cpu.GetMeasuredValue(), 0);
    cpu.Report(5000);
    cpu.TimerCallback();
    EXPECT_EQ(cpu.GetValue(), ParameterValue(1000)) << "limited by the descriptor";
    cpu.Deactivate();
    EXPECT_FALSE(cpu.IsActive());
    EXPECT_EQ(cpu.GetValue(), ParameterValue(0)) << "deactivation publishes the initial value";
}

// Negative counts are cancelled requests and are subtracted: three reads less one cancellation
// leave 16384 bytes. They are published as 65536, four times as much, because the unit is bytes
// per second and not bytes per period.
TEST(MetersTest, DiskThroughputCountsRequestsLessCancellations)
{
    DiskThroughputMeter meter(nullptr);
    meter.InitializeValue("Disk Throughput", &DiskThroughputMeterParameterDescriptor::Instance,
                          ParameterValue(0), Object::Enabled);
    for (int bytes : {8192, 8192, 8192, -8192})
        meter.BytesRead(bytes);
    meter.TimerCallback();
    EXPECT_EQ(meter.GetValue(), ParameterValue(65536));
    meter.BytesRead(8192);
    meter.BytesRead(-8192 * 3);
    meter.TimerCallback();
    EXPECT_EQ(meter.GetValue(), ParameterValue(0)) << "more cancelled than requested";
}

// Each status entry pairs a word with a peak level. ProcessSubRate copies the words into the
// params and gives each peak to the meter of the same index, which holds the largest until its
// callback.
TEST(MetersTest, InputOutputPeaksHoldTheHighestLevelOfThePeriod)
{
    StereoInputOutputSignalMeter meter;
    EXPECT_STREQ(meter.GetName(), "I/O Meters");
    ASSERT_EQ(meter.GetNumChildObjects(), 4);
    EXPECT_STREQ(meter.GetMutableChildObject(3)->GetName(), "Output R");
    EXPECT_EQ(meter.GetMutableChildObject("Input L")->GetValue(), ParameterValue(-8400));
    meter.Activate();
    for (int k = 0; k < 4; ++k)
        meter.GetMeter(k).StopTimer();

    StereoInputOutputSignalMeterAudioRateParams params{{11, 12, 13, 14}};
    StereoInputOutputSignalMeterAudioRateStatus status{};
    status.entries[0] = {0x1234, 16384};
    status.entries[1] = {0x2345, 8192};
    status.entries[2] = {0x3456, -3};
    status.entries[3] = {0x4567, 0};
    meter.ProcessSubRate(&params, &status);
    EXPECT_EQ(params.words[0], 0x1234);
    EXPECT_EQ(params.words[3], 0x4567);
    // The second tick is quieter: -3 must not displace 16384, nor 4096 displace 8192, so 602 and 0
    // are published below.
    status.entries[0].peakLevel = -3;
    status.entries[1].peakLevel = 4096;
    meter.ProcessSubRate(&params, &status);
    StereoInputOutputSignalMeterAudioRateParams untouched = params;
    untouched.words[0] = 99;
    meter.ProcessSubRate(&untouched, nullptr);
    EXPECT_EQ(untouched.words[0], 99) << "a null status leaves the words";

    for (int k = 0; k < 4; ++k)
        meter.GetMeter(k).TimerCallback();
    EXPECT_EQ(meter.GetMeter(0).GetValue(), ParameterValue(602));
    EXPECT_EQ(meter.GetMeter(1).GetValue(), ParameterValue(0));
    EXPECT_EQ(meter.GetMeter(2).GetValue(), ParameterValue(-8400));
    EXPECT_EQ(meter.GetMeter(3).GetValue(), ParameterValue(-8400));
    meter.ProcessSubRate(&params, nullptr);
    meter.GetMeter(0).TimerCallback();
    EXPECT_EQ(meter.GetMeter(0).GetValue(), ParameterValue(-8400)) << "a quiet period falls back";

    // A peak in any one entry raises its own meter only, however quiet the
    // others are.
    for (int loud = 0; loud < 4; ++loud)
    {
        // The other three peaks stay 0, so one meter shows level 8192 as 0 and the rest show
        // -8400. Calling back all four also clears the loud one before the next round.
        StereoInputOutputSignalMeterAudioRateStatus one{};
        one.entries[loud].peakLevel = 8192;
        meter.ProcessSubRate(&params, &one);
        for (int k = 0; k < 4; ++k)
        {
            meter.GetMeter(k).TimerCallback();
            EXPECT_EQ(meter.GetMeter(k).GetValue(), ParameterValue(k == loud ? 0 : -8400))
                << loud << " " << k;
        }
    }
}

// The counter is 38 bits wide, and a reading below the start counts as one wrap: from 2^38 - 640
// to 640 makes 640 + 640 = 1280. A span that does not fit 32 bits is held at 0xFFFFFFFF, so 2^32
// gives the same answer as 2^32 - 1.
TEST(MetersTest, ElapsedCyclesAcrossOneCounterWrap)
{
    const uint64_t wrap = uint64_t{1} << 38;
    struct Case
    {
        uint64_t start;
        uint64_t now;
        uint32_t elapsed;
    };
    const Case cases[] = {
        {1000, 5000, 4000},
        {wrap - 640, 640, 1280},
        {0, uint64_t{1} << 32, 0xFFFFFFFFu},
        {0, 0xFFFFFFFFull, 0xFFFFFFFFu},
        {64, 0xFFFFFFFFull, 0xFFFFFFBFu},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CpuCycleCount::ElapsedCyclesBetween(c.start, c.now), c.elapsed) << c.start << " " << c.now;
    // Had the second reading been lower than the first, the difference would pass for a wrap and
    // reach the held maximum.
    EXPECT_LT(CpuCycleCount::GetElapsedCyclesSince(CpuCycleCount::GetCycleCount()), 0xFFFFFFFFu);
}

// Gives two distinct counts other than 0, so a published 17 or 5 cannot be confused with an
// initial value.
struct FixedSources : MeterSources
{
    int GetActiveVoiceCount() const override { return 17; }
    int GetAllocatedEffectSlotCount() const override { return 5; }
};

// A set of meters of its own: the process's may have measured and
// published already in a test that ran before.
class FreshSystemMeters : public SystemMeters
{
};

// Keeps the cost accounting's meter sink, which a fresh set would take over,
// with the process's meters.
class WithoutCurrentSystemCost
{
  public:
    WithoutCurrentSystemCost() : mCurrent(SystemCost::GetCurrent()) { SystemCost::SetCurrent(nullptr); }
    ~WithoutCurrentSystemCost() { SystemCost::SetCurrent(mCurrent); }
    WithoutCurrentSystemCost(const WithoutCurrentSystemCost&) = delete;
    WithoutCurrentSystemCost& operator=(const WithoutCurrentSystemCost&) = delete;

  private:
    SystemCost* mCurrent;
};

TEST(MetersTest, SystemMetersListSixteenChildren)
{
    // Declared before the meters and so destroyed after them: the earlier sink returns only once
    // the fresh set is gone.
    WithoutCurrentSystemCost cost;
    auto fresh = std::make_unique<FreshSystemMeters>();
    SystemMeters* meters = fresh.get();
    meters->InitializeMeters();
    meters->InitializeMeters();
    const char* names[] = {"Used PCM Memory",
                           "Used System Memory",
                           "Total CPU Usage",
                           "Dsp Usage",
                           "Arm Usage",
                           "Fixed Sub Rate Usage",
                           "Voice Sub Rate Usage",
                           "Fixed Audio Rate Cost",
                           "Fixed Sub Rate Cost",
                           "Disk Throughput",
                           "Voice Count",
                           "Talvor Equivalent Voice Count",
                           "Voice Stealing",
                           "Effect Count",
                           "Patch Slot Count",
                           "Mixer Channel Count"};
    ASSERT_EQ(meters->GetNumChildObjects(), 16);
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_STREQ(meters->GetMutableChildObject(i)->GetName(), names[i]) << i;
        EXPECT_EQ(meters->GetMutableChildObject(i)->GetValue(), ParameterValue(0)) << i;
    }
    EXPECT_EQ(meters->GetMutableChildObject("Effect Count")->GetParameterDescriptor()->GetMaxValue(), 36);
    EXPECT_EQ(meters->GetMutableChildObject("Disk Throughput")->GetParameterDescriptor()->GetUnitText(),
              "bytes/sec");

    FixedSources sources;
    // The callbacks below read their counts from this instance. It is a local object, so the
    // pointer is set back to null before the test ends.
    MeterSources::SetInstance(&sources);
    auto* voices = static_cast<TimedMeterValue*>(meters->GetMutableChildObject("Voice Count"));
    auto* effects = static_cast<TimedMeterValue*>(meters->GetMutableChildObject("Effect Count"));
    EXPECT_TRUE(voices->IsActive());
    EXPECT_EQ(voices->GetPeriodMs(), 100);
    EXPECT_EQ(effects->GetPeriodMs(), 250);
    // Keeps the timer out of the way; a callback made by hand still publishes on an inactive
    // meter.
    voices->Deactivate();
    effects->Deactivate();
    voices->TimerCallback();
    effects->TimerCallback();
    EXPECT_EQ(voices->GetValue(), ParameterValue(17));
    EXPECT_EQ(effects->GetValue(), ParameterValue(5));
    MeterSources::SetInstance(nullptr);

    // The cost accounting's figures reach the CPU meter of the same name.
    auto* fixedAudio = static_cast<CpuUsageMeter*>(meters->GetMutableChildObject("Fixed Audio Rate Cost"));
    fixedAudio->Deactivate();
    meters->Report(SystemCost::Meter::FixedAudioRateCost, 0);
    EXPECT_EQ(fixedAudio->GetMeasuredValue(), 0);
    auto* arm = static_cast<CpuUsageMeter*>(meters->GetMutableChildObject("Arm Usage"));
    arm->Deactivate();
    meters->Report(SystemCost::Meter::ArmUsage, 1);
    EXPECT_EQ(arm->GetMeasuredValue(), 1);

    // A tick's figures in one call reach the meter each names, as one call
    // a meter does; a lower figure leaves the held one.
    const char* cpuNames[SystemCost::kNumMeters] = {"Total CPU Usage",
                                                    "Dsp Usage",
                                                    "Arm Usage",
                                                    "Fixed Sub Rate Usage",
                                                    "Voice Sub Rate Usage",
                                                    "Fixed Sub Rate Cost",
                                                    "Fixed Audio Rate Cost"};
    // The names above follow the positions of the figures in ReportAll, not the order of the
    // children: here the sub rate cost comes before the audio rate cost.
    std::array<CpuUsageMeter*, SystemCost::kNumMeters> cpus{};
    for (std::size_t i = 0; i < cpus.size(); ++i)
    {
        cpus[i] = static_cast<CpuUsageMeter*>(meters->GetMutableChildObject(cpuNames[i]));
        cpus[i]->Deactivate();
        cpus[i]->SetMeasuredValue(0);
    }
    // The first call raises the holds to 11..17; the second is lower throughout and changes
    // nothing. Meter i therefore holds 11 + i, up to 17 for the last.
    meters->ReportAll({11, 12, 13, 14, 15, 16, 17});
    meters->ReportAll({1, 2, 3, 4, 5, 6, 7});
    for (std::size_t i = 0; i < cpus.size(); ++i)
        EXPECT_EQ(cpus[i]->GetMeasuredValue(), static_cast<int32_t>(11 + i)) << cpuNames[i];

    // The time slice reaches the voice-stealing meter through its interface.
    SubRateMeters* slice = meters;
    for (int i = 0; i < VoiceStealingMeter::kTicksPerPeriod; ++i)
        slice->NotifyNumStolenVoicesInThisTick(1);
    slice->ProcessPerformanceDisplay();
    EXPECT_EQ(meters->GetMutableChildObject("Voice Stealing")->GetValue(), ParameterValue(50));
}
} // namespace
} // namespace Quorvane
