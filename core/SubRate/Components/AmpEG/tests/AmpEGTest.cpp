/*
 * Checks the amplitude envelope's parameter order, Attack macro, end of slope, damper release,
 * piano resonance stages and stored form. The fixture builds one voice around a patch and hands
 * the envelope its data. Tests then steer the results through those shared parts: the macro
 * through macros, poly or mono through program, the pedal through data.channel, and the resonance
 * flag through the pooled voice state.
 */
#include <gtest/gtest.h>

#include <memory>

#include "Bank/MacroModifiers.h"
#include "Bank/Program.h"
#include "Bank/VoiceAssignmentSettings.h"
#include "SubRate/Components/AmpEG/AmpEG.h"
#include "SubRate/VoiceModels/VldVoiceInitialState.h"
#include "SubRate/VoiceModels/tests/support/ComponentProtoc.h"
#include "SubRate/VoiceModels/tests/support/ComponentTestData.h"
#include "SubRate/VoiceModels/tests/support/TestVoiceComponentsModel.h"

namespace Quorvane
{
namespace
{
using Testing::ComponentTestData;
using Testing::TestVoiceComponentsModel;
using Testing::TestVoiceComponentsPatch;

void SetEGInt(Object& object, int value)
{
    object.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
}

// Member order matters: patch is made from program and model, eg hangs on patch, and data is built
// on voice. Destruction runs the other way, so eg goes before its parent. The state comes from a
// shared pool and is given back in the destructor.
struct AmpEGFixture : ::testing::Test
{
    AmpEGFixture()
        : patch(static_cast<TestVoiceComponentsPatch*>(model.CreateProgramPatch(&program))),
          eg(patch.get(), "Amp EG", 1)
    {
        state = VoiceInitialStatePool::mInstance.Acquire(patch.get(), MidiMessage::NoteOn(1, 60, 100));
        voice.Init(state, false);
        data.modifiers.macroModifiers = &macros;
    }
    ~AmpEGFixture() override { VoiceInitialStatePool::mInstance.Free(state); }
    // fraction of the macro's full travel, in 1/8.
    void SetAttackMacroEighths(int eighths)
    {
        auto& macro = macros.GetMacro(MacroModifiers::Attack);
        // Multiplied before dividing, so that 1/8 is not lost to integer division. One eighth
        // stands for 2048 in Q14, half of the quarter in which the macro does its work.
        SetEGInt(macro, macro.GetParameterDescriptor()->GetMaxValue() * eighths / 8);
        macro.CalculateCurrentValue(nullptr);
    }

