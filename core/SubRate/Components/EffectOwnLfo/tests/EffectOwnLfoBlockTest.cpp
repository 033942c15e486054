/*
 * Checks the LFO arithmetic and the parameter blocks that the LFO classes fill on each sub-rate
 * tick. The first tests call the static rate and selector functions with known numbers. The others
 * set parameters on a host, run a tick and read the block, either by field or by byte offset. Two
 * of them also compare kept words with freshly derived ones after each change in a list, and use
 * the LFO's counters to see that quiet ticks do no new work. Many tests carry parameter values
 * from one step to the next, so the order of their statements matters.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "LfoTestSupport.h"
#include "SubRate/Components/EffectOwnLfo/EffectOwnLfo.h"
#include "SubRate/Components/EffectOwnLfo/EffectOwnLfoUtil.h"
#include "SubRate/Modulation/EffectBPMMidi.h"
#include "Util/FixedPoint.h"

namespace Quorvane
{
namespace
{
using namespace LfoTest;

// A selector word that is on holds the largest positive 32-bit value; off is 0.
constexpr int32_t kOn = 0x7FFFFFFF;
constexpr int kQ14 = 16384;

// Expected steps are 2^32 x f / 48000 with the fraction dropped: 1 Hz gives 89478.49 and so 89478.
// For a tempo, f is BPM / 60 x note factor / 4 / times, so 300 BPM at 1/32 is 5 x 8 = 40 Hz and
// gives 3579139.
TEST(EffectOwnLfoUtilTest, RatesOfTheThreeModes)
{
    struct Case
    {
        const char* what;
        int32_t frequencyMilliHz;
        int sync;
        int32_t bpmHundredths;
        int baseNote;
        int32_t times;
        int32_t clockTempo;
        int32_t r;
    };
    // Settings that a mode must ignore hold values that would show up in the result. The "clock 0"
    // row still has 1000 mHz and 120 BPM, yet expects 0.
    const Case cases[] = {
        {"1 Hz", 1000, 0, 4000, 6, 1, 12000, 89478},
        {"20 Hz", 20000, 0, 4000, 6, 1, 12000, 1789569},
        {"0.02 Hz", 20, 0, 4000, 6, 1, 12000, 1789},
        {"BPM 120, 1/4, x1: 2 Hz", 0, 2, 12000, 6, 1, 0, 178956},
        {"BPM 120, 1/4, x2: half", 0, 2, 12000, 6, 2, 0, 89478},
        {"BPM 120, Whole: 0.5 Hz", 0, 2, 12000, 9, 1, 0, 44739},
        {"BPM 300, 1/32", 0, 2, 30000, 0, 1, 0, 3579139},
        {"clock 120, 1/4", 0, 1, 4000, 6, 1, 12000, 178956},
        {"clock 0", 1000, 1, 12000, 6, 1, 0, 0},
        {"unknown mode", 1000, 3, 12000, 6, 1, 12000, 0},
        {"negative mode", 1000, -1, 12000, 6, 1, 12000, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const int32_t r = EffectOwnLfoUtil::CalcCoefficient24LfoFrequencyQ14(
            c.frequencyMilliHz * kQ14, c.sync, c.bpmHundredths * kQ14, c.baseNote, c.times * kQ14,
            c.clockTempo);
        EXPECT_EQ(r, c.r);
        // The largest step in the table, 3579139, times 256 is 916259584, so none of these rows
        // reaches the saturation limit.
        EXPECT_EQ(EffectOwnLfoUtil::CalcCoefficientLfoFrequencyQ14(c.frequencyMilliHz * kQ14, c.sync,
                                                                   c.bpmHundredths * kQ14, c.baseNote,
                                                                   c.times * kQ14, c.clockTempo),
                  r * 256);
    }
    EXPECT_EQ(EffectOwnLfoUtil::CalcCoefficientLfoFrequencyQ14(1000 * kQ14, 0, 0, 0, kQ14, 0), 22906368);
}

TEST(EffectOwnLfoUtilTest, OutOfRangeInputsStayBounded)
{
    // Base notes beyond the list are clamped before they index the factors.
    const int32_t thirtySecond =
        EffectOwnLfoUtil::CalcCoefficient24LfoFrequencyQ14(0, 2, 12000 * kQ14, 0, kQ14, 0);
    // Index 0 has factor 32 and index 9 has factor 1, so these two results are the ends that notes
    // outside the list must fall back to.
    const int32_t whole = EffectOwnLfoUtil::CalcCoefficient24LfoFrequencyQ14(0, 2, 12000 * kQ14, 9, kQ14, 0);
    for (int note : {-1, -1000, INT32_MIN})
        EXPECT_EQ(EffectOwnLfoUtil::CalcCoefficient24LfoFrequencyQ14(0, 2, 12000 * kQ14, note, kQ14, 0),
                  thirtySecond);
    for (int note : {10, 1000, INT32_MAX})
        EXPECT_EQ(EffectOwnLfoUtil::CalcCoefficient24LfoFrequencyQ14(0, 2, 12000 * kQ14, note, kQ14, 0),
                  whole);
    EXPECT_EQ(EffectOwnLfoUtil::GetNoteFactor(4), 8);

    // A times of 0 divides by zero: the word saturates instead of trapping.
    EXPECT_EQ(EffectOwnLfoUtil::CalcCoefficient24LfoFrequencyQ14(0, 2, 12000 * kQ14, 6, 0, 0), INT32_MAX);
    // The step is already at the 32-bit maximum here, so scaling it by 256 must hold it there and
    // not wrap.
    EXPECT_EQ(EffectOwnLfoUtil::CalcCoefficientLfoFrequencyQ14(0, 2, 12000 * kQ14, 6, 0, 0), INT32_MAX);
    // 0 / 0 is not a number and reads as 0.
    EXPECT_EQ(EffectOwnLfoUtil::CalcCoefficient24LfoFrequencyQ14(0, 1, 0, 6, 0, 0), 0);
    // A clock far beyond any tempo does not wrap.
    EXPECT_GT(EffectOwnLfoUtil::CalcCoefficient24LfoFrequencyQ14(0, 1, 0, 0, kQ14, INT32_MAX), 0);
    // Called directly, the function takes the note factor itself and not an index: 4 is the factor
    // of "1/4".
    EXPECT_EQ(EffectOwnLfoUtil::CalcCoefficientFromTempoQ14(12000 * kQ14, kQ14, 4), 178956);
}

TEST(EffectOwnLfoUtilTest, WaveformSelectors)
{
    struct Case
    {
        int waveform;
        int32_t triangle, sine, random, step;
    };
    // The stepped waveforms 2 and 3 share the triangle and sine words with 0 and 1 and differ only
    // in the step word. Random sets the step word too, but neither shape word.
    const Case cases[] = {
        {0, kOn, 0, 0, 0},   {1, 0, kOn, 0, 0}, {2, kOn, 0, 0, kOn}, {3, 0, kOn, 0, kOn},
        {4, 0, 0, kOn, kOn}, {5, 0, 0, 0, 0},   {-1, 0, 0, 0, 0},    {100, 0, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.waveform);
        // The outputs start at 1, which is neither on nor off, so a word the function failed to
        // write would be noticed.
        int32_t t = 1, s = 1, r = 1, st = 1;
        EffectOwnLfoUtil::JudgeLfoWaveformWithStepRandom(c.waveform, &t, &s, &r, &st);
        EXPECT_EQ(t, c.triangle);
        EXPECT_EQ(s, c.sine);
        EXPECT_EQ(r, c.random);
        EXPECT_EQ(st, c.step);
        t = s = 1;
        // The plain version knows no stepped shapes, so waveforms 2 and 3 must clear both words
        // here although they set one above.
        EffectOwnLfoUtil::JudgeLfoWaveform(c.waveform, &t, &s);
        EXPECT_EQ(t, c.waveform == 0 ? kOn : 0);
        EXPECT_EQ(s, c.waveform == 1 ? kOn : 0);
    }
}

TEST(EffectLfoBaseTest, RateModesAndTheClock)
{
    // The host passes 1.0 Hz, and the base note and times keep their defaults, "1/4" and 1, which
    // the tempo results below depend on.
    LfoHost<EffectLfoBase> host("LFO", 1.0f);
    EffectLfoBase& lfo = host.lfo;
    EffectLfoBaseAudioRateParams block{};

    lfo.ProcessSubRate(&host.data, &block);
    EXPECT_EQ(block.rate, 22906368);
    // The LFO reports the same rate word that it wrote into the block.
    EXPECT_EQ(lfo.GetRateWord(), 22906368);
    EXPECT_EQ(block.individual, kOn);
    EXPECT_EQ(block.common1, 0);
    EXPECT_EQ(block.common2, 0);
    EXPECT_EQ(block.phaseOffset, 0);

    host.Set(lfo.GetFrequencyParameter(), 20000);
    lfo.ProcessSubRate(&host.data, &block);
    EXPECT_EQ(block.rate, 1789569 * 256);

    // From here the 20 Hz set above must no longer count: 120 BPM at "1/4" is 2 Hz, and a times of
    // 2 halves it to 1 Hz.
    host.Set(lfo.GetTempoSyncParameter(), 2);
    host.Set(lfo.GetBPMParameter(), 12000);
    lfo.ProcessSubRate(&host.data, &block);
    EXPECT_EQ(block.rate, 178956 * 256);
    host.Set(lfo.GetTimesParameter(), 2);
    lfo.ProcessSubRate(&host.data, &block);
    EXPECT_EQ(block.rate, 89478 * 256);
    // Times goes back to 1, otherwise the clock results below would be half as large.
    host.Set(lfo.GetTimesParameter(), 1);

    // "System Tempo" follows the clock and ignores "BPM".
    host.Set(lfo.GetTempoSyncParameter(), 1);
    // 300 BPM would give 5 Hz, so a tick that read "BPM" instead of the clock would not produce
    // the expected 2 Hz.
    host.Set(lfo.GetBPMParameter(), 30000);
    SetClockTempo(120.0f);
    lfo.ProcessSubRate(&host.data, &block);
    EXPECT_EQ(block.rate, 178956 * 256);
    SetClockTempo(60.0f);
    lfo.ProcessSubRate(&host.data, &block);
    EXPECT_EQ(block.rate, 89478 * 256);
    SetClockTempo(0.0f);
    lfo.ProcessSubRate(&host.data, &block);
    EXPECT_EQ(block.rate, 0) << "a stopped clock gives the rate 0";

    // Without a performance there is no clock either.
    ModulationTest::ChannelData alone;
    // The clock is set running again, so the 0 expected below comes from the bare channel data and
    // not from the stopped clock.
    SetClockTempo(120.0f);
    lfo.ProcessSubRate(&alone, &block);
    EXPECT_EQ(block.rate, 0);
}

TEST(EffectLfoBaseTest, SourceWordsAndPhaseOffset)
{
    LfoHost<EffectLfoBase> host("LFO", 1.0f);
    EffectLfoBase& lfo = host.lfo;
    EffectLfoBaseAudioRateParams block{};

    // The type picks one of three source words: 0 individual, 1 the first common LFO, 2 the
    // second.
    host.Set(lfo.GetTypeParameter(), 2);
    lfo.ProcessSubRate(&host.data, &block);
    EXPECT_EQ(block.individual, 0);
    EXPECT_EQ(block.common1, 0);
    EXPECT_EQ(block.common2, kOn);
    host.Set(lfo.GetTypeParameter(), 1);
    lfo.ProcessSubRate(&host.data, &block);
    EXPECT_EQ(block.common1, kOn);
    EXPECT_EQ(block.common2, 0);

    // A type outside the list (set past the descriptor) leaves the words.
    lfo.GetTypeParameter().InitializeValue("Sync to Common FX LFO",
                                           lfo.GetTypeParameter().GetParameterDescriptor(), ParameterValue(7),
                                           Object::Enabled);
    lfo.ProcessSubRate(&host.data, &block);
    EXPECT_EQ(block.individual, 0);
    EXPECT_EQ(block.common1, kOn);
    EXPECT_EQ(block.common2, 0);

    struct Case
    {
        int degrees;
        int32_t word;
    };
    // 180 degrees is full scale, and the negative side mirrors it, so -180 gives 0x80000001 and
    // not 0x80000000. Half of 0x7FFFFFFF ends in .5 and is expected to round away from zero,
    // giving 0x40000000 for 90 and its negative for -90.
    for (const Case& c : {Case{180, 0x7FFFFFFF}, Case{-180, static_cast<int32_t>(0x80000001)}, Case{0, 0},
                          Case{90, 0x40000000}, Case{-90, -0x40000000}})
    {
        host.Set(lfo.GetPhaseOffsetParameter(), c.degrees);
        lfo.ProcessSubRate(&host.data, &block);
        EXPECT_EQ(block.phaseOffset, c.word) << c.degrees;
    }
}

TEST(EffectLfoBaseTest, ModulatedBaseNoteIsRoundedAndClamped)
{
    LfoHost<EffectLfoBase> host("LFO", 1.0f);
    EffectLfoBase& lfo = host.lfo;
    EffectLfoBaseAudioRateParams block{};
    host.Set(lfo.GetTempoSyncParameter(), 2);
    host.Set(lfo.GetBPMParameter(), 12000);

    // A full-scale source with full intensity pushes "1/4" past "Whole":
    // the modulated value stays within the list.
    ModulationTest::FixedSource& source = host.owner.AddSource(371, "Source", 16384);
    // An intensity of 9 with the source at 16384 / 16384 adds 9 to the default index 6. The sum of
    // 15 has to end at index 9.
    ModulationTest::AddRoute(lfo.GetBaseNoteParameter(), 371, 9);
    lfo.ProcessSubRate(&host.data, &block);
    // The expected rate comes from the utility with a plain index, so this checks which note was
    // chosen and not the formula. The frequency argument of 0 plays no part in BPM mode.
    EXPECT_EQ(block.rate, EffectOwnLfoUtil::CalcCoefficientLfoFrequencyQ14(0, 2, 12000 * kQ14, 9, kQ14, 0));

    // A quarter: 6 + 2.25 gives 8 ("1/2").
    source.value = 4096;
    lfo.ProcessSubRate(&host.data, &block);
    // Index 8 has factor 2, so 120 BPM gives 1 Hz. Had 8.25 been rounded up to 9, the rate would
    // be half of that.
    EXPECT_EQ(block.rate, EffectOwnLfoUtil::CalcCoefficientLfoFrequencyQ14(0, 2, 12000 * kQ14, 8, kQ14, 0));

    // Without the route the plain index counts.
    source.value = 0;
    // The route is still attached here; a source value of 0 is enough to bring back index 6 and 2
    // Hz.
    lfo.ProcessSubRate(&host.data, &block);
    EXPECT_EQ(block.rate, 178956 * 256);
}

TEST(EffectLfoBaseTest, TheRateIsKeptWhileItsInputsStayAndEachChangeRecomputesIt)
{
    LfoHost<EffectLfoBase> host("LFO", 1.0f);
    EffectLfoBase& lfo = host.lfo;
    ModulationTest::FixedSource& source = host.owner.AddSource(372, "Source", 0);
    EffectLfoBaseAudioRateParams block{};
    // The rate as its inputs give it now.
    const auto fresh = [&]
    {
        return EffectOwnLfoUtil::CalcCoefficientLfoFrequencyQ14(
            lfo.GetFrequencyParameter().GetValueWithModulationsQ14(&host.data),
            lfo.GetTempoSyncParameter().GetInt(),
            lfo.GetBPMParameter().GetValueWithModulationsQ14(&host.data),
            lfo.GetBaseNoteParameter().GetValueWithModulations(&host.data),
            lfo.GetTimesParameter().GetValueWithModulationsQ14(&host.data),
            SaturatingFloatToInt32(EffectBPMMidi::GetMidiTempoBPM(&host.data)));
    };
    lfo.ProcessSubRate(&host.data, &block);
    ASSERT_EQ(block.rate, fresh());

    // The changes capture the host, the LFO and the source by reference and act on them only when
    // the loop calls them.
    struct Case
    {
        const char* what;
        std::function<void()> change;
    };
    // The cases build on each other and must stay in this order. The frequency cases come while
    // sync is off, the BPM and note cases while it is 2, and the clock cases while it is 1, so
    // that each change meets the mode that reads it.
    const Case cases[] = {
        {"frequency", [&] { host.Set(lfo.GetFrequencyParameter(), 5000); }},
        {"frequency routed", [&] { ModulationTest::AddRoute(lfo.GetFrequencyParameter(), 372, 50); }},
        {"frequency's source moved", [&] { source.value = 8192; }},
        {"frequency's source moved again", [&] { source.value = -4096; }},
        {"frequency's route gone",
         [&]
         {
             // A route is a child object of its parameter, so deleting child 0 removes it. The
             // source then returns to 0, so the base note route added later starts without an
             // effect.
             lfo.GetFrequencyParameter().DeleteChildObjects(0, 1, Object::ChangeTypeInternal);
             source.value = 0;
         }},
        {"sync to BPM", [&] { host.Set(lfo.GetTempoSyncParameter(), 2); }},
        {"BPM", [&] { host.Set(lfo.GetBPMParameter(), 9000); }},
        {"base note", [&] { host.Set(lfo.GetBaseNoteParameter(), 3); }},
        {"times", [&] { host.Set(lfo.GetTimesParameter(), 3); }},
        {"base note routed", [&] { ModulationTest::AddRoute(lfo.GetBaseNoteParameter(), 372, 9); }},
        {"base note's source moved", [&] { source.value = 16384; }},
        {"sync to the clock", [&] { host.Set(lfo.GetTempoSyncParameter(), 1); }},
        {"clock tempo", [] { SetClockTempo(90.0f); }},
        {"clock stopped", [] { SetClockTempo(0.0f); }},
        {"clock running", [] { SetClockTempo(120.0f); }},
    };
    for (const Case& c : cases)
    {
        c.change();
        lfo.ProcessSubRate(&host.data, &block);
        EXPECT_EQ(block.rate, fresh()) << c.what;
        // The rate word the LFO reports must move together with the block's.
        EXPECT_EQ(lfo.GetRateWord(), block.rate) << c.what;
    }

    // Nothing changed: the rate is not computed again.
    const unsigned computed = lfo.GetRateCount();
    for (int tick = 0; tick < 3; ++tick)
    {
        lfo.ProcessSubRate(&host.data, &block);
        EXPECT_EQ(block.rate, fresh());
    }
    EXPECT_EQ(lfo.GetRateCount(), computed);
}

TEST(EffectMonoralLfoTest, WaveformAndShapeWords)
{
    // The last two arguments are the waveform, here sine, and the shape in percent.
    LfoHost<EffectMonoralLfo> host("LFO", 1.0f, 1, -50);
    EffectMonoralLfoAudioRateParams block{};
    host.lfo.ProcessSubRate(&host.data, &block);
    EXPECT_EQ(block.triangle, 0);
    EXPECT_EQ(block.sine, kOn);
    // -50 % of full scale is -1073741823.5, expected to round away from zero to -0x40000000.
    EXPECT_EQ(block.shape, -0x40000000);
    EXPECT_EQ(block.base.rate, 22906368);
    host.Set(host.lfo.GetWaveformParameter(), 0);
    host.Set(host.lfo.GetShapeParameter(), 100);
    host.lfo.ProcessSubRate(&host.data, &block);
    EXPECT_EQ(block.triangle, kOn);
    EXPECT_EQ(block.sine, 0);
    EXPECT_EQ(block.shape, kOn);
    host.Set(host.lfo.GetShapeParameter(), -100);
    host.lfo.ProcessSubRate(&host.data, &block);
    // As with the phases, -100 % is the exact negative of +100 % and not the lowest 32-bit value.
    EXPECT_EQ(block.shape, -kOn);
}

TEST(EffectStereoLfoTest, PhasesAndRegistrationOrder)
{
    // The last two arguments are the right phase and then the left one, as the words checked below
    // show: right is at full scale and left at 0.
    LfoHost<EffectStereoLfo> host("LFO", 1.0f, 0, 0, 180, 0);
    EffectStereoLfo& lfo = host.lfo;
    // Children are registered with "Phase L" before "Phase R", the reverse of both the constructor
    // arguments and the block's words. Child positions matter to code that reaches parameters by
    // index.
    const char* names[] = {
        "Frequency",    "Tempo Sync", "BPM",   "Base Note", "Times",  "Sync to Common FX LFO",
        "Phase Offset", "Waveform",   "Shape", "Phase L",   "Phase R"};
    ASSERT_EQ(lfo.GetNumChildObjects(), 11);
    for (int i = 0; i < 11; ++i)
        EXPECT_STREQ(lfo.GetMutableChildObject(i)->GetName(), names[i]);
    // Parameters hold scaled integers: 1.0 Hz is 1000 thousandths of a hertz, and 4000 is 40.00
    // BPM.
    EXPECT_EQ(lfo.GetFrequencyParameter().GetInt(), 1000);
    EXPECT_EQ(lfo.GetBaseNoteParameter().GetInt(), 6);
    EXPECT_EQ(lfo.GetBPMParameter().GetInt(), 4000);

    EffectStereoLfoAudioRateParams block{};
    lfo.ProcessSubRate(&host.data, &block);
    // The offsets pin the block's layout: the rate at 0, the triangle word at 20, the right phase
    // at 32 and the left phase at 36.
    EXPECT_EQ(Word(block, 32), kOn) << "Phase R";
    EXPECT_EQ(Word(block, 36), 0) << "Phase L";
    EXPECT_EQ(Word(block, 0), 22906368);
    EXPECT_EQ(Word(block, 20), kOn);
}

TEST(EffectStereoLfoTest, KeptWordsFollowEveryInput)
{
    LfoHost<EffectStereoLfo> host("LFO", 1.0f, 0, 0, 180, 0);
    EffectStereoLfo& lfo = host.lfo;
    ModulationTest::FixedSource& source = host.owner.AddSource(372, "Source", 0);
    // The words as the mono LFO and the phase formula give them now.
    const auto fresh = [&]
    {
        EffectStereoLfoAudioRateParams words{};
        lfo.EffectMonoralLfo::ProcessSubRate(&host.data, &words.mono);
        words.phaseRight =
            ScaleByQ30(kOn, lfo.GetPhaseRightParameter().GetValueWithModulationsNormalizedQ30(&host.data));
        words.phaseLeft =
            ScaleByQ30(kOn, lfo.GetPhaseLeftParameter().GetValueWithModulationsNormalizedQ30(&host.data));
        return words;
    };
    // Comparing the raw bytes covers the whole block, so a word left behind is found without
    // naming each field.
    const auto same = [](const EffectStereoLfoAudioRateParams& a, const EffectStereoLfoAudioRateParams& b)
    { return std::memcmp(&a, &b, sizeof a) == 0; };
    EffectStereoLfoAudioRateParams block{};
    lfo.ProcessSubRate(&host.data, &block);
    ASSERT_TRUE(same(block, fresh()));

    struct Case
    {
        const char* what;
        std::function<void()> change;
    };
    // The cases run in order on one LFO, and each has to alter at least one word of the block. For
    // that reason the source is given a value before a route is added: with the source at 0 the
    // new route would move nothing.
    const Case cases[] = {
        {"frequency", [&] { host.Set(lfo.GetFrequencyParameter(), 5000); }},
        {"sync to BPM", [&] { host.Set(lfo.GetTempoSyncParameter(), 2); }},
        {"BPM", [&] { host.Set(lfo.GetBPMParameter(), 9000); }},
        {"base note", [&] { host.Set(lfo.GetBaseNoteParameter(), 3); }},
        {"times", [&] { host.Set(lfo.GetTimesParameter(), 3); }},
        {"common LFO 1", [&] { host.Set(lfo.GetTypeParameter(), 1); }},
        {"phase offset", [&] { host.Set(lfo.GetPhaseOffsetParameter(), 90); }},
        {"waveform", [&] { host.Set(lfo.GetWaveformParameter(), 1); }},
        {"shape", [&] { host.Set(lfo.GetShapeParameter(), 40); }},
        {"phase L", [&] { host.Set(lfo.GetPhaseLeftParameter(), -90); }},
        {"phase R", [&] { host.Set(lfo.GetPhaseRightParameter(), 45); }},
        {"individual again", [&] { host.Set(lfo.GetTypeParameter(), 0); }},
        {"shape routed",
         [&]
         {
             source.value = 8192;
             ModulationTest::AddRoute(lfo.GetShapeParameter(), 372, 50);
         }},
        {"shape's source moved", [&] { source.value = -8192; }},
        {"shape's route gone",
         [&]
         {
             // The route goes and the source is cleared, so the shape falls back to its own value
             // of 40 and the next routed case starts clean.
             lfo.GetShapeParameter().DeleteChildObjects(0, 1, Object::ChangeTypeInternal);
             source.value = 0;
         }},
        {"phase L routed",
         [&]
         {
             source.value = 4096;
             ModulationTest::AddRoute(lfo.GetPhaseLeftParameter(), 372, 30);
         }},
        {"phase L's source moved", [&] { source.value = -4096; }},
        {"phase L's route gone",
         [&] { lfo.GetPhaseLeftParameter().DeleteChildObjects(0, 1, Object::ChangeTypeInternal); }},
        {"sync to the clock", [&] { host.Set(lfo.GetTempoSyncParameter(), 1); }},
        {"clock tempo", [] { SetClockTempo(90.0f); }},
        {"clock tempo again", [] { SetClockTempo(140.0f); }},
    };
    for (const Case& c : cases)
    {
        // Quiet ticks first, so that the change meets kept words.
        lfo.ProcessSubRate(&host.data, &block);
        // After a change in the previous round the first tick may compute; the second has nothing
        // new to do, so the change below arrives when the words are being kept.
        lfo.ProcessSubRate(&host.data, &block);
        const EffectStereoLfoAudioRateParams before = block;
        c.change();
        lfo.ProcessSubRate(&host.data, &block);
        EXPECT_TRUE(same(block, fresh())) << c.what;
        // Guards the list itself: if a change altered nothing, the comparison above would pass
        // even for an LFO that never updated its words.
        EXPECT_FALSE(same(block, before)) << c.what << " changes no word: the case tests nothing";
        EXPECT_EQ(lfo.GetRateWord(), block.mono.base.rate) << c.what;
    }

    // Unrouted and off the clock, nothing changed: the words are kept, and
    // written whole into whatever block is given.
    host.Set(lfo.GetTempoSyncParameter(), 0);
    // This tick takes in the switch of the sync mode, so the count read next already includes that
    // work.
    lfo.ProcessSubRate(&host.data, &block);
    const unsigned worked = lfo.GetStereoWordsCount();
    EffectStereoLfoAudioRateParams other;
    // The pattern makes a word that was skipped differ from the reference. Kept words must be
    // copied out in full, because the caller may pass another block on each tick.
    std::memset(&other, 0x5A, sizeof other);
    lfo.ProcessSubRate(&host.data, &other);
    EXPECT_TRUE(same(other, fresh()));
    EXPECT_EQ(lfo.GetStereoWordsCount(), worked);
}

TEST(EffectStereoStepLfoTest, RandomAndPlainWaveformsLeaveTheirWords)
{
    // Triangle, shape 50 %, right phase 90 and left phase 0.
    LfoHost<EffectStereoStepLfo> host("LFO", 0.7f, 0, 50, 90, 0);
    EffectStereoStepLfo& lfo = host.lfo;
    ASSERT_EQ(lfo.GetNumChildObjects(), 16);
    // "Waveform" keeps position 7 as in the stereo LFO, but its range reaches 4 to take in the
    // stepped and random waveforms.
    EXPECT_EQ(lfo.GetMutableChildObject(7), &lfo.GetWaveformParameter());
    EXPECT_EQ(lfo.GetWaveformParameter().GetParameterDescriptor()->GetMaxValue(), 4);

    EffectStereoStepLfoAudioRateParams block;
    // The block is filled with a pattern instead of zeros, so a word that was not written can be
    // told from one written as 0.
    std::memset(&block, 0x5A, sizeof block);
    const int32_t fill = 0x5A5A5A5A;

    // Triangle: bytes 48 to 67 keep what they held.
    lfo.ProcessSubRate(&host.data, &block);
    // These five words are the step rate, the three step source words and the step phase offset,
    // which the plain waveforms leave alone.
    for (int offset = 48; offset < 68; offset += 4)
        EXPECT_EQ(Word(block, offset), fill) << offset;
    EXPECT_EQ(Word(block, 20), kOn);
    EXPECT_EQ(Word(block, 28), 0x40000000) << "shape 50 %";
    EXPECT_EQ(Word(block, 40), 0);
    EXPECT_EQ(Word(block, 44), 0);
    host.Set(lfo.GetWaveformParameter(), 1);
    lfo.ProcessSubRate(&host.data, &block);
    for (int offset = 48; offset < 68; offset += 4)
        EXPECT_EQ(Word(block, offset), fill) << offset;
    EXPECT_EQ(Word(block, 24), kOn);

    // Step-Tri: the step words and no shape.
    host.Set(lfo.GetWaveformParameter(), 2);
    lfo.ProcessSubRate(&host.data, &block);
    // The shape parameter still holds 50, yet the stepped waveform writes 0 to its word.
    EXPECT_EQ(Word(block, 28), 0);
    // The step oscillator starts at its own 5 Hz, apart from the 0.7 Hz of the main one. With sync
    // off the tempo arguments are not used, so zeros will do.
    EXPECT_EQ(Word(block, 48), EffectOwnLfoUtil::CalcCoefficientLfoFrequencyQ14(5000 * kQ14, 0, 0, 0, 0, 0));
    EXPECT_EQ(Word(block, 52), kOn);
    EXPECT_EQ(Word(block, 56), 0);
    EXPECT_EQ(Word(block, 60), 0);
    EXPECT_EQ(Word(block, 64), 0);
    EXPECT_EQ(Word(block, 20), kOn);
    EXPECT_EQ(Word(block, 44), kOn);

    // Random keeps bytes 0-19 of the last other waveform and writes no shape.
    host.Set(lfo.GetShapeParameter(), 100);
    lfo.ProcessSubRate(&host.data, &block);
    EffectStereoStepLfoAudioRateParams before = block;
    host.Set(lfo.GetWaveformParameter(), 4);
    // Frequency, type and phase offset feed bytes 0 to 19. They are changed together with the
    // switch to random, so an unwanted write there would differ from the saved copy.
    host.Set(lfo.GetFrequencyParameter(), 20000);
    host.Set(lfo.GetTypeParameter(), 2);
    host.Set(lfo.GetPhaseOffsetParameter(), 180);
    host.Set(lfo.GetPhaseRightParameter(), -180);
    host.Set(lfo.GetStepTypeParameter(), 1);
    host.Set(lfo.GetStepPhaseOffsetParameter(), -90);
    lfo.ProcessSubRate(&host.data, &block);
    EXPECT_EQ(std::memcmp(&block, &before, 20), 0) << "bytes 0-19";
    EXPECT_EQ(Word(block, 28), 0);
    EXPECT_EQ(Word(block, 20), 0);
    EXPECT_EQ(Word(block, 24), 0);
    EXPECT_EQ(Word(block, 40), kOn);
    EXPECT_EQ(Word(block, 44), kOn);
    // The right phase is still written under random: -180 degrees gives the mirrored full scale.
    EXPECT_EQ(Word(block, 32), static_cast<int32_t>(0x80000001));
    // Step type 1 turns the individual word off and the first common one on, and -90 degrees gives
    // minus half scale, as for the main oscillator.
    EXPECT_EQ(Word(block, 52), 0);
    EXPECT_EQ(Word(block, 56), kOn);
    EXPECT_EQ(Word(block, 64), -0x40000000);
}

TEST(EffectStereoStepLfoTest, StepRateFollowsTheBaseTempoMode)
{
    // Waveform 3 is the stepped sine, so the step words are written.
    LfoHost<EffectStereoStepLfo> host("LFO", 0.5f, 3, 0, 180, 0);
    EffectStereoStepLfo& lfo = host.lfo;
    EffectStereoStepLfoAudioRateParams block{};
    host.Set(lfo.GetTempoSyncParameter(), 2);
    host.Set(lfo.GetBPMParameter(), 12000);
    host.Set(lfo.GetStepBaseNoteParameter(), 6);
    lfo.ProcessSubRate(&host.data, &block);
    // "Tempo Sync" and "BPM" serve both oscillators, while base note and times are separate for
    // each. Both stand at "1/4" and 1 here, so both rates come to 2 Hz.
    EXPECT_EQ(block.stepRate, 178956 * 256);
    EXPECT_EQ(block.stereo.mono.base.rate, 178956 * 256);
    // Only the step oscillator's times changes, so its rate falls to 1 Hz at 120 BPM.
    host.Set(lfo.GetStepTimesParameter(), 2);
    host.Set(lfo.GetTempoSyncParameter(), 1);
    SetClockTempo(120.0f);
    lfo.ProcessSubRate(&host.data, &block);
    EXPECT_EQ(block.stepRate, 89478 * 256);
}

} // namespace
} // namespace Quorvane
