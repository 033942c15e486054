/*
 * Drives the pan output with hand-made blocks and compares the level and coefficients it writes
 * with values worked out straight from the pan and gain helpers. A typical test sets the
 * parameters, calls Initialize on a pair of blocks, runs a tick with ProcessSubRate and reads both
 * blocks back; several tests then change a parameter and run a further tick on the same blocks.
 * Random pan draws from a generator shared by the whole class, so its test sets the generator's
 * state first. The remaining tests cover the child list, the unison polarities and the stored
 * form.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "Parameter/Descriptors/GainParameterDescriptors.h"
#include "SubRate/Components/PanOutput/PanOutput.h"
#include "SubRate/Modulation/tests/ModulationTestSupport.h"
#include "SubRate/VoiceModels/tests/support/ComponentProtoc.h"
#include "Util/FixedPoint.h"
#include "Util/PanUtil.h"

namespace Quorvane
{
namespace
{
using ModulationTest::ChannelData;

// Setting through SetValue, instead of poking the number, also runs the owner's change handling,
// which RandomPanDisablesPan depends on.
void Set(ParameterBase& parameter, int value)
{
    parameter.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
}

// The sub-rate block has defaults of its own; the audio block has none, so it is zeroed here and a
// test starts from known coefficients.
struct PanOutputBlocks
{
    PanOutputSubRateParams sub;
    PanOutputAudioRateParams audio{};
};

// Voices alternate left and right. With an odd count the middle voice stays in the centre and is
// skipped by the alternation: of five voices, number 2 gets 0 and number 3 goes on with -1. The
// polarities of two or more voices add up to 0, so the spread leans to neither side.
TEST(PanOutputTest, UnisonPolarities)
{
    const int four[] = {-1, 1, -1, 1};
    const int five[] = {-1, 1, 0, -1, 1};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(PanOutput::GetUnisonPanPolarity(i, 4), four[i]) << i;
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(PanOutput::GetUnisonPanPolarity(i, 5), five[i]) << i;
    // A lone voice has nothing to be spread against, and a count of 0 has to give 0 as well.
    EXPECT_EQ(PanOutput::GetUnisonPanPolarity(0, 1), 0);
    EXPECT_EQ(PanOutput::GetUnisonPanPolarity(0, 0), 0);
    // Three voices: left, centre, right.
    EXPECT_EQ(PanOutput::GetUnisonPanPolarity(0, 3), -1);
    EXPECT_EQ(PanOutput::GetUnisonPanPolarity(1, 3), 0);
    EXPECT_EQ(PanOutput::GetUnisonPanPolarity(2, 3), 1);
}

// Random pan is a child only where the patch allows it. It sits between level and pan, so the
// index of pan is 2 with it and 1 without it.
TEST(PanOutputTest, ChildrenWithAndWithoutRandomPan)
{
    PanOutput with("Output", true);
    ASSERT_EQ(with.GetNumChildObjects(), 5);
    const char* names[] = {"Level", "Pan (random)", "Pan", "Mute", "Solo"};
    for (int i = 0; i < 5; ++i)
        EXPECT_STREQ(with.GetMutableChildObject(i)->GetName(), names[i]);

    PanOutput without("Output", false);
    ASSERT_EQ(without.GetNumChildObjects(), 4);
    EXPECT_STREQ(without.GetMutableChildObject(1)->GetName(), "Pan");
    // The member exists in both cases. HasRandomPan tells them apart by the parent, which is this
    // object only if the parameter was registered.
    EXPECT_STREQ(without.GetRandom().GetName(), "Pan random (unused)");
    EXPECT_FALSE(without.HasRandomPan());
}

// A random position replaces the set pan, so the pan parameter is disabled for as long as random
// is on and enabled again afterwards.
TEST(PanOutputTest, RandomPanDisablesPan)
{
    PanOutput output("Output", true);
    EXPECT_TRUE(output.GetPan().IsEnabled());
    Set(output.GetRandom(), 1);
    EXPECT_FALSE(output.GetPan().IsEnabled());
    Set(output.GetRandom(), 0);
    EXPECT_TRUE(output.GetPan().IsEnabled());
}

TEST(PanOutputTest, StereoAndMonoSlices)
{
    ChannelData data;
    PanOutput output("Output", false);
    // Pan runs from -100 to 100 and becomes Q30: 50 is half of 1 << 30, hence the 1 << 29 below.
    Set(output.GetPan(), 50);

    PanOutputBlocks stereo;
    stereo.sub.channelMode = PanOutputSubRateParams::kStereo;
    output.Initialize(3, &stereo.sub, &stereo.audio);
    output.ProcessSubRate(&data, &stereo.sub, &stereo.audio, true, false);
    EXPECT_EQ(stereo.audio.mixerChannel, 3);
    EXPECT_EQ(stereo.audio.channelMode, 1);
    // Level 0 is a gain of 1.0, which would be 32768 in Q15 and saturates to 32767.
    EXPECT_EQ(stereo.sub.levelQ15, 32767);
    StereoPanCoeffs expected{};
    PanUtil::CalculateStereoPanCoeffsWithLevel(expected, 1 << 29, 32767);
    EXPECT_EQ(stereo.audio.coefficients[0], expected.leftToLeft);
    EXPECT_EQ(stereo.audio.coefficients[1], expected.leftToRight);
    EXPECT_EQ(stereo.audio.coefficients[2], expected.rightToLeft);
    EXPECT_EQ(stereo.audio.coefficients[3], expected.rightToRight);

    PanOutputBlocks mono;
    mono.sub.channelMode = 0;
    // Leftovers are planted in the two slots mono does not use, to show that a mono step writes
    // zeros there instead of leaving them alone.
    mono.audio.coefficients[2] = 77;
    mono.audio.coefficients[3] = 77;
    output.Initialize(5, &mono.sub, &mono.audio);
    output.ProcessSubRate(&data, &mono.sub, &mono.audio, true, false);
    EXPECT_EQ(mono.audio.mixerChannel, 5);
    EXPECT_EQ(mono.audio.channelMode, 0);
    MonoPanCoeffs pair{};
    PanUtil::CalculateMonoPanCoeffsWithLevel(pair, 1 << 29, 32767);
    EXPECT_EQ(mono.audio.coefficients[0], pair.left);
    EXPECT_EQ(mono.audio.coefficients[1], pair.right);
    EXPECT_EQ(mono.audio.coefficients[2], 0);
    EXPECT_EQ(mono.audio.coefficients[3], 0);
    EXPECT_GT(pair.right, pair.left);
}

// Silence is a level of 0, while the coefficients are still worked out from the pan. The table
// gives the precedence: a disabled output is silent even when soloed; while a solo is active an
// output without solo is silent, and one with solo sounds despite its mute; with no solo active,
// mute decides.
TEST(PanOutputTest, MutedSlicesStillCarryThePan)
{
    ChannelData data;
    PanOutput output("Output", false);
    Set(output.GetPan(), -100);
    struct Case
    {
        bool enabled;
        bool soloActive;
        int solo;
        int mute;
        bool silent;
    };
    const Case cases[] = {
        {true, false, 0, 0, false}, {false, false, 0, 0, true}, {true, true, 0, 0, true},
        {true, true, 1, 1, false},  {true, false, 0, 1, true},  {false, true, 1, 0, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.enabled << c.soloActive << c.solo << c.mute);
        Set(output.GetSolo(), c.solo);
        Set(output.GetMute(), c.mute);
        PanOutputBlocks blocks;
        blocks.sub.channelMode = PanOutputSubRateParams::kStereo;
        output.Initialize(0, &blocks.sub, &blocks.audio);
        output.ProcessSubRate(&data, &blocks.sub, &blocks.audio, c.enabled, c.soloActive);
        EXPECT_EQ(blocks.sub.levelQ15 == 0, c.silent);
        StereoPanCoeffs expected{};
        // The level the step itself wrote is used here, so the check fits sounding and silent
        // cases alike.
        PanUtil::CalculateStereoPanCoeffsWithLevel(expected, -(1 << 30), blocks.sub.levelQ15);
        EXPECT_EQ(blocks.audio.coefficients[0], expected.leftToLeft);
        EXPECT_EQ(blocks.audio.coefficients[3], expected.rightToRight);
    }
}

TEST(PanOutputTest, UnisonOffsetIsClampedAtTheEnds)
{
    ChannelData data;
    PanOutput output("Output", false);
    Set(output.GetPan(), 100);
    PanOutputBlocks spread;
    spread.sub.channelMode = PanOutputSubRateParams::kStereo;
    output.Initialize(0, &spread.sub, &spread.audio);
    // Pan and offset are both 1 << 30. Their sum, 1 << 31, is one more than an int32_t can hold,
    // so it has to be added in a wider type and clamped to 1 << 30, hard right.
    output.ProcessSubRate(&data, &spread.sub, &spread.audio, true, false,
                          PanOutput::GetUnisonPanOffsetQ30(1 << 30, 1));
    StereoPanCoeffs right{};
    PanUtil::CalculateStereoPanCoeffsWithLevel(right, 1 << 30, 32767);
    EXPECT_EQ(spread.audio.coefficients[0], right.leftToLeft);
    EXPECT_EQ(spread.audio.coefficients[1], right.leftToRight);
    EXPECT_EQ(spread.audio.coefficients[3], right.rightToRight);

    // Centre moved by half the spread to the left.
    Set(output.GetPan(), 0);
    output.ProcessSubRate(&data, &spread.sub, &spread.audio, true, false,
                          PanOutput::GetUnisonPanOffsetQ30(1 << 29, -1));
    StereoPanCoeffs left{};
    PanUtil::CalculateStereoPanCoeffsWithLevel(left, -(1 << 29), 32767);
    EXPECT_EQ(spread.audio.coefficients[0], left.leftToLeft);
    EXPECT_EQ(spread.audio.coefficients[3], left.rightToRight);
}

// The unmodulated level's word is kept with the value it is of: each change,
// a return to an earlier value, a route that moves and one removed reach the
// word on the tick of the change.
TEST(PanOutputTest, LevelWordFollowsEveryLevelAndRouteChangeOnItsTick)
{
    constexpr ModulationSourceId kSource = 275;
    ModulationTest::Tree tree;
    ModulationTest::ContextOwner owner("Performance", nullptr, "Modulation Source Pan",
                                       "Modulation Target Pan");
    tree.root.AddChildObject(&owner);
    ModulationTest::FixedSource& source = owner.AddSource(kSource, "LFO", 0);
    PanOutput output("Output", false);
    owner.AddChildObject(&output);
    IntParameter& level = output.GetLevel();
    const int minusInfinity =
        static_cast<const IntParameterDescriptor*>(level.GetParameterDescriptor())->GetMinValue();
    // One tick: the level to set, and what its route's source delivers on that tick.
    struct Step
    {
        int level;
        int routed; // 0 none, else the source's value with one route
    };
    // Levels are tenths of a decibel, so -60 is -6 dB, a word of about 16420. The order matters:
    // -60 comes twice running, then again after 0, then with a route added, moved and removed
    // while the level itself stands still. A word looked up by level value alone would be wrong in
    // the routed steps.
    const Step steps[] = {{0, 0},
                          {-60, 0},
                          {-60, 0},
                          {0, 0},
                          {-60, 0},
                          {-60, 8192},
                          {-60, -8192},
                          {-60, 0},
                          {-120, 0},
                          {minusInfinity, 0},
                          {minusInfinity, 16384},
                          {-60, 0}};
    ChannelData data;
    PanOutputBlocks blocks;
    output.Initialize(0, &blocks.sub, &blocks.audio);
    for (const Step& step : steps)
    {
        Set(level, step.level);
        // The route is added once. The step from 8192 to -8192 keeps it and moves only the source,
        // so the word has to follow the modulation without any change to the parameter.
        if (step.routed != 0 && level.GetNumChildObjects() == 0)
            ModulationTest::AddRoute(level, kSource, level.GetIntensityDescriptor()->GetMaxValue() / 2);
        if (step.routed == 0 && level.GetNumChildObjects() != 0)
            level.DeleteChildObjects(0, level.GetNumChildObjects(), Object::ChangeTypeInternal);
        source.value = step.routed;
        output.ProcessSubRate(&data, &blocks.sub, &blocks.audio, true, false);
        // Expected value converted afresh on each step, past any word the output keeps.
        const float gain = PanOutput::LevelDescriptor().GetLevelWithModulationsFloat(
            step.level, level.GetModulationsSumNormalizedQ30(&data));
        SCOPED_TRACE(std::to_string(step.level) + " routed " + std::to_string(step.routed));
        EXPECT_EQ(blocks.sub.levelQ15, SaturateToInt16(SaturatingFloatToInt32(gain * 32768.0f)));
        MonoPanCoeffs expected{};
        // The blocks keep the default channel mode, 0, and pan stays at 0, so the centred mono
        // pair is expected.
        PanUtil::CalculateMonoPanCoeffsWithLevel(expected, 0, blocks.sub.levelQ15);
        EXPECT_EQ(blocks.audio.coefficients[0], expected.left);
        EXPECT_EQ(blocks.audio.coefficients[1], expected.right);
    }
    // These objects live on the stack, so they are detached from their parents, innermost first,
    // before the end of the scope destroys them.
    owner.RemoveChildObject(owner.GetIndexOfChildObject(&output), 1, false);
    tree.root.RemoveChildObject(tree.root.GetIndexOfChildObject(&owner), 1, false);
}

TEST(PanOutputTest, RandomPositionIsKeptAndFollowsTheLevel)
{
    ChannelData data;
    PanOutput output("Output", true);
    Set(output.GetRandom(), 1);
    // The generator is static and other outputs may have drawn from it. Giving it the same seed as
    // the local reference makes the next draw predictable.
    PanOutput::sRandomGenerator.SetState(PanOutput::kRandomSeed);
    RandomGenerator reference(PanOutput::kRandomSeed);
    const int32_t position = reference.GetDataSignedQ30();

    PanOutputBlocks blocks;
    blocks.sub.channelMode = PanOutputSubRateParams::kStereo;
    output.Initialize(0, &blocks.sub, &blocks.audio);
    output.ProcessSubRate(&data, &blocks.sub, &blocks.audio, true, false);
    EXPECT_EQ(blocks.sub.randomPanDone, 1);
    StereoPanCoeffs expected{};
    PanUtil::CalculateStereoPanCoeffsWithLevel(expected, position, 32767);
    EXPECT_EQ(blocks.audio.coefficients[0], expected.leftToLeft);
    EXPECT_EQ(blocks.audio.coefficients[3], expected.rightToRight);

    // A level change during the note keeps the position and reaches the
    // voice; so does a mute.
    Set(output.GetLevel(), -60);
    // randomPanDone is already 1, so this tick makes no new draw and applies the first position to
    // the new level.
    output.ProcessSubRate(&data, &blocks.sub, &blocks.audio, true, false);
    EXPECT_LT(blocks.sub.levelQ15, 32767);
    EXPECT_GT(blocks.sub.levelQ15, 0);
    PanUtil::CalculateStereoPanCoeffsWithLevel(expected, position, blocks.sub.levelQ15);
    EXPECT_EQ(blocks.audio.coefficients[0], expected.leftToLeft);
    EXPECT_EQ(blocks.audio.coefficients[3], expected.rightToRight);
    Set(output.GetMute(), 1);
    output.ProcessSubRate(&data, &blocks.sub, &blocks.audio, true, false);
    EXPECT_EQ(blocks.sub.levelQ15, 0);
    // The position survives a mute in the sub-rate block, while the coefficients follow the level
    // down to 0.
    EXPECT_EQ(blocks.audio.coefficients[0], 0);

    // Off and on again during the note picks a new position.
    Set(output.GetRandom(), 0);
    // A tick with random off is needed: it clears randomPanDone, which lets the next tick with
    // random on draw again.
    output.ProcessSubRate(&data, &blocks.sub, &blocks.audio, true, false);
    EXPECT_EQ(blocks.sub.randomPanDone, 0);
    Set(output.GetRandom(), 1);
    output.ProcessSubRate(&data, &blocks.sub, &blocks.audio, true, false);
    // This is the reference's second number, so the ticks in between took none from the generator.
    // The output is still muted here, which does not keep it from drawing.
    EXPECT_EQ(blocks.sub.randomPanQ30, reference.GetDataSignedQ30());
}

TEST(PanOutputTest, StoredFormDecodesAndRecalls)
{
    PanOutput output("Output", true);
    Set(output.GetLevel(), -120);
    Set(output.GetRandom(), 1);
    Set(output.GetPan(), -40);
    Set(output.GetSolo(), 1);
    TavuProtocolMessage::PanOutput message;
    output.Store(message);
    // Decoding the bytes with the schema file checks field names and units apart from Store and
    // Recall, which could otherwise agree on the same mistake. The level of -120 is stored in
    // decibels, as -12.
    const std::string text = Testing::RunProtoc(
        "--decode=TavuProtocolMessage.PanOutput SubRate/Components/PanOutput/PanOutput.proto",
        message.SerializeAsString());
    EXPECT_NE(text.find("level_db"), std::string::npos) << text;
    EXPECT_NE(text.find("value: -12"), std::string::npos) << text;
    EXPECT_NE(text.find("pan_signed_percent"), std::string::npos) << text;
    EXPECT_NE(text.find("value: -40"), std::string::npos) << text;
    EXPECT_NE(text.find("random"), std::string::npos) << text;
    EXPECT_NE(text.find("solo"), std::string::npos) << text;

    // Random pan travels inside the pan message, so that part is decoded by itself.
    TavuProtocolMessage::Pan pan = message.pan();
    const std::string panText =
        Testing::RunProtoc("--decode=TavuProtocolMessage.Pan Storage/Pan.proto", pan.SerializeAsString());
    EXPECT_NE(panText.find("random {"), std::string::npos) << panText;

    PanOutput copy("Output", true);
    copy.Recall(message);
    EXPECT_EQ(copy.GetLevel().GetInt(), -120);
    EXPECT_EQ(copy.GetRandom().GetInt(), 1);
    EXPECT_EQ(copy.GetPan().GetInt(), -40);
    EXPECT_EQ(copy.GetSolo().GetInt(), 1);
    EXPECT_EQ(copy.GetMute().GetInt(), 0);
    // Recalling random has to disable pan just as setting it by hand does.
    EXPECT_FALSE(copy.GetPan().IsEnabled());

    // Without random pan nothing of it is stored or recalled; absent fields
    // return to the defaults.
    PanOutput plain("Output", false);
    plain.Recall(message);
    EXPECT_EQ(plain.GetRandom().GetInt(), 0);
    EXPECT_TRUE(plain.GetPan().IsEnabled());
    TavuProtocolMessage::PanOutput plainMessage;
    plain.Store(plainMessage);
    EXPECT_FALSE(plainMessage.pan().has_random());
    // The recall before this left level, pan and solo away from their defaults, so the zeros below
    // show a real reset by an empty message.
    plain.Recall(TavuProtocolMessage::PanOutput());
    EXPECT_EQ(plain.GetLevel().GetInt(), 0);
    EXPECT_EQ(plain.GetPan().GetInt(), 0);
    EXPECT_EQ(plain.GetSolo().GetInt(), 0);
}
} // namespace
} // namespace Quorvane
