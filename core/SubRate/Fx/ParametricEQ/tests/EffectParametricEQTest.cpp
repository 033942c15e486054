/*
 * Checks the parametric EQ effect through a host that builds it, sets parameters by path, ticks it
 * and keeps the block the tick wrote. The cases cover the child tree and defaults, the coefficient
 * bytes of off, peaking and shelving bands, the reuse of cached frequency terms, and storing and
 * recalling through the protocol message. Expected coefficients come from EQUtil itself, so the
 * tests pin wiring and layout rather than the filter mathematics. Coefficients and computation
 * counts follow a parameter change only with the next tick, so a tick stands between the two.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Parameter/Descriptors/GainParameterDescriptors.h"
#include "SubRate/Fx/Effect.pb.h"
#include "SubRate/Fx/EffectStorageUtil.h"
#include "SubRate/Fx/ParametricEQ/EffectParametricEQ.h"
#include "SubRate/Fx/tests/EffectTestHost.h"

namespace Quorvane
{
namespace EffectParametricEQTestImpl
{
using EffectTest::EffectHost;
using PeqBlock = ParametricEQAudioRateParams;

EffectParametricEQ& Peq(EffectHost& host)
{
    // The cast is unchecked, so the host must have been built with EffectParametricEQ::kType.
    return static_cast<EffectParametricEQ&>(*host.effect);
}

TEST(EffectParametricEQTest, AlgorithmBandsAndDefaults)
{
    EffectHost host(EffectParametricEQ::kType);
    const EffectAlgorithmBase* algorithm = host.effect->GetEffectAlgorithm();
    EXPECT_EQ(algorithm->GetEffectAlgorithmType(), 54u);
    EXPECT_STREQ(algorithm->GetEffectAlgorithmName(), "Parametric EQ");
    EXPECT_EQ(algorithm->GetEffectAlgorithmCost(), Cost(10000, 10000));
    // 12 bytes of gains and trim plus four sections of 24 bytes make 108.
    EXPECT_EQ(algorithm->GetEffectAlgorithmSpecificAudioRateParamsSize(), 108u);
    const char* const names[] = {"I/O Meters", "Enable", "Wet/Dry", "Input Trim",
                                 "Band 1",     "Band 2", "Band 3",  "Band 4"};
    ASSERT_EQ(host.effect->GetNumChildObjects(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_STREQ(host.effect->GetMutableChildObject(i)->GetName(), names[i]) << i;
    const char* const withType[] = {"Enable", "Type", "Frequency", "Q", "Gain"};
    const char* const withoutType[] = {"Enable", "Frequency", "Q", "Gain"};
    for (int b = 1; b <= 4; ++b)
    {
        // Four children come before the bands, so band 1 is child 4 and band 4 is child 7.
        Object* band = host.effect->GetMutableChildObject(3 + b);
        const bool typed = b == 1 || b == 4;
        // A band without a type descriptor has no "Type" child at all, which moves its later
        // children up by one; hence the two name lists.
        ASSERT_EQ(band->GetNumChildObjects(), typed ? 5 : 4) << b;
        for (int i = 0; i < band->GetNumChildObjects(); ++i)
            EXPECT_STREQ(band->GetMutableChildObject(i)->GetName(), typed ? withType[i] : withoutType[i])
                << b;
    }
    EXPECT_EQ(host.Child("Band 1|Frequency").GetInt(), 80);
    EXPECT_EQ(host.Child("Band 2|Frequency").GetInt(), 1000);
    EXPECT_EQ(host.Child("Band 3|Frequency").GetInt(), 6300);
    EXPECT_EQ(host.Child("Band 4|Frequency").GetInt(), 10000);
    EXPECT_EQ(host.Child("Band 1|Type").ValueToString(false), "Low Shelving");
    EXPECT_EQ(host.Child("Band 4|Type").ValueToString(false), "High Shelving");
    const ParameterDescriptor* type = host.Child("Band 4|Type").GetParameterDescriptor();
    EXPECT_STREQ(type->GetName(), "Parametric EQ Shelving Type");
    EXPECT_EQ(type->ConvertValueToText(ParameterValue(0)), "Peaking");
    // 2.5 is the index of neither entry, and the text must fall back to "Peaking" rather than to
    // the shelf.
    EXPECT_EQ(type->ConvertValueToText(ParameterValue(2.5f)), "Peaking");
    EXPECT_EQ(type->GetMaxTextLength(), 0);
    EXPECT_TRUE(type->CanModulate());
    // Shelving bands hide "Q".
    EXPECT_FALSE(host.Child("Band 1|Q").IsEnabled());
    EXPECT_TRUE(host.Child("Band 2|Q").IsEnabled());
}

TEST(EffectParametricEQTest, OffShelfAndFlatSections)
{
    EffectHost host(EffectParametricEQ::kType);
    host.Set("Band 2|Enable", 0);
    // A byte the tick leaves unwritten keeps 0xA5 and fails the comparison below, the padding
    // after the shift included.
    std::memset(host.record.block, 0xA5, sizeof host.record.block);
    const PeqBlock& p = host.TickAs<PeqBlock>();
    // Shift 1, three padding bytes, then b0 = 0x40000000 in little-endian order: 0.5 in Q31, which
    // the shift doubles to a gain of 1. The remaining coefficients are 0, so the input passes
    // unchanged.
    const uint8_t off[24] = {1, 0, 0, 0, 0, 0, 0, 0x40};
    EXPECT_EQ(std::memcmp(&p.band[1], off, 24), 0) << "pass-through with zero padding";
    EXPECT_FALSE(host.Child("Band 2|Frequency").IsEnabled());
    EXPECT_FALSE(host.Child("Band 2|Q").IsEnabled());

    // Band 3 at 0 dB: flat, but a full peaking section.
    const BiquadFilterCoeffs flat =
        EQUtil::PeakingEQ::CalculateCoeffs(EQUtil::PeakingEQ::CalculateFrequencyInfo(6300.0f, 1.0f), 1.0f);
    // The default Q of 10 tenths is the 1.0 given to EQUtil, and a linear gain of 1.0 is 0 dB.
    EXPECT_EQ(std::memcmp(&p.band[2], &flat, 24), 0);
    // The pass-through section has no feedback, so a nonzero a1 proves that 0 dB is not shortened
    // to it.
    EXPECT_NE(p.band[2].minusA1, 0);

    // Band 1 shelving: b2 and a2 are 0, the shelf's feedback sits at a1.
    const FirstOrderFilterCoeffs shelf = EQUtil::OrfanidisLowShelvingEQ::CalculateCoeffs(
        EQUtil::OrfanidisLowShelvingEQ::CalculateFrequencyInfo(80.0f), 1.0f);
    EXPECT_EQ(p.band[0].shift, shelf.shift);
    EXPECT_EQ(p.band[0].b0, shelf.b0);
    EXPECT_EQ(p.band[0].b1, shelf.b1);
    EXPECT_EQ(p.band[0].b2, 0);
    EXPECT_EQ(p.band[0].minusA1, shelf.minusA1);
    EXPECT_EQ(p.band[0].minusA2, 0);
    const FirstOrderFilterCoeffs high = EQUtil::OrfanidisHighShelvingEQ::CalculateCoeffs(
        EQUtil::OrfanidisHighShelvingEQ::CalculateFrequencyInfo(10000.0f), 1.0f);
    EXPECT_EQ(p.band[3].minusA1, high.minusA1);

    // Band 1 peaking at 0.5 / 20000 Hz: the bandwidth tangent is capped.
    host.Set("Band 1|Type", 0);
    EXPECT_TRUE(host.Child("Band 1|Q").IsEnabled());
    // Q counts in tenths, so 5 means 0.5; the gain of 60 set below means 6.0 dB in the same way.
    host.Set("Band 1|Q", 5);
    host.Set("Band 1|Frequency", 20000);
    host.Set("Band 1|Gain", 60);
    host.Tick();
    EQUtil::PeakingEQ::FrequencyInfo capped = EQUtil::PeakingEQ::CalculateFrequencyInfo(20000.0f, 0.5f);
    // 12.7062 is the tangent of 0.475 pi, just short of pi / 2, where the tangent grows without
    // bound.
    EXPECT_FLOAT_EQ(capped.t, 12.706206321716309f);
    // The gain conversion takes its steps in Q14, hence the 60 shifted left by 14.
    const BiquadFilterCoeffs expected = EQUtil::PeakingEQ::CalculateCoeffs(
        capped, GainDecibelParameterDescriptor::CalculateLinearGain(60 << 14));
    EXPECT_EQ(std::memcmp(host.record.block + 12, &expected, 24), 0);
}

TEST(EffectParametricEQTest, TheCacheComputesFrequencyTermsOnlyOnChange)
{
    EffectHost host(EffectParametricEQ::kType);
    // GetBand counts from 0, so index 1 is the band named "Band 2".
    EffectParametricEQ::BandBase& band2 = Peq(host).GetBand(1);
    EffectParametricEQ::BandBase& band1 = Peq(host).GetBand(0);
    host.Tick();
    EXPECT_EQ(band2.GetFrequencyTermComputations(), 1);
    EXPECT_EQ(band1.GetFrequencyTermComputations(), 1);
    // Thirteen gains from -18 to +18 dB, one tick each. The cache is keyed by kind, F and Q but
    // not by gain, so both counters must stay at 1.
    for (int gain = -180; gain <= 180; gain += 30)
    {
        host.Set("Band 2|Gain", gain);
        host.Set("Band 1|Gain", gain);
        host.Tick();
    }
    EXPECT_EQ(band2.GetFrequencyTermComputations(), 1) << "gains reuse the terms";
    EXPECT_EQ(band1.GetFrequencyTermComputations(), 1);
    host.Set("Band 2|Frequency", 2000);
    host.Tick();
    // The second tick finds the key of the first unchanged, so the two together add one
    // computation.
    host.Tick();
    EXPECT_EQ(band2.GetFrequencyTermComputations(), 2);
    host.Set("Band 2|Q", 20);
    host.Tick();
    EXPECT_EQ(band2.GetFrequencyTermComputations(), 3);
    // A shelf ignores "Q"; a change of kind refills.
    host.Set("Band 1|Q", 40);
    host.Tick();
    EXPECT_EQ(band1.GetFrequencyTermComputations(), 1);
    host.Set("Band 1|Type", 0);
    host.Tick();
    host.Set("Band 1|Type", 1);
    host.Tick();
    // One computation at the first tick, one on the change to peaking and one on the change back.
    // The key holds only the last design, so returning to the shelf computes again although the
    // frequency is still 80 Hz.
    EXPECT_EQ(band1.GetFrequencyTermComputations(), 3);
}

TEST(EffectParametricEQTest, MissingBandsRecallOffAtTheirDefaults)
{
    EffectHost host(EffectParametricEQ::kType);
    host.Set("Band 3|Frequency", 500);
    host.Set("Band 3|Gain", 90);
    host.Set("Band 4|Type", 0);
    host.Set("Band 4|Q", 77);
    // A route is a child of the parameter it modulates, so the child counts below tell whether it
    // was recalled or removed.
    ModulationTest::AddRoute(host.Child("Band 4|Gain"), EffectHost::kSource, 50);
    TavuProtocolMessage::Effect message;
    EffectStorageUtil::StoreEffect(*host.effect, message);
    ASSERT_EQ(message.parametric_4_band_eq_effect().band_size(), 4);
    EXPECT_FALSE(message.parametric_4_band_eq_effect().band(1).has_type())
        << "only bands 1 and 4 store a type";
    EXPECT_EQ(message.parametric_4_band_eq_effect().band(0).type().value(),
              TavuProtocolMessage::ParametricEQEffect::Band::LOW_SHELVING);
    EXPECT_EQ(message.parametric_4_band_eq_effect().band(3).type().value(),
              TavuProtocolMessage::ParametricEQEffect::Band::PEAKING);

    EffectHost other(EffectParametricEQ::kType);
    EffectStorageUtil::RecallEffect(*other.effect, message);
    EXPECT_EQ(other.Child("Band 3|Frequency").GetInt(), 500);
    EXPECT_EQ(other.Child("Band 4|Q").GetInt(), 77);
    EXPECT_EQ(other.Child("Band 4|Gain").GetNumChildObjects(), 1);

    // Removes two entries from index 2 on, which leaves bands 1 and 2 in the message. The target
    // already holds other values for bands 3 and 4, so the recall must reset them and not merely
    // skip them.
    message.mutable_parametric_4_band_eq_effect()->mutable_band()->DeleteSubrange(2, 2);
    EffectStorageUtil::RecallEffect(*other.effect, message);
    struct Expected
    {
        const char* path;
        int value;
    } const expected[] = {{"Band 3|Enable", 0},        {"Band 3|Frequency", 6300}, {"Band 3|Q", 10},
                          {"Band 3|Gain", 0},          {"Band 4|Enable", 0},       {"Band 4|Type", 1},
                          {"Band 4|Frequency", 10000}, {"Band 4|Q", 10},           {"Band 4|Gain", 0}};
    for (const Expected& e : expected)
    {
        EXPECT_EQ(other.Parameter(e.path).GetInt(), e.value) << e.path;
        // Without children a parameter has no routes: the one recalled onto "Band 4|Gain" must be
        // gone too.
        EXPECT_EQ(other.Parameter(e.path).GetNumChildObjects(), 0) << e.path;
    }
    other.Tick();
    const uint8_t off[24] = {1, 0, 0, 0, 0, 0, 0, 0x40};
    // Band 3 starts at byte 12 + 2 * 24 = 60 and band 4 at 12 + 3 * 24 = 84.
    EXPECT_EQ(std::memcmp(other.record.block + 60, off, 24), 0);
    EXPECT_EQ(std::memcmp(other.record.block + 84, off, 24), 0);

    // Fifty entries: the first four count.
    auto* peq = message.mutable_parametric_4_band_eq_effect();
    // The added entries copy band 1, which is enabled, so band 4 receives an entry that is on.
    while (peq->band_size() < 50)
        *peq->add_band() = peq->band(0);
    // Stored gains are in dB and the parameter counts tenths, so -7.5 comes back as -75.
    peq->mutable_band(1)->mutable_gain_db()->set_value(-7.5f);
    EffectStorageUtil::RecallEffect(*other.effect, message);
    EXPECT_EQ(other.Child("Band 2|Gain").GetInt(), -75);
    // The previous recall left band 4 off, so 1 shows that the entry at index 3 was read.
    EXPECT_EQ(other.Parameter("Band 4|Enable").GetInt(), 1);

    // A low shelf stored for band 4 is not its own shelf: "Peaking".
    peq->mutable_band(3)->mutable_type()->set_value(
        TavuProtocolMessage::ParametricEQEffect::Band::LOW_SHELVING);
    peq->mutable_band(0)->mutable_type()->set_value(
        TavuProtocolMessage::ParametricEQEffect::Band::HIGH_SHELVING);
    // Each typed band's converter knows PEAKING and its own shelf only. The other band's shelf
    // matches neither entry and lands on index 0.
    EffectStorageUtil::RecallEffect(*other.effect, message);
    EXPECT_EQ(other.Child("Band 4|Type").GetInt(), 0);
    EXPECT_EQ(other.Child("Band 1|Type").GetInt(), 0);
}
} // namespace EffectParametricEQTestImpl
} // namespace Quorvane
