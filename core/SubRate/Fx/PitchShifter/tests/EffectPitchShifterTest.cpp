/*
 * Checks the pitch shifter through a host that creates it by its algorithm type, sets children by
 * name, runs ticks and reads back the resulting block. The cases cover the child list and
 * defaults, the speed table, single words by byte offset, free and synchronised delays, enabling,
 * the stored form, and a comparison with golden records. Settings persist on a host between steps,
 * so within a test the order of the lines matters. Expected speeds follow from table entry x 2048
 * / window length, truncated towards zero.
 */
#include <gtest/gtest.h>

#include "Parameter/Descriptors/DelayTimeParameterDescriptor.h"
#include "SubRate/Fx/PitchShifter/EffectPitchShifter.h"
#include "SubRate/Fx/tests/EffectGoldenSupport.h"
#include "SubRate/Fx/tests/EffectWordCheckSupport.h"

namespace Quorvane
{
namespace EffectPitchShifterTestImpl
{
using EffectTest::EffectHost;
using namespace EffectWordCheck;

TEST(EffectPitchShifterTest, AlgorithmChildrenAndDefaults)
{
    EffectHost host(EffectPitchShifter::kType);
    // The first three names come from the base class; the others follow the order of kRows. 56 is
    // the size of PitchShifterAudioRateParams.
    ExpectAlgorithmAndChildren(host, "Pitch Shifter", Cost(36000, 10000), 56,
                               {"I/O Meters",
                                "Enable",
                                "Wet/Dry",
                                "Input Trim",
                                "Mode",
                                "L/R Pitch",
                                "Pitch Shift",
                                "Delay Time L",
                                "Delay Time R",
                                "Tempo Sync",
                                "BPM",
                                "Base Note L",
                                "Times L",
                                "Time Over L? >",
                                "Base Note R",
                                "Times R",
                                "Time Over R? >",
                                "Delay Feedback Position",
                                "Delay Feedback",
                                "Delay High Damping",
                                "Stereo Width"});
    EXPECT_EQ(host.Child("Wet/Dry").GetInt(), 50);
    const auto& p = host.TickAs<PitchShifterAudioRateParams>();
    EXPECT_EQ(p.inputLevel, 0x7FFFFFFF);
    EXPECT_EQ(p.windowLength, 4096);
    EXPECT_EQ(p.lrMode, 0);
    // Entry 31 (+7 semitones) is -1045027, halved by the 4096-sample window. The right side uses
    // entry 17, 697469, halved in the same way.
    EXPECT_EQ(p.speedLeft, -522513);
    EXPECT_EQ(p.speedRight, 348734);
    EXPECT_EQ(p.unshifted, 0);
    EXPECT_EQ(p.delayLeft, 0);
    // 60 % is 0.8 in Q31. The last digits differ from 0x66666666 because the value passes through
    // a float, which carries 24 significant bits.
    EXPECT_EQ(p.stereoWidth, 0x66666680);
    // Bytes 0 to 55 are the whole block, stereoWidth being the last word at 52, so a write beyond
    // it fails here.
    ExpectWrittenWithin(BytesWrittenOverPoison(host), ByteRange(0, 55));

    const IntParameter& pitch = host.Child("Pitch Shift");
    EXPECT_EQ(pitch.ValueToString(false), "+7.00");
    EXPECT_EQ(pitch.GetParameterDescriptor()->GetUnitText(), "semitones");
    // Text is in semitones and the value in cents, hence -350. A coarse step of 100 is therefore
    // one semitone.
    EXPECT_EQ(pitch.GetParameterDescriptor()->ConvertTextToValue("-3.5"), ParameterValue(-350));
    EXPECT_EQ(pitch.GetParameterDescriptor()->GetCoarseChangeMultiplier(), 100);
}

// The table as the speed of a 2048-sample window: its entries unchanged.
TEST(EffectPitchShifterTest, SpeedTableAndItsEnds)
{
    // Written out again because the effect's own table is local to its source. A changed entry
    // there shows up as a mismatch here.
    const int32_t table[49] = {
        1572863,  1541687,  1508656,  1473664,  1436589,  1397309,  1355695,  1311605,  1264895,  1215407,
        1162974,  1107425,  1048575,  986222,   920163,   850176,   776026,   697469,   614240,   526060,
        432639,   333663,   228799,   117700,   0,        -124704,  -256822,  -396795,  -545094,  -702210,
        -868667,  -1045027, -1231870, -1429822, -1639549, -1861745, -2097151, -2346560, -2610797, -2890743,
        -3187342, -3501574, -3834488, -4187206, -4560893, -4956797, -5376252, -5820643, -6268772,
    };
    // Exact equality works because each entry is below 2^24 in size, so a float holds it without
    // rounding, and dividing by 2048 only changes the exponent.
    for (int n = -24; n <= 24; ++n)
        EXPECT_EQ(EffectPitchShifter::CalcPitchSpeedCoeff(static_cast<float>(n), 2048.0f), table[n + 24])
            << n;
    // Halfway between two entries.
    EXPECT_EQ(EffectPitchShifter::CalcPitchSpeedCoeff(0.5f, 2048.0f), -62352);
    // Beyond two octaves both neighbours stay at the table's ends.
    EXPECT_EQ(EffectPitchShifter::CalcPitchSpeedCoeff(-30.0f, 4096.0f), 786431);
    // Half a semitone below the end: the position would be -0.5, and without the clamp the two
    // lowest entries would be extrapolated instead of giving 1572863 / 2.
    EXPECT_EQ(EffectPitchShifter::CalcPitchSpeedCoeff(-24.5f, 4096.0f), 786431);
    // Position 55 is held at 48, giving -6268772 / 2.
    EXPECT_EQ(EffectPitchShifter::CalcPitchSpeedCoeff(31.0f, 4096.0f), -3134386);
}

TEST(EffectPitchShifterTest, SpeedWordsByModeAndPitch)
{
    EffectHost host(EffectPitchShifter::kType);
    // Each case holds a child, its new value, a byte offset and the word expected there. The cases
    // build on each other: after "Mode" 0 the window is 8192 samples and +24 semitones give
    // -6268772 / 4, after "Mode" 2 it is 1024 and they give twice the entry. Offset 24 shows that
    // "L/R Pitch" leaves the right speed mirrored. Feedback of -100 % moves from offset 40 to 44
    // with the position, leaving 0 behind.
    ExpectWordsOfCases(host, {
                                 {"Pitch Shift", 0, 20, 0},
                                 {"Pitch Shift", 0, 24, 0},
                                 {"Pitch Shift", 0, 28, 0x7FFFFFFF},
                                 {"Pitch Shift", 1200, 20, -1048575},
                                 {"Pitch Shift", 1200, 28, 0},
                                 {"Pitch Shift", 2400, 20, -3134386},
                                 {"Pitch Shift", 2400, 24, 786431},
                                 {"Pitch Shift", -2400, 20, 786431},
                                 {"Pitch Shift", -2400, 24, -3134386},
                                 {"Mode", 0, 12, 8192},
                                 {"Pitch Shift", 2400, 20, -1567193},
                                 {"Mode", 2, 12, 1024},
                                 {"Pitch Shift", 2400, 20, -12537544},
                                 {"L/R Pitch", 0, 16, 0x40000000},
                                 {"L/R Pitch", 0, 24, 3145726},
                                 {"L/R Pitch", 1, 16, 0},
                                 {"Stereo Width", -100, 52, 0},
                                 {"Stereo Width", 100, 52, 0x7FFFFFFF},
                                 {"Stereo Width", 0, 52, 0x40000000},
                                 {"Input Trim", -850, 8, 0},
                                 {"Delay High Damping", 100, 48, 0x7FFFFFFF},
                                 {"Delay Feedback", -100, 40, -0x7FFFFFFF},
                                 {"Delay Feedback", -100, 44, 0},
                                 {"Delay Feedback Position", 1, 40, 0},
                                 {"Delay Feedback Position", 1, 44, -0x7FFFFFFF},
                             });
    // A route may carry the shift to the descriptor's modulation range and no further.
    host.Set("Mode", 1);
    // The shift already sits at its top, so the route pushes beyond two octaves. "Mode" had to
    // return to 1 first, since the cases above left the window at 1024 samples.
    host.Set("Pitch Shift", 2400);
    ModulationTest::AddRoute(host.Child("Pitch Shift"), EffectHost::kSource, 100);
    host.source->value = 16384;
    host.Tick();
    // The same words as for an unmodulated +24 semitones at 4096 samples.
    EXPECT_EQ(host.Word(20), -3134386);
    EXPECT_EQ(host.Word(24), 786431);
}

TEST(EffectPitchShifterTest, DelayTimesFreeAndTempoSynchronised)
{
    // A quarter note at 120 BPM lasts 0.5 s, or 24000 samples. The multiplier is in Q14, so 16384
    // is x1.
    EXPECT_FLOAT_EQ(DelayTimeParameterDescriptor<1000>::BPMParamsToDelayFloatCoef(120.0f, 6, 16384, 0, 1.0f),
                    24000.0f);
    // A whole note at 40 BPM lasts 6 s, and 32 of them 192 s, or 9216000 samples. The descriptor
    // doesn't limit the length; the effect does.
    EXPECT_FLOAT_EQ(
        DelayTimeParameterDescriptor<1000>::BPMParamsToDelayFloatCoef(40.0f, 9, 32 * 16384, 0, 1.0f),
        9216000.0f);

    EffectHost host(EffectPitchShifter::kType);
    // Both ends of interest in the free setting: 2000 ms fill the limit of 96000 samples exactly,
    // and 1 ms is 48.
    host.Set("Delay Time L", 2000);
    host.Set("Delay Time R", 1);
    EXPECT_EQ(host.TickAs<PitchShifterAudioRateParams>().delayLeft, 96000);
    EXPECT_EQ(host.TickAs<PitchShifterAudioRateParams>().delayRight, 48);

    host.Set("Tempo Sync", 2);
    // Tempo counts in hundredths, so 12000 is 120.00 BPM. Both sides still have the default of one
    // quarter note.
    host.Set("BPM", 12000);
    const auto& synced = host.TickAs<PitchShifterAudioRateParams>();
    EXPECT_EQ(synced.delayLeft, 24000);
    EXPECT_EQ(synced.delayRight, 24000);
    EXPECT_EQ(host.Child("Time Over L? >").ValueToString(false), "----");

    // Only the left side goes over: 32 whole notes are cut to the limit, while the right side's
    // quarter note is 1.5 s, or 72000 samples.
    host.Set("BPM", 4000);
    host.Set("Base Note L", 9);
    host.Set("Times L", 32);
    const auto& over = host.TickAs<PitchShifterAudioRateParams>();
    EXPECT_EQ(over.delayLeft, 96000);
    EXPECT_EQ(over.delayRight, 72000);
    EXPECT_EQ(host.Child("Time Over L? >").ValueToString(false), "OVER!");
    EXPECT_EQ(host.Child("Time Over R? >").GetInt(), 0);

    // "Off" leaves the indicators as they were.
    host.Set("Tempo Sync", 0);
    // The free time of 2000 ms set earlier applies again. Its length equals the limit, yet the
    // indicator's 1 is left over from the synchronised ticks.
    EXPECT_EQ(host.TickAs<PitchShifterAudioRateParams>().delayLeft, 96000);
    EXPECT_EQ(host.Child("Time Over L? >").GetInt(), 1);

    // Back under the limit clears it on the next tick.
    host.Set("Tempo Sync", 2);
    host.Set("Base Note L", 6);
    host.Set("Times L", 1);
    EXPECT_EQ(host.TickAs<PitchShifterAudioRateParams>().delayLeft, 72000);
    EXPECT_EQ(host.Child("Time Over L? >").GetInt(), 0);

    // The performance's clock, and one that stands still: the limit, never a converted infinity.
    host.Set("Tempo Sync", 1);
    // Tempo Sync 1 takes the clock's 120 BPM instead of the effect's 40, or the quarter note would
    // still be 72000 samples. The tolerance leaves room for small deviations in the tempo.
    EXPECT_NEAR(host.TickAs<PitchShifterAudioRateParams>().delayLeft, 24000, 2);
    // At tempo 0 a note has no finite length, and converting an infinite float to an integer is
    // undefined in C++. The limit has to act before the cast, and the indicators report it.
    LfoTest::SetClockTempo(0.0f);
    const auto& stopped = host.TickAs<PitchShifterAudioRateParams>();
    EXPECT_EQ(stopped.delayLeft, 96000);
    EXPECT_EQ(stopped.delayRight, 96000);
    EXPECT_EQ(host.Child("Time Over R? >").GetInt(), 1);
}

TEST(EffectPitchShifterTest, EnablingFollowsTempoSync)
{
    EffectHost host(EffectPitchShifter::kType);
    // The first two lists match the groups in EffectPitchShifter::ChangeEnabled; the indicators
    // are passed apart because they belong to neither.
    EffectWordCheck::ExpectEnablingFollowsTempoSync(
        host, "Tempo Sync", "BPM", {"Delay Time L", "Delay Time R"},
        {"Base Note L", "Times L", "Base Note R", "Times R"}, {"Time Over L? >", "Time Over R? >"});
}

TEST(EffectPitchShifterTest, StoredFormAndFallbacks)
{
    EffectHost host(EffectPitchShifter::kType);
    // Values away from the defaults, so that a field lost on the way through the message would
    // show.
    host.Set("Mode", 2);
    host.Set("Tempo Sync", 2);
    host.Set("Base Note R", 0);
    host.Set("Delay Time R", 1500);
    host.Set("Pitch Shift", -350);
    const TavuProtocolMessage::Effect message = ExpectStoreRecallRoundTrip(host, EffectPitchShifter::kType);
    const TavuProtocolMessage::PitchShifterEffect& stored = message.pitch_shifter_effect();
    EXPECT_EQ(stored.mode().value(), TavuProtocolMessage::PitchShifterEffect::MODE_FAST);
    EXPECT_EQ(stored.lr_pitch().value(), TavuProtocolMessage::PitchShifterEffect::LRPITCH_UPDOWN);
    // The message holds cents as they are, but delay times in seconds: 1500 becomes 1.5.
    EXPECT_FLOAT_EQ(stored.pitch_cents().value(), -350.0f);
    EXPECT_FLOAT_EQ(stored.right_delay().delay_time_sec().value(), 1.5f);
    // The indicator is part of the stored form even though it is disabled.
    EXPECT_TRUE(stored.left_delay().has_time_over());
    EXPECT_FLOAT_EQ(stored.spread_percent().value(), 60.0f);
    const std::string text = DecodeStoredEffect(*host.effect);
    EXPECT_NE(text.find("right_delay"), std::string::npos) << text;

    TavuProtocolMessage::PitchShifterEffect odd;
    // 7 matches no entry of the three lists, so each recalls its fallback.
    odd.mutable_lr_pitch()->set_value(7);
    odd.mutable_mode()->set_value(7);
    odd.mutable_feedback_position()->set_value(7);
    odd.mutable_sync()->set_value(2);
    host.effect->RecallEffectMessage(odd);
    EXPECT_EQ(host.Child("L/R Pitch").ValueToString(false), "Up/Down");
    // The fallback is the first entry, not the default "Medium".
    EXPECT_EQ(host.Child("Mode").ValueToString(false), "Slow");
    EXPECT_EQ(host.Child("Delay Feedback Position").ValueToString(false), "Pre");
    // Absent fields recall 0, not the constructor's defaults.
    EXPECT_EQ(host.Child("Pitch Shift").GetInt(), 0);
    EXPECT_EQ(host.Child("Stereo Width").GetInt(), 0);
    EXPECT_TRUE(host.Child("BPM").IsEnabled());
}

TEST(EffectPitchShifterTest, GoldenSlotRecords)
{
    using namespace EffectGolden;
    // The settings driven to their ends below. The list choices, such as "Mode" and "Tempo Sync",
    // and the indicators are left out.
    const std::vector<const char*> all = {
        "Wet/Dry",     "Input Trim", "Pitch Shift", "Delay Time L", "Delay Time R",   "BPM",
        "Times L",     "Times R",    "Base Note L", "Base Note R",  "Delay Feedback", "Delay High Damping",
        "Stereo Width"};
    // The steps share one effect and each starts from the settings left by the one before. Moving
    // or dropping a step changes the records after it.
    const std::vector<Step> steps = {
        {"defaults", [](EffectHost&) {}},
        {"Slow, Normal, no shift",
         [](EffectHost& h)
         {
             h.Set("Mode", 0);
             h.Set("L/R Pitch", 0);
             h.Set("Pitch Shift", 0);
         }},
        {"Fast, -12.50, Post, feedback -40",
         [](EffectHost& h)
         {
             // -12.5 semitones fall halfway between entries 11 and 12, whose mean is 1078000; the
             // 1024-sample window doubles that to 2156000.
             h.Set("Mode", 2);
             h.Set("Pitch Shift", -1250);
             h.Set("Delay Feedback Position", 1);
             h.Set("Delay Feedback", -40);
         }},
        {"Off, 2.000 s and 0.750 s",
         [](EffectHost& h)
         {
             h.Set("Delay Time L", 2000);
             h.Set("Delay Time R", 750);
         }},
        {"BPM 120.00, 1/4 x1",
         [](EffectHost& h)
         {
             h.Set("Tempo Sync", 2);
             h.Set("BPM", 12000);
         }},
        {"BPM 40.00, Whole x32 over the limit",
         [](EffectHost& h)
         {
             // Relies on the previous step for "Tempo Sync" 2. Both sides exceed the limit this
             // time.
             h.Set("BPM", 4000);
             h.Set("Base Note L", 9);
             h.Set("Times L", 32);
             h.Set("Base Note R", 9);
             h.Set("Times R", 32);
         }},
        {"System Tempo 120, 1/8 triplet x3",
         [](EffectHost& h)
         {
             // At 120 BPM an eighth triplet is 8000 samples, so three of them give the 24000 of a
             // quarter note.
             h.Set("Tempo Sync", 1);
             h.Set("Base Note L", 3);
             h.Set("Times L", 3);
             h.Set("Base Note R", 3);
             h.Set("Times R", 3);
         }},
        Ends("all at the top, routed down", all, true),
        Ends("all at the bottom, routed up", all, false),
        EffectGolden::Disabled(),
    };
    CompareWithGolden("PitchShifter", RunScenario(EffectPitchShifter::kType, steps));
}
} // namespace EffectPitchShifterTestImpl
} // namespace Quorvane
