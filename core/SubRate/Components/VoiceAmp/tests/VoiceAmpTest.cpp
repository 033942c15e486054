/*
 * Checks the voice amp's level arithmetic with fixed-point numbers worked out by hand. The fixture
 * builds a patch, acquires a note's initial state from the pool and points the amp's sub-rate
 * record at a local envelope value, so a test can change the envelope between calls. A typical
 * test triggers the amp, runs some sub-rate ticks and reads the levels left in the two parameter
 * records. Other tests cover the static level and velocity functions, the restrike glide, the
 * piano variant and the stored message form.
 */
#include <gtest/gtest.h>

#include <memory>

#include "Bank/Program.h"
#include "SubRate/Components/VoiceAmp/VoiceAmp.h"
#include "SubRate/Modulation/ChannelModulationSources.h"
#include "SubRate/VoiceModels/VldVoiceInitialState.h"
#include "SubRate/VoiceModels/tests/support/ComponentProtoc.h"
#include "SubRate/VoiceModels/tests/support/TestVoiceComponentsModel.h"

namespace Quorvane
{
namespace
{
using Testing::TestVoiceComponentsModel;
using Testing::TestVoiceComponentsPatch;

// 1.0 in Q30. Shifted down by 15 it becomes 32768, one above the Q15 maximum, which is why full
// level is expected as 32767 below.
constexpr int32_t kOneQ30 = 1 << 30;

void SetAmpInt(Object& object, int value)
{
    object.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
}

struct VoiceAmpFixture : ::testing::Test
{
    VoiceAmpFixture() : patch(static_cast<TestVoiceComponentsPatch*>(model.CreateProgramPatch(&program))) {}
    // The amp was built on a context inside the patch, so it goes first, then the patch. The pool
    // state is freed last, and only if a test ever started a voice.
    ~VoiceAmpFixture() override
    {
        amp.reset();
        patch.reset();
        if (state != nullptr)
            VoiceInitialStatePool::mInstance.Free(state);
    }
    ModulationContext* Context() { return &patch->GetVoiceComponents(); }
    // Frees the previous note's state before acquiring a new one, so a test may call this
    // repeatedly. The returned reference is the fixture's own voice each time, so one taken
    // earlier stays valid and then stands for the new note. The default zone multiplier 16384 is
    // 1.0 in Q14.
    Voice& StartVoice(int velocity, int32_t zoneQ14 = 16384)
    {
        if (state != nullptr)
            VoiceInitialStatePool::mInstance.Free(state);
        state = VoiceInitialStatePool::mInstance.Acquire(patch.get(), MidiMessage::NoteOn(1, 60, velocity));
        state->zoneMultiplierQ14 = zoneQ14;
        voice.Init(state, false);
        return voice;
    }