    Program program;
    TestVoiceComponentsModel model;
    std::unique_ptr<TestVoiceComponentsPatch> patch;
    MacroModifiers macros;
    AmpEG eg;
    VoiceInitialState* state = nullptr;
    Voice voice;
    ComponentTestData data{voice};
};

TEST_F(AmpEGFixture, TwelveParametersWithFullLevels)
{
    const char* names[] = {"Start Level", "Attack Time",   "Attack Curve", "Attack Level",
                           "Decay Time",  "Decay Curve",   "Break Level",  "Slope Time",
                           "Slope Curve", "Sustain Level", "Release Time", "Release Curve"};
    int parameters = 0;
    for (int i = 0; i < eg.GetNumChildObjects(); ++i)
    {
        const char* name = eg.GetMutableChildObject(i)->GetName();
        if (std::string(name) == "Trigger")
            continue;
        // Stops the test before names[12] would be read, should a thirteenth parameter turn up.
        ASSERT_LT(parameters, 12);
        EXPECT_STREQ(name, names[parameters]) << i;
        ++parameters;
    }
    EXPECT_EQ(parameters, 12);
    EXPECT_EQ(eg.GetStage(EGBase::AttackGroup).level.GetInt(), 100);
    EXPECT_EQ(eg.GetStage(EGBase::DecayGroup).level.GetInt(), 100);
    EXPECT_EQ(eg.GetStage(EGBase::SlopeGroup).level.GetInt(), 100);
    EXPECT_EQ(eg.GetStage(EGBase::ReleaseGroup).level.GetInt(), 0);
    EXPECT_TRUE(eg.IsMacroControlled());
    EXPECT_FALSE(eg.AllowTriggerInReleaseState());
}

TEST_F(AmpEGFixture, AttackMacroReshapesStartAndAttackLevels)
{
    SetEGInt(eg.GetStartLevel(), 50);
    SetEGInt(eg.GetStage(EGBase::AttackGroup).level, 50);
    SetAttackMacroEighths(0);
    EXPECT_EQ(eg.CalculateAttackLevelQ14(&data), 8192);
    EXPECT_EQ(eg.CalculateStartLevelQ14(&data), 8192);
    // A quarter of the macro's travel or more: full attack, silent start.
    for (int eighths : {2, 5, 8})
    {
        SetAttackMacroEighths(eighths);
        EXPECT_EQ(eg.CalculateAttackLevelQ14(&data), 16384) << eighths;
        EXPECT_EQ(eg.CalculateStartLevelQ14(&data), 0) << eighths;
    }
    SetAttackMacroEighths(1);
    // At m = 2048 the attack covers half of the way from 8192 to 16384, and the start level loses
    // half of its 8192.
    EXPECT_EQ(eg.CalculateAttackLevelQ14(&data), 8192 + 4096);
    EXPECT_EQ(eg.CalculateStartLevelQ14(&data), 4096);
    // Without macros the plain levels.
    data.withModifiers = false;
    // The macro still stands at 1/8, so 8192 instead of 12288 shows that it is left out.
    EXPECT_EQ(eg.CalculateAttackLevelQ14(&data), 8192);
}

TEST_F(AmpEGFixture, ZeroSustainEndsInPolyAndSustainsInMono)
{
    SetEGInt(eg.GetStage(EGBase::SlopeGroup).level, 0);
    EGSubRateParams state{};
    state.stage = EGSubRateParams::Slope;
    eg.MoveToSustainOrRelease(&data, state);
    // Only a poly voice with zero sustain and no trigger source gets here.
    EXPECT_EQ(state.stage, EGSubRateParams::PostRelease);

    SetEGInt(program.GetVoiceAssignmentSettings().GetVoiceAssignMode(), 1);
    state = {};
    state.stage = EGSubRateParams::Slope;
    eg.MoveToSustainOrRelease(&data, state);
    EXPECT_EQ(state.stage, EGSubRateParams::Sustain);

    SetEGInt(program.GetVoiceAssignmentSettings().GetVoiceAssignMode(), 0);
    SetEGInt(eg.GetStage(EGBase::SlopeGroup).level, 1);
    state = {};
    state.stage = EGSubRateParams::Slope;
    eg.MoveToSustainOrRelease(&data, state);
    EXPECT_EQ(state.stage, EGSubRateParams::Sustain);
}

TEST_F(AmpEGFixture, HalfDamperLengthensTheRelease)
{
    struct Case
    {
        int damper;
        bool zeroSustain, piano;
        float factor;
    };
    // The cases touch each piece of the curve: 2.1 is 1 + 32 / 64 * 2.2, 4.55 is 3.2 + 8 / 16 *
    // 2.7, and 3.2 at 127 shows that a sustaining envelope stays flat above 64.
    const Case cases[] = {{64, true, false, 3.2f},  {127, true, false, 53.977f}, {127, true, true, 979.3f},
                          {64, false, false, 3.2f}, {127, false, false, 3.2f},   {32, true, false, 2.1f},
                          {72, true, false, 4.55f}, {80, true, false, 5.9f}};
    for (const Case& c : cases)
        EXPECT_NEAR(AmpEG::HalfDamperFactor(c.damper, c.zeroSustain, c.piano), c.factor, 0.02f) << c.damper;

    SetEGInt(patch->GetEnableHalfDamper(), 1);
    SetEGInt(eg.GetStage(EGBase::SlopeGroup).level, 0);
    data.channel.HandleMidiBytes(0xB0, 64, 64);
    EGSubRateParams state{};
    EXPECT_EQ(eg.CalculateReleaseHalfDamperTimeTicks(&data, state, 1000), 3200);
    data.channel.HandleMidiBytes(0xB0, 64, 127);
    EXPECT_EQ(eg.CalculateReleaseHalfDamperTimeTicks(&data, state, 1000), 53977);
    VldAmpEG piano(patch.get(), "Amp EG", 1);
    // The piano's sustain is still at 100 here, yet it takes the long curve: 5.9 + 47 / 48 * 994.1
    // is about 979.29.
    EXPECT_EQ(piano.CalculateReleaseHalfDamperTimeTicks(&data, state, 1000), 979289);
    data.channel.HandleMidiBytes(0xB0, 64, 0);
    EXPECT_EQ(eg.CalculateReleaseHalfDamperTimeTicks(&data, state, 1000), 1000);
    // Pedal fully down again, so that the unchanged 1000 can only come from the switch set next.
    data.channel.HandleMidiBytes(0xB0, 64, 127);
    SetEGInt(patch->GetEnableHalfDamper(), 0);
    EXPECT_EQ(eg.CalculateReleaseHalfDamperTimeTicks(&data, state, 1000), 1000);
}

TEST_F(AmpEGFixture, PianoResonanceVoiceWaitsThenFadesIn)
{
    VldAmpEG piano(patch.get(), "Amp EG", 1);
    // Not 0, so that the silent start below comes from the resonance rule and not from the
    // setting.
    SetEGInt(piano.GetStartLevel(), 40);
    EGSubRateParams state{};
    state.stage = EGSubRateParams::Attack;
    // Read before the voice is marked, to compare with once the mark is taken off again.
    const int userAttack = piano.GetModulatedTimeTicks(EGSubRateParams::Attack, &data, state);
    VldVoiceInitialState record;
    record.resonanceVoice = 1;
    // this-> is needed, because the local envelope state hides the fixture's voice state.
    record.Write(this->state);
    EXPECT_EQ(piano.GetModulatedTimeTicks(EGSubRateParams::Attack, &data, state), 4);
    state.stage = EGSubRateParams::Decay;
    EXPECT_EQ(piano.GetModulatedTimeTicks(EGSubRateParams::Decay, &data, state), 64);
    EXPECT_EQ(piano.GetModulatedLevelQ14(EGSubRateParams::Attack, &data), 0);
    EXPECT_EQ(piano.GetModulatedLevelQ14(EGSubRateParams::Decay, &data), 16384);
    EXPECT_EQ(piano.GetModulatedLevelQ14(EGSubRateParams::Slope, &data), 16384);
    EXPECT_EQ(piano.CalculateStartLevelQ14(&data), 0);
    record.resonanceVoice = 0;
    record.Write(this->state);
    state.stage = EGSubRateParams::Attack;
    EXPECT_EQ(piano.GetModulatedTimeTicks(EGSubRateParams::Attack, &data, state), userAttack);
    EXPECT_NE(piano.CalculateStartLevelQ14(&data), 0);
}

TEST_F(AmpEGFixture, StoredFormDecodesAndRecalls)
{
    SetEGInt(eg.GetStartLevel(), 20);
    SetEGInt(eg.GetStage(EGBase::SlopeGroup).level, 60);
    TavuProtocolMessage::EG message;
    eg.Store(message);
    ASSERT_EQ(message.stage_size(), 4);
    // Store never creates the release level, so the field is absent and not merely 0.
    EXPECT_FALSE(message.stage(3).has_level_signed_percent());
    EXPECT_TRUE(message.stage(2).has_level_signed_percent());
    const std::string text = Testing::DecodeWithProtoc(
        "TavuProtocolMessage.EG", "SubRate/Components/Modulator/EG/EG.proto", message.SerializeAsString());
    EXPECT_NE(text.find("start_level_signed_percent {\n  value: 20"), std::string::npos) << text;
    EXPECT_NE(text.find("trigger {"), std::string::npos) << text;

    AmpEG copy(patch.get(), "Amp EG", 1);
    TavuProtocolMessage::EG two = message;
    two.mutable_stage()->DeleteSubrange(2, 2);
    // A value that is neither stored nor the default, so 100 afterwards proves the reset.
    SetEGInt(copy.GetStage(EGBase::SlopeGroup).level, 7);
    copy.Recall(two);
    EXPECT_EQ(copy.GetStartLevel().GetInt(), 20);
    EXPECT_EQ(copy.GetStage(EGBase::SlopeGroup).level.GetInt(), 100);
    // No time was set by hand in either envelope, so this compares the default slope time with the
    // default decay time.
    EXPECT_EQ(copy.GetStage(EGBase::SlopeGroup).time.GetInt(), eg.GetStage(EGBase::DecayGroup).time.GetInt());
    EXPECT_EQ(copy.GetStage(EGBase::ReleaseGroup).level.GetInt(), 0);

    // Stages past the fourth are ignored.
    TavuProtocolMessage::EG six = message;
    *six.add_stage() = message.stage(0);
    *six.add_stage() = message.stage(0);
    copy.Recall(six);
    // The extra stages are copies of the attack stage with level 100; neither the sustain of 60
    // nor the release level picks that up.
    EXPECT_EQ(copy.GetStage(EGBase::SlopeGroup).level.GetInt(), 60);
    EXPECT_EQ(copy.GetStage(EGBase::ReleaseGroup).level.GetInt(), 0);
}
} // namespace
} // namespace Quorvane
