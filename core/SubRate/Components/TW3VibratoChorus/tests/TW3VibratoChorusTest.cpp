/*
 * Checks the vibrato/chorus words against worked numbers, along with the child list, the enables
 * and the message round trip. The fixture initializes one object that has its own manual switches.
 * Its Process() passes the enables in directly, so the level tests do not depend on those
 * switches. Tests set a parameter, run a step and read the shared block, which each step
 * overwrites. The form without switches is built separately where its behaviour differs.
 */
#include "SubRate/Components/TW3VibratoChorus/TW3VibratoChorus.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace Quorvane
{
namespace
{
// Goes through the normal value change, so setting Mode this way also updates which parameters are
// enabled.
void SetVibratoValue(Object& parameter, int value)
{
    parameter.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
}

struct TW3VibratoChorusFixture : ::testing::Test
{
    TW3VibratoChorusFixture() { vibrato.Initialize(nullptr, &state, &block); }
    // Both manuals are on unless a test says otherwise, although the object's own switches start
    // at 0.
    const TW3VibratoChorusAudioRateParams& Process(TW3VibratoChorus::ManualEnableState enables = {1, 1})
    {
        vibrato.ProcessSubRate(nullptr, &state, &block, enables);
        return block;
    }
    // Copied into a std::array because built-in arrays would be compared by address and not by
    // content.
    std::array<int16_t, 3> Coefficients() const
    {
        return {block.depthCoefficients[0], block.depthCoefficients[1], block.depthCoefficients[2]};
    }

    TW3VibratoChorus vibrato{"Vibrato/Chorus", TW3VibratoChorus::ManualEnableOwnSwitches};
    TW3VibratoChorusSubRateParams state{};
    TW3VibratoChorusAudioRateParams block{};
};

// Keeps the index order, so comparing the result checks the registration order as well as the
// names.
std::vector<std::string> ChildNames(const Object& object)
{
    std::vector<std::string> names;
    for (int i = 0; i < object.GetNumChildObjects(); ++i)
        names.emplace_back(object.GetMutableChildObject(i)->GetName());
    return names;
}

TEST_F(TW3VibratoChorusFixture, ChildrenWithAndWithoutManualSwitches)
{
    EXPECT_EQ(ChildNames(vibrato),
              (std::vector<std::string>{"Lower On/Off", "Lower On/Off Modulation Mode", "Upper On/Off",
                                        "Upper On/Off Modulation Mode", "Trim", "Mode", "Preset",
                                        "Custom Mix", "Custom Depth", "Custom Speed"}));
    TW3VibratoChorus effect("Vibrato/Chorus", TW3VibratoChorus::ManualEnableNone);
    EXPECT_EQ(ChildNames(effect), (std::vector<std::string>{"Trim", "Mode", "Preset", "Custom Mix",
                                                            "Custom Depth", "Custom Speed"}));
    // The switch member exists in this form too. It is just not registered as a child, and it
    // reads 0.
    EXPECT_EQ(effect.GetLowerEnable().GetInt(), 0);
    EXPECT_EQ(vibrato.GetCustomMix().GetParameterDescriptor()->ConvertValueToText(ParameterValue(100)),
              "V0:C100");
}

TEST_F(TW3VibratoChorusFixture, TheC3PresetAndItsCustomCopy)
{
    Process();
    // C3 is the initial preset: direct equals the full trim of 10240, and the scanner loses (7360
    // * 10240) >> 15 = 2300 of it.
    EXPECT_EQ(block.lowerScanner, 7940);
    EXPECT_EQ(block.lowerDirect, 10240);
    EXPECT_EQ(block.upperScanner, 7940);
    EXPECT_EQ(block.phaseIncrement, 618296);
    const std::array<int16_t, 3> preset = Coefficients();
    // A real copy, as the next Process() writes into the same block.
    const TW3VibratoChorusAudioRateParams presetBlock = block;

    // The custom defaults of mix 100, depth 84 and speed 6910 are chosen to reproduce C3: the
    // depth rounds to 55050 and the speed to an increment of 618296.
    SetVibratoValue(vibrato.GetMode(), TW3VibratoChorus::ModeCustom);
    Process();
    EXPECT_EQ(block.lowerScanner, presetBlock.lowerScanner);
    EXPECT_EQ(block.lowerDirect, presetBlock.lowerDirect);
    EXPECT_EQ(block.phaseIncrement, 618296);
    EXPECT_EQ(Coefficients(), preset);
}

TEST_F(TW3VibratoChorusFixture, DepthRowsAndVibratoLevels)
{
    SetVibratoValue(vibrato.GetPreset(), TW3VibratoChorus::PresetV1);
    Process();
    // A vibrato preset has a mix of 0, so nothing goes to the direct path and the scanner keeps
    // the whole trim.
    EXPECT_EQ(block.lowerScanner, 10240);
    EXPECT_EQ(block.lowerDirect, 0);
    // Row 1, remainder 1966.
    EXPECT_EQ(Coefficients(), (std::array<int16_t, 3>{static_cast<int16_t>(-1967 + ((-655 * 1966) >> 14)),
                                                      static_cast<int16_t>(-984 + ((-491 * 1966) >> 14)),
                                                      static_cast<int16_t>(2560 + ((2560 * 1966) >> 14))}));
    SetVibratoValue(vibrato.GetMode(), TW3VibratoChorus::ModeCustom);
    SetVibratoValue(vibrato.GetCustomDepth(), 100);
    Process();
    // Depth 100 becomes 65536, which lands on row 4 with no remainder.
    EXPECT_EQ(Coefficients(), (std::array<int16_t, 3>{-5243, -4916, 15360}));
    SetVibratoValue(vibrato.GetCustomDepth(), 0);
    Process();
    EXPECT_EQ(Coefficients(), (std::array<int16_t, 3>{0, 0, 0}));
}

TEST_F(TW3VibratoChorusFixture, ManualsOffAndTrim)
{
    // Only the lower manual is off, which shows that the two sides are gated separately.
    Process({0, 1});
    EXPECT_EQ(block.lowerScanner, 0);
    EXPECT_EQ(block.lowerDirect, 8192);
    EXPECT_EQ(block.upperDirect, 10240);
    SetVibratoValue(vibrato.GetTrim(), 0);
    Process({1, 0});
    EXPECT_EQ(block.lowerScanner, 0);
    // With trim at 0 the manual that is on falls silent, while the one that is off keeps its 8192
    // below.
    EXPECT_EQ(block.lowerDirect, 0);
    EXPECT_EQ(block.upperScanner, 0);
    EXPECT_EQ(block.upperDirect, 8192);

    // The switches are evaluated separately from the block: this call returns their state and does
    // not change the levels.
    EXPECT_EQ(vibrato.ProcessManualEnableParams(nullptr, &state).lower, 0);
    SetVibratoValue(vibrato.GetLowerEnable(), 1);
    const TW3VibratoChorus::ManualEnableState enables = vibrato.ProcessManualEnableParams(nullptr, &state);
    EXPECT_EQ(enables.lower, 1);
    EXPECT_EQ(enables.upper, 0);
}

TEST_F(TW3VibratoChorusFixture, ModeEnablesPresetOrCustom)
{
    EXPECT_TRUE(vibrato.GetPreset().IsEnabled());
    EXPECT_FALSE(vibrato.GetCustomSpeed().IsEnabled());
    SetVibratoValue(vibrato.GetMode(), TW3VibratoChorus::ModeCustom);
    EXPECT_FALSE(vibrato.GetPreset().IsEnabled());
    EXPECT_TRUE(vibrato.GetCustomMix().IsEnabled());
    EXPECT_TRUE(vibrato.GetCustomDepth().IsEnabled());
    EXPECT_TRUE(vibrato.GetCustomSpeed().IsEnabled());
}

TEST_F(TW3VibratoChorusFixture, StoreAndRecall)
{
    SetVibratoValue(vibrato.GetUpperEnable(), 1);
    SetVibratoValue(vibrato.GetCustomDepth(), 40);
    TavuProtocolMessage::TW3VibratoChorus message;
    vibrato.Store(message);
    // Presence matters here, because Store sets the enable fields only for an object with manual
    // switches.
    EXPECT_TRUE(message.has_upper_enable());

    TW3VibratoChorus other("Vibrato/Chorus", TW3VibratoChorus::ManualEnableOwnSwitches);
    other.Recall(message);
    EXPECT_EQ(other.GetUpperEnable().GetInt(), 1);
    EXPECT_EQ(other.GetCustomDepth().GetInt(), 40);

    // Missing custom fields take the file defaults; the whole default message too.
    message.clear_custom_depth_percent();
    // Values outside the lists fall back to entry 0 and not to the nearest end: 99 becomes V1, not
    // C3.
    message.mutable_preset()->set_value(99);
    message.mutable_mode()->set_value(-3);
    other.Recall(message);
    EXPECT_EQ(other.GetCustomDepth().GetInt(), 84);
    EXPECT_EQ(other.GetPreset().GetInt(), TW3VibratoChorus::PresetV1);
    EXPECT_EQ(other.GetMode().GetInt(), TW3VibratoChorus::ModePreset);
    // Moved away from 6910 first, so that the check below proves Recall wrote the default.
    SetVibratoValue(other.GetCustomSpeed(), 100);
    other.Recall(TavuProtocolMessage::TW3VibratoChorus::default_instance());
    EXPECT_EQ(other.GetCustomSpeed().GetInt(), 6910);
    EXPECT_EQ(other.GetCustomMix().GetInt(), 100);

    // The effect form keeps the manual switches out of its message.
    TW3VibratoChorus effect("Vibrato/Chorus", TW3VibratoChorus::ManualEnableNone);
    TavuProtocolMessage::TW3VibratoChorus stored;
    effect.Store(stored);
    EXPECT_FALSE(stored.has_lower_enable());
    EXPECT_FALSE(stored.has_upper_enable());
    // This message still carries an upper enable of 1 from the first object, and the form without
    // switches has to ignore it.
    effect.Recall(message);
    EXPECT_EQ(effect.GetUpperEnable().GetInt(), 0);
}
} // namespace
} // namespace Quorvane
