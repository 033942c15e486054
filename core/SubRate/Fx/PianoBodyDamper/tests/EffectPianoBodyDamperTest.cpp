/*
 * Drives the piano body and damper effect through an EffectHost: parameters and a modulation
 * source are set, the effect is ticked, and the audio-rate block it fills is read back. The tests
 * pin the default words, the damper's switching on its source, the tone, mid EQ and tuning words,
 * and what storing and recalling keep or clamp. Expected words are literals or come from
 * kTuneTable, so a change of scaling shows up as a failure. The last two tests hand the effect's
 * name to the shared golden and reference helpers.
 */
#include <gtest/gtest.h>

#include "SubRate/Fx/PianoBodyDamper/EffectPianoBodyDamper.h"
#include "SubRate/Fx/tests/EffectGoldenSupport.h"
#include "SubRate/Fx/tests/EffectWordCheckSupport.h"

#include <limits>

namespace Quorvane
{
namespace EffectPianoBodyDamperTestImpl
{
using EffectTest::EffectHost;
using BodyBlock = PianoBodyDamperAudioRateParams;

// Counts value notifications, so that a value set again on every tick can be told from one set
// only when it changes.
class PianoBodyDamperListener : public Object::Listener
{
  public:
    void ObjectValueChanged(Object* /*object*/) override { ++changes; }
    int changes = 0;
};

// Goes through the effect to reach its selector. The cast is unchecked, so the host must have been
// built with EffectPianoBodyDamper::kType.
void SelectPianoBodySource(EffectHost& host, ModulationSourceId id)
{
    static_cast<EffectPianoBodyDamper&>(*host.effect)
        .GetDamperSource()
        .SetValue(ParameterValue(static_cast<int32_t>(id)), Object::ChangeTypeInternal, false);
}

TEST(EffectPianoBodyDamperTest, AlgorithmChildrenAndDefaults)
{
    EffectHost host(EffectPianoBodyDamper::kType);
    EffectWordCheck::ExpectAlgorithmAndChildren(host, "Piano Body/Damper", Cost(67000, 10000), 108,
                                                {"I/O Meters", "Enable", "Wet/Dry", "Soundboard Depth",
                                                 "Damper Depth", "Damper", "Damper Source",
                                                 "Damper Threshold", "Tone", "Mid Shape", "Tune"});
    EXPECT_EQ(host.Child("Wet/Dry").GetInt(), 40);
    Object* damper = host.effect->GetMutableChildObject("Damper");
    EXPECT_FALSE(damper->IsEnabled());
    EXPECT_FALSE(damper->IsValueEditable()) << "clients cannot write it";

    const std::vector<int> written = EffectWordCheck::BytesWrittenOverPoison(host);
    // 0 to 107 spans the 108-byte block; bytes 21 to 23 lie inside midShape, which starts at 20.
    EffectWordCheck::ExpectWrittenWithin(written, EffectWordCheck::ByteRange(0, 107, {21, 22, 23}));
    const BodyBlock& p = *reinterpret_cast<const BodyBlock*>(host.record.block);
    // 25215 x 65536 = 1652490240, which still fits an int32_t; a sum of 32768 or more would not.
    EXPECT_EQ(p.feedback, (4900 + 20315) * 65536);
    EXPECT_EQ(p.tone, 214748364);
    EXPECT_EQ(p.constants[0], 3319808);
    EXPECT_EQ(p.constants[1], -1368064);
    EXPECT_EQ(p.constants[2], 6436864);
    EXPECT_EQ(p.constants[3], 8388607);
    // Each delay is twice its table entry less 1024 for every step of j, so 388 at j = 11 stands
    // for an entry of 5826: 2 x 5826 - 11264.
    const int32_t tuneZero[] = {734, 692, 654, 616, 582, 550, 518, 490, 462, 436, 412, 388};
    for (int j = 0; j < BodyBlock::kNumTunedDelays; ++j)
        EXPECT_EQ(p.tunedDelay[j], tuneZero[j] * 16384) << j;
}

TEST(EffectPianoBodyDamperTest, TheDamperFollowsItsSourceAcrossTheThreshold)
{
    EffectHost host(EffectPianoBodyDamper::kType);
    PianoBodyDamperListener listener;
    Object* damper = host.effect->GetMutableChildObject("Damper");
    damper->AddListener(&listener);

    // "Off" always gives the soundboard setting.
    host.source->value = 16384;
    EXPECT_EQ(host.TickAs<BodyBlock>().feedback, (4900 + 20315) * 65536);
    EXPECT_EQ(damper->GetValue().GetInt32(), 0);

    SelectPianoBodySource(host, EffectHost::kSource);
    host.Set("Damper Depth", 30);
    // 8192 and 8193 straddle the switching point: the damper is down only above 8192, half of the
    // source's 16384. Each case also flips the state left by the one before, starting from up, and
    // that is why four changes are expected below; reordering the cases can alter the count.
    struct Case
    {
        int source;
        bool down;
    } const cases[] = {{16384, true}, {8192, false}, {8193, true}, {0, false}};
    for (const Case& c : cases)
    {
        host.source->value = c.source;
        const BodyBlock& p = host.TickAs<BodyBlock>();
        EXPECT_EQ(p.feedback, c.down ? 31518 * 65536 : (4900 + 20315) * 65536) << c.source;
        EXPECT_EQ(damper->GetValue().GetInt32(), c.down ? 1 : 0) << c.source;
    }
    const int changes = listener.changes;
    EXPECT_EQ(changes, 4);
    // The source stays at 0 from the last case, so nothing flips and the count must hold.
    for (int tick = 0; tick < 10; ++tick)
        host.Tick();
    EXPECT_EQ(listener.changes, changes) << "set only when it changes";
    // The listener is declared after the host and so is destroyed first; it has to leave the list
    // while both are alive.
    damper->RemoveListener(&listener);
}

TEST(EffectPianoBodyDamperTest, ToneMidShapeAndTune)
{
    EffectHost host(EffectPianoBodyDamper::kType);
    // 16 is the byte offset of tone. The word falls as Tone rises: 100 gives 0, and 90 leaves a
    // tenth of full scale, 0x7FFFFFFF / 10 = 214748364.
    EffectWordCheck::ExpectWordsOfCases(host, {{"Tone", 100, 16, 0}, {"Tone", 90, 16, 214748364}});
    host.Set("Tone", 1);
    EXPECT_EQ(host.TickAs<BodyBlock>().tone,
              0x7FFFFFFF - Q30ToQ31(host.Child("Tone").GetValueNormalizedQ30()));
    EXPECT_NEAR(host.Word(16) / 2147483648.0, 0.99, 1e-6);

    host.Set("Mid Shape", 0);
    // At 0 dB the filter's numerator must equal its denominator. The block holds the denominator
    // terms negated, hence the minus signs below. One is 0x40000000 when shift is 1; otherwise it
    // is the largest Q31 value, because 1.0 itself does not fit.
    const BiquadFilterCoeffs identity = host.TickAs<BodyBlock>().midShape;
    EXPECT_EQ(identity.b0, identity.shift == 1 ? 0x40000000 : 0x7FFFFFFF);
    EXPECT_EQ(identity.b1, -identity.minusA1);
    EXPECT_EQ(identity.b2, -identity.minusA2) << "the peak at 0 dB passes everything";

    // The row is the whole part of (tune + 50) / 10 and the fraction is the rest: 13 gives 6.3, so
    // row 6 and 0.3.
    struct Case
    {
        int tune;
        int row;
        float fraction;
    } const cases[] = {{-50, 0, 0.0f}, {-45, 0, 0.5f}, {50, 10, 0.0f}, {13, 6, 0.3f}};
    for (const Case& c : cases)
    {
        host.Set("Tune", c.tune);
        const BodyBlock& p = host.TickAs<BodyBlock>();
        for (int j = 0; j < BodyBlock::kNumTunedDelays; ++j)
        {
            const float a = 2.0f * EffectPianoBodyDamper::kTuneTable[c.row][j];
            // With no fraction the next row is not read; for Tune 50 it would be row 11, past the
            // end of the table.
            const float b = c.fraction == 0.0f ? a : 2.0f * EffectPianoBodyDamper::kTuneTable[c.row + 1][j];
            EXPECT_NEAR(p.tunedDelay[j] / 16384.0, a + (b - a) * c.fraction - 1024.0 * j, 0.01)
                << c.tune << " " << j;
        }
    }
    // Modulated past either end: the end rows.
    host.Set("Tune", 50);
    ModulationTest::AddRoute(host.Child("Tune"), EffectHost::kSource, 100);
    host.source->value = 16384;
    EXPECT_EQ(host.TickAs<BodyBlock>().tunedDelay[0], 2 * 356 * 16384);
    BodyBlock block{};
    // A direct call can pass a tune far outside the range. 200 reads the last row, where j = 11
    // gives 2 x 5821 - 11264 = 378; -200 reads the first.
    EffectPianoBodyDamper::SetTunedDelays(block, 200 * 16384);
    EXPECT_EQ(block.tunedDelay[11], (2 * 5821 - 1024 * 11) * 16384);
    EffectPianoBodyDamper::SetTunedDelays(block, -200 * 16384);
    EXPECT_EQ(block.tunedDelay[0], 2 * 377 * 16384);
}

TEST(EffectPianoBodyDamperTest, StoredFormRecallAndBadInput)
{
    EffectHost host(EffectPianoBodyDamper::kType);
    SelectPianoBodySource(host, EffectHost::kSource);
    host.Set("Tune", -20);
    host.Set("Mid Shape", -125);
    const TavuProtocolMessage::Effect message =
        EffectWordCheck::ExpectStoreRecallRoundTrip(host, EffectPianoBodyDamper::kType);
    ASSERT_TRUE(message.has_piano_body_damper_effect());
    const auto& stored = message.piano_body_damper_effect();
    EXPECT_NE(stored.damper_source().type(), 0);
    EXPECT_FLOAT_EQ(stored.tune().value(), -20.0f);
    // The parameter counts tenths of a dB while the message holds dB, so -125 is stored as -12.5.
    EXPECT_FLOAT_EQ(stored.mid_shape_db().value(), -12.5f);

    const std::string text = EffectWordCheck::DecodeStoredEffect(*host.effect);
    EXPECT_NE(text.find("piano_body_damper_effect {"), std::string::npos) << text;
    EXPECT_NE(text.find("damper_source {"), std::string::npos) << text;

    EffectHost other(EffectPianoBodyDamper::kType);
    // Starts from the good message and spoils four fields: an unknown source type, a NaN, a huge
    // number and minus infinity. Recall has to bring every one of them back to something usable.
    TavuProtocolMessage::Effect bad = message;
    auto* body = bad.mutable_piano_body_damper_effect();
    body->mutable_damper_source()->set_type(static_cast<TavuProtocolMessage::ModulationSource_Type>(4321));
    body->mutable_tune()->set_value(std::numeric_limits<float>::quiet_NaN());
    body->mutable_tone_percent()->set_value(1e30f);
    body->mutable_mid_shape_db()->set_value(-std::numeric_limits<float>::infinity());
    EffectStorageUtil::RecallEffect(*other.effect, bad);
    // Only the range is pinned for NaN, not a particular value.
    const int tune = other.Child("Tune").GetInt();
    EXPECT_GE(tune, -50);
    EXPECT_LE(tune, 50);
    EXPECT_EQ(other.Child("Tone").GetInt(), 100);
    // Minus infinity lands on the lower end, -360, which is -36 dB.
    EXPECT_EQ(other.Child("Mid Shape").GetInt(), -360);
    other.source->value = 16384;
    EXPECT_EQ(other.TickAs<BodyBlock>().feedback, (4900 + 20315) * 65536) << "an unknown source is none";

    // The submessage is present but has no field set. Unset numbers read as 0, yet Tone is
    // expected at 1, unlike the depth and the source, which stay at 0.
    TavuProtocolMessage::Effect bare;
    bare.mutable_piano_body_damper_effect();
    EffectStorageUtil::RecallEffect(*other.effect, bare);
    EXPECT_EQ(other.Child("Tone").GetInt(), 1);
    EXPECT_EQ(other.Child("Soundboard Depth").GetInt(), 0);
    EXPECT_EQ(other.Child("Damper Source").GetInt(), 0);
}

TEST(EffectPianoBodyDamperTest, GoldenSlotRecords)
{
    using namespace EffectGolden;
    // The parameters that the two end steps push to their limits. "Damper" is read-only and
    // "Damper Source" is selected by a step of its own, so neither is listed.
    const std::vector<const char*> all = {"Wet/Dry", "Soundboard Depth", "Damper Depth", "Damper Threshold",
                                          "Tone",    "Mid Shape",        "Tune"};
    std::vector<Step> steps = {{"defaults", [](EffectHost&) {}}};
    steps.push_back(
        {"source Perf LFO", [](EffectHost& h) { SelectPianoBodySource(h, EffectHost::kSource); }});
    // The value is captured by copy because the step runs after this loop has ended. 8192 and 8193
    // again lie on either side of the switching point.
    for (int value : {0, 8192, 8193, 16384, 100})
        steps.push_back({"source value", [value](EffectHost& h) { h.source->value = value; }});
    // -1 and 1 interpolate in the neighbouring table intervals that meet at 0; 49 falls in the
    // last interval and 50 on the end row.
    for (int tune : {-50, -45, -1, 1, 49, 50})
        steps.push_back({"Tune", [tune](EffectHost& h) { h.Set("Tune", tune); }});
    steps.push_back(Ends("all at the top, routed down", all, true));
    steps.push_back(Ends("all at the bottom, routed up", all, false));
    steps.push_back(Disabled());
    CompareWithGolden("PianoBodyDamper", RunScenario(EffectPianoBodyDamper::kType, steps));
}

TEST(EffectPianoBodyDamperTest, DefaultsMatchTheSinglePrecisionReference)
{
    EffectGolden::CheckDefaultsAgainstReference("PianoBodyDamper", "piano_body_damper_reference.py");
}
} // namespace EffectPianoBodyDamperTestImpl
} // namespace Quorvane
