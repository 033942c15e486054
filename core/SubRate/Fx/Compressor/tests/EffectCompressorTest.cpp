// The compressor and the expander share their side chain: its words are
// tested on both, the static curves and make-up gains on each.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "SubRate/Fx/Compressor/EffectCompressor.h"
#include "SubRate/Fx/Effect.pb.h"
#include "SubRate/Fx/EffectStorageUtil.h"
#include "SubRate/Fx/Expander/EffectExpander.h"
#include "SubRate/Fx/Gate/EffectGate.h"
#include "SubRate/Fx/tests/EffectTestHost.h"

namespace Quorvane
{
namespace EffectCompressorTestImpl
{
using EffectTest::EffectHost;

// The largest Q31 word, one step below 1.0. It stands for unity in the gain words and for a full
// slope in the curve.
constexpr int32_t kOn = 0x7FFFFFFF;

// Keeps the order of the children, so a comparison with a list checks their positions as well as
// their names.
std::vector<std::string> ChildNames(EffectBase& effect)
{
    std::vector<std::string> names;
    for (int i = 0; i < effect.GetNumChildObjects(); ++i)
        names.emplace_back(effect.GetMutableChildObject(i)->GetName());
    return names;
}

// The block's bytes after one tick over a 0xA5 fill, and the offsets that changed.
std::set<int> ChangedBytes(EffectHost& h, const EffectSlotAudioRateStatus* status = nullptr)
{
    // A byte that the tick happens to write as 0xA5 counts as unchanged, so the exact sets
    // expected below also depend on the parameter values in force.
    std::memset(h.record.block, 0xA5, sizeof h.record.block);
    h.effect->ProcessSubRate(&h.data, &h.record, status, true);
    std::set<int> changed;
    for (int i = 0; i < static_cast<int>(sizeof h.record.block); ++i)
        if (h.record.block[i] != 0xA5)
            changed.insert(i);
    return changed;
}

// The range is half open: from is included and to is not. The offsets in except are the padding or
// spare bytes a tick must leave alone.
std::set<int> Range(int from, int to, std::set<int> except = {})
{
    std::set<int> out;
    for (int i = from; i < to; ++i)
        if (!except.count(i))
            out.insert(i);
    return out;
}

// Copied out because the block is a byte array, and reading it through a uint16_t pointer would
// break the aliasing rules.
uint16_t Half(const EffectHost& h, int offset)
{
    uint16_t v;
    std::memcpy(&v, h.record.block + offset, sizeof v);
    return v;
}

// A status record for the host's slot: the compressor's four halfwords.
EffectSlotAudioRateStatus StatusFor(const EffectHost& h, uint16_t leftCounter, uint16_t left,
                                    uint16_t rightCounter, uint16_t right)
{
    // The activation counter and algorithm index are copied from the host's own record so that the
    // status matches it. A status with another algorithm index is ignored, as the meter test
    // shows.
    EffectSlotAudioRateStatus status{};
    status.activationCounter = h.record.activationCounter;
    status.algorithmIndex = h.record.algorithmIndex;
    status.valid = 1;
    // The status interleaves counter and reduction for each channel, while the block's echo holds
    // the two counters side by side at 104 and 106.
    const uint16_t words[4] = {leftCounter, left, rightCounter, right};
    std::memcpy(status.algorithmStatus, words, sizeof words);
    return status;
}

// Runs each of its tests once for the compressor and once for the expander. GoogleTest builds a
// new fixture for every test, so each starts from a host with default parameters.
class DynamicsTest : public ::testing::TestWithParam<EffectAlgorithmType>
{
  protected:
    DynamicsTest() : h(GetParam()) {}
    bool IsCompressor() const { return GetParam() == EffectCompressor::kType; }
    EffectHost h;
};

TEST(DynamicsAlgorithmTest, RowsAndNames)
{
    EffectHost compressor(EffectCompressor::kType);
    // The size column must agree with sizeof(CompressorAudioRateParams), since both effects use
    // that one block layout.
    const struct
    {
        EffectAlgorithmType type;
        const char* name;
        Cost cost;
        unsigned size;
    } rows[] = {{14, "Compressor", {52000, 12000}, 108}, {28, "Expander", {41000, 8000}, 108}};
    for (const auto& row : rows)
    {
        EffectAlgorithmManager& manager = EffectAlgorithmManager::GetInstance();
        const EffectAlgorithmBase* algorithm = manager.GetEffectAlgorithm(manager.GetRegistryIndex(row.type));
        ASSERT_NE(algorithm, nullptr);
        EXPECT_STREQ(algorithm->GetEffectAlgorithmName(), row.name);
        EXPECT_EQ(algorithm->GetEffectAlgorithmCost(), row.cost);
        EXPECT_EQ(algorithm->GetEffectAlgorithmSpecificAudioRateParamsSize(), row.size);
    }
    // The first three children come before the table's rows, and the meter closes the list because
    // it is added after the parameters. Moving a row in the table changes this list.
    EXPECT_EQ(ChildNames(*compressor.effect), (std::vector<std::string>{"I/O Meters",
                                                                        "Enable",
                                                                        "Wet/Dry",
                                                                        "Envelope Source",
                                                                        "Input Trim",
                                                                        "Envelope Select",
                                                                        "Envelope Control Trim",
                                                                        "Detection Mode",
                                                                        "Side-Chain Monitor",
                                                                        "EQ On/Off",
                                                                        "EQ Type",
                                                                        "EQ Frequency",
                                                                        "EQ Q",
                                                                        "Ratio",
                                                                        "Threshold",
                                                                        "Soft Knee Width",
                                                                        "Attack",
                                                                        "Release",
                                                                        "Lookahead",
                                                                        "Gain Adjust",
                                                                        "Gain Reduction Meter"}));
    // Linear law at the default 100 %.
    compressor.Tick();
    // Word 0 is the wet gain and word 4 the dry gain, so fully wet leaves nothing of the dry
    // signal.
    EXPECT_EQ(compressor.Word(0), kOn);
    EXPECT_EQ(compressor.Word(4), 0);
}

// Checks the curve words by byte offset: 56 knee width, 60 knee start, 64 knee end, 68 knee slope
// and 72 the slope above the knee.
TEST(EffectCompressorTest, RatioKneeAndThreshold)
{
    EffectHost h(EffectCompressor::kType);
    IntParameter& ratio = h.Child("Ratio");
    EXPECT_EQ(ratio.GetParameterDescriptor()->ConvertValueToText(ParameterValue(600)), "Inf : 1");
    // 600 would read as 60 : 1 in tenths, but the top step stands for an infinite ratio. Its
    // inverse is 0, so the slope is the full Q31 word and not 59/60 of it.
    h.Set("Ratio", 600);
    h.Tick();
    EXPECT_EQ(h.Word(72), kOn);

    // 10 is 1 : 1. Its inverse has to be exactly the largest Q31 word, or the subtraction would
    // leave a small slope behind.
    h.Set("Ratio", 10);
    h.Tick();
    EXPECT_EQ(h.Word(72), 0);
    EXPECT_EQ(h.Word(68), 0) << "no slope at 1 : 1";

    // With no width, start and end both fall on the default threshold of -20 dB, and word 68 takes
    // the zero branch that avoids the division.
    h.Set("Soft Knee Width", 0);
    h.Set("Ratio", 40);
    h.Tick();
    EXPECT_EQ(h.Word(56), 0);
    EXPECT_EQ(h.Word(68), 0);
    EXPECT_EQ(h.Word(60), -20 * (1 << 21));
    EXPECT_EQ(h.Word(64), -20 * (1 << 21));

    // -40 dB with a 30 dB knee reaches 15 dB to each side: -40 - 15 = -55 and -40 + 15 = -25.
    h.Set("Threshold", -400);
    h.Set("Soft Knee Width", 300);
    h.Tick();
    EXPECT_EQ(h.Word(56), 30 * (1 << 21));
    EXPECT_EQ(h.Word(60), -55 * (1 << 21));
    EXPECT_EQ(h.Word(64), -25 * (1 << 21));
    // 1 - 1/4 over twice the knee.
    EXPECT_EQ(h.Word(72), kOn - 536870912);
    // Repeats the float arithmetic of WriteStaticCurve, cast included, so that the comparison can
    // be exact. A double division could round to another integer.
    EXPECT_EQ(h.Word(68), static_cast<int32_t>(static_cast<float>(kOn - 536870912) / 60.0f));
}

// Reads the gain and time words: 8 input trim, 12 make-up gain, 16 side-chain trim, 36 attack and
// 40 release.
TEST(EffectCompressorTest, GainsAndTimes)
{
    EffectHost h(EffectCompressor::kType);
    // 45 hundredths of a millisecond is the shortest attack. The word is 1 - c, so its full value
    // means c is 0 and the detector follows at once.
    h.Set("Attack", 45);
    h.Set("Gain Adjust", 240);
    h.Tick();
    EXPECT_EQ(h.Word(36), kOn) << "0.45 ms lies inside the detector's lag";
    EXPECT_EQ(h.Word(8), kOn) << "Input Trim 0 dB";
    EXPECT_EQ(h.Word(16), kOn) << "Envelope Control Trim 0 dB";
    // 10^(24/20) is about 15.85, and a signed 32-bit word in Q27 holds gains just below 16, so the
    // top of the range still fits.
    EXPECT_NEAR(h.Word(12) / 134217728.0, 15.85, 0.01) << "+24 dB in Q27";
    // The lowest step means minus infinity. A real -85 dB would still leave a word of about 120000
    // in Q31, so an exact 0 shows that the gain is cut altogether.
    h.Set("Input Trim", -850);
    h.Set("Envelope Control Trim", -850);
    h.Set("Gain Adjust", -850);
    h.Tick();
    EXPECT_EQ(h.Word(8), 0);
    EXPECT_EQ(h.Word(12), 0);
    EXPECT_EQ(h.Word(16), 0);

    // 50 ms release: 1 - 10^(-1 / (48 (50 - 0.455261))).
    EXPECT_NEAR(h.Word(40) / 2147483648.0, 1.0 - std::pow(10.0, -1.0 / (48.0 * (50.0 - 0.455261))), 2e-6);
}

// Follows the filter through off, its four types and a change of scale. Byte 76 holds the shift,
// and words 80 to 96 hold b0, b1, b2, a1 and a2.
TEST_P(DynamicsTest, SideChainFilter)
{
    h.Tick();
    // Reading byte 76 as a whole word also covers bytes 77 to 79, so the value is 1 only if those
    // are zero.
    EXPECT_EQ(h.Word(76), 1) << "off: shift 1 and the spare bytes cleared";
    // With shift 1 the words are in Q30, where 0x40000000 is 1.0. With the other four at zero the
    // filter passes its input unchanged.
    EXPECT_EQ(h.Word(80), 0x40000000);
    for (int offset = 84; offset <= 96; offset += 4)
        EXPECT_EQ(h.Word(offset), 0) << offset;

    h.Set("EQ On/Off", 1);
    h.Set("EQ Type", CompressorSideEqTypeParameterDescriptor::LowPass);
    h.Set("EQ Frequency", 1000);
    // Refills the shift, its spare bytes and the five filter words, so that what the next tick
    // leaves alone can be told from what it writes.
    std::memset(h.record.block + 76, 0x5A, 24);
    h.Tick();
    EXPECT_EQ(h.record.block[76], 0) << "low pass in Q31";
    EXPECT_EQ(h.record.block[77], 0x5A) << "bytes 77 to 79 are left alone while the filter is on";
    // The expected one-pole low pass, computed in the effect's float precision to allow exact
    // comparison. At 1000 Hz t is about 0.0655 and the pole about 0.877, so b0 = b1 is about
    // 0.0615. Their sum equals 1 - pole, which makes the gain at 0 Hz one.
    const float t = static_cast<float>(std::tan(static_cast<double>(1000.0f * 0.000130899687f / 2.0f)));
    const float pole = (1.0f - t) / (1.0f + t);
    EXPECT_EQ(h.Word(80), static_cast<int32_t>((1.0f - pole) * 0.5f * 2147483648.0f));
    EXPECT_EQ(h.Word(84), h.Word(80));
    // a1 is stored with the sign the DSP adds, so the pole appears as a positive word.
    EXPECT_EQ(h.Word(92), static_cast<int32_t>(pole * 2147483648.0f));

    h.Set("EQ Type", CompressorSideEqTypeParameterDescriptor::HighPass);
    h.Tick();
    // Opposite signs cancel at 0 Hz, which is what makes the one-pole filter a high pass.
    EXPECT_EQ(h.Word(84), -h.Word(80));

    // The band angle past its cap takes the stored constants.
    h.Set("EQ Type", CompressorSideEqTypeParameterDescriptor::BandPass);
    // Q is in tenths, so 5 means 0.5. The high frequency and low Q together push the band angle
    // beyond its cap.
    h.Set("EQ Frequency", 20000);
    h.Set("EQ Q", 5);
    h.Tick();
    const double cosine = std::cos(static_cast<double>(20000.0f * 0.000130899687f));
    EXPECT_EQ(h.record.block[76], 0);
    EXPECT_EQ(h.Word(80), static_cast<int32_t>(static_cast<double>(0.927040339f) * 2147483648.0));
    EXPECT_EQ(h.Word(84), 0);
    EXPECT_EQ(h.Word(88), -h.Word(80));
    // With k = 1 - b0, about 0.07296, the constant is 2k and a1 is 2k cos w. The angle is about
    // 2.618, so its cosine, and with it this word, is negative.
    EXPECT_EQ(h.Word(92), static_cast<int32_t>(0.1459192931652069 * cosine * 2147483648.0));
    EXPECT_EQ(h.Word(96), static_cast<int32_t>(static_cast<double>(0.854080677f) * 2147483648.0));

    h.Set("EQ Type", CompressorSideEqTypeParameterDescriptor::BandReject);
    h.Tick();
    // The band reject takes k itself as b0 and b2, where the band pass took 1 - k.
    EXPECT_EQ(h.Word(80), static_cast<int32_t>(static_cast<double>(0.0729596466f) * 2147483648.0));
    EXPECT_EQ(h.Word(88), h.Word(80));
    // b1 mirrors a1. Together with b0 = b2 = k and a2 = 1 - 2k this gives a gain of one at 0 Hz,
    // away from the notch.
    EXPECT_EQ(h.Word(84), -h.Word(92));

    // A band at 100 Hz, Q 5: below the cap, the shift holds 2k cos w.
    h.Set("EQ Frequency", 100);
    h.Set("EQ Q", 50);
    h.Tick();
    // For a narrow band at a low frequency k and cos w are both near 1, so 2k cos w comes close to
    // 2. Q31 cannot hold that, so the shift moves all five words to Q30.
    EXPECT_EQ(h.record.block[76], 1) << "2k cos w is above 1";
    // 0x40000000 is 1.0 at this shift, so the word proves that a1 really exceeds one.
    EXPECT_GT(h.Word(92), 0x40000000);
}

TEST_P(DynamicsTest, DetectorMatrixAndDetectionBytes)
{
    // The weights in Q31: 1/sqrt(2) for RMS and 1/2 for peak. The same 0x40000000 means 1.0 in the
    // filter test, where the words are in Q30.
    const int32_t rms = 0x5A827999;
    const int32_t peak = 0x40000000;
    // Each row lists left and right into detector 1, then left and right into detector 2. The
    // detection mode changes the weights only for the mix (select 0). The single-channel choices
    // feed both detectors from one side, and dual mono gives each detector its own channel.
    const struct
    {
        int select;
        int mode;
        int32_t words[4];
    } cases[] = {
        {0, 0, {rms, rms, rms, rms}}, {0, 1, {peak, peak, peak, peak}}, {1, 0, {kOn, 0, kOn, 0}},
        {1, 1, {kOn, 0, kOn, 0}},     {2, 0, {0, kOn, 0, kOn}},         {3, 1, {kOn, 0, 0, kOn}},
    };
    for (const auto& c : cases)
    {
        h.Set("Envelope Select", c.select);
        h.Set("Detection Mode", c.mode);
        h.Tick();
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(h.Word(20 + 4 * i), c.words[i]) << c.select << " " << c.mode << " word " << i;
        // The mode numbers, 0 for RMS and 1 for peak, are also the values of the block's byte, so
        // they compare directly.
        EXPECT_EQ(h.record.block[44], c.mode);
    }
    EXPECT_EQ(h.record.block[45], 0);
    h.Set("Side-Chain Monitor", 1);
    h.Tick();
    EXPECT_EQ(h.record.block[45], 1);
}

TEST_P(DynamicsTest, EqParametersFollowTheFilterAndItsType)
{
    IntParameter& type = h.Child("EQ Type");
    IntParameter& frequency = h.Child("EQ Frequency");
    IntParameter& q = h.Child("EQ Q");
    // The filter is off by default, and the constructor has already applied the enable rule, so no
    // change is needed before these hold.
    EXPECT_FALSE(type.IsEnabled());
    EXPECT_FALSE(frequency.IsEnabled());
    EXPECT_FALSE(q.IsEnabled());
    h.Set("EQ On/Off", 1);
    // The type changes while the filter stays on, so only Q may switch: on for the two band types,
    // off for low pass and high pass.
    for (int t = 0; t < 4; ++t)
    {
        h.Set("EQ Type", t);
        EXPECT_TRUE(type.IsEnabled());
        EXPECT_TRUE(frequency.IsEnabled());
        EXPECT_EQ(q.IsEnabled(), t == CompressorSideEqTypeParameterDescriptor::BandPass ||
                                     t == CompressorSideEqTypeParameterDescriptor::BandReject)
            << t;
    }
    // Picks a type that enables Q before switching the filter off, so the last check shows that
    // the switch outranks the type.
    h.Set("EQ Type", CompressorSideEqTypeParameterDescriptor::BandPass);
    h.Set("EQ On/Off", 0);
    EXPECT_FALSE(type.IsEnabled());
    EXPECT_FALSE(frequency.IsEnabled());
    EXPECT_FALSE(q.IsEnabled());
}

TEST_P(DynamicsTest, LookaheadWordsForEveryAttack)
{
    // Lookahead is off by default, and both the offset at 48 and the delay at 52 must then be
    // written as zero.
    h.Tick();
    EXPECT_EQ(h.Word(48), 0);
    EXPECT_EQ(h.Word(52), 0);
    h.Set("Lookahead", 1);
    // From 0.45 ms to 500 ms in hundredths of a millisecond. The delay word stays the same
    // constant, and the offset stays 0 for each of these attacks.
    for (int attack : {45, 2730, 2731, 4500, 50000})
    {
        h.Set("Attack", attack);
        h.Tick();
        EXPECT_EQ(h.Word(52), 5898240);
        EXPECT_EQ(h.Word(48), 0) << attack;
    }
}

TEST_P(DynamicsTest, MetersFollowTheStatusAndEchoItsCounters)
{
    // The two effects derive from different instantiations of the shared template, so there is no
    // common type to fetch the meter from. One of the casts succeeds for each parameter value.
    auto* effect = dynamic_cast<EffectCompressor*>(h.effect.get());
    auto* expander = dynamic_cast<EffectExpander*>(h.effect.get());
    StereoEffectGainReductionMeter& meter =
        effect != nullptr ? effect->GetGainReductionMeter() : expander->GetGainReductionMeter();
    h.Tick();
    // A meter holds its largest reduction until it is published or reset. Clearing both channels
    // ties the readings below to the one status that follows.
    meter.GetLeftMeter().Reset();
    meter.GetRightMeter().Reset();
    // Left 6 dB of reduction (a gain of one half), right none.
    const EffectSlotAudioRateStatus status = StatusFor(h, 0x1234, 16384, 0xBEEF, 0);
    h.effect->ProcessSubRate(&h.data, &h.record, &status, true);
    // The two counters differ, so swapped channels would show.
    EXPECT_EQ(Half(h, 104), 0x1234);
    EXPECT_EQ(Half(h, 106), 0xBEEF);
    // 16384 is a reduction of one half in Q15, which leaves a gain of 0.5. 20 log10(0.5) is -6.02
    // dB, or -602 in hundredths.
    EXPECT_EQ(meter.GetLeftMeter().GetMeasuredValue(), -602);
    EXPECT_EQ(meter.GetRightMeter().GetMeasuredValue(), 0);

    // No status, or one of another algorithm: the echo bytes keep the fill.
    EffectSlotAudioRateStatus other = status;
    // Only the algorithm index differs from the accepted status, so the index alone must cause the
    // rejection.
    other.algorithmIndex = static_cast<uint16_t>(h.record.algorithmIndex + 1);
    const EffectSlotAudioRateStatus* none = nullptr;
    for (const EffectSlotAudioRateStatus* s : {none, static_cast<const EffectSlotAudioRateStatus*>(&other)})
    {
        const std::set<int> changed = ChangedBytes(h, s);
        for (int offset = 104; offset < 108; ++offset)
            EXPECT_EQ(changed.count(offset), 0u) << offset;
    }
}

TEST_P(DynamicsTest, OneTickWritesExactlyItsBytes)
{
    // Defaults: the filter is off, so its spare bytes are written too.
    EXPECT_EQ(ChangedBytes(h), Range(0, 104, {46, 47, 103}));
    // Switching the filter on takes bytes 77 to 79 out of the written set. The padding at 46, 47
    // and 103 stays untouched in all three cases.
    h.Set("EQ On/Off", 1);
    std::set<int> changed = ChangedBytes(h);
    EXPECT_EQ(changed, Range(0, 104, {46, 47, 77, 78, 79, 103}));
    // A matching status adds bytes 104 to 107, the echoed counters 1 and 3, and nothing else.
    const EffectSlotAudioRateStatus status = StatusFor(h, 1, 2, 3, 4);
    changed = ChangedBytes(h, &status);
    EXPECT_EQ(changed, Range(0, 108, {46, 47, 77, 78, 79, 103}));
}

TEST_P(DynamicsTest, StoredFormRoundTripsAndBadFloatsRecallClipped)
{
    // Each effect gets its own top ratio: 600, the infinite step, for the compressor and 100, or
    // 10 : 1, for the expander.
    h.Set("Ratio", IsCompressor() ? 600 : 100);
    h.Set("Threshold", -333);
    h.Set("Attack", 12345);
    h.Set("EQ On/Off", 1);
    h.Set("EQ Type", 3);
    h.Set("EQ Frequency", 2345);
    h.Set("Gain Adjust", -850);
    h.Set("Envelope Select", 3);
    TavuProtocolMessage::Effect stored;
    EffectStorageUtil::StoreEffect(*h.effect, stored);
    EXPECT_EQ(stored.effect_type_case(), IsCompressor() ? TavuProtocolMessage::Effect::kCompressorEffect
                                                        : TavuProtocolMessage::Effect::kExpanderEffect);

    // The copy starts from defaults, so a changed value can only arrive through the message.
    // Release and EQ Q were left alone and check that defaults survive the trip too.
    EffectHost copy(GetParam());
    EffectStorageUtil::RecallEffect(*copy.effect, stored);
    for (const char* name : {"Ratio", "Threshold", "Attack", "EQ On/Off", "EQ Type", "EQ Frequency",
                             "Gain Adjust", "Envelope Select", "Release", "EQ Q"})
        EXPECT_EQ(copy.Child(name).GetInt(), h.Child(name).GetInt()) << name;
    EXPECT_TRUE(copy.Child("EQ Q").IsEnabled()) << "the enable rule runs after a recall";

    // An empty message: the message defaults, clipped into range.
    TavuProtocolMessage::Effect empty;
    // Calling the mutable accessor selects the effect in the oneof without setting any field
    // inside it.
    if (IsCompressor())
        empty.mutable_compressor_effect();
    else
        empty.mutable_expander_effect();
    EffectStorageUtil::RecallEffect(*copy.effect, empty);
    // A missing field reads as 0 and is clipped up to the lowest step: 1 : 1, 0.45 ms, 0.5 ms, 20
    // Hz and Q 0.5. A threshold of 0 dB is already in range. The copy still held other values, so
    // this also shows that they are overwritten.
    EXPECT_EQ(copy.Child("Ratio").GetInt(), 10);
    EXPECT_EQ(copy.Child("Attack").GetInt(), 45);
    EXPECT_EQ(copy.Child("Release").GetInt(), 5);
    EXPECT_EQ(copy.Child("EQ Frequency").GetInt(), 20);
    EXPECT_EQ(copy.Child("EQ Q").GetInt(), 5);
    EXPECT_EQ(copy.Child("Threshold").GetInt(), 0);
    EXPECT_EQ(copy.Child("Envelope Source").GetInt(), 0);

    // Floats from outside: every one lands inside its range.
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(), 1e30f, -1e30f};
    const char* names[] = {"Ratio",       "Threshold",  "Soft Knee Width",       "Attack",       "Release",
                           "Gain Adjust", "Input Trim", "Envelope Control Trim", "EQ Frequency", "EQ Q"};
    // NaN compares false with any bound, so a plain pair of comparisons can let it through, and
    // converting an out-of-range float to an integer is undefined in C++. The clipping therefore
    // has to happen before the conversion.
    for (float x : bad)
    {
        TavuProtocolMessage::CompressorEffect c;
        TavuProtocolMessage::ExpanderEffect e;
        // Generic because the two message types are unrelated classes that merely share these
        // field names.
        auto fill = [x](auto& m)
        {
            m.mutable_ratio()->set_value(x);
            m.mutable_threshold_db()->set_value(x);
            m.mutable_soft_knee_width_db()->set_value(x);
            m.mutable_attack_msec()->set_value(x);
            m.mutable_release_msec()->set_value(x);
            m.mutable_gain_adjust_db()->set_value(x);
            m.mutable_input_trim_db()->set_value(x);
            m.mutable_envelope_control_trim_db()->set_value(x);
            m.mutable_side_eq()->mutable_frequency_hz()->set_value(x);
            m.mutable_side_eq()->mutable_q()->set_value(x);
        };
        TavuProtocolMessage::Effect message;
        if (IsCompressor())
        {
            fill(c);
            *message.mutable_compressor_effect() = c;
        }
        else
        {
            fill(e);
            *message.mutable_expander_effect() = e;
        }
        EffectStorageUtil::RecallEffect(*copy.effect, message);
        for (const char* name : names)
        {
            const IntParameter& p = copy.Child(name);
            const ParameterDescriptor* d = p.GetParameterDescriptor();
            // The bounds come from each parameter's own descriptor, so the check adapts to the
            // ranges of either effect.
            EXPECT_GE(p.GetInt(), d->GetMinValue()) << name << " " << x;
            EXPECT_LE(p.GetInt(), d->GetMaxValue()) << name << " " << x;
        }
        // Sends the clipped values through the block arithmetic as well. Nothing is compared here;
        // the tick only has to complete.
        copy.Tick();
    }
}

INSTANTIATE_TEST_SUITE_P(CompressorAndExpander, DynamicsTest,
                         ::testing::Values(EffectCompressor::kType, EffectExpander::kType));

TEST(EffectExpanderTest, CurveGainAndRatioText)
{
    EffectHost h(EffectExpander::kType);
    h.Tick();
    // The expander works downwards, so its knee starts above the threshold and ends below it: -24
    // + 10 = -14 and -24 - 10 = -34.
    EXPECT_EQ(h.Word(60), -14 * (1 << 21)) << "defaults: threshold -24 dB, knee 20 dB";
    EXPECT_EQ(h.Word(64), -34 * (1 << 21));
    // The slope word is 1 - R in Q21, so 2 : 1 gives -1 and the 10 : 1 below gives -9.
    EXPECT_EQ(h.Word(72), -(1 << 21)) << "ratio 2 : 1";

    h.Set("Ratio", 100);
    h.Tick();
    EXPECT_EQ(h.Word(72), -9 * (1 << 21));
    // 9 over twice the 20 dB knee, in Q21. Its sign is positive although the slope word is
    // negative.
    EXPECT_EQ(h.Word(68), static_cast<int32_t>(9.0f / 40.0f * 2097152.0f));
    h.Set("Ratio", 10);
    h.Tick();
    EXPECT_EQ(h.Word(72), 0);
    EXPECT_EQ(h.Word(68), 0);
    // The ratio is still 1 : 1 here, so word 68 was zero already; what changes is that both knee
    // ends move onto the threshold.
    h.Set("Soft Knee Width", 0);
    h.Tick();
    EXPECT_EQ(h.Word(56), 0);
    EXPECT_EQ(h.Word(68), 0);
    EXPECT_EQ(h.Word(60), -24 * (1 << 21));
    EXPECT_EQ(h.Word(64), -24 * (1 << 21));

    h.Set("Gain Adjust", 240);
    h.Tick();
    // 15.85 times 2^19 is about 8.31 million.
    EXPECT_NEAR(h.Word(12), 8.31e6, 0.01e6) << "+24 dB in Q19";
    h.Set("Gain Adjust", -850);
    h.Tick();
    EXPECT_EQ(h.Word(12), 0);

    const auto& ratio =
        *static_cast<const IntParameterDescriptor*>(h.Child("Ratio").GetParameterDescriptor());
    EXPECT_EQ(ratio.ConvertValueToText(ParameterValue(25)), "2.5 : 1");
    // The converter reads the leading number in tenths, drops further decimals (3.04 gives 30) and
    // returns 0 for text without a number.
    for (const auto& [text, value] : std::vector<std::pair<const char*, int>>{
             {"2.5 : 1", 25}, {":", 0}, {"abc", 0}, {"", 0}, {" 7 :", 70}, {"3.04", 30}})
    {
        EXPECT_EQ(ExpansionRatioParameterDescriptor::sTextConverter.ConvertTextToValue(text), value) << text;
        // The descriptor clips what the converter returns, so unreadable text ends up as the
        // lowest ratio, 10, and not as 0.
        EXPECT_EQ(ratio.ConvertTextToValue(text).GetInt32(), std::max(value, 10)) << "clipped: " << text;
    }
    const ParameterStorageConverter* storage = ratio.GetStorageConverter();
    // Storage holds the ratio as a float in user units. 12.0 would be 120 tenths and is clipped to
    // 100, but a value of the wrong type gives 0, which lies below the range.
    EXPECT_EQ(storage->ConvertValueFromStorage(ratio, ParameterValue(12.0f)).GetInt32(), 100);
    EXPECT_EQ(storage->ConvertValueFromStorage(ratio, ParameterValue(2.5f)).GetInt32(), 25);
    EXPECT_EQ(storage->ConvertValueFromStorage(ratio, ParameterValue(7)).GetInt32(), 0) << "not a float";
    EXPECT_FLOAT_EQ(storage->ConvertValueToStorage(ratio, ParameterValue(25)).GetFloat(), 2.5f);

    // Default filter: band pass at 100 Hz, Q 5, but off.
    EXPECT_EQ(h.Child("EQ Type").GetInt(), CompressorSideEqTypeParameterDescriptor::BandPass);
    EXPECT_EQ(h.Child("EQ Frequency").GetInt(), 100);
    // Band pass is preselected, yet the block holds the unity filter for as long as the switch is
    // off.
    EXPECT_EQ(h.Word(76), 1);
    EXPECT_EQ(h.Word(80), 0x40000000);
}

// A file that cannot be opened gives an empty string, so the caller's searches fail and report it.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Decodes the stored bytes with the external protoc tool, which checks field names and numbers
// against the schema independently of the generated classes. Without QUORVANE_PROTOC the body is
// empty and the test passes.
TEST(DynamicsStoredFormTest, MessagesDecodeWithProtoc)
{
#ifdef QUORVANE_PROTOC
    const struct
    {
        EffectAlgorithmType type;
        const char* field;
    } effects[] = {{EffectCompressor::kType, "compressor_effect {"},
                   {EffectExpander::kType, "expander_effect {"},
                   {EffectGate::kType, "gate_effect {"}};
    for (const auto& [type, field] : effects)
    {
        EffectHost h(type);
        h.Set("Attack", 250);
        TavuProtocolMessage::Effect message;
        message.set_name("Dynamics");
        EffectStorageUtil::StoreEffect(*h.effect, message);
        // The process id keeps test processes that run at the same time from overwriting each
        // other's files.
        const std::string base = ::testing::TempDir() + "/dynamics_" + std::to_string(::getpid());
        {
            // The inner scope closes the stream, which flushes the message to disk before protoc
            // opens it.
            std::ofstream out(base + ".bin", std::ios::binary);
            out << message.SerializeAsString();
        }
        const std::string command = std::string("'") + QUORVANE_PROTOC +
                                    "' -I '" QUORVANE_SCHEMA_ROOT
                                    "' --decode=TavuProtocolMessage.Effect SubRate/Fx/Effect.proto < '" +
                                    base + ".bin' > '" + base + ".txt'";
        // A failure here leaves the test at once, so the temporary files stay behind for
        // inspection.
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        const std::string text = ReadFile(base + ".txt");
        EXPECT_NE(text.find(field), std::string::npos) << text;
        const std::size_t attack = text.find("attack_msec {");
        // Must stop the test: with npos the offset arithmetic below would wrap around and look at
        // the wrong place.
        ASSERT_NE(attack, std::string::npos) << text;
        // The label is 13 characters long, so adding 14 also skips the line break. The search then
        // passes over the indentation, and the 11 characters compared include the final line
        // break, so 2.5 cannot match the start of a longer number.
        EXPECT_EQ(text.compare(text.find_first_not_of(' ', attack + 14), 11, "value: 2.5\n"), 0) << text;
        // Both submessages must be written even though the test leaves their parameters at the
        // defaults.
        EXPECT_NE(text.find("side_eq {"), std::string::npos) << text;
        EXPECT_NE(text.find("envelope_source_signal {"), std::string::npos) << text;
        std::remove((base + ".bin").c_str());
        std::remove((base + ".txt").c_str());
    }
#endif
}
} // namespace EffectCompressorTestImpl
} // namespace Quorvane
