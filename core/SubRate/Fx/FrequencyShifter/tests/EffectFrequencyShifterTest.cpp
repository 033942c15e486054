/*
 * Checks the frequency shifter effect through a test host: set parameters by name, run a tick,
 * then read the 164-byte parameter block either as typed fields or as words at fixed offsets. The
 * tests cover the defaults, the scaling at the range ends, modulated values, filter sections, the
 * control taper and the stored message. The last one runs a list of parameter steps and compares
 * the resulting records with stored golden data. Expected words come from integer parameter units,
 * such as tenths of a hertz and milliseconds, so a change of unit or scale shows up as a changed
 * number.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Parameter/ScaledValueParameterDescriptor.h"
#include "SubRate/Fx/FrequencyShifter/EffectFrequencyShifter.h"
#include "SubRate/Fx/tests/EffectGoldenSupport.h"
#include "SubRate/Fx/tests/EffectWordCheckSupport.h"

namespace Quorvane
{
namespace EffectFrequencyShifterTestImpl
{
using EffectTest::EffectHost;
using namespace EffectWordCheck;

// Fixes the child order, the cost and the block size as well as the default words, since the
// children are compared as one ordered list.
TEST(EffectFrequencyShifterTest, AlgorithmChildrenAndDefaults)
{
    EffectHost host(EffectFrequencyShifter::kType);
    ExpectAlgorithmAndChildren(host, "Frequency Shifter", Cost(72000, 8000), 164,
                               {"I/O Meters", "Enable", "Wet/Dry", "Input Trim", "High Damping",
                                "HPF Cutoff Frequency", "Frequency Shift", "LFO Depth", "Delay Time",
                                "Delay Feedback", "Output Select", "LFO"});
    EXPECT_EQ(host.Child("Wet/Dry").GetInt(), 100);
    const auto& p = host.TickAs<FrequencyShifterAudioRateParams>();
    EXPECT_EQ(p.inputLevel, 0x7FFFFFFF);
    EXPECT_EQ(p.feedback, 0);
    // The default as a Q31 fraction: 0x13333340 / 2^31 is 0.15.
    EXPECT_EQ(p.highDamping, 0x13333340);
    EXPECT_EQ(p.lfoDepth, 0);
    // The default is 1300 tenths of a hertz, and 60000 tenths map to 0x20000000, so 1300 / 60000 *
    // 536870912 gives 11632203.
    EXPECT_EQ(p.frequencyShift, 11632203);
    // Samples in Q14: 0.1 s at 48000 Hz is 4800 samples, and 4800 * 16384 is 78643200.
    EXPECT_EQ(p.delay, 78643200);
    EXPECT_EQ(p.preDelay, 1);
    // Every byte but the three behind the output flag.
    ExpectWrittenWithin(BytesWrittenOverPoison(host), ByteRange(0, 163, {33, 34, 35}));
    // The flag at byte 32 is a single byte, so the three bytes that pad it to a word must keep the
    // poison pattern.
    const std::vector<int> written = BytesWrittenOverPoison(host);
    for (int b : {33, 34, 35})
        EXPECT_EQ(std::count(written.begin(), written.end(), b), 0) << b;
}

// Each case sets one parameter, then names the byte offset and the word expected there. The
// longest delay, 2730 ms, is 131040 samples or 2146959360 in Q14, just under the int32 limit of
// 131072 samples. Feedback is symmetric: -100 gives -0x7FFFFFFF, not the most negative int32.
TEST(EffectFrequencyShifterTest, WordsAtTheEnds)
{
    EffectHost host(EffectFrequencyShifter::kType);
    ExpectWordsOfCases(host, {
                                 {"Frequency Shift", 60000, 24, 0x20000000},
                                 {"Frequency Shift", -60000, 24, -0x20000000},
                                 {"LFO Depth", -60000, 20, -0x20000000},
                                 {"High Damping", 99, 16, 0x7EB85200},
                                 {"High Damping", 0, 16, 0},
                                 {"Delay Time", 2730, 28, 2146959360},
                                 {"Delay Time", 0, 28, 0},
                                 {"Delay Feedback", -100, 12, -0x7FFFFFFF},
                                 {"Delay Feedback", 100, 12, 0x7FFFFFFF},
                                 {"Input Trim", -850, 8, 0},
                             });
    // A marker next to the flag shows that changing Output Select rewrites byte 32 and leaves its
    // neighbour alone. The flag is inverted against the parameter: 1, Post-Delay, writes 0.
    host.record.block[33] = 0x5A;
    host.Set("Output Select", 1);
    EXPECT_EQ(host.Tick()[32], 0);
    EXPECT_EQ(host.record.block[33], 0x5A);
    host.Set("Output Select", 0);
    EXPECT_EQ(host.Tick()[32], 1);
}

// Compares a host with routes against a second one without, so that a difference in the block can
// come only from the modulation.
TEST(EffectFrequencyShifterTest, RoutesReadTheRoundedValue)
{
    EffectHost host(EffectFrequencyShifter::kType);
    // Without a route the plain value; with one the Q14 value rounded,
    // halves away from zero: the source picks values between two steps.
    const struct
    {
        const char* name;
        int offset;
        int bytes;
    } routed[] = {{"High Damping", 16, 4},
                  {"Frequency Shift", 24, 4},
                  {"LFO Depth", 20, 4},
                  {"HPF Cutoff Frequency", 36, 96}};
    EffectHost plain(EffectFrequencyShifter::kType);
    for (const auto& r : routed)
        ModulationTest::AddRoute(host.Child(r.name), EffectHost::kSource, 1);
    host.source->value = 16384;
    host.Tick();
    plain.Tick();
    for (const auto& r : routed)
    {
        // The Q14 value is the exact modulated one. For a positive half, 8192 + 8192 shifts down
        // to 1; for a negative half, -8192 + 8191 is -1 and the arithmetic shift keeps it at -1,
        // which is away from zero.
        const int32_t q14 = host.Child(r.name).GetValueWithModulationsQ14(&host.data);
        const int rounded = host.Child(r.name).GetValueWithModulations(&host.data);
        EXPECT_EQ(rounded, q14 >= 0 ? (q14 + 8192) >> 14 : (q14 + 8191) >> 14) << r.name;
        // Guards the test itself: if the route did not move the value, the block comparison below
        // would say nothing about modulation.
        EXPECT_NE(rounded, host.Child(r.name).GetInt()) << r.name;
        EXPECT_NE(std::memcmp(host.record.block + r.offset, plain.record.block + r.offset, r.bytes), 0)
            << r.name;
    }
}

TEST(EffectFrequencyShifterTest, FilterSectionsAndTaper)
{
    const struct
    {
        int cutoff;
        float t;
    } cases[] = {{20, 0.99739f}, {320, 0.95897f}, {11900, 0.0065451f}};
    // The highpass is designed as a lowpass at the mirrored frequency 12000 - cutoff. The expected
    // t is tan(pi * f / 48000): a cutoff of 11900 mirrors to 100 Hz and gives 0.006545.
    for (const auto& c : cases)
        EXPECT_NEAR(EQUtil::CalculateChebyshevLowpass8(12000.0f - static_cast<float>(c.cutoff)).t, c.t, 2e-5f)
            << c.cutoff;

    EffectHost host(EffectFrequencyShifter::kType);
    host.Set("HPF Cutoff Frequency", 11900);
    const auto& p = host.TickAs<FrequencyShifterAudioRateParams>();
    // Cutoff 11900 mirrors to 100 Hz, so the four sections in the block must match that design
    // byte for byte.
    const EQUtil::ChebyshevLowpass8 expected = EQUtil::CalculateChebyshevLowpass8(100.0f);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(std::memcmp(&p.sections[k], &expected.sections[k], sizeof p.sections[k]), 0) << k;

    // The taper is odd around its centre: positions 0.25 and 0.75 give -765 and 765, that is 76.5
    // Hz down and up. Fine steps sit near zero and coarse ones at the ends.
    const auto& taper = *EffectFrequencyShifter::GetFrequencyShiftDescriptor().GetControlTaper();
    const struct
    {
        float position;
        int value;
    } points[] = {{0.0f, -60000}, {0.125f, -6808}, {0.25f, -765},  {0.375f, -78}, {0.5f, 0},
                  {0.625f, 78},   {0.75f, 765},    {0.875f, 6808}, {1.0f, 60000}};
    for (const auto& point : points)
        EXPECT_EQ(taper.TransformControlPositionToValue(point.position), ParameterValue(point.value))
            << point.position;
    EXPECT_EQ(EffectFrequencyShifter::GetFrequencyShiftDescriptor().GetUnitText(), "Hz");
    EXPECT_EQ(host.Child("Frequency Shift").ValueToString(false), "+130.0");
}

TEST(EffectFrequencyShifterTest, StoredForm)
{
    EffectHost host(EffectFrequencyShifter::kType);
    host.Set("Frequency Shift", -1234);
    host.Set("HPF Cutoff Frequency", 1000);
    host.Set("Output Select", 1);
    const TavuProtocolMessage::Effect message =
        ExpectStoreRecallRoundTrip(host, EffectFrequencyShifter::kType);
    const auto& stored = message.frequency_shifter_effect();
    EXPECT_FLOAT_EQ(stored.frequency_shift_hz().value(), -123.4f);
    EXPECT_FLOAT_EQ(stored.hpf_cutoff_hz().value(), 1000.0f);
    EXPECT_FLOAT_EQ(stored.delay_time_sec().value(), 0.1f);
    EXPECT_EQ(stored.output_select().value(),
              TavuProtocolMessage::FrequencyShifterEffect::OUTPUT_SELECT_POST_DELAY);
    EXPECT_TRUE(stored.has_effect_own_lfo());

    // Recalls a message whose single field holds a number outside the list. Output Select was 1
    // before, so reading "Pre-Delay" shows that the unknown number resets it.
    TavuProtocolMessage::FrequencyShifterEffect odd;
    odd.mutable_output_select()->set_value(9);
    host.effect->RecallEffectMessage(odd);
    EXPECT_EQ(host.Child("Output Select").ValueToString(false), "Pre-Delay");
    // Absent fields recall 0, clipped to the range.
    EXPECT_EQ(host.Child("HPF Cutoff Frequency").GetInt(), 20);
    // Zero lies inside the shift range, so an absent field gives 0 and not the default of 1300.
    EXPECT_EQ(host.Child("Frequency Shift").GetInt(), 0);
}

// Output Select is left out of the list for the two end steps, as it is a choice and not a ranged
// value. The order and labels of the steps belong to the golden data, so inserting or renaming one
// calls for new data.
TEST(EffectFrequencyShifterTest, GoldenSlotRecords)
{
    using namespace EffectGolden;
    const std::vector<const char*> all = {
        "Wet/Dry",         "Input Trim", "High Damping", "HPF Cutoff Frequency",
        "Frequency Shift", "LFO Depth",  "Delay Time",   "Delay Feedback"};
    std::vector<Step> steps = {
        {"defaults", [](EffectHost&) {}},
        {"HPF 20 Hz, -6000.0 Hz, Post-Delay",
         [](EffectHost& h)
         {
             h.Set("HPF Cutoff Frequency", 20);
             h.Set("Frequency Shift", -60000);
             h.Set("Output Select", 1);
         }},
        {"HPF 11900 Hz, LFO depth +76.5 Hz, 2.730 s, feedback 50",
         [](EffectHost& h)
         {
             h.Set("HPF Cutoff Frequency", 11900);
             h.Set("LFO Depth", 765);
             h.Set("Delay Time", 2730);
             h.Set("Delay Feedback", 50);
         }},
        Ends("all at the top, routed down", all, true),
        Ends("all at the bottom, routed up", all, false),
    };
    for (Step& step : LfoSteps(false))
        steps.push_back(step);
    CompareWithGolden("FrequencyShifter", RunScenario(EffectFrequencyShifter::kType, steps));
}
} // namespace EffectFrequencyShifterTestImpl
} // namespace Quorvane
