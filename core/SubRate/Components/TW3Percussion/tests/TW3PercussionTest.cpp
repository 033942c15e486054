/*
 * Checks the sub-rate side of the organ percussion: its parameter list and descriptors, the decay
 * steps, the drawbar gains, the gate and the round trip through a stored message. A fixture wires
 * a percussion and a manual to two slices of one test rig, so keys counted by the manual reach the
 * percussion's gate. Tests change a parameter with SetInternal and then call Process, because the
 * block shows a new setting after a sub-rate pass; key events go through Key, which refreshes the
 * gate without one.
 */
#include "SubRate/Components/TW3Percussion/TW3Percussion.h"

#include "SubRate/Components/TW3Manual/TW3Manual.h"
#include "SubRate/Components/TW3Manual/tests/support/TW3OrganTestRig.h"

#include <gtest/gtest.h>

namespace Quorvane
{
namespace
{
using Testing::SetInternal;

// Construction initialises both units but runs no sub-rate pass, so a test that reads derived
// words such as level or decayStep has to call Process first.
struct TW3PercussionFixture : ::testing::Test
{
    TW3PercussionFixture()
    {
        block = rig.PatchSlice<TW3PercussionAudioRateParams>(Testing::kTW3PercussionSliceOffset);
        manualSlice = rig.PatchSlice<TW3ManualPatchAudioRateParams>(Testing::kTW3ManualSliceOffset);
        manual.InitializePatchSubRate(nullptr, &manualState, manualSlice);
        // Key hands the percussion nothing from the manual, so UpdateGate sees the key counts
        // through this assignment. It follows the manual's initialisation, which is given
        // manualState, and precedes the percussion's.
        state.heldKeyCounts = manualState.heldKeyCounts;
        percussion.InitializePatchSubRate(nullptr, &state, block);
    }
    const TW3PercussionAudioRateParams& Process()
    {
        // The result refers to the live block, so a later call changes what an earlier result
        // shows.
        percussion.ProcessPatchSubRate(nullptr, &state, block);
        return *block;
    }
    // A key event as the patch handles it: the count, then the gate at once.
    void Key(int v, int channel, int note, bool down)
    {
        // A release uses neither channel nor note: the voice's own params identify the key, so v
        // must be the index the key was started with.
        if (down)
        {
            manual.InitializeVoice(&rig.StartVoice(v, channel, note), &voices[v], &manualState);
            manual.TriggerVoice(&voices[v], &manualState, manualSlice);
        }
        else
        {
            manual.ReleaseVoice(&voices[v], &manualState, manualSlice);
        }
        percussion.UpdateGate(&state, block);
    }

