/*
 * Checks the vocoder's block word by word against values worked out independently, then its stored
 * form, its heap use and a golden record. Plain tests use an EffectHost with a bare slot. Tests of
 * the modulator source need signals to choose from, so a fixture places the effect in a
 * performance with one bus and a container that knows its selectors. The usual path is to set a
 * parameter, tick, and read the block through VocoderBlock. Settings and routes stay on the host,
 * so later checks in a test build on earlier ones.
 */
#include <gtest/gtest.h>

#include "HeapCallCounter.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Bank/EffectInputSignalSelector.h"
#include "Bank/Performance.h"
#include "Bank/TrackEffectRack.h"
#include "Engine/DspSharedMemHostInterface.h"
#include "Engine/tests/TempPlatformRoot.h"
#include "SubRate/Fx/Effect.pb.h"
#include "SubRate/Fx/EffectStorageUtil.h"
#include "SubRate/Fx/Util/EffectUtil.h"
#include "SubRate/Fx/Vocoder/EffectVocoder.h"
#include "SubRate/Fx/tests/EffectFamilyCheckSupport.h"
#include "SubRate/Fx/tests/EffectGoldenSupport.h"
#include "SubRate/Fx/tests/EffectTestHost.h"
#include "SubRate/Mixer/Mixer.h"
#include "SubRate/Mixer/MixerSignalIdentifier.pb.h"

namespace Quorvane
{
namespace EffectVocoderTestImpl
{
using EffectTest::EffectHost;
using VocoderBlock = VocoderAudioRateParams;

// A vocoder whose slot sits in a container of a real performance with one
// bus, so that its "Modulator Source" offers inputs, the bus and outputs.
class VocoderInPerformance : public ::testing::Test
{
  protected:
    // The host comes with an effect in a bare slot, so that effect is replaced by one whose
    // configuration names the performance and the container. The bus is made first, so that it
    // exists when the modulator source is created.
    void SetUp() override
    {
        dsp = std::make_unique<DspSharedMemHostInterface>();
        performance = std::make_unique<Performance>();
        ASSERT_EQ(performance->GetBuses().CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal), 1);
        host = std::make_unique<EffectHost>(EffectVocoder::kType);
        host->effect.reset(EffectAlgorithmManager::GetInstance().CreateEffect(
            host->index,
            EffectSlotConfiguration{performance.get(), &host->performance, &container, nullptr}));
        host->performance.AddChildObject(host->effect.get());
    }
    void TearDown() override
    {
        // The effect has to go first, because its slot configuration points to the performance.
        host.reset();
        performance.reset();
    }
    EffectVocoder& Vocoder() { return static_cast<EffectVocoder&>(*host->effect); }
    // The container fills at most eight entries, and the count it returns sets how many are kept.
    std::vector<MixerSignalSelector*> Registered()
    {
        MixerSignalSelector* out[8];
        return std::vector<MixerSignalSelector*>(out, out + container.CopyInputSelectors(out, 8));
    }
    // The first offered value whose signal is of `kind` (0 the effect's input,
    // 1 an audio input, 3 a bus, 4 an output), or -1.
    int ValueOfKind(int kind)
    {
        // A selector of another type would throw here and fail the test, since the cast is to a
        // reference.
        auto& selector = dynamic_cast<EffectInputSignalSelector&>(Vocoder().GetModulatorSource());
        // A signal's identifier can be read once it is selected, so the search changes the
        // selector as it goes. The held value is put back at the end, whether or not a match was
        // found.
        const int held = selector.GetInt();
        int found = -1;
        for (int v = 0; v < selector.GetNumSignals() && found < 0; ++v)
        {
            selector.SetValue(ParameterValue(v), Object::ChangeTypeInternal, false);
            // The low byte of the identifier carries the kind of signal.
            if ((selector.GetMixerSignalIdentifier() & 0xFF) == kind)
                found = v;
        }
        selector.SetValue(ParameterValue(held), Object::ChangeTypeInternal, false);
        return found;
    }