    Program program;
    TestVoiceComponentsModel model;
    // Declared after the program and the model because the constructor's initializer uses both to
    // create it.
    std::unique_ptr<TestVoiceComponentsPatch> patch;
    std::unique_ptr<VoiceAmp> amp;
    VoiceInitialState* state = nullptr;
    Voice voice;
    ModulationValue<short> envelope{16384, 0};
    VoiceAmpSubRateParams sub{};
    VoiceAmpAudioRateParams audio{};
};

TEST_F(VoiceAmpFixture, NeutralInputsGiveFullLevel)
{
    amp = std::make_unique<VoiceAmp>(Context(), "Amp", 100.0f, false);
    ASSERT_EQ(amp->GetNumChildObjects(), 3);
    EXPECT_STREQ(amp->GetMutableChildObject(0)->GetName(), "Level");
    EXPECT_STREQ(amp->GetMutableChildObject(1)->GetName(), "Level Key Track Modulation");
    EXPECT_STREQ(amp->GetMutableChildObject(2)->GetName(), "Level LFO Modulation");
    Voice& v = StartVoice(100);
    // The record keeps a pointer, not a copy: later assignments to the envelope are seen without
    // another trigger. It has to be set before the trigger.
    sub.envelopeOutput = &envelope;
    amp->TriggerVoice(&v, &sub, &audio);
    EXPECT_EQ(audio.startLevelQ15, 32767);
    // The trigger fills only the start level; the running level stays at 0 until the first
    // sub-rate tick.
    EXPECT_EQ(audio.levelQ15, 0);
    EXPECT_EQ(sub.restrikeLevelQ30, kOneQ30);
    EXPECT_EQ(sub.restrikeFloorQ30, kOneQ30);
    // 2^30 / 18 rounded up: a glide over the full range takes 18 ticks.
    EXPECT_EQ(sub.restrikeSpeed, 59652324);
    EXPECT_EQ(amp->GetTotalLevelQ30(&v, &sub, true, 0), (ModulationValue<int>{kOneQ30, 0}));
    amp->ProcessSubRate(&v, &sub, &audio);
    EXPECT_EQ(audio.levelQ15, 32767);
    EXPECT_EQ(audio.fastTransition, 0);
    EXPECT_EQ(amp->GetVoiceCostEstimate(), Cost::Zero);

    // Half the zone, then the model's -0.5 adjustment: a quarter.
    StartVoice(100, 8192);
    amp->TriggerVoice(&v, &sub, &audio);
    EXPECT_EQ(amp->GetTotalLevelQ30(&v, &sub, true, -8192).first, kOneQ30 / 4);
    envelope = {8192, 100};
    // The envelope's 0.5 times the zone's 0.5 gives the quarter. The fast part only moves from Q14
    // to Q30, a shift by 16, and is not halved by the zone.
    EXPECT_EQ(amp->GetTotalLevelQ30(&v, &sub, true, 0), (ModulationValue<int>{kOneQ30 / 4, 100 << 16}));
}

TEST(VoiceAmpTest, RoutesMultiplyTheLevel)
{
    using Level = VoiceAmp::VoiceAmpLevelParameter;
    // The result is level * (1 + modulation), held between 0 and the int32 maximum. An amount of
    // -1.0 silences the level, +1.0 would give 2.0 and saturates, and 0.5 * 1.5 gives 0.75.
    EXPECT_EQ(Level::ApplyModulation(kOneQ30, -kOneQ30), 0);
    EXPECT_EQ(Level::ApplyModulation(kOneQ30, kOneQ30), 0x7FFFFFFF);
    EXPECT_EQ(Level::ApplyModulation(kOneQ30, 0), kOneQ30);
    EXPECT_EQ(Level::ApplyModulation(kOneQ30 / 2, kOneQ30 / 2), kOneQ30 / 4 * 3);
    // 1 + (-2) would turn the level negative; it stops at 0.
    EXPECT_EQ(Level::ApplyModulation(kOneQ30, -2 * kOneQ30), 0);
    // The envelope's fast part scaled by (1 + LFO), plus the LFO's fast part.
    const ModulationValue<int> m = Level::ApplyModulation({kOneQ30, 1000}, {kOneQ30 / 2, 2000});
    EXPECT_EQ(m.first, kOneQ30 / 2 * 3);
    EXPECT_EQ(m.second, 1500 + 2000 + 0);
}

TEST(VoiceAmpTest, ExponentialVelocityCurve)
{
    const auto& table = ModulationSourceExpVelocity::VelocityExpTableQ14;
    // One entry more than the 128 velocities, so that interpolating from index 127 still has an
    // upper neighbour.
    ASSERT_EQ(table.size(), 129u);
    EXPECT_EQ(table[0], 60);
    EXPECT_EQ(table[127], 16384);
    EXPECT_EQ(table[128], 16384);
    struct Case
    {
        int velocity, intensity, expected;
    };
    // Intensity moves the look-up between velocity 127 at 0 and the played velocity at 16384. For
    // velocity 0 at half intensity the position is 63.5, halfway between 2077 and 2173, which
    // gives 2077 + 48 = 2125.
    const Case cases[] = {{0, 16384, 60},
                          {127, 16384, 16384},
                          {64, 16384, 2173},
                          {0, 0, 16384},
                          {64, 0, 16384},
                          // Half intensity reads the table at (127 + v) / 2.
                          {0, 8192, 2077 + (8192 * (2173 - 2077) >> 14)},
                          {127, 8192, 16384},
                          // Negative intensity reverses the curve.
                          {127, -16384, 60},
                          {0, -16384, 16384}};
    for (const Case& c : cases)
        EXPECT_EQ(VelocityAmountUtil::CalculateExpVelocityQ14(c.velocity, c.intensity), c.expected)
            << c.velocity << " at " << c.intensity;
}

TEST_F(VoiceAmpFixture, VelocityIntensityFollowsTheCurve)
{
    amp = std::make_unique<VoiceAmp>(Context(), "Amp", 100.0f, true);
    ASSERT_EQ(amp->GetNumChildObjects(), 4);
    EXPECT_STREQ(amp->GetMutableChildObject(1)->GetName(), "Velocity Intensity");
    SetAmpInt(amp->GetVelocityIntensity(), 100);
    sub.envelopeOutput = &envelope;
    Voice& v = StartVoice(127);
    amp->TriggerVoice(&v, &sub, &audio);
    EXPECT_EQ(sub.velocityIntensityQ14, 16384);
    EXPECT_EQ(amp->GetTotalLevelQ30(&v, &sub, true, 0).first, kOneQ30);
    // Velocity 1 is the softest note-on to use here, since MIDI reads a note-on with velocity 0 as
    // a note-off.
    StartVoice(1);
    amp->TriggerVoice(&v, &sub, &audio);
    // Dividing first keeps the product in int32: 65536 * 60 = 3932160.
    EXPECT_EQ(amp->GetTotalLevelQ30(&v, &sub, true, 0).first, kOneQ30 / 16384 * 60);
}

TEST_F(VoiceAmpFixture, RestrikeGlidesToAFloorThatNeverRises)
{
    amp = std::make_unique<VoiceAmp>(Context(), "Amp", 100.0f, false);
    sub.envelopeOutput = &envelope;
    Voice& v = StartVoice(100);
    amp->TriggerVoice(&v, &sub, &audio);
    // The tick counts below hold for a modulo of 1, so the test stops here if it differs.
    ASSERT_EQ(sub.modulo, 1);
    VoiceAmp::ApplyRestrikeLevelScaling(&sub, 0);
    EXPECT_EQ(sub.restrikeFloorQ30, 715112064);
    for (int tick = 1; tick <= 18; ++tick)
        amp->ProcessSubRate(&v, &sub, &audio);
    // The distance 1073741824 - 715112064 = 358629760 split over 18 ticks truncates to steps of
    // 19923875. Eighteen of them cover 358629750, so 10 remain, and the 19th tick stops on the
    // floor instead of passing it.
    EXPECT_EQ(sub.restrikeLevelQ30, 715112064 + 10);
    amp->ProcessSubRate(&v, &sub, &audio);
    EXPECT_EQ(sub.restrikeLevelQ30, 715112064);
    EXPECT_EQ(audio.levelQ15, 715112064 >> 15);

    // A loud restrike takes its target from the level now: the floor stays.
    VoiceAmp::ApplyRestrikeLevelScaling(&sub, 127);
    EXPECT_EQ(sub.restrikeFloorQ30, 715112064);
    // The level already stands on the floor, yet the step is 1 and not 0.
    EXPECT_EQ(sub.restrikeStepQ30, 1);
    // A soft one lowers it from where it stands.
    VoiceAmp::ApplyRestrikeLevelScaling(&sub, 0);
    // The soft factor of about 0.666 applies to the current level, not to full level, so two soft
    // restrikes give about 0.444.
    EXPECT_EQ(sub.restrikeFloorQ30, static_cast<int32_t>((int64_t{715112064} * 715112064) >> 30));
    EXPECT_EQ(sub.silentTick, 0);
}

TEST_F(VoiceAmpFixture, PianoAmpHandsTheDspOnlyTheRestrikeLevel)
{
    VldVoiceAmp piano(Context(), "Amp", 50.0f, false);
    VldVoiceAmpSubRateParams params{};
    params.amp.envelopeOutput = &envelope;
    Voice& v = StartVoice(100);
    VldVoiceInitialState record;
    record.volumeQ14 = 8192;
    record.resonanceVoice = 1;
    record.resonanceLevelQ14 = 8192;
    // Must follow StartVoice, which replaces the state this record is written into.
    record.Write(state);
    // Volume 0.5 times resonance level 0.5 times a zone of 1.0 is 0.25, or 4096 in Q14.
    EXPECT_EQ(piano.CalculateTotalZoneMultiplierQ14(&v), 4096);
    piano.TriggerVoiceWithAdjustment(&v, &params, &audio, 0);
    EXPECT_EQ(audio.startLevelQ15, 32767);
    // 50 % of a quarter zone.
    EXPECT_EQ(params.startLevelQ15, (kOneQ30 / 8) >> 15);
    piano.ProcessSubRateWithAdjustment(&v, &params, &audio, 0);
    EXPECT_EQ(audio.levelQ15, 32767);
    EXPECT_EQ(params.levelQ15, (kOneQ30 / 8) >> 15);
    VoiceAmp::ApplyRestrikeLevelScaling(&params.amp, 0);
    for (int tick = 0; tick < 19; ++tick)
        piano.ProcessSubRateWithAdjustment(&v, &params, &audio, 0);
    // Only the restrike glide reaches the audio record, here after the 19 ticks it needs. The
    // patch level and zone stay in the piano's own record, which the restrike leaves at 4096.
    EXPECT_EQ(audio.levelQ15, 715112064 >> 15);
    EXPECT_EQ(params.levelQ15, (kOneQ30 / 8) >> 15);
}

TEST_F(VoiceAmpFixture, StoredFormDecodesAndRecalls)
{
    amp = std::make_unique<VoiceAmp>(Context(), "Amp", 80.0f, false);
    EXPECT_EQ(amp->GetLevel().GetInt(), 80);
    SetAmpInt(amp->GetLevel(), 65);
    SetAmpInt(amp->GetLevelLfoModulation().GetIntensityParameter(), 30);
    TavuProtocolMessage::VoiceAmp message;
    amp->Store(message);
    // This amp was built without velocity intensity, so it must not write that field.
    EXPECT_FALSE(message.has_velocity_intensity_percent());
    const std::string text =
        Testing::DecodeWithProtoc("TavuProtocolMessage.VoiceAmp",
                                  "SubRate/Components/VoiceAmp/VoiceAmp.proto", message.SerializeAsString());
    EXPECT_NE(text.find("level_percent {\n  value: 65"), std::string::npos) << text;
    EXPECT_NE(text.find("level_lfo_modulation {"), std::string::npos) << text;
    EXPECT_NE(text.find("level_key_track_modulation {"), std::string::npos) << text;

    // Added by hand so that one message can be recalled by an amp with velocity intensity and by
    // one without; the latter must ignore it and stay at 0.
    message.mutable_velocity_intensity_percent()->set_value(40.0f);
    VoiceAmp withVelocity(Context(), "Amp", 100.0f, true);
    withVelocity.Recall(message);
    EXPECT_EQ(withVelocity.GetLevel().GetInt(), 65);
    EXPECT_EQ(withVelocity.GetVelocityIntensity().GetInt(), 40);
    EXPECT_EQ(withVelocity.GetLevelLfoModulation().GetIntensityParameter().GetInt(), 30);
    VoiceAmp without(Context(), "Amp", 100.0f, false);
    without.Recall(message);
    EXPECT_EQ(without.GetVelocityIntensity().GetInt(), 0);
}
} // namespace
} // namespace Quorvane
