/*
 * Pins down what EffectNuvel writes and stores: exact words at the defaults, the conversion
 * between seconds and size with percentage, the limits on decay and bass gain, the caching of
 * filter terms and the recall of bad input. Children are set by name, with "|" separating a band
 * or the LFO from its parameter, and the block is read after a tick. The last two tests compare
 * with golden records and a reference script.
 */
#include <gtest/gtest.h>

#include "SubRate/Fx/Nuvel/EffectNuvel.h"
#include "SubRate/Fx/tests/EffectGoldenSupport.h"
#include "SubRate/Fx/tests/EffectWordCheckSupport.h"

#include <cstring>
#include <limits>

namespace Quorvane
{
namespace EffectNuvelTestImpl
{
using EffectTest::EffectHost;
using NuvelBlock = NuvelAudioRateParams;

TEST(EffectNuvelTest, AlgorithmChildrenAndDefaults)
{
    EffectHost host(EffectNuvel::kType);
    EffectWordCheck::ExpectAlgorithmAndChildren(
        host, "Nuvel", Cost(110000, 15000), 160,
        {"I/O Meters", "Enable", "Wet/Dry", "Input Trim", "Pre EQ 1", "Pre EQ 2", "Rolloff", "Pre Delay",
         "Input Diffusion 1", "Input Diffusion 2", "Size", "Reverb Time", "Diffusion", "Damping",
         "Bass Crossover", "Bass Gain", "LFO Depth", "LFO", "Reverb Time Seconds"});
    EXPECT_EQ(host.Child("Wet/Dry").GetInt(), 20);
    // Derived in the constructor from size 100 and time 50; the row default would be 1000.
    EXPECT_EQ(host.Child("Reverb Time Seconds").GetInt(), 2000);
    EXPECT_EQ(host.Child("Pre EQ 2|Frequency").GetInt(), 12000);
    EXPECT_EQ(host.Child("Pre EQ 1|Q").GetInt(), 10);

    // Offsets 96 and 120 start the two pre-EQ sections and 144 the bass shelf. Each begins with a
    // shift byte, and the three bytes after it must not be written.
    const std::vector<int> written = EffectWordCheck::BytesWrittenOverPoison(host);
    EffectWordCheck::ExpectWrittenWithin(
        written, EffectWordCheck::ByteRange(0, 159, {97, 98, 99, 121, 122, 123, 145, 146, 147}));
    const NuvelBlock& p = *reinterpret_cast<const NuvelBlock*>(host.record.block);
    EXPECT_EQ(p.unused, 0);
    EXPECT_EQ(p.excursion, 196608);
    EXPECT_EQ(p.inputTrim, 0x40000000);
    EXPECT_EQ(p.size, 0x7FFFFFFF);
    EXPECT_EQ(p.bandwidth, ScaleByQ30(0x7EB851EA, host.Child("Rolloff").GetValueNormalizedQ30()));
    EXPECT_EQ(p.decayDiffusion1, -ScaleByQ30(0x66666666, host.Child("Diffusion").GetValueNormalizedQ30()));

    // The LFO block is the LFO's own.
    EffectStereoLfo probe("probe", 1.0f, 1, 0, 0, 0);
    EffectStereoLfoAudioRateParams lfo{};
    // The probe has the constructor arguments the effect gives its own LFO and reads the same
    // modulation data, so the blocks must match byte for byte.
    probe.ProcessSubRate(&host.data, &lfo);
    EXPECT_EQ(std::memcmp(&lfo, &p.lfo, sizeof lfo), 0);
}

TEST(EffectNuvelTest, SecondsFollowSizeAndTimeBothWays)
{
    EffectHost host(EffectNuvel::kType);
    // The last case reads 40 s from the table and is clipped to the 10 s limit; size 5 at time 0
    // interpolates between two cells of 0.2 s.
    struct Case
    {
        int size;
        int time;
        int milliseconds;
    } const cases[] = {{100, 50, 2000}, {50, 50, 1035}, {5, 0, 200}, {100, 100, 10000}};
    for (const Case& c : cases)
    {
        host.Set("Size", c.size);
        host.Set("Reverb Time", c.time);
        EXPECT_EQ(host.Child("Reverb Time Seconds").GetInt(), c.milliseconds) << c.size << " " << c.time;
    }
    host.Set("Size", 50);
    host.Set("Reverb Time", 50);
    // Size 50 snaps up to 60. There 2 s lies between 1.6 s at 60 and 2.3 s at 70, so the time is
    // 60 + 10 * 0.4 / 0.7 = 65.7, rounded to 66.
    host.Set("Reverb Time Seconds", 2000);
    EXPECT_EQ(host.Child("Size").GetInt(), 60);
    EXPECT_EQ(host.Child("Reverb Time").GetInt(), 66);
    EXPECT_EQ(host.Child("Reverb Time Seconds").GetInt(), 2000) << "not recomputed";

    host.Set("Reverb Time Seconds", 10000);
    EXPECT_EQ(host.Child("Size").GetInt(), 60);
    EXPECT_EQ(host.Child("Reverb Time").GetInt(), 93);
    // Beyond the last column the time is extrapolated and clipped.
    host.Set("Size", 20);
    // Row 20 ends at 9 s, so the time is 95 + 5 * 5.4 / 4.4 = 101.1, which clips to 100.
    host.Set("Reverb Time Seconds", 10000);
    EXPECT_EQ(host.Child("Size").GetInt(), 20);
    EXPECT_EQ(host.Child("Reverb Time").GetInt(), 100);
    host.Set("Reverb Time Seconds", 200);
    EXPECT_EQ(host.Child("Reverb Time").GetInt(), 0);
}

TEST(EffectNuvelTest, DecayBassLimitPreEqAndCaches)
{
    EffectHost host(EffectNuvel::kType);
    host.Set("Reverb Time", 0);
    EXPECT_EQ(host.TickAs<NuvelBlock>().decay, FloatToQ31(0.01f));
    // Offset 36 is decayDiffusion2: 0.01 + 0.15 is raised to the floor of 0.25, which is
    // 0x20000000 in Q31. At 100 percent, below, it is held at 0.5.
    EXPECT_EQ(host.Word(36), 0x20000000);
    host.Set("Reverb Time", 100);
    // Repeats the effect's float expression term by term so that the rounding matches and the
    // words can be compared exactly.
    const float d = static_cast<float>(100 * 16384) * 0.98f / 1638400.0f + 0.01f;
    EXPECT_EQ(host.TickAs<NuvelBlock>().decay, FloatToQ31(d));
    EXPECT_NEAR(d, 0.99f, 1e-6f);
    EXPECT_EQ(host.Word(36), 0x40000000);

    // +6 dB against the longest decay is held at 0.99 / d.
    host.Set("Bass Gain", 60);
    EQUtil::OskuShelvingEQ::FrequencyInfo info{};
    info.Calculate(320.0f);
    const FirstOrderFilterCoeffs limited = EQUtil::OskuShelvingEQ::CalculateCoeffs(info, 0.99f / d, false);
    const NuvelBlock& p = host.TickAs<NuvelBlock>();
    EXPECT_EQ(p.bassShelf.b0, limited.b0);
    EXPECT_EQ(p.bassShelf.b1, limited.b1);
    EXPECT_EQ(p.bassShelf.minusA1, limited.minusA1);
    // 0.99 / d is about 1 at the longest decay, so the limited shelf is all but flat; 512 units
    // are about 2.4e-7 in Q31.
    const FirstOrderFilterCoeffs flat = EQUtil::OskuShelvingEQ::CalculateCoeffs(info, 1.0f, false);
    EXPECT_NEAR(p.bassShelf.b0, flat.b0, 512);

    // A band switched off passes everything.
    host.Set("Pre EQ 2|Enable", 0);
    const BiquadFilterCoeffs& off = host.TickAs<NuvelBlock>().preEq[1];
    EXPECT_EQ(off.shift, 0);
    EXPECT_EQ(off.b0, 0x7FFFFFFF);
    EXPECT_EQ(off.b1 | off.b2 | off.minusA1 | off.minusA2, 0);

    // The frequency terms are computed only when frequency or Q move.
    auto& nuvel = static_cast<EffectNuvel&>(*host.effect);
    const int band = nuvel.GetPreEq(0).GetFrequencyInfoUpdates();
    const int bass = nuvel.GetBassInfoUpdates();
    // Frequency, Q and crossover have not moved since the host was made, so one computation has
    // served the ticks so far.
    EXPECT_EQ(band, 1);
    EXPECT_EQ(bass, 1);
    host.Set("Pre EQ 1|Gain", 60);
    host.Set("Bass Gain", -30);
    for (int tick = 0; tick < 5; ++tick)
        host.Tick();
    EXPECT_EQ(nuvel.GetPreEq(0).GetFrequencyInfoUpdates(), band);
    EXPECT_EQ(nuvel.GetBassInfoUpdates(), bass);
    // Two ticks follow these changes but one recomputation is expected, as the second tick finds
    // the cache up to date.
    host.Set("Pre EQ 1|Q", 20);
    host.Set("Bass Crossover", 500);
    host.Tick();
    host.Tick();
    EXPECT_EQ(nuvel.GetPreEq(0).GetFrequencyInfoUpdates(), band + 1);
    EXPECT_EQ(nuvel.GetBassInfoUpdates(), bass + 1);
    // An off band returns before it reaches the cache, which therefore still holds the same
    // frequency and Q.
    host.Set("Pre EQ 1|Enable", 0);
    host.Tick();
    host.Set("Pre EQ 1|Enable", 1);
    host.Tick();
    EXPECT_EQ(nuvel.GetPreEq(0).GetFrequencyInfoUpdates(), band + 1) << "unchanged inputs, no new terms";
}

TEST(EffectNuvelTest, StoredFormRecallAndBadInput)
{
    EffectHost host(EffectNuvel::kType);
    host.Set("Size", 40);
    host.Set("Pre EQ 2|Gain", -45);
    host.Set("LFO|Frequency", 2500);
    const TavuProtocolMessage::Effect message =
        EffectWordCheck::ExpectStoreRecallRoundTrip(host, EffectNuvel::kType);
    ASSERT_TRUE(message.has_nuvel_effect());
    const auto& stored = message.nuvel_effect();
    EXPECT_FLOAT_EQ(stored.size_percent().value(), 40.0f);
    EXPECT_FLOAT_EQ(stored.eq2().gain_db().value(), -4.5f);
    EXPECT_EQ(stored.eq1().enable().value(), 1);
    EXPECT_TRUE(stored.has_effect_own_lfo());

    const std::string text = EffectWordCheck::DecodeStoredEffect(*host.effect);
    EXPECT_NE(text.find("nuvel_effect {"), std::string::npos) << text;
    EXPECT_NE(text.find("eq2 {"), std::string::npos) << text;
    EXPECT_NE(text.find("effect_own_lfo {"), std::string::npos) << text;

    EffectHost other(EffectNuvel::kType);
    EffectStorageUtil::RecallEffect(*other.effect, message);
    // Not part of the message: size 40 and time 50 give 770 ms again on recall.
    EXPECT_EQ(other.Child("Reverb Time Seconds").GetInt(), host.Child("Reverb Time Seconds").GetInt());

    TavuProtocolMessage::Effect bad = message;
    auto* nuvel = bad.mutable_nuvel_effect();
    // NaN has no natural place in the range, so the size is checked for lying within 5 to 100,
    // while the infinities and 1e30 must land on the matching end.
    nuvel->mutable_size_percent()->set_value(std::numeric_limits<float>::quiet_NaN());
    nuvel->mutable_reverb_time_percent()->set_value(1e30f);
    nuvel->mutable_pre_delay_sec()->set_value(std::numeric_limits<float>::infinity());
    nuvel->mutable_eq1()->mutable_cutoff_hz()->set_value(-std::numeric_limits<float>::infinity());
    EffectStorageUtil::RecallEffect(*other.effect, bad);
    const int size = other.Child("Size").GetInt();
    EXPECT_GE(size, 5);
    EXPECT_LE(size, 100);
    EXPECT_EQ(other.Child("Reverb Time").GetInt(), 100);
    const int seconds = other.Child("Reverb Time Seconds").GetInt();
    EXPECT_GE(seconds, 200);
    EXPECT_LE(seconds, 10000);
    EXPECT_EQ(other.Child("Pre Delay").GetInt(), 1360);
    EXPECT_EQ(other.Child("Pre EQ 1|Frequency").GetInt(), 20);

    TavuProtocolMessage::Effect bare;
    // A present but empty message: its fields read 0 and clip to the minimum, so Size becomes 5
    // and not its default of 100, Q becomes 5 (that is 0.5), and the seconds follow to 200.
    bare.mutable_nuvel_effect();
    EffectStorageUtil::RecallEffect(*other.effect, bare);
    EXPECT_EQ(other.Child("Size").GetInt(), 5);
    EXPECT_EQ(other.Child("Reverb Time").GetInt(), 0);
    EXPECT_EQ(other.Child("Reverb Time Seconds").GetInt(), 200);
    EXPECT_EQ(other.Child("Pre EQ 1|Enable").GetInt(), 0);
    EXPECT_EQ(other.Child("Pre EQ 2|Q").GetInt(), 5);
}

TEST(EffectNuvelTest, GoldenSlotRecords)
{
    using namespace EffectGolden;
    // The Enable switches are left out here and set in steps of their own. The seconds are left
    // out too; they follow from Size and Reverb Time.
    const std::vector<const char*> all = {"Wet/Dry",       "Input Trim",         "Rolloff",
                                          "Pre Delay",     "Input Diffusion 1",  "Input Diffusion 2",
                                          "Size",          "Reverb Time",        "Diffusion",
                                          "Damping",       "Bass Crossover",     "Bass Gain",
                                          "LFO Depth",     "Pre EQ 1|Frequency", "Pre EQ 1|Q",
                                          "Pre EQ 1|Gain", "Pre EQ 2|Frequency", "Pre EQ 2|Q",
                                          "Pre EQ 2|Gain"};
    std::vector<Step> steps = {{"defaults", [](EffectHost&) {}}};
    steps.push_back({"pre EQ bands off", [](EffectHost& h)
                     {
                         h.Set("Pre EQ 1|Enable", 0);
                         h.Set("Pre EQ 2|Enable", 0);
                     }});
    steps.push_back({"pre EQ bands on, +12 dB and -12 dB", [](EffectHost& h)
                     {
                         // Switched on before the gains matter, since an off band writes
                         // pass-through words whatever its gain.
                         h.Set("Pre EQ 1|Enable", 1);
                         h.Set("Pre EQ 2|Enable", 1);
                         h.Set("Pre EQ 1|Gain", 120);
                         h.Set("Pre EQ 2|Gain", -120);
                     }});
    // The time is captured by value because the steps run after the loop variable is gone. With +6
    // dB the bass limit is idle at 0 percent, just reached at 50 (0.5 * 1.995 = 0.998) and strong
    // at 100.
    for (int time : {0, 50, 100})
        steps.push_back({"Reverb Time, Bass Gain +6 dB", [time](EffectHost& h)
                         {
                             h.Set("Bass Gain", 60);
                             h.Set("Reverb Time", time);
                         }});
    steps.push_back(Ends("all at the top, routed down", all, true));
    steps.push_back(Ends("all at the bottom, routed up", all, false));
    CompareWithGolden("Nuvel", RunScenario(EffectNuvel::kType, With(steps, LfoSteps())));
}

TEST(EffectNuvelTest, DefaultsMatchTheSinglePrecisionReference)
{
    EffectGolden::CheckDefaultsAgainstReference("Nuvel", "nuvel_reference.py");
}
} // namespace EffectNuvelTestImpl
} // namespace Quorvane
