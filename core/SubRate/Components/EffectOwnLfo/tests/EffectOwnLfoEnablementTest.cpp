/*
 * Checks which parameters of the LFO classes are shown for each combination of settings. MainRule
 * and StepRule state the expected visibility as a list indexed by child position, and Describe
 * turns the differences from the real children into text that is empty on a match. The tests bring
 * an LFO to the same settings by two routes, one EnableLfo call after the values are in place and
 * a series of value changes, and expect the same result from both.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LfoTestSupport.h"
#include "SubRate/Components/EffectOwnLfo/EffectOwnLfo.h"

namespace Quorvane
{
namespace
{
using namespace LfoTest;

// The child order of the step LFO; the other classes hold its first 7, 9
// or 11.
enum Child
{
    // The position of each name is the child's index in the LFO, so the order must match the
    // registration order exactly.
    Frequency,
    TempoSync,
    Bpm,
    BaseNote,
    Times,
    Type,
    PhaseOffset,
    Waveform,
    Shape,
    PhaseL,
    PhaseR,
    StepFrequency,
    StepBaseNote,
    StepTimes,
    StepType,
    StepPhaseOffset,
    NumChildren
};

using Visible = std::vector<bool>;

// Which parameters show, written per parameter from the rules: the main
// oscillator's own rate settings while it runs individually, "Phase Offset"
// while it follows a common LFO; the step settings only for stepped and
// random waveforms, the step rate's own settings only while the step
// oscillator runs individually.
Visible MainRule(int count, int type, int tempoSync)
{
    // The list must reach at least through PhaseOffset, so count may not be below 7.
    Visible v(count, false);
    v[Type] = true;
    if (type == 0)
    {
        v[TempoSync] = true;
        v[Frequency] = tempoSync == 0;
        v[Bpm] = tempoSync == 2;
        // BPM mode and clock mode both need a note length and a divisor; they differ only in where
        // the tempo comes from.
        v[BaseNote] = v[Times] = tempoSync == 1 || tempoSync == 2;
    }
    else
    {
        v[PhaseOffset] = true;
    }
    // For the base class, with 7 children, this loop does not run; the mono and stereo classes
    // show what they add without conditions.
    for (int i = Waveform; i < count; ++i)
        v[i] = true;
    return v;
}

// Starts from the main rule and corrects it step by step, so the order of the blocks matters:
// later ones overrule what the main rule has shown.
Visible StepRule(int waveform, int type, int stepType, int tempoSync)
{
    Visible v = MainRule(NumChildren, type, tempoSync);
    for (int i = StepFrequency; i < NumChildren; ++i)
        v[i] = false;
    if (waveform == 0 || waveform == 1)
        return v;

    v[StepType] = true;
    if (waveform == 4)
    {
        // Random has no use for the main oscillator's settings, so they go whatever the type is.
        // "Waveform" and the two phases stay.
        v[Shape] = v[Type] = v[PhaseOffset] = false;
        v[Frequency] = v[BaseNote] = v[Times] = false;
    }
    // The tempo mode is shared. When the main oscillator does not need it, it shows only for the
    // step oscillator's sake. With waveform 4, type 0 and step type 1, the main rule had shown
    // "Tempo Sync" and this hides it again.
    if (waveform == 4 || type != 0)
    {
        v[TempoSync] = stepType == 0;
        v[Bpm] = stepType == 0 && tempoSync == 2;
    }
    if (stepType != 0)
    {
        v[StepPhaseOffset] = true;
    }
    else
    {
        // The step rate has no BPM of its own, so with sync on only its note and times appear
        // here.
        v[StepFrequency] = tempoSync == 0;
        v[StepBaseNote] = v[StepTimes] = tempoSync != 0;
    }
    return v;
}

std::string Describe(const Object& lfo, const Visible& expected)
{
    std::string text;
    for (int i = 0; i < static_cast<int>(expected.size()); ++i)
    {
        const Object* child = lfo.GetMutableChildObject(i);
        // Names each child in the wrong state and the state it should have, so one failure message
        // lists the whole difference.
        if (child->IsEnabled() != expected[i])
            text += std::string(" ") + child->GetName() + (expected[i] ? " should show;" : " should hide;");
    }
    return text;
}

// Runs the nine combinations of type and tempo sync on one LFO, which is reused, so each round
// first has to leave the state of the last one.
template <class Lfo> void CheckMainTable(Lfo& lfo, int count)
{
    for (int type = 0; type < 3; ++type)
    {
        for (int sync = 0; sync < 3; ++sync)
        {
            SCOPED_TRACE("type " + std::to_string(type) + " sync " + std::to_string(sync));
            // With everything hidden and the values written as disabled, what shows afterwards is
            // the work of EnableLfo.
            lfo.DisenableAll();
            lfo.GetTypeParameter().InitializeValue(lfo.GetTypeParameter().GetName(),
                                                   lfo.GetTypeParameter().GetParameterDescriptor(),
                                                   ParameterValue(type), Object::Disabled);
            lfo.GetTempoSyncParameter().InitializeValue(lfo.GetTempoSyncParameter().GetName(),
                                                        lfo.GetTempoSyncParameter().GetParameterDescriptor(),
                                                        ParameterValue(sync), Object::Disabled);
            lfo.EnableLfo();
            EXPECT_EQ(Describe(lfo, MainRule(count, type, sync)), "");

            // Reached through value changes: "Tempo Sync" first, then the type.
            Set(lfo.GetTypeParameter(), 0);
            Set(lfo.GetTempoSyncParameter(), 0);
            // Puts the LFO into a known state, individual with sync off, so that the two changes
            // that follow have to do the rest.
            lfo.EnableLfo();
            Set(lfo.GetTempoSyncParameter(), sync);
            // The type changes last, so the rate settings that the sync change has just shown must
            // be hidden again when the type is 1 or 2.
            Set(lfo.GetTypeParameter(), type);
            EXPECT_EQ(Describe(lfo, MainRule(count, type, sync)), "");
        }
    }
}

TEST(EffectLfoEnablementTest, BaseMonoAndStereoOverTypeAndTempoSync)
{
    EffectLfoBase base("LFO", 1.0f);
    EffectMonoralLfo mono("LFO", 1.0f, 0, 0);
    EffectStereoLfo stereo("LFO", 1.0f, 0, 0, 180, 0);
    // Constructed LFOs must already show the right parameters, before EnableLfo has been called.
    EXPECT_EQ(Describe(base, MainRule(7, 0, 0)), "") << "constructed";
    EXPECT_EQ(Describe(stereo, MainRule(11, 0, 0)), "") << "constructed";
    CheckMainTable(base, 7);
    CheckMainTable(mono, 9);
    CheckMainTable(stereo, 11);

    // For the stereo class DisenableAll hides the full set of 11; the step LFO below differs.
    stereo.DisenableAll();
    for (int i = 0; i < 11; ++i)
        EXPECT_FALSE(stereo.GetMutableChildObject(i)->IsEnabled()) << i;
}

TEST(EffectLfoEnablementTest, StepLfoOverWaveformTypeStepTypeAndTempoSync)
{
    for (int waveform = 0; waveform < 5; ++waveform)
    {
        for (int type = 0; type < 3; ++type)
        {
            for (int stepType = 0; stepType < 3; ++stepType)
            {
                for (int sync = 0; sync < 3; ++sync)
                {
                    SCOPED_TRACE("waveform " + std::to_string(waveform) + " type " + std::to_string(type) +
                                 " step type " + std::to_string(stepType) + " sync " + std::to_string(sync));
                    // Covers 5 x 3 x 3 x 3 = 135 combinations, each with two newly built LFOs, so
                    // no state passes from one to the next.
                    const Visible expected = StepRule(waveform, type, stepType, sync);

                    // Asked for at once.
                    EffectStereoStepLfo asked("LFO", 0.5f, waveform, 50, 180, 0);
                    // The values are written as enabled, so EnableLfo also has to hide those that
                    // the combination does not use.
                    asked.GetTypeParameter().InitializeValue(
                        asked.GetTypeParameter().GetName(), asked.GetTypeParameter().GetParameterDescriptor(),
                        ParameterValue(type), Object::Enabled);
                    asked.GetStepTypeParameter().InitializeValue(
                        asked.GetStepTypeParameter().GetName(),
                        asked.GetStepTypeParameter().GetParameterDescriptor(), ParameterValue(stepType),
                        Object::Enabled);
                    asked.GetTempoSyncParameter().InitializeValue(
                        asked.GetTempoSyncParameter().GetName(),
                        asked.GetTempoSyncParameter().GetParameterDescriptor(), ParameterValue(sync),
                        Object::Enabled);
                    asked.EnableLfo();
                    EXPECT_EQ(Describe(asked, expected), "") << "EnableLfo";

                    // Reached by changing the values one after another.
                    EffectStereoStepLfo changed("LFO", 0.5f, 0, 50, 180, 0);
                    // Begins from the plain triangle with its step settings hidden. Each change
                    // then has to show or hide parameters that depend on the ones set before it.
                    changed.EnableLfo();
                    Set(changed.GetWaveformParameter(), waveform);
                    Set(changed.GetTypeParameter(), type);
                    Set(changed.GetStepTypeParameter(), stepType);
                    Set(changed.GetTempoSyncParameter(), sync);
                    EXPECT_EQ(Describe(changed, expected), "") << "value changes";
                }
            }
        }
    }
}

TEST(EffectLfoEnablementTest, StepLfoDisenableAllKeepsTheStepSourceSettings)
{
    EffectStereoStepLfo lfo("LFO", 0.5f, 2, 50, 180, 0);
    lfo.EnableLfo();
    // Step type 1 makes the step phase offset visible, which gives DisenableAll two step source
    // settings to leave alone.
    Set(lfo.GetStepTypeParameter(), 1);
    ASSERT_TRUE(lfo.GetStepPhaseOffsetParameter().IsEnabled());
    lfo.DisenableAll();
    // Covers children 0 to 13; only "Step Type" and the step phase offset, at 14 and 15, stay
    // visible.
    for (int i = 0; i < StepType; ++i)
        EXPECT_FALSE(lfo.GetMutableChildObject(i)->IsEnabled()) << lfo.GetMutableChildObject(i)->GetName();
    EXPECT_TRUE(lfo.GetStepTypeParameter().IsEnabled());
    EXPECT_TRUE(lfo.GetStepPhaseOffsetParameter().IsEnabled());
    // Disabled parameters keep their values.
    EXPECT_EQ(lfo.GetWaveformParameter().GetInt(), 2);
}

} // namespace
} // namespace Quorvane
