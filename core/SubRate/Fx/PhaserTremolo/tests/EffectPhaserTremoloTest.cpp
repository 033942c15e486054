/*
 * Checks the combined phaser and tremolo through an EffectHost: the child list and defaults, the
 * phase words for chosen types and offsets, the identity of the two lists, the stored form and a
 * golden scenario. Parameters are set by name, a tick fills the 84-byte block, and the words are
 * read through the block type or by byte offset. TremoloPhaseWords is also called directly, for a
 * type that the list does not offer.
 */
#include <gtest/gtest.h>

#include "SubRate/Fx/PhaserTremolo/EffectPhaserTremolo.h"
#include "SubRate/Fx/tests/EffectGoldenSupport.h"
#include "SubRate/Fx/tests/EffectWordCheckSupport.h"

namespace Quorvane
{
namespace EffectPhaserTremoloTestImpl
{
using EffectTest::EffectHost;
using namespace EffectWordCheck;

TEST(EffectPhaserTremoloTest, AlgorithmChildrenAndDefaults)
{
    EffectHost host(EffectPhaserTremolo::kType);
    ExpectAlgorithmAndChildren(host, "Phaser + Tremolo", Cost(17000, 8000), 84,
                               {"I/O Meters", "Enable", "Wet/Dry", "Phaser Manual", "Phaser Depth",
                                "Phaser Resonance", "Phaser Wet/Dry", "Tremolo Shape", "Tremolo Depth",
                                "Phaser LFOs", "Tremolo LFOs", "Tremolo Phase Offset", "LFO"});
    const auto& p = host.TickAs<PhaserTremoloAudioRateParams>();
    EXPECT_EQ(p.tremoloPhase, static_cast<int32_t>(0xA0000000u)) << "225 wraps to -135";
    EXPECT_EQ(p.tremoloType, 0x40000000);
    EXPECT_EQ(p.phaserPhase, 0);
    EXPECT_EQ(p.fixed48, 0x7FFFFFFF);
    // Tremolo Depth starts at 100 %, which saturates at the largest Q31 value.
    EXPECT_EQ(p.tremoloDepth, 0x7FFFFFFF);
}

TEST(EffectPhaserTremoloTest, PhaseTypesAndOffsets)
{
    EffectHost host(EffectPhaserTremolo::kType);
    // In phase adds 90 degrees, so offset 0 gives 0.5, or 0x40000000. Type 180 with offset 90
    // reaches exactly 180 and saturates without wrapping. Spin adds 45, so -180 gives -135, the
    // same word as the default offset of +180. In phase with 180 makes 270, which wraps to -90, or
    // 0xC0000000.
    const struct
    {
        int type;
        int offset;
        int32_t phase;
        int32_t typeWord;
    } cases[] = {
        {TremoloPhase0, 0, 0x40000000, 0},
        {TremoloPhase180, 90, 0x7FFFFFFF, static_cast<int32_t>(0x80000000u)},
        {TremoloPhaseSpin, -180, static_cast<int32_t>(0xA0000000u), 0x40000000},
        {TremoloPhase0, 180, static_cast<int32_t>(0xC0000000u), 0},
    };
    for (const auto& c : cases)
    {
        host.Set("Tremolo LFOs", c.type);
        host.Set("Tremolo Phase Offset", c.offset);
        host.Tick();
        EXPECT_EQ(host.Word(12), c.phase) << c.type << " " << c.offset;
        EXPECT_EQ(host.Word(16), c.typeWord) << c.type << " " << c.offset;
    }
    int32_t phase = 0;
    // Starts at 0 so that a write by the function would show.
    int32_t word = 0;
    // Type 3 is past the end of the list, so it goes straight to the function. The phase is then
    // the bare 30 degrees with no base angle.
    EffectPhaserTremolo::TremoloPhaseWords(30.0f, 3, &phase, &word);
    EXPECT_EQ(word, 0) << "an unknown type leaves the word";
    EXPECT_EQ(phase, FloatToQ31(30.0f / 180.0f));
    host.Set("Phaser LFOs", PhaserPhase180);
    host.Tick();
    EXPECT_EQ(host.Word(8), 0x7FFFFFFF);
    // Several ticks in a row, since the word has to hold after every pass and not just after the
    // first.
    for (int tick = 0; tick < 3; ++tick)
        EXPECT_EQ(reinterpret_cast<const PhaserTremoloAudioRateParams*>(host.Tick())->fixed48, 0x7FFFFFFF);
}

// The names are equal by design of the stored format, so the test relies on the pointers and on
// the number of entries: the maximum is 1 for the phaser and 2 for the tremolo.
TEST(EffectPhaserTremoloTest, BothListsShareOneNameAndAreToldApartByIdentity)
{
    EffectHost host(EffectPhaserTremolo::kType);
    const ParameterDescriptor* phaser = host.Child("Phaser LFOs").GetParameterDescriptor();
    const ParameterDescriptor* tremolo = host.Child("Tremolo LFOs").GetParameterDescriptor();
    EXPECT_NE(phaser, tremolo);
    // Converted to std::string so that the text is compared and not a pointer.
    EXPECT_EQ(std::string(phaser->GetName()), "PhaserTremolo Phaser Phase Type");
    EXPECT_EQ(std::string(tremolo->GetName()), "PhaserTremolo Phaser Phase Type");
    EXPECT_EQ(phaser->GetMaxValue(), 1);
    EXPECT_EQ(tremolo->GetMaxValue(), 2);
}

TEST(EffectPhaserTremoloTest, StoredFormAndAbsentFields)
{
    EffectHost host(EffectPhaserTremolo::kType);
    host.Set("Tremolo LFOs", TremoloPhase180);
    host.Set("Phaser Wet/Dry", -40);
    const TavuProtocolMessage::Effect message = ExpectStoreRecallRoundTrip(host, EffectPhaserTremolo::kType);
    const auto& stored = message.phaser_tremolo_effect();
    EXPECT_EQ(stored.tremolo_phase_type().value(),
              TavuProtocolMessage::PhaserTremoloEffect::TREMOLO_PHASE_TYPE_180);
    EXPECT_FLOAT_EQ(stored.phaser_wet_dry().value(), -40.0f);
    TavuProtocolMessage::PhaserTremoloEffect odd;
    // Numbers outside both enums, one too high and one negative. Each has to fall back to entry 0
    // and must not reach the parameter as it stands.
    odd.mutable_tremolo_phase_type()->set_value(9);
    odd.mutable_phaser_phase_type()->set_value(-1);
    // Hands the effect its own message type directly, without the surrounding Effect message that
    // the round trip uses.
    host.effect->RecallEffectMessage(odd);
    EXPECT_EQ(host.Child("Tremolo LFOs").GetInt(), TremoloPhase0);
    EXPECT_EQ(host.Child("Phaser LFOs").GetInt(), PhaserPhase0);
    // The offset is absent from this message and is recalled as 0, not as its default of 180.
    EXPECT_EQ(host.Child("Tremolo Phase Offset").GetInt(), 0);
}

TEST(EffectPhaserTremoloTest, GoldenSlotRecords)
{
    using namespace EffectGolden;
    // The two phase lists are left out because their entries have steps of their own below.
    const std::vector<const char*> all = {"Wet/Dry",          "Phaser Manual",       "Phaser Depth",
                                          "Phaser Resonance", "Phaser Wet/Dry",      "Tremolo Shape",
                                          "Tremolo Depth",    "Tremolo Phase Offset"};
    const std::vector<Step> steps = {
        {"defaults", [](EffectHost&) {}},
        {"Tremolo L/R In Phase", [](EffectHost& h) { h.Set("Tremolo LFOs", TremoloPhase0); }},
        {"Tremolo L/R 180 Degrees, offset 90",
         [](EffectHost& h)
         {
             h.Set("Tremolo LFOs", TremoloPhase180);
             h.Set("Tremolo Phase Offset", 90);
         }},
        {"Phaser L/R 180 Degrees", [](EffectHost& h) { h.Set("Phaser LFOs", PhaserPhase180); }},
        {"Phaser L/R In Phase, Tremolo L/R Spin, offset -180",
         [](EffectHost& h)
         {
             // Both lists return to their defaults here, so the step differs from the first one in
             // the sign of the offset. Since +180 and -180 with spin both come to -135 degrees,
             // the tremolo phase word should be the same.
             h.Set("Phaser LFOs", PhaserPhase0);
             h.Set("Tremolo LFOs", TremoloPhaseSpin);
             h.Set("Tremolo Phase Offset", -180);
         }},
        Ends("all at the top, routed down", all, true),
        Ends("all at the bottom, routed up", all, false),
    };
    CompareWithGolden("PhaserTremolo", RunScenario(EffectPhaserTremolo::kType, With(steps, LfoSteps(false))));
}

} // namespace EffectPhaserTremoloTestImpl
} // namespace Quorvane
