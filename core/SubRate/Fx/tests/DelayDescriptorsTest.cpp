#include <gtest/gtest.h>

#include <string>

#include "SubRate/Fx/MultitapDelay/MultitapDelayDescriptors.h"
#include "SubRate/Fx/ReverseDelay/ReverseDelayDescriptors.h"
#include "SubRate/Fx/SequenceDelay/SequenceDelayDescriptors.h"
#include "SubRate/Fx/StereoCrossDelay/StereoCrossDelayDescriptors.h"
#include "SubRate/Fx/TapeEcho/TapeEchoDescriptors.h"

namespace Quorvane
{
namespace DelayDescriptorsTestImpl
{
int32_t StoredOf(const ParameterDescriptor& descriptor, int value)
{
    return descriptor.ConvertValueToStorage(ParameterValue(static_cast<int32_t>(value))).GetInt32();
}

int32_t RecalledOf(const ParameterDescriptor& descriptor, int stored)
{
    return descriptor.ConvertValueFromStorage(ParameterValue(static_cast<int32_t>(stored))).GetInt32();
}

TEST(DelayDescriptorsTest, ListsTheirTextsAndStoredNumbers)
{
    struct Case
    {
        const FixedStringListParameterDescriptor* descriptor;
        const char* name;
        std::vector<std::string> texts;
        std::vector<int> stored;
    } const cases[] = {
        {&MultitapDelayParameterDescriptors::ModeInstance.Get(),
         "Multitap Delay Mode",
         {"Normal", "Cross Feedback", "Cross Pan1", "Cross Pan2"},
         {0, 1, 2, 3}},
        {&ReverseDelayParameterDescriptors::FeedbackModeInstance.Get(),
         "Reverse Delay Feedback Mode",
         {"Reverse", "Reverse/Forward"},
         {0, 1}},
        {&SequenceDelayParameterDescriptors::RhythmModeInstance.Get(),
         "Sequence Delay Rhythm Mode",
         {"4 x 1/16", "3 x 1/8 triplet"},
         {0, 1}},
        {&SequenceDelayParameterDescriptors::TempoSwitchInstance.Get(),
         "Sequence Delay Tempo Switch",
         {"System Tempo", "BPM"},
         {1, 2}},
        {&StereoCrossDelayParameterDescriptors::ModeInstance.Get(),
         "Stereo/Cross Delay Mode",
         {"Stereo", "Cross"},
         {0, 1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(c.descriptor->GetName(), c.name);
        EXPECT_FALSE(c.descriptor->CanModulate());
        ASSERT_EQ(c.descriptor->GetNumStrings(), static_cast<int>(c.texts.size()));
        for (int i = 0; i < c.descriptor->GetNumStrings(); ++i)
        {
            EXPECT_EQ(c.descriptor->ConvertValueToText(ParameterValue(static_cast<int32_t>(i))), c.texts[i]);
            EXPECT_EQ(StoredOf(*c.descriptor, i), c.stored[i]);
            EXPECT_EQ(RecalledOf(*c.descriptor, c.stored[i]), i);
        }
        // A stored number outside the table reads the first entry.
        EXPECT_EQ(RecalledOf(*c.descriptor, 7), 0);
        EXPECT_EQ(RecalledOf(*c.descriptor, -1), 0);
    }
    // The tempo switch reads a stored "Off" as "System Tempo".
    EXPECT_EQ(RecalledOf(SequenceDelayParameterDescriptors::TempoSwitchInstance.Get(),
                         TavuProtocolMessage::BPMParameter::SYNC_SWITCH_OFF),
              0);
}

TEST(DelayDescriptorsTest, RangesTextsAndTheTwoStereoCrossDelayTimes)
{
    const ParameterDescriptor& multitap = MultitapDelayParameterDescriptors::DelayTimeInstance.Get();
    const ParameterDescriptor& stereoCross = StereoCrossDelayParameterDescriptors::DelayTimeInstance.Get();
    EXPECT_NE(&multitap, &stereoCross);
    EXPECT_STREQ(multitap.GetName(), "Stereo/Cross Delay Time");
    EXPECT_STREQ(stereoCross.GetName(), "Stereo/Cross Delay Time");
    EXPECT_EQ(multitap.GetMaxValue(), 13600);
    EXPECT_EQ(stereoCross.GetMaxValue(), 27300);
    EXPECT_EQ(multitap.ConvertValueToText(ParameterValue(3500)), "350 msec");

    struct Range
    {
        const ParameterDescriptor* descriptor;
        const char* name;
        int min, max;
        bool modulatable;
    } const ranges[] = {
        {&multitap, "Stereo/Cross Delay Time", 0, 13600, true},
        {&ReverseDelayParameterDescriptors::DelayTimeInstance.Get(), "Reverse Delay Time", 0, 900, true},
        {&ReverseDelayParameterDescriptors::SyncTriggerThresholdInstance.Get(), "Sync Trigger Threshold", 0,
         100, true},
        {&stereoCross, "Stereo/Cross Delay Time", 0, 27300, true},
        {&StereoCrossDelayParameterDescriptors::AdjustInstance.Get(), "Stereo/Cross BPM Adjust", -250, 250,
         true},
        {&TapeEchoParameterDescriptors::FrequencyInstance.Get(), "Tape Echo Frequency", 20, 1000, true},
        {&TapeEchoParameterDescriptors::DelayTimeInstance.Get(), "Tape Echo Delay Time", 0, 27000, true},
    };
    for (const Range& r : ranges)
    {
        SCOPED_TRACE(r.name);
        EXPECT_STREQ(r.descriptor->GetName(), r.name);
        EXPECT_EQ(r.descriptor->GetMinValue(), r.min);
        EXPECT_EQ(r.descriptor->GetMaxValue(), r.max);
        EXPECT_EQ(r.descriptor->CanModulate(), r.modulatable);
    }

    // The reverse time takes 1 ms steps; the tape echo's 0.1 ms; both stored in seconds.
    const ParameterDescriptor& reverse = ReverseDelayParameterDescriptors::DelayTimeInstance.Get();
    EXPECT_FLOAT_EQ(reverse.ConvertValueToStorage(ParameterValue(900)).GetFloat(), 0.9f);
    EXPECT_EQ(reverse.ConvertValueFromStorage(ParameterValue(0.1234f)).GetInt32(), 123);
    const ParameterDescriptor& tape = TapeEchoParameterDescriptors::DelayTimeInstance.Get();
    EXPECT_FLOAT_EQ(tape.ConvertValueToStorage(ParameterValue(12000)).GetFloat(), 1.2f);
    EXPECT_EQ(tape.ConvertValueToText(ParameterValue(27000)), "2.7 sec");

    const ParameterDescriptor& adjust = StereoCrossDelayParameterDescriptors::AdjustInstance.Get();
    EXPECT_EQ(adjust.ConvertValueToText(ParameterValue(-250)), "-2.50");
    EXPECT_EQ(adjust.GetUnitText(), "%");
    EXPECT_EQ(TapeEchoParameterDescriptors::FrequencyInstance->GetUnitText(), "Hz");
}
} // namespace DelayDescriptorsTestImpl
} // namespace Quorvane
