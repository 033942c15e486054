/*
 * Covers the descriptors for tempo, note lengths, envelope times and LFO rates, plus two templates
 * that are instantiated here with small ranges. Their ints use different scales, such as
 * hundredths of a bpm or tenths of a millisecond. The tests compare limits and units of the shared
 * instances first, then text, input and storage, and at the end the control taper of the release
 * time.
 */
#include <gtest/gtest.h>

#include "DescriptorCases.h"
#include "Parameter/Descriptors/EffectParameterDescriptors.h"
#include "Parameter/Descriptors/TempoTimeParameterDescriptors.h"

using namespace Quorvane;
using namespace Quorvane::Testing;

TEST(TempoTimeTest, InstancesAndRanges)
{
    // The limits are in internal steps, not in the unit shown: 4000 to 30000 is 40 to 300 bpm, and
    // a release of 5 to 50000 is 0.5 to 5000 msec. The large range counts milliseconds although
    // its unit is sec, so 50 shows as 0.050.
    CheckRanges({
        {BPMParameterDescriptors::BPMInstance, "BPM", 4000, 30000, true, "bpm"},
        {BPMParameterDescriptors::BPMMidiSwitchInstance, "BPM Midi Switch", 0, 2, false, ""},
        {BPMParameterDescriptors::BaseNoteInstance, "Note Length", 0, 9, true, ""},
        {NoteLengthParameterDescriptor::Instance, "Note Length", 0, 9, true, ""},
        {BPMParameterDescriptors::TimesInstance, "Times", 1, 32, true, ""},
        {EnvelopeReleaseParameterDescriptor::Instance, "Envelope Follower Release", 5, 50000, true, "msec"},
        {EnvelopeFollowerLargeRangeParameterDescriptor::UnsignedDefaultInstance,
         "Envelope Follower Large Range Parameter", 50, 10000, true, "sec"},
        {EffectOwnLfoParameterDescriptors::LfoFrequencyInstance, "Effect Own LFO Frequency", 20, 20000, true,
         "Hz"},
        {EffectOwnLfoParameterDescriptors::LfoStepFrequencyInstance, "Effect Own LFO Step Frequency", 50,
         50000, true, "Hz"},
    });
    // The two note length instances agree in name and limits but are separate objects, so their
    // addresses must not be used as if they were one.
    EXPECT_NE(&BPMParameterDescriptors::BaseNoteInstance, &NoteLengthParameterDescriptor::Instance);
}

TEST(TempoTimeTest, TextsAndStorage)
{
    const auto& bpm = BPMParameterDescriptors::BPMInstance.Get();
    const auto& sync = BPMParameterDescriptors::BPMMidiSwitchInstance.Get();
    const auto& note = NoteLengthParameterDescriptor::Instance.Get();
    const auto& times = BPMParameterDescriptors::TimesInstance.Get();
    const auto& release = EnvelopeReleaseParameterDescriptor::Instance.Get();
    const auto& large = EnvelopeFollowerLargeRangeParameterDescriptor::UnsignedDefaultInstance.Get();
    // The template argument is the number of steps per second. With 2, the value 3 is 1.5 sec, and
    // times below one second are shown in msec.
    const LinearTimeParameterDescriptor<2> halves("Half Seconds", 0.0f, 60.0f);
    const CentsParameterDescriptorTemplate<1> cents("Cents", -100.0f, 100.0f, false);
    CheckTexts({
        {bpm, ParameterValue(12000), "120.00"},
        {sync, ParameterValue(1), "System Tempo"},
        {note, ParameterValue(6), "1/4"},
        {note, ParameterValue(0), "1/32"},
        {note, ParameterValue(9), "Whole"},
        {times, ParameterValue(4), "x4"},
        {halves, ParameterValue(3), "1.5 sec"},
        {halves, ParameterValue(1), "500 msec"},
        {halves, ParameterValue(0), "0 msec"},
        {halves, ParameterValue(2), "1 sec"},
        {halves, ParameterValue("x"), "0 msec"},
        {release, ParameterValue(2000), "200.0"},
        {large, ParameterValue(50), "0.050"},
        {cents, ParameterValue(-5), "-5"},
    });
    // Times are cut down to whole steps, not rounded: "2.75 sec" is 5.5 steps and gives 5, and
    // "250 msec" is half a step and gives 0. A number without a unit counts as seconds. "1e9" is
    // read only up to the letter, so it is 1 second, or 2 steps.
    CheckReads({
        {bpm, "120", ParameterValue(12000)},
        {sync, "BPM", ParameterValue(2)},
        {note, "1/8 triplet", ParameterValue(3)},
        {times, "x4", ParameterValue(4)},
        {times, "7", ParameterValue(7)},
        {halves, "250 msec", ParameterValue(0)},
        {halves, "1.2", ParameterValue(2)},
        {halves, "2.75 sec", ParameterValue(5)},
        {halves, "abc", ParameterValue(0)},
        {halves, "1500 msec", ParameterValue(3)},
        {halves, "", ParameterValue(0)},
        {halves, "1e9", ParameterValue(2)},
    });
    // Note lengths are stored in reverse order, as 9 minus the value: 6 is stored as 3. The tempo
    // switch is stored unchanged, and the scaled kinds are stored as floats in their unit, so
    // 12050 becomes 120.5.
    CheckStorage({
        {sync, ParameterValue(1), ParameterValue(1), ParameterValue(1)},
        {sync, ParameterValue(2), ParameterValue(2), ParameterValue(2)},
        {note, ParameterValue(6), ParameterValue(3), ParameterValue(6)},
        {note, ParameterValue(9), ParameterValue(0), ParameterValue(9)},
        {note, ParameterValue(0), ParameterValue(9), ParameterValue(0)},
        {bpm, ParameterValue(12050), ParameterValue(120.5f), ParameterValue(12050)},
        {halves, ParameterValue(3), ParameterValue(1.5f), ParameterValue(3)},
        {release, ParameterValue(5), ParameterValue(0.5f), ParameterValue(5)},
    });
    EXPECT_EQ(note.ConvertValueFromStorage(ParameterValue(0)), ParameterValue(9));
    // A stored number outside the list falls back to index 0, which is 1/32, whereas a stored 0
    // means Whole.
    EXPECT_EQ(note.ConvertValueFromStorage(ParameterValue(42)), ParameterValue(0));
    EXPECT_EQ(note.ConvertValueToText(note.ConvertValueFromStorage(ParameterValue(0))), "Whole");

    // Release taper: 200 ms at 62.5 %, 1000 ms at 87.5 %.
    EXPECT_EQ(release.TransformControlPositionToValue(0.625f), ParameterValue(2000));
    EXPECT_EQ(release.TransformControlPositionToValue(0.875f), ParameterValue(10000));
    // The ends of the taper must land exactly on the limits, so that the control can reach both
    // 0.5 msec and 5000 msec.
    EXPECT_EQ(release.TransformControlPositionToValue(0.0f), ParameterValue(5));
    EXPECT_EQ(release.TransformControlPositionToValue(1.0f), ParameterValue(50000));
}
