/*
 * Checks the wah's parameter block, parameter enablement and stored form through a host that sets
 * children by name and runs ticks. Expected coefficients come from small Python scripts that round
 * to single precision after each operation, so the comparisons can be exact instead of within a
 * tolerance. Most tests set parameters step by step on one host, so a later expectation depends on
 * what earlier lines left set. The last test runs a longer scenario and compares it with recorded
 * golden data.
 */
#include <gtest/gtest.h>

#include <climits>
#include <limits>

#include "SubRate/Fx/VintageCustomWah/EffectVintageCustomWah.h"
#include "SubRate/Fx/tests/EffectGoldenSupport.h"
#include "SubRate/Fx/tests/EffectWordCheckSupport.h"

namespace Quorvane
{
namespace EffectVintageCustomWahTestImpl
{
using EffectTest::EffectHost;
using VintageWahBlock = VintageCustomWahAudioRateParams;

// The four words of the end points as the single-precision reference
// computes them: start frequency, start resonance, their spans.
std::vector<int64_t> EndPointWords(const char* g0, const char* g1, const char* r0, const char* r1,
                                   bool invert)
{
    // The arguments are Python source text, not numbers, so each intermediate result is rounded
    // inside the script just as the expression spells it out.
    std::string script = std::string("sq = lambda x: f32(x * x)\ng0 = ") + g0 + "\ng1 = " + g1 +
                         "\nr0 = " + r0 + "\nr1 = " + r1 + "\n";
    // Swapped before the spans are taken, so inversion moves the start to the other end and also
    // flips the sign of both spans.
    if (invert)
        script += "g0, g1, r0, r1 = g1, g0, r1, r0\n";
    // Each span is subtracted in single precision before scaling, so it may differ slightly from
    // the difference of two converted words. The print order has to match the indices read in
    // ExpectEndPoints.
    script += "q = lambda x: trunc_sat(f32(x * 2147483648.0))\n"
              "print(q(g0)); print(q(r0)); print(q(f32(g1 - g0))); print(q(f32(r1 - r0)))\n";
    return EffectWordCheck::PythonWords(script);
}

void ExpectEndPoints(const VintageWahBlock& p, const std::vector<int64_t>& words, const char* what)
{
    // Guards the indexing below if the script printed too little. A fatal assertion leaves only
    // this helper, and the calling test carries on.
    ASSERT_EQ(words.size(), 4u) << what;
    EXPECT_EQ(p.frequencyStart, words[0]) << what;
    EXPECT_EQ(p.resonanceStart, words[1]) << what;
    EXPECT_EQ(p.frequencySpan, words[2]) << what;
    EXPECT_EQ(p.resonanceSpan, words[3]) << what;
}

TEST(EffectVintageCustomWahTest, AlgorithmChildrenAndDefaults)
{
    EffectHost host(EffectVintageCustomWah::kType);
    // 112 is the size of the whole block, the same number the header asserts. The names are listed
    // in child order.
    EffectWordCheck::ExpectAlgorithmAndChildren(
        host, "Vintage/Custom Wah", Cost(13000, 8000), 112,
        {"I/O Meters", "Enable", "Wet/Dry", "Mode", "Manual", "Manual Modulation Mode", "Response",
         "Envelope Sens", "LFO", "Sweep Mode", "Frequency Bottom", "Frequency Top", "Resonance Bottom",
         "Resonance Top", "Shape", "Invert", "Output Level"});
    EXPECT_STREQ(host.Child("Mode").GetParameterDescriptor()->GetName(), "Vintage/Custom Wah Mode");
    EXPECT_STREQ(host.Child("Sweep Mode").GetParameterDescriptor()->GetName(),
                 "Vintage/Custom Wah Sweep Mode");
    EXPECT_EQ(host.Child("Wet/Dry").GetInt(), 100);

    // The block is filled with a poison pattern first, so a word the effect forgets to set shows
    // up here. The check begins at byte 8, behind the wet and dry gains.
    const std::vector<int> written = EffectWordCheck::BytesWrittenOverPoison(host);
    for (int b : EffectWordCheck::ByteRange(8, 111))
        EXPECT_NE(std::find(written.begin(), written.end(), b), written.end()) << "byte " << b;
    const VintageWahBlock& p = *reinterpret_cast<const VintageWahBlock*>(host.record.block);
    // The fixed end points sweep the frequency coefficient from 0.9975 down to 0.974, a span of
    // about -0.0235.
    ExpectEndPoints(p, EndPointWords("f32(0.9975)", "f32(0.974)", "f32(0.991)", "f32(0.8725)", false),
                    "preset");
    // 75 is the default Response. The first line gives about 0.99883 for the response word. For
    // hold, 75 - 49 = 26, and 26 squared is 676, which lowers 0.99991 to about 0.99981.
    const std::vector<int64_t> reference = EffectWordCheck::PythonWords(
        "x = f32(75.0)\n"
        "k = f32(x * 0.00152587890625)\n"
        "print(trunc_sat(f32(f32(1.0 - f32(f32(k / 100.0) + f32(3.051758176297881e-05))) * 2147483648.0)))\n"
        "h = f32(f32(f32(f32(x - 49.0) * f32(x - 49.0)) * 0.00152587890625) / 10000.0)\n"
        "print(trunc_sat(f32(f32(0.999908447265625 - h) * 2147483648.0)))\n");
    ASSERT_EQ(reference.size(), 2u);
    EXPECT_EQ(p.response, reference[0]);
    EXPECT_EQ(p.hold, reference[1]);
    EXPECT_EQ(p.fixed8, 0x20000000);
    EXPECT_EQ(p.level, 0x7FFFFFFF);
    EXPECT_EQ(p.envelopeWeight, 0x40000000);
    EXPECT_EQ(p.pedalWeight, 0);
    EXPECT_EQ(p.lfoWeight, 0);
    EXPECT_EQ(p.envelopeSens, 0x7FFFFFFF);
    // The negated maximum, one above the smallest int32_t, so the word can be negated again
    // without overflow.
    EXPECT_EQ(p.shape, -0x7FFFFFFF);
    EXPECT_EQ(p.pedalPosition, 2 * host.Child("Manual").GetValueNormalizedQ30());
    EXPECT_EQ(p.fixed64, 0x7D3C3600);
    EXPECT_EQ(p.fixed68, 0x7FA0F900);
    EXPECT_EQ(p.fixed72, 0x3FFFFFFF);
    EXPECT_EQ(p.fixed76, 0x7FFFFFFF);
}

TEST(EffectVintageCustomWahTest, EndPointsOfBothModesAndTheirInversion)
{
    EffectHost host(EffectVintageCustomWah::kType);
    host.Set("Invert", 1);
    ExpectEndPoints(host.TickAs<VintageWahBlock>(),
                    EndPointWords("f32(0.9975)", "f32(0.974)", "f32(0.991)", "f32(0.8725)", true),
                    "preset inverted");
    // In "Preset" the end points have no effect.
    host.Set("Frequency Bottom", 100);
    // Both values are far from the earlier ones, so a leak of user end points into "Preset" would
    // change the words.
    host.Set("Resonance Top", 0);
    ExpectEndPoints(host.TickAs<VintageWahBlock>(),
                    EndPointWords("f32(0.9975)", "f32(0.974)", "f32(0.991)", "f32(0.8725)", true),
                    "preset moved");
    // Set to the numbers used in g0 and r1 below. The 36 and 90 in g1 and r0 are parameters this
    // test leaves at their defaults.
    host.Set("Frequency Bottom", 7);
    host.Set("Resonance Top", 67);

    host.Set("Mode", 1);
    // The factor 0.9999994 keeps the coefficient just under 1.0 even at 0 %. For 7 % the inner
    // part is 1 - 49 / 20000 = 0.99755.
    const char* g0 = "f32(f32(1.0 - f32(f32(7.0 * 7.0) / 20000.0)) * f32(0.9999994))";
    const char* g1 = "f32(f32(1.0 - f32(f32(36.0 * 36.0) / 20000.0)) * f32(0.9999994))";
    // The distance from 1.0 is squared, so 90 % gives 1 - 0.01 = 0.99 and 67 % on the next line
    // gives 1 - 0.1089 = 0.8911.
    const char* r0 = "f32(1.0 - sq(f32(1.0 - f32(90.0 / 100.0))))";
    const char* r1 = "f32(1.0 - sq(f32(1.0 - f32(67.0 / 100.0))))";
    ExpectEndPoints(host.TickAs<VintageWahBlock>(), EndPointWords(g0, g1, r0, r1, true), "custom inverted");
    host.Set("Invert", 0);
    const VintageWahBlock& custom = host.TickAs<VintageWahBlock>();
    ExpectEndPoints(custom, EndPointWords(g0, g1, r0, r1, false), "custom");
    EXPECT_LT(custom.frequencySpan, 0);

    // The widest resonance sweep: 0 % gives 0 and 100 % gives 1.0. A span of 1.0 does not fit in
    // Q31, so it has to saturate at 0x7FFFFFFF and not wrap to a negative number.
    host.Set("Resonance Bottom", 0);
    host.Set("Resonance Top", 100);
    const VintageWahBlock& open = host.TickAs<VintageWahBlock>();
    EXPECT_EQ(open.resonanceStart, 0);
    EXPECT_EQ(open.resonanceSpan, 0x7FFFFFFF);
}

TEST(EffectVintageCustomWahTest, ResponseAndHoldCoefficients)
{
    EffectHost host(EffectVintageCustomWah::kType);
    host.Set("Response", 0);
    // At Response 0 the sweep mode changes only the weights. The response word is 2^31 - 65536 and
    // hold is 2^31 - 196608 in all three modes.
    for (int mode : {0, 1, 2})
    {
        host.Set("Sweep Mode", mode);
        const VintageWahBlock& p = host.TickAs<VintageWahBlock>();
        EXPECT_EQ(p.response, 2147418112) << mode;
        EXPECT_EQ(p.hold, 2147287040) << mode;
        EXPECT_EQ(p.envelopeWeight, mode == 0 ? 0x40000000 : 0) << mode;
        EXPECT_EQ(p.pedalWeight, mode == 1 ? 0x40000000 : 0) << mode;
        EXPECT_EQ(p.lfoWeight, mode == 2 ? 0x40000000 : 0) << mode;
    }
    // Outside "Auto" the coefficient steps up at 50 %.
    host.Set("Response", 49);
    // The loop above ended with Sweep Mode 2, so the checks from here to the next mode change use
    // the curve for modes outside "Auto". The value is copied because the following ticks produce
    // new ones.
    const int32_t below = host.TickAs<VintageWahBlock>().response;
    EXPECT_EQ(host.TickAs<VintageWahBlock>().hold, 0x7FFD0000);
    host.Set("Response", 50);
    EXPECT_GT(host.TickAs<VintageWahBlock>().response, below);
    // At 50 the squared term is 1, which takes about 328 off the Q31 word. Single-precision values
    // just below 1.0 lie 128 apart on that scale, so the drop survives rounding.
    EXPECT_LT(host.TickAs<VintageWahBlock>().hold, 0x7FFD0000);

    // Three words for Response 100, in order: "Auto", the other modes, and hold. Outside "Auto" 40
    // is subtracted first, so 100 counts as 60 and the result is about 0.99905 instead of 0.99844.
    const std::vector<int64_t> top = EffectWordCheck::PythonWords(
        "x = f32(100.0)\n"
        "one = lambda k: trunc_sat(f32(f32(1.0 - f32(f32(k / 100.0) + f32(3.051758176297881e-05))) * "
        "2147483648.0))\n"
        "print(one(f32(x * 0.00152587890625)))\n"
        "print(one(f32(f32(x - 40.0) * 0.00152587890625)))\n"
        "h = f32(f32(f32(f32(x - 49.0) * f32(x - 49.0)) * 0.00152587890625) / 10000.0)\n"
        "print(trunc_sat(f32(f32(0.999908447265625 - h) * 2147483648.0)))\n");
    ASSERT_EQ(top.size(), 3u);
    host.Set("Response", 100);
    EXPECT_EQ(host.TickAs<VintageWahBlock>().response, top[1]);
    EXPECT_EQ(host.TickAs<VintageWahBlock>().hold, top[2]);
    host.Set("Sweep Mode", 0);
    EXPECT_EQ(host.TickAs<VintageWahBlock>().response, top[0]);
    // Calls the static function with the plain percentage, which ties it to the same word the
    // block received.
    EXPECT_EQ(EffectVintageCustomWah::GetHoldCoef(100.0f), top[2]);
}

TEST(EffectVintageCustomWahTest, EnablementFollowsModeAndSweepMode)
{
    EffectHost host(EffectVintageCustomWah::kType);
    // Looks the child up again on each call, so it reports the state after the latest Set.
    auto enabled = [&](const char* name) { return host.Child(name).IsEnabled(); };
    for (const char* endPoint : {"Frequency Bottom", "Frequency Top", "Resonance Bottom", "Resonance Top"})
        EXPECT_FALSE(enabled(endPoint)) << endPoint;
    host.Set("Mode", 1);
    for (const char* endPoint : {"Frequency Bottom", "Frequency Top", "Resonance Bottom", "Resonance Top"})
        EXPECT_TRUE(enabled(endPoint)) << endPoint;

    // One row for each sweep mode. Response is the exception to one group per mode: it stays
    // enabled in both "Auto" and "Manual" and is disabled only in "LFO".
    struct Case
    {
        int mode;
        bool manual, response, envelope, lfo;
    } const cases[] = {
        {0, false, true, true, false}, {1, true, true, false, false}, {2, false, false, false, true}};
    for (const Case& c : cases)
    {
        host.Set("Sweep Mode", c.mode);
        EXPECT_EQ(enabled("Manual"), c.manual) << c.mode;
        EXPECT_EQ(enabled("Manual Modulation Mode"), c.manual) << c.mode;
        EXPECT_EQ(enabled("Response"), c.response) << c.mode;
        EXPECT_EQ(enabled("Envelope Sens"), c.envelope) << c.mode;
        // The bar separates levels of the path: this is the "Frequency" child inside "LFO".
        EXPECT_EQ(enabled("LFO|Frequency"), c.lfo) << c.mode;
        EXPECT_TRUE(enabled("Shape"));
    }
}

TEST(EffectVintageCustomWahTest, StoredFormRecallAndBadInput)
{
    EffectHost host(EffectVintageCustomWah::kType);
    host.Set("Mode", 1);
    host.Set("Sweep Mode", 1);
    host.Set("Invert", 1);
    host.Set("Frequency Top", 55);
    host.Set("Output Level", -120);
    const TavuProtocolMessage::Effect message =
        EffectWordCheck::ExpectStoreRecallRoundTrip(host, EffectVintageCustomWah::kType);
    // Needed before the accessor below: protobuf returns a default instance for an unset
    // submessage, and the checks would then fail one by one without showing the cause.
    ASSERT_TRUE(message.has_vintage_custom_wah_effect());
    const auto& stored = message.vintage_custom_wah_effect();
    EXPECT_EQ(stored.mode().value(), TavuProtocolMessage::VintageCustomWahEffect::MODE_CUSTOM);
    EXPECT_EQ(stored.sweep_mode().value(), TavuProtocolMessage::VintageCustomWahEffect::SWEEP_MODE_MANUAL);
    EXPECT_EQ(stored.invert().value(), 1);
    EXPECT_FLOAT_EQ(stored.frequency_top_percent().value(), 55.0f);
    EXPECT_FLOAT_EQ(stored.output_level_db().value(), -12.0f);
    EXPECT_EQ(stored.manual_modulation_mode().value(), 1); // "Overwrite" is stored as 1
    const std::string text = EffectWordCheck::DecodeStoredEffect(*host.effect);
    EXPECT_NE(text.find("vintage_custom_wah_effect {"), std::string::npos) << text;

    EffectHost other(EffectVintageCustomWah::kType);
    // Set to 1 first, so that the 2 expected after the recall can only come from the recall itself
    // and not from an untouched parameter.
    other.Set("Manual Modulation Mode", 1);
    TavuProtocolMessage::Effect old = message;
    old.mutable_vintage_custom_wah_effect()->clear_manual_modulation_mode();
    EffectStorageUtil::RecallEffect(*other.effect, old);
    EXPECT_EQ(other.Child("Manual Modulation Mode").GetInt(), 2);
    EXPECT_EQ(other.Child("Manual Modulation Mode").GetNumChildObjects(), 0);
    // Enablement has to follow recalled values too: the message carries "Custom" and "Manual",
    // while this host was never set to either by hand.
    EXPECT_TRUE(other.Child("Frequency Top").IsEnabled());
    EXPECT_TRUE(other.Child("Manual").IsEnabled());

    TavuProtocolMessage::Effect bad;
    auto* wah = bad.mutable_vintage_custom_wah_effect();
    // 9 and -3 are in neither mode table, so they must read as "Preset" and "Auto", the first
    // entries.
    wah->mutable_mode()->set_value(9);
    wah->mutable_sweep_mode()->set_value(-3);
    wah->mutable_shape_percent()->set_value(-1e30f);
    wah->mutable_manual()->set_value(std::numeric_limits<float>::quiet_NaN());
    wah->mutable_response_percent()->set_value(std::numeric_limits<float>::infinity());
    EffectStorageUtil::RecallEffect(*other.effect, bad);
    EXPECT_EQ(other.Child("Mode").GetInt(), 0);
    EXPECT_EQ(other.Child("Sweep Mode").GetInt(), 0);
    EXPECT_EQ(other.Child("Shape").GetInt(), -100);
    EXPECT_EQ(other.Child("Response").GetInt(), 100);
    // For a NaN only the range is required, not a particular value.
    const int manual = other.Child("Manual").GetInt();
    EXPECT_GE(manual, 0);
    EXPECT_LE(manual, 100);
    // The previous recall had enabled this end point, so the fallback to "Preset" must disable it
    // again.
    EXPECT_FALSE(other.Child("Frequency Top").IsEnabled());

    TavuProtocolMessage::Effect bare;
    // Marks the wah message as present but leaves all its fields unset. They then recall as 0 and
    // not as the defaults, so Response becomes 0 and not 75, while the modulation mode becomes 2.
    bare.mutable_vintage_custom_wah_effect();
    EffectStorageUtil::RecallEffect(*other.effect, bare);
    EXPECT_EQ(other.Child("Response").GetInt(), 0);
    EXPECT_EQ(other.Child("Envelope Sens").GetInt(), 0);
    EXPECT_EQ(other.Child("Output Level").GetInt(), 0);
    EXPECT_EQ(other.Child("Manual Modulation Mode").GetInt(), 2);
}

TEST(EffectGoldenTest, VintageCustomWah)
{
    using namespace EffectGolden;
    const std::vector<const char*> all = {
        "Wet/Dry",          "Manual",        "Response", "Envelope Sens", "Frequency Bottom", "Frequency Top",
        "Resonance Bottom", "Resonance Top", "Shape",    "Invert",        "Output Level"};
    // The order matters if a step is added: "Custom, inverted" sets only Mode and relies on the
    // Invert step before it.
    std::vector<Step> steps = {{"defaults", [](EffectHost&) {}}};
    steps.push_back({"Invert", [](EffectHost& h) { h.Set("Invert", 1); }});
    steps.push_back({"Custom, inverted", [](EffectHost& h) { h.Set("Mode", 1); }});
    steps.push_back({"Custom", [](EffectHost& h) { h.Set("Invert", 0); }});
    for (int mode : {1, 2, 0})
        steps.push_back({"Sweep Mode", [mode](EffectHost& h) { h.Set("Sweep Mode", mode); }});
    // The loop above ended in "Auto". "Manual" is selected again so that the pedal steps act on an
    // enabled parameter.
    steps.push_back({"Sweep Mode Manual", [](EffectHost& h) { h.Set("Sweep Mode", 1); }});
    steps = With(steps, PedalSteps("Manual", 65));
    // 49 and 50 lie on either side of the step in the response curve, which exists only outside
    // "Auto", and the sweep mode is still "Manual" here.
    for (int response : {0, 49, 50, 100})
        steps.push_back({"Response", [response](EffectHost& h) { h.Set("Response", response); }});
    // Mode is still "Custom" at this point, so the end points in the list do reach the block.
    steps.push_back(Ends("all at the top, routed down", all, true));
    steps.push_back(Ends("all at the bottom, routed up", all, false));
    // Comes last because the LFO steps added below need the mode in which the LFO's parameters are
    // enabled.
    steps.push_back({"Sweep Mode LFO", [](EffectHost& h) { h.Set("Sweep Mode", 2); }});
    CompareWithGolden("VintageCustomWah",
                      RunScenario(EffectVintageCustomWah::kType, With(steps, LfoSteps(false))));
}
} // namespace EffectVintageCustomWahTestImpl
} // namespace Quorvane
