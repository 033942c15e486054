/*
 * Checks how the MIDI descriptors turn stored numbers into text and typed text back into numbers,
 * using the shared descriptor instances throughout. Table rows go through one conversion each and
 * are compared with a fixed result. Out-of-range numbers are expected to clip, while text that
 * cannot be read gives a default that depends on the descriptor.
 */
#include <gtest/gtest.h>

#include "Parameter/MidiValueParameterDescriptors.h"

using namespace Quorvane;

TEST(MidiValueTest, KeyTexts)
{
    const auto& key = MidiKeyParameterDescriptor::StandardRangeInstance.Get();
    EXPECT_STREQ(key.GetName(), "Standard Midi Key");
    EXPECT_TRUE(key.CanModulate());
    EXPECT_FALSE(MidiKeyParameterDescriptor::NonModulatableStandardRangeInstance->CanModulate());
    // Key 60 gives 60 / 12 - 1 = 4, hence C4. The value holding the string "C4" is not an integer,
    // so it reads as key 0 and prints C-1.
    struct ToText
    {
        ParameterValue value;
        const char* text;
    } const toText[] = {
        {ParameterValue(60), "C4"},  {ParameterValue(0), "C-1"},  {ParameterValue(11), "B-1"},
        {ParameterValue(127), "G9"}, {ParameterValue(1), "C#-1"}, {ParameterValue("C4"), "C-1"},
        {ParameterValue(500), "G9"},
    };
    for (const auto& c : toText)
    {
        EXPECT_EQ(key.ConvertValueToText(c.value), c.text);
    }
    // A name maps to (octave + 1) * 12 + note, so c#3 is 4 * 12 + 1 = 49. Unreadable text gives
    // 60, but a readable key out of range clips: A#10 would be 142 and becomes 127. The longer run
    // of nines does not fit 32 bits and counts as unreadable.
    struct FromText
    {
        const char* text;
        int32_t key;
    } const fromText[] = {
        {"c#3", 49},   {"C#3", 49}, {"  c#3 ", 49}, {"D-1", 2},           {"64", 64},
        {"H2", 60},    {"C", 60},   {"E#3", 60},    {"B#3", 60},          {"G9", 127},
        {"A#10", 127}, {"C-5", 0},  {"", 60},       {"C99999999999", 60}, {"C999999999", 127},
    };
    for (const auto& c : fromText)
    {
        EXPECT_EQ(key.ConvertTextToValue(c.text), ParameterValue(c.key)) << c.text;
    }
    EXPECT_EQ(key.GetMaxTextLength(), 4);
}

TEST(MidiValueTest, KeySignatureChannelVelocity)
{
    const auto& signature = KeySignatureParameterDescriptor::NonModulatableKeySignatureInstance.Get();
    EXPECT_EQ(signature.ConvertTextToValue("d#"), ParameterValue(3));
    EXPECT_EQ(signature.ConvertTextToValue("xyz"), ParameterValue(0));
    EXPECT_EQ(signature.ConvertValueToText(ParameterValue(11)), "B");
    EXPECT_EQ(signature.ConvertValueToText(ParameterValue(40)), "B");
    // A float is not converted: it reads as 0, which is C.
    EXPECT_EQ(signature.ConvertValueToText(ParameterValue(1.0f)), "C");
    EXPECT_EQ(signature.GetMaxValue(), 11);

    const auto& channel = MidiChannelParameterDescriptor::Instance.Get();
    const auto& nullable = MidiChannelParameterDescriptor::NullableInstance.Get();
    EXPECT_STREQ(channel.GetName(), "MIDI Channel");
    EXPECT_STREQ(nullable.GetName(), "Nullable MIDI Channel");
    // Channels are stored from 0, so "16" becomes 15. The nullable descriptor adds -1 for None in
    // either letter case; on the plain one the same text ends at 0.
    struct Case
    {
        const MidiChannelParameterDescriptor& d;
        const char* text;
        int32_t value;
    } const cases[] = {
        {channel, "16", 15},    {channel, "1", 0},      {channel, "none", 0}, {channel, "None", 0},
        {nullable, "None", -1}, {nullable, "none", -1}, {nullable, "17", 15}, {nullable, " None", -1},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.d.ConvertTextToValue(c.text), ParameterValue(c.value)) << c.d.GetName() << " " << c.text;
    }
    EXPECT_EQ(channel.ConvertValueToText(ParameterValue(0)), "1");
    EXPECT_EQ(channel.ConvertValueToText(ParameterValue(15)), "16");
    EXPECT_EQ(nullable.ConvertValueToText(ParameterValue(-1)), "None");
    EXPECT_EQ(channel.ConvertValueToText(ParameterValue(-1)), "1");

    const auto& velocity = VelocityParameterDescriptor::ModulatableInstance.Get();
    EXPECT_EQ(velocity.GetMinValue(), 1);
    EXPECT_EQ(velocity.GetMaxValue(), 127);
    EXPECT_TRUE(velocity.CanModulate());
    EXPECT_FALSE(VelocityParameterDescriptor::NonModulatableInstance->CanModulate());
    EXPECT_EQ(velocity.ConvertTextToValue("0"), ParameterValue(1));
    EXPECT_EQ(velocity.ConvertValueToText(ParameterValue(100)), "100");
}