    // Declared first and so destroyed last: block and manualSlice point into slices it hands out.
    Testing::TW3OrganTestRig rig;
    TW3Manual manual;
    TW3Percussion percussion;
    TW3ManualPatchSubRateParams manualState{};
    TW3ManualPatchAudioRateParams* manualSlice = nullptr;
    // Limits the v given to Key to 0 through 7.
    TW3ManualVoiceSubRateParams voices[8]{};
    TW3PercussionSubRateParams state{};
    TW3PercussionAudioRateParams* block = nullptr;
};

TEST_F(TW3PercussionFixture, ParametersAndDescriptors)
{
    // Entry i is compared with child i, so a parameter registered anywhere but at the end shifts
    // the names after it.
    const char* const names[] = {"On/Off",
                                 "On/Off Modulation Mode",
                                 "Level",
                                 "Level Modulation Mode",
                                 "Decay",
                                 "Decay Modulation Mode",
                                 "Harmonic",
                                 "Harmonic Modulation Mode",
                                 "Loud Level",
                                 "Soft Level",
                                 "Loud Drawbar Attenuation",
                                 "Slow Decay Time",
                                 "Fast Decay Time",
                                 "Manual"};
    ASSERT_EQ(percussion.GetNumChildObjects(), 14);
    for (int i = 0; i < 14; ++i)
        EXPECT_STREQ(percussion.GetMutableChildObject(i)->GetName(), names[i]);
    EXPECT_STREQ(percussion.GetStorageTypeName(), "TW3Percussion");
    EXPECT_EQ(percussion.GetSlowDecayTime().GetInt(), 17088);
    EXPECT_EQ(percussion.GetFastDecayTime().GetInt(), 6792);
    EXPECT_EQ(percussion.GetLoudDrawbarAttenuation().GetInt(), -21);
    EXPECT_EQ(percussion.GetManual().GetInt(), 1);
    EXPECT_STREQ(TW3Percussion::GetLevelSwitchDescriptor().GetName(), "TW-3 Level Switch");
    EXPECT_STREQ(TW3Percussion::GetDecaySwitchDescriptor().GetName(), "TW-3 Decay Switch");
    EXPECT_STREQ(TW3Percussion::GetHarmonicSwitchDescriptor().GetName(), "TW-3 Percussion");
    EXPECT_EQ(percussion.GetHarmonic().ConvertValueToText(ParameterValue(1)), "3rd");
    EXPECT_STREQ(percussion.GetLoudDrawbarAttenuation().GetParameterDescriptor()->GetName(),
                 "TW-3 Loud Drawbar Attenuation");

    const DecayTimeParameterDescriptor& decay = TW3Percussion::GetDecayTimeDescriptor();
    EXPECT_STREQ(decay.GetName(), "TW-3 Percussion Decay Time");
    EXPECT_EQ(decay.GetMinValue(), 960);
    EXPECT_EQ(decay.GetMaxValue(), 66000);
    // Null if the descriptor uses another taper type, hence the ASSERT before it is dereferenced.
    const auto* taper = dynamic_cast<const PiecewiseLinearParameterControlTaper*>(decay.GetControlTaper());
    ASSERT_NE(taper, nullptr);
    // At 24000 units per second, the ratio RecallRules checks, these are 0.04, 0.12, 0.35, 1 and
    // 2.75 seconds. Mid-travel of the control therefore gives 0.35 seconds, far below the middle
    // of the range.
    const int points[] = {960, 2880, 8400, 24000, 66000};
    ASSERT_EQ(taper->GetBreakPoints().size(), 5u);
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_FLOAT_EQ(taper->GetBreakPoints()[i].mControlPosition, 0.25f * i);
        EXPECT_EQ(taper->GetBreakPoints()[i].mValue.GetInt32(), points[i]);
    }
}

TEST_F(TW3PercussionFixture, BlockAfterInitialisationAndDefaults)
{
    // A raw view of the block. Bytes 2, 3, 14 and 15 must still hold 0xAA after initialisation and
    // a pass, so neither may clear the struct as a whole.
    const auto* bytes = reinterpret_cast<const unsigned char*>(block);
    EXPECT_EQ(block->on, 0);
    EXPECT_EQ(block->decayStep, 0u);
    EXPECT_EQ(block->drawbarGains[0], 32767);
    EXPECT_EQ(state.manualIndex, 1);
    const TW3PercussionAudioRateParams& out = Process();
    for (int i : {2, 3, 14, 15})
        EXPECT_EQ(bytes[i], 0xAA) << "byte " << i;
    EXPECT_EQ(out.level, 28835);
    EXPECT_EQ(out.decayStep, 125673u);
    EXPECT_EQ(out.drawbarGains[0], 32767);
    EXPECT_EQ(out.drawbarGains[1], 32767) << "off leaves the drawbars alone";

    SetInternal(percussion.GetLevel(), 1);
    EXPECT_EQ(Process().level, 13762);
    SetInternal(percussion.GetDecay(), 1);
    EXPECT_EQ(Process().decayStep, TW3Percussion::DecayStepOf(6792));
}

TEST_F(TW3PercussionFixture, DecaySteps)
{
    // The expected steps are 2^31 divided by the time, rounded up: 2^31 / 17088 is 125672.26 and
    // gives 125673, 2^31 / 960 is 2236962.13 and gives 2236963.
    EXPECT_EQ(TW3Percussion::DecayStepOf(17088), 125673u);
    EXPECT_EQ(TW3Percussion::DecayStepOf(66000), 32538u);
    EXPECT_EQ(TW3Percussion::DecayStepOf(960), 2236963u);
    EXPECT_EQ(TW3Percussion::DecayStepOf(0), 2236963u) << "clipped to the shortest";
    SetInternal(percussion.GetSlowDecayTime(), 66000);
    EXPECT_EQ(Process().decayStep, 32538u);
    SetInternal(percussion.GetSlowDecayTime(), 960);
    EXPECT_EQ(Process().decayStep, 2236963u);
}

TEST_F(TW3PercussionFixture, LoudPercussionAttenuatesItsManual)
{
    SetInternal(percussion.GetOnOff(), 1);
    EXPECT_EQ(Process().on, 1);
    EXPECT_EQ(state.enable, 1);
    // The attenuation counts tenths of a decibel: the default -21 is -2.1 dB, and 32767 * 10^(-2.1
    // / 20) is about 25730.
    EXPECT_EQ(block->drawbarGains[1], 25730);
    EXPECT_EQ(block->drawbarGains[0], 32767);

    SetInternal(percussion.GetManual(), 0);
    SetInternal(percussion.GetHarmonic(), 1);
    Process();
    EXPECT_EQ(state.manualIndex, 0);
    EXPECT_EQ(state.harmonic, TW3PercussionSubRateParams::HarmonicThird);
    EXPECT_EQ(block->drawbarGains[0], 25730);
    EXPECT_EQ(block->drawbarGains[1], 32767);

    SetInternal(percussion.GetLoudDrawbarAttenuation(), 0);
    EXPECT_EQ(Process().drawbarGains[0], 32767);
    SetInternal(percussion.GetLoudDrawbarAttenuation(), -150);
    EXPECT_GT(Process().drawbarGains[0], 0);

    SetInternal(percussion.GetLevel(), 1);
    EXPECT_EQ(Process().drawbarGains[0], 32767) << "soft";
    // Back to loud first, so that the off switch alone accounts for the full gain expected next.
    SetInternal(percussion.GetLevel(), 0);
    SetInternal(percussion.GetOnOff(), 0);
    EXPECT_EQ(Process().drawbarGains[0], 32767) << "off";
}

TEST_F(TW3PercussionFixture, GateFollowsItsManualOnEachKeyEvent)
{
    Process();
    // Channel 1 plays the lower manual and channel 2 the upper, which the default index 1 selects.
    Key(0, 1, 40, true);
    EXPECT_EQ(block->gate, 0) << "a lower key does not open the upper percussion";
    Key(1, 2, 70, true);
    EXPECT_EQ(block->gate, 1);
    EXPECT_EQ(state.gate, 1);
    Key(2, 2, 72, true);
    // Note 72 is still down, so the upper count drops from 2 to 1 and the gate holds.
    Key(1, 0, 70, false);
    EXPECT_EQ(block->gate, 1);
    Key(2, 0, 72, false);
    EXPECT_EQ(block->gate, 0) << "the last upper key closes it at once";

    SetInternal(percussion.GetManual(), 0);
    // No key event happens here: the pass itself re-evaluates the gate for the newly chosen
    // manual.
    Process();
    EXPECT_EQ(block->gate, 1) << "the lower key still held";
    Key(0, 0, 40, false);
    EXPECT_EQ(block->gate, 0);
}

TEST_F(TW3PercussionFixture, RecallRules)
{
    SetInternal(percussion.GetOnOff(), 1);
    SetInternal(percussion.GetHarmonic(), 1);
    SetInternal(percussion.GetManual(), 0);
    SetInternal(percussion.GetFastDecayTime(), 24000);
    TavuProtocolMessage::TW3Percussion stored;
    percussion.Store(stored);
    EXPECT_FLOAT_EQ(stored.fast_decay_time_seconds().value(), 1.0f);
    EXPECT_EQ(stored.manual_index().value(), TavuProtocolMessage::TW3Manual::MANUAL_LOWER);

    TW3Percussion copy;
    copy.Recall(stored);
    EXPECT_EQ(copy.GetOnOff().GetInt(), 1);
    EXPECT_EQ(copy.GetHarmonic().GetInt(), 1);
    EXPECT_EQ(copy.GetManual().GetInt(), 0);
    EXPECT_EQ(copy.GetFastDecayTime().GetInt(), 24000);

    // Unknown switch values read as the first entry; a manual of 7 as Upper.
    stored.mutable_level_switch()->set_value(5);
    stored.mutable_manual_index()->set_value(7);
    copy.Recall(stored);
    EXPECT_EQ(copy.GetLevel().GetInt(), 0);
    EXPECT_EQ(copy.GetManual().GetInt(), 1);

    stored.clear_manual_index();
    SetInternal(copy.GetManual(), 0);
    Testing::TW3TestRouteScope routes(0);
    Testing::TW3TestRouteScope::AddRoute(copy.GetManual());
    // Proves the route exists; otherwise the count of 0 after the recall would show nothing.
    ASSERT_EQ(copy.GetManual().GetNumChildObjects(), 1);
    // An absent field must give Upper, not keep the current 0, and must drop the route too.
    copy.Recall(stored);
    EXPECT_EQ(copy.GetManual().GetInt(), 1);
    EXPECT_EQ(copy.GetManual().GetNumChildObjects(), 0);
    // On/Off is still 1 from the earlier recalls, so a message with no fields has to reset it.
    copy.Recall(TavuProtocolMessage::TW3Percussion::default_instance());
    EXPECT_EQ(copy.GetManual().GetInt(), 1);
    EXPECT_EQ(copy.GetOnOff().GetInt(), 0);
}
} // namespace
} // namespace Quorvane