    Testing::TempPlatformRoot root;
    std::unique_ptr<DspSharedMemHostInterface> dsp;
    std::unique_ptr<Performance> performance;
    // Declared before the host so that it outlives the effect, whose selector is registered in it.
    InsertEffectContainerInfo container{1};
    std::unique_ptr<EffectHost> host;
};

TEST(EffectVocoderTest, AlgorithmChildrenAndDefaults)
{
    EffectHost host(EffectVocoder::kType);
    const EffectAlgorithmBase* algorithm = host.effect->GetEffectAlgorithm();
    EXPECT_STREQ(algorithm->GetEffectAlgorithmName(), "Vocoder");
    EXPECT_EQ(algorithm->GetEffectAlgorithmCost(), Cost(66000, 10000));
    EXPECT_EQ(algorithm->GetEffectAlgorithmSpecificAudioRateParamsSize(), 92u);
    EXPECT_STREQ(host.effect->GetStorageTypeName(), "VocoderEffect");
    const char* const names[] = {
        "I/O Meters",     "Enable",           "Wet/Dry",         "Carrier Trim", "Noise Level",
        "Formant Shift",  "Response",         "Low Gain",        "High Gain",    "Modulator High Mix",
        "Modulator Trim", "Modulator Source", "Modulator Select"};
    // The first three children belong to the base effect. The other ten come from the vocoder's
    // parameter table, in the order of its rows.
    ASSERT_EQ(host.effect->GetNumChildObjects(), 13);
    for (int i = 0; i < 13; ++i)
        EXPECT_STREQ(host.effect->GetMutableChildObject(i)->GetName(), names[i]) << i;
    EXPECT_STREQ(host.Child("Formant Shift").GetParameterDescriptor()->GetName(), "Vocoder Formant Shift");
    EXPECT_STREQ(host.Child("Low Gain").GetParameterDescriptor()->GetName(), "Vocoder Gain");
    // Gains are held in tenths, so -120 is -12.0 dB.
    EXPECT_EQ(host.Child("Low Gain").GetParameterDescriptor()->GetMinValue(), -120);
    EXPECT_EQ(host.Child("High Gain").GetParameterDescriptor()->GetMaxValue(), 120);
    const ParameterDescriptor* select = host.Child("Modulator Select").GetParameterDescriptor();
    EXPECT_STREQ(select->GetName(), "Vocoder Modulator Select");
    EXPECT_FALSE(select->CanModulate());
    EXPECT_EQ(select->ConvertValueToText(ParameterValue(1)), "L Only");
    EXPECT_EQ(host.Child("Modulator Source").ConvertValueToText(ParameterValue(0)), "Effect Input");

    // The defaults' words: noise silent, response 60 %, 0 dB trims, the
    // effect's own input mixed from both channels.
    const VocoderBlock& p = host.TickAs<VocoderBlock>();
    // Both trims are at 0 dB, yet the words differ: the carrier has 30 fraction bits, so unity is
    // 2^30, while the modulator has 31 and unity is held at the highest value.
    EXPECT_EQ(p.carrierLevel, 0x40000000);
    EXPECT_EQ(p.noiseLevel, 0);
    EXPECT_EQ(p.modulatorLevel, 0x7FFFFFFF);
    EXPECT_EQ(p.formantShift, 0);
    // 60 << 14 is 60 % in Q14, the form that ResponseWord takes.
    EXPECT_EQ(p.response, EffectVocoder::ResponseWord(60 << 14));
    EXPECT_EQ(p.highMix, 0);
    EXPECT_EQ(p.modulatorLeft, 0x40000000);
    EXPECT_EQ(p.modulatorRight, 0x40000000);
    EXPECT_EQ(p.modulatorSignal[0], 0);
    EXPECT_EQ(p.modulatorSignal[1], 0);
    EXPECT_EQ(p.modulatorSignal[2], 0);
    // 1 << 30 is fully wet in Q30, to match the default Wet/Dry of 100.
    const EffectUtil::WetDryCoeffs law = EffectUtil::CalculateLinearWetDryCoeffs(1 << 30);
    EXPECT_EQ(p.wetGain, law.first);
    EXPECT_EQ(p.dryGain, law.second);
}

// 1/8 of 10^(dB / 20) as Q31, to the table's precision.
int32_t ReferenceBand(double decibels, bool negative)
{
    // Uses std::pow instead of the shared table, so an error in the table cannot cancel out.
    // 2147483648 is 2^31, and +12.0 dB gives about 0.498 of it, so the cast stays in range.
    const double word = 0.125 * std::pow(10.0, decibels / 20.0) * 2147483648.0;
    return static_cast<int32_t>(negative ? -word : word);
}

TEST(EffectVocoderTest, BandGainsTiltFromTheMiddleBand)
{
    EffectHost host(EffectVocoder::kType);
    // The gains go in as tenths, while the expected values are in decibels for bands 1 to 12. The
    // last case does not divide evenly: band 2 is 3.7 * 4 / 5 = 2.96 dB and band 7 is -5.5 / 6 dB,
    // which shows that fractions of a tenth are kept.
    struct Case
    {
        int low;  // tenths of a dB
        int high; // tenths of a dB
        double expected[12];
    } const cases[] = {
        {0, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {120, 0, {12.0, 9.6, 7.2, 4.8, 2.4, 0, 0, 0, 0, 0, 0, 0}},
        {0, -120, {0, 0, 0, 0, 0, 0, -2.0, -4.0, -6.0, -8.0, -10.0, -12.0}},
        {-120, 120, {-12.0, -9.6, -7.2, -4.8, -2.4, 0, 2.0, 4.0, 6.0, 8.0, 10.0, 12.0}},
        {37,
         -55,
         {3.7, 2.96, 2.22, 1.48, 0.74, 0, -55.0 / 60, -110.0 / 60, -2.75, -220.0 / 60, -275.0 / 60, -5.5}},
    };
    for (const Case& c : cases)
    {
        host.Set("Low Gain", c.low);
        host.Set("High Gain", c.high);
        const VocoderBlock& p = host.TickAs<VocoderBlock>();
        for (int band = 0; band < 12; ++band)
        {
            // Index 0 is band 1, so the odd bands are the even indexes.
            const bool negative = band % 2 == 0;
            const int32_t reference = ReferenceBand(c.expected[band], negative);
            // The allowance is relative: at 0 dB, where the word is 268435456, it comes to about
            // 5369.
            EXPECT_NEAR(p.bandGains[band], reference, 2e-5 * std::abs(reference))
                << c.low << " " << c.high << " band " << band + 1;
        }
        EXPECT_EQ(p.bandGains[5], 0x10000000) << "band 6 stays at 0 dB";
    }

    // 0 dB alternates from band 1 negative; the words are exact.
    host.Set("Low Gain", 0);
    host.Set("High Gain", 0);
    const VocoderBlock& flat = host.TickAs<VocoderBlock>();
    // Compared as unsigned so that the negated words can be written in hex: 0xF0000000 is the
    // pattern of -0x10000000.
    for (int band = 0; band < 12; ++band)
        EXPECT_EQ(static_cast<uint32_t>(flat.bandGains[band]), band % 2 == 0 ? 0xF0000000u : 0x10000000u)
            << band + 1;

    // Bands 1 and 5 at +12.0 and +2.4 dB, bands 7 and 12 at -2.0 and -12.0 dB.
    host.Set("Low Gain", 120);
    host.Set("High Gain", -120);
    const VocoderBlock& ends = host.TickAs<VocoderBlock>();
    EXPECT_EQ(ends.bandGains[0], EffectVocoder::BandGainWord(120 << 14, true));
    // Band 5 gets one fifth of 120 tenths, which is 24.
    EXPECT_EQ(ends.bandGains[4], EffectVocoder::BandGainWord(24 << 14, true));
    // Band 7 gets one sixth of -120 tenths, which is -20. The minus stands outside the shift so
    // that no negative number is shifted.
    EXPECT_EQ(ends.bandGains[6], EffectVocoder::BandGainWord(-(20 << 14), true));
    EXPECT_EQ(ends.bandGains[11], EffectVocoder::BandGainWord(-(120 << 14), false));
    // Band 1 is negated, hence the minus; a factor of 3.98 divided by 8 is about 0.498.
    EXPECT_NEAR(-ends.bandGains[0] / 2147483648.0, 0.498, 0.001);

    // A route past the range keeps to the descriptor's bounds.
    ModulationTest::AddRoute(host.Child("Low Gain"), EffectHost::kSource, 100);
    host.source->value = 16384;
    const VocoderBlock& routed = host.TickAs<VocoderBlock>();
    EXPECT_EQ(routed.bandGains[0], ends.bandGains[0]);
}

TEST(EffectVocoderTest, LevelResponseFormantAndChannelWords)
{
    EffectHost host(EffectVocoder::kType);
    // 0 % and 5 % lie on the straight piece of the curve, x + 4, and 10 % is where the two pieces
    // meet. 60 % gives 49.714 and 100 % gives 129.714; the words are those values times 65536 with
    // the fraction dropped.
    const struct
    {
        int percent;
        int32_t word;
    } responses[] = {{0, 262144}, {5, 9 * 65536}, {10, 14 * 65536}, {60, 3258075}, {100, 8500955}};
    for (const auto& r : responses)
    {
        host.Set("Response", r.percent);
        EXPECT_EQ(host.TickAs<VocoderBlock>().response, r.word) << r.percent;
    }
    for (int shift : {-2, -1, 0, 1, 2})
    {
        host.Set("Formant Shift", shift);
        EXPECT_EQ(host.TickAs<VocoderBlock>().formantShift, shift);
    }
    // A modulated shift between whole numbers is truncated toward zero.
    host.Set("Formant Shift", 0);
    // The route is negative, so a rising source pulls the shift down from 0 and passes through
    // fractions.
    ModulationTest::AddRoute(host.Child("Formant Shift"), EffectHost::kSource, -100);
    for (int source : {1000, 4096, 6000, 12288, 16384})
    {
        host.source->value = source;
        // The expected word is worked out from the same modulated value the effect sees. Negating,
        // shifting and negating again drops the fraction toward zero: -24576 becomes 24576, then
        // 1, then -1. A plain shift of the negative value would round down instead.
        const int32_t q14 = host.Child("Formant Shift").GetValueWithModulationsQ14(&host.data);
        EXPECT_LE(q14, 0);
        EXPECT_EQ(host.TickAs<VocoderBlock>().formantShift, -((-q14) >> 14)) << source;
    }

    const struct
    {
        int select;
        int32_t left;
        int32_t right;
    } selects[] = {{VocoderModulatorLRMix, 0x40000000, 0x40000000},
                   {VocoderModulatorLeftOnly, 0x7FFFFFFF, 0},
                   {VocoderModulatorRightOnly, 0, 0x7FFFFFFF}};
    for (const auto& s : selects)
    {
        host.Set("Modulator Select", s.select);
        const VocoderBlock& p = host.TickAs<VocoderBlock>();
        EXPECT_EQ(p.modulatorLeft, s.left) << s.select;
        EXPECT_EQ(p.modulatorRight, s.right) << s.select;
    }

    host.Set("Noise Level", 0);
    host.Set("Carrier Trim", -60);
    host.Set("Modulator Trim", -850);
    host.Set("Modulator High Mix", 100);
    const VocoderBlock& p = host.TickAs<VocoderBlock>();
    EXPECT_EQ(p.noiseLevel, 0x7FFFFFFF);
    // -60 is -6.0 dB, a factor of 10^-0.3, and 1073741824 is 2^30, the carrier's unity.
    EXPECT_NEAR(p.carrierLevel, std::pow(10.0, -0.3) * 1073741824.0, 2e-5 * 1073741824.0);
    EXPECT_EQ(p.modulatorLevel, 0) << "-85.0 dB is silence";
    EXPECT_EQ(p.highMix, 0x7FFFFFFF);
}

TEST_F(VocoderInPerformance, ModulatorSourceWritesTheSelectedSignalAndFollowsTheEffect)
{
    // Creating the effect must already have put its one selector into the container.
    ASSERT_EQ(Registered(), (std::vector<MixerSignalSelector*>{
                                &dynamic_cast<EffectInputSignalSelector&>(Vocoder().GetModulatorSource())}));
    // The word at 88 holds the three signal bytes and one padding byte, which the mask drops.
    EXPECT_EQ(host->Word(88) & 0xFFFFFF, 0);
    // Audio inputs are offered when the mixer has any (the test's has none).
    const bool inputs = Mixer::GetInstance()->GetInputs().GetNumBuses() > 0;
    EXPECT_EQ(ValueOfKind(1) >= 0, inputs);
    // Kind 0 comes last, so the way back to the effect input is checked after other signals have
    // been selected.
    for (int kind : {1, 3, 4, 0})
    {
        const int value = ValueOfKind(kind);
        if (kind == 1 && !inputs)
            continue;
        ASSERT_GE(value, 0) << kind;
        host->Set("Modulator Source", value);
        const VocoderBlock& p = host->TickAs<VocoderBlock>();
        const int identifier = Vocoder().GetModulatorSource().GetMixerSignalIdentifier();
        // The kind is known from the search, which gives a check that does not rest on the
        // selector's own answer as the next ones do.
        EXPECT_EQ(p.modulatorSignal[0], kind);
        EXPECT_EQ(p.modulatorSignal[0], identifier & 0xFF);
        EXPECT_EQ(p.modulatorSignal[1], (identifier >> 8) & 0xFF);
        EXPECT_EQ(p.modulatorSignal[2], (identifier >> 16) & 0xFF);
    }

    // Stored as a MixerSignalIdentifier; one that names no offered signal
    // recalls "Effect Input".
    const int bus = ValueOfKind(3);
    host->Set("Modulator Source", bus);
    TavuProtocolMessage::Effect message;
    EffectStorageUtil::StoreEffect(*host->effect, message);
    ASSERT_TRUE(message.vocoder_effect().has_modulator_source_signal());
    // Moved away from the bus first, so that the recall below has to bring it back.
    host->Set("Modulator Source", 0);
    EffectStorageUtil::RecallEffect(*host->effect, message);
    EXPECT_EQ(host->Child("Modulator Source").GetInt(), bus);
    // The performance has one bus, so index 99 matches none of the signals on offer.
    message.mutable_vocoder_effect()->mutable_modulator_source_signal()->set_index(99);
    EffectStorageUtil::RecallEffect(*host->effect, message);
    EXPECT_EQ(host->Child("Modulator Source").GetInt(), 0);
    EXPECT_EQ(host->TickAs<VocoderBlock>().modulatorSignal[0], 0);

    // The effect's selector must leave the container with it, or the container would keep a
    // pointer to a destroyed object.
    host->effect.reset();
    EXPECT_TRUE(Registered().empty()) << "the selector leaves with its effect";
}

TEST(EffectVocoderTest, StoredFormAndAbsentFields)
{
    EffectHost host(EffectVocoder::kType);
    host.Set("Response", 25);
    host.Set("Modulator Select", VocoderModulatorRightOnly);
    host.Set("High Gain", -35);
    TavuProtocolMessage::Effect message;
    EffectStorageUtil::StoreEffect(*host.effect, message);
    ASSERT_TRUE(message.has_vocoder_effect());
    const TavuProtocolMessage::VocoderEffect& stored = message.vocoder_effect();
    EXPECT_TRUE(stored.has_common());
    EXPECT_FLOAT_EQ(stored.response_percent().value(), 25.0f);
    // Held as -35 tenths but stored in decibels.
    EXPECT_FLOAT_EQ(stored.high_gain_db().value(), -3.5f);
    EXPECT_EQ(stored.modulator_select().value(), 2) << "R_ONLY";

    // A stored select past the table reads "L/R Mix".
    TavuProtocolMessage::Effect odd = message;
    // 3 is one past the last entry of the modulator list.
    odd.mutable_vocoder_effect()->mutable_modulator_select()->set_value(3);
    EffectStorageUtil::RecallEffect(*host.effect, odd);
    EXPECT_EQ(host.Child("Modulator Select").GetInt(), VocoderModulatorLRMix);

    // Absent fields recall 0: an absent noise level is full-level noise.
    TavuProtocolMessage::Effect bare;
    // The submessage is present but holds no fields, so even the common part with the enable state
    // is missing.
    bare.mutable_vocoder_effect();
    EffectStorageUtil::RecallEffect(*host.effect, bare);
    EXPECT_EQ(host.Child("Noise Level").GetInt(), 0);
    EXPECT_EQ(host.Child("Response").GetInt(), 0);
    EXPECT_EQ(host.Child("Modulator Source").GetInt(), 0);
    const VocoderBlock& p = host.TickAs<VocoderBlock>();
    EXPECT_EQ(p.noiseLevel, 0) << "\"Enable\" off: the block stays as it was";
    // Once enabled, the recalled zeros reach the block: a noise level of 0 dB is full scale, and a
    // response of 0 % is 4.0 in Q16, or 262144.
    host.Set("Enable", 1);
    EXPECT_EQ(host.TickAs<VocoderBlock>().noiseLevel, 0x7FFFFFFF);
    EXPECT_EQ(host.TickAs<VocoderBlock>().response, 262144);
}

TEST(EffectVocoderTest, TicksMakeNoHeapCall)
{
    EffectHost host(EffectVocoder::kType);
    // The routes make the ticks work out modulated values, for a band gain computed in
    // DoProcessSubRate as well as for a word the table writes.
    ModulationTest::AddRoute(host.Child("Low Gain"), EffectHost::kSource, 50);
    ModulationTest::AddRoute(host.Child("Response"), EffectHost::kSource, 50);
    EXPECT_EQ(EffectFamilyCheck::HeapCallsOfTicks(host), 0);
}

TEST_F(VocoderInPerformance, Golden)
{
    using namespace EffectGolden;
    // The returned step copies the value and the path pointer, because it runs long after this
    // call. The text behind the path must live as long, as string literals do.
    const auto set = [](const char* path, int value)
    { return [path, value](EffectHost& h) { h.Set(path, value); }; };
    // Modulator Source and Modulator Select are absent here; they choose from lists and have steps
    // of their own.
    const std::vector<const char*> all = {"Wet/Dry",       "Carrier Trim",       "Noise Level",
                                          "Formant Shift", "Response",           "Low Gain",
                                          "High Gain",     "Modulator High Mix", "Modulator Trim"};
    std::vector<Step> steps = {
        {"defaults", [](EffectHost&) {}},
        {"Low Gain +12.0 dB, High Gain -12.0 dB",
         [](EffectHost& h)
         {
             h.Set("Low Gain", 120);
             h.Set("High Gain", -120);
         }},
        {"Low Gain -12.0 dB, High Gain +12.0 dB",
         [](EffectHost& h)
         {
             h.Set("Low Gain", -120);
             h.Set("High Gain", 120);
         }},
        {"L Only", set("Modulator Select", VocoderModulatorLeftOnly)},
        {"R Only", set("Modulator Select", VocoderModulatorRightOnly)},
    };
    // The kinds are those of ValueOfKind. Kind 1 has no step, since the test's mixer has no audio
    // inputs.
    const struct
    {
        int kind;
        const char* label;
    } kinds[] = {{3, "modulator the bus"}, {4, "modulator an output"}, {0, "modulator the effect input"}};
    // ValueOfKind runs while the list is being built, before the first step, and restores the
    // selector, so the defaults step still sees the effect input.
    for (const auto& k : kinds)
        steps.push_back({k.label, set("Modulator Source", ValueOfKind(k.kind))});
    steps.push_back(Ends("all at the top, routed down", all, true));
    steps.push_back(Ends("all at the bottom, routed up", all, false));
    steps.push_back(Disabled());

    // RunScenario's steps on this host, whose slot has a performance.
    std::memset(&host->record, 0xEE, sizeof host->record);
    std::string text;
    for (const Step& step : steps)
    {
        // Steps build on each other: R Only, for example, is still selected while the modulator
        // source changes.
        step.apply(*host);
        for (int tick = 0; tick < kTicksPerStep; ++tick)
            host->effect->ProcessSubRate(&host->data, &host->record, host->Status(), true);
        text += std::string("# ") + step.label + "\n" + Words(&host->record, sizeof host->record) + "\n";
    }
    CompareWithGolden("Vocoder", text);
}
} // namespace EffectVocoderTestImpl
} // namespace Quorvane
