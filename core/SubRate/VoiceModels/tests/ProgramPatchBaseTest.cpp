/*
 * Tests what patches of every voice model have in common: child parameters that depend on the
 * model's capabilities, the turning of a note into initial voice states, cost measurement, and
 * storing and recalling the common fields. Each test builds a model from a set of options, lets it
 * create a patch and drives that patch directly, without activating it. Notes pass through
 * channel, key zone, transposition and soft pedal before states come out. Those states are taken
 * from a shared pool, so the fixture gives them back.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>

#include "Bank/Program.h"
#include "CostProfile/CpuInfo.h"
#include "Engine/DspSharedMemHostInterface.h"
#include "Engine/tests/TempPlatformRoot.h"
#include "MIDI/ChannelValues.h"
#include "SubRate/VoiceModels/VoiceModelOff.h"
#include "SubRate/VoiceModels/VoiceModelPatchCommon.pb.h"
#include "support/TestVoiceModel.h"

namespace Quorvane
{
namespace
{
using Testing::TestProgramPatch;
using Testing::TestVoiceModel;
using Testing::TestVoiceModelOptions;

void SetValue(Object& parameter, int value)
{
    parameter.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
}

// The fixture owns the models and the program, so both outlive the patches, which are local to the
// test bodies.
struct PatchFixture : ::testing::Test
{
    // Each call makes a new model for the patch. The models are held by pointer, so they stay in
    // place when the vector grows under patches made earlier.
    std::unique_ptr<TestProgramPatch> MakePatch(TestVoiceModelOptions options = {})
    {
        models.push_back(std::make_unique<TestVoiceModel>(options));
        return std::unique_ptr<TestProgramPatch>(
            static_cast<TestProgramPatch*>(models.back()->CreateProgramPatch(&program)));
    }
    // Clearing the list after the frees makes a repeated call harmless: a test may free early and
    // the destructor then finds nothing to free twice.
    void FreeStates()
    {
        for (VoiceInitialState* state : states)
            VoiceInitialStatePool::mInstance.Free(state);
        states.clear();
    }
    ~PatchFixture() override { FreeStates(); }

    Program program;
    std::vector<std::unique_ptr<TestVoiceModel>> models;
    std::vector<VoiceInitialState*> states;
};

// Compares a patch with every optional capability to one without them, in its children, its pan
// output and its stored message.
TEST_F(PatchFixture, ChildrenFollowTheModelsCapabilities)
{
    auto patch = MakePatch();
    const char* names[] = {
        "Output", "Transpose", "Damper Control", "Enable Half-Damper", "Trigger on Key Off",
        "Delay",  "Key Zone",  "Velocity Zone",  "Modulators",         "Modulation Matrix"};
    // The order of the children is checked as well as their names, since they are reached by
    // index.
    ASSERT_EQ(patch->GetNumChildObjects(), 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_STREQ(patch->GetMutableChildObject(i)->GetName(), names[i]) << i;
    EXPECT_STREQ(patch->GetDelay().GetParameterDescriptor()->GetName(), "Patch Delay Time");
    // A patch outside any program slot and not activated has -1 for both its index and its slot.
    EXPECT_EQ(patch->GetPatchIndex(), -1);
    EXPECT_EQ(patch->GetPatchSlot(), -1);
    EXPECT_EQ(patch->GetMeasuredDspCostPerVoice(), 0u);
    EXPECT_STREQ(patch->GetKeyZone().GetBottomParameter().GetName(), "Bottom Key");
    EXPECT_STREQ(patch->GetVelocityZone().GetTopParameter().GetName(), "Top Velocity");
    EXPECT_TRUE(patch->GetPanOutput().HasRandomPan());

    TestVoiceModelOptions limited;
    limited.halfDamper = false;
    limited.triggerOnKeyOff = false;
    limited.randomPan = false;
    auto plain = MakePatch(limited);
    // Half-damper and key-off trigger each remove one child, 10 - 2 = 8. Random pan removes none
    // here, as it belongs to the pan output.
    EXPECT_EQ(plain->GetNumChildObjects(), 8);
    for (int i = 0; i < plain->GetNumChildObjects(); ++i)
    {
        EXPECT_STRNE(plain->GetMutableChildObject(i)->GetName(), "Enable Half-Damper");
        EXPECT_STRNE(plain->GetMutableChildObject(i)->GetName(), "Trigger on Key Off");
    }
    EXPECT_FALSE(plain->GetPanOutput().HasRandomPan());
    TavuProtocolMessage::VoiceModelPatchCommon message;
    plain->StoreCommon(message);
    // The missing parameters are absent from the message, not stored as zero, while damper control
    // is always part of it here.
    EXPECT_FALSE(message.has_enable_half_damper());
    EXPECT_FALSE(message.has_trigger_on_key_off());
    EXPECT_TRUE(message.has_damper_control());
}

// The two switches disable each other, but not alike: the key-off trigger also disables the delay,
// while damper control leaves it enabled. Switching either one off brings its counterpart back.
TEST_F(PatchFixture, TriggerOnKeyOffAndDamperControlExcludeEachOther)
{
    auto patch = MakePatch();
    EXPECT_TRUE(patch->GetDelay().IsEnabled());
    EXPECT_TRUE(patch->GetDamperControl().IsEnabled());
    EXPECT_TRUE(patch->GetTriggerOnKeyOff().IsEnabled());
    SetValue(patch->GetTriggerOnKeyOff(), 1);
    EXPECT_FALSE(patch->GetDelay().IsEnabled());
    EXPECT_FALSE(patch->GetDamperControl().IsEnabled());
    SetValue(patch->GetTriggerOnKeyOff(), 0);
    EXPECT_TRUE(patch->GetDelay().IsEnabled());
    SetValue(patch->GetDamperControl(), 1);
    EXPECT_FALSE(patch->GetTriggerOnKeyOff().IsEnabled());
    EXPECT_TRUE(patch->GetDelay().IsEnabled());
    SetValue(patch->GetDamperControl(), 0);
    EXPECT_TRUE(patch->GetTriggerOnKeyOff().IsEnabled());
}

TEST(ProgramPatchBaseTest, SoftPedalReduction)
{
    struct Case
    {
        int velocity, pedal, expected;
    };
    // The pedal does nothing up to 63. At 64 it takes 8 from a velocity of 100, and at 127 it
    // takes 15, so 100 gives 85 and 17 gives 2. The result stops at 1, as 16, 15 and 10 show, so a
    // soft note never drops to velocity 0.
    const Case cases[] = {{100, 63, 100}, {100, 64, 92}, {100, 127, 85}, {10, 127, 1},
                          {15, 127, 1},   {16, 127, 1},  {17, 127, 2},   {100, 0, 100}};
    for (const Case& c : cases)
        EXPECT_EQ(ProgramPatchBase::ApplySoftPedal(c.velocity, c.pedal), c.expected)
            << c.velocity << " at " << c.pedal;
}

// One note carries every adjustment at once: the transposition of patch and program, the soft
// pedal, the unison level and the model's voice cost.
TEST_F(PatchFixture, StatesGetTheZoneTheCostAndTheTransposedNote)
{
    TestVoiceModelOptions options;
    options.statesPerNote = 2;
    auto patch = MakePatch(options);
    SetValue(patch->GetTransposeParameter(), 5);
    SetValue(program.GetTranspose(), -12);
    // Patch and program transposition add up, 5 - 12 = -7, which turns note 60 into 53 below.
    EXPECT_EQ(patch->GetTranspose(), -7);

    ChannelValuesBase channel;
    // Controller 67 is the MIDI soft pedal, pressed fully here, so velocity 100 arrives as 85.
    channel.HandleMidiMessage(nullptr, MidiMessage::ControlChange(1, 67, 127));
    patch->AppendRequiredVoiceInfo(MidiMessage::NoteOn(1, 60, 100), 4, states, &channel);
    // The number of states comes from the model's two states per note. The unison of 4 changes
    // only their level.
    ASSERT_EQ(states.size(), 2u);
    for (VoiceInitialState* state : states)
    {
        EXPECT_EQ(state->patch, patch.get());
        // In Q14 full level is 16384, and a unison of n divides it by the square root of n: 16384
        // / 2 = 8192.
        EXPECT_EQ(state->zoneMultiplierQ14, 8192) << "a unison of 4 halves the level";
        EXPECT_EQ(state->voiceCost, (Cost{1000, 2000}));
        EXPECT_EQ(state->noteMessage.GetNoteNumber(), 53);
        EXPECT_EQ(state->noteMessage.GetVelocity(false), 85);
    }
    // Returned early so that the next size check counts only the states of the second patch.
    FreeStates();

    // A model that does una corda itself keeps the velocity.
    TestVoiceModelOptions unaCorda;
    unaCorda.unaCorda = true;
    auto piano = MakePatch(unaCorda);
    // The pedal is still down on the same channel, so the unchanged velocity comes from the
    // model's option alone.
    piano->AppendRequiredVoiceInfo(MidiMessage::NoteOn(1, 60, 100), 1, states, &channel);
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0]->noteMessage.GetVelocity(false), 100);
    EXPECT_EQ(states[0]->zoneMultiplierQ14, 16384);
}

// Each note is dropped for a different reason, and the shared list stays empty throughout. A zero
// from one of them would be no state at all, not a silent one.
TEST_F(PatchFixture, NotesTheModelDoesNotHearAppendNothing)
{
    auto patch = MakePatch();
    // Channel 2 on a one-channel model, a system message, a note outside
    // the key zone.
    patch->AppendRequiredVoiceInfo(MidiMessage::NoteOn(2, 60, 100), 1, states);
    patch->AppendRequiredVoiceInfo(MidiMessage::EndOfTrack(), 1, states);
    SetValue(patch->GetKeyZone().GetTopParameter(), 50);
    patch->AppendRequiredVoiceInfo(MidiMessage::NoteOn(1, 60, 100), 1, states);
    EXPECT_TRUE(states.empty());
    // A unison of 0 is treated like a single voice, without a division by zero. A unison of 16
    // gives 16384 / 4 = 4096.
    EXPECT_EQ(patch->GetZoneMultiplierQ14(MidiMessage::NoteOn(1, 40, 100), 0), 16384);
    EXPECT_EQ(patch->GetZoneMultiplierQ14(MidiMessage::NoteOn(1, 40, 100), 16), 4096);

    TestVoiceModelOptions twoChannels;
    twoChannels.midiChannels = 2;
    auto wide = MakePatch(twoChannels);
    // The same channel 2 note that was dropped above is taken once the model has two channels.
    wide->AppendRequiredVoiceInfo(MidiMessage::NoteOn(2, 60, 100), 1, states);
    EXPECT_EQ(states.size(), 1u);
}

// The off patch can be called like any other: it costs nothing, appends nothing, reports its
// release as complete and accepts null voices.
TEST_F(PatchFixture, TheOffPatchAppendsNothing)
{
    std::unique_ptr<ProgramPatchBase> off(VoiceModelOff::GetInstance()->CreateProgramPatch(&program));
    EXPECT_EQ(off->GetVoiceModel(), VoiceModelOff::GetInstance());
    off->AppendRequiredVoiceInfo(MidiMessage::NoteOn(1, 60, 100), 1, states);
    EXPECT_TRUE(states.empty());
    EXPECT_TRUE(off->IsVoiceReleaseComplete(nullptr));
    EXPECT_EQ(off->GetCurrentTotalPatchLevelQ15(nullptr), 0);
    EXPECT_EQ(off->GetPatchCost(), Cost::Zero);
    EXPECT_EQ(off->GetVoiceCost(), Cost::Zero);
    EXPECT_FALSE(off->HasPatchAudioRateProcess());
    EXPECT_EQ(off->GetPatchAudioRateParams(), ProgramPatchBase::GetSparePatchAudioRateParams());
    EXPECT_EQ(off->GetPatchAudioRateStatus(), nullptr);
}

// Follows the change from the model's estimated voice cost to the measured one. The DSP and ARM
// sides are measured separately.
TEST_F(PatchFixture, MeasuredCostsAverageOverSixteen)
{
    // The limit used below comes from the processor's clock rates, so these have to be set first.
    CpuInfo::GetInstance()->Initialize(600.0, 430.0);
    const uint32_t limit = CpuInfo::GetInstance()->GetArmCyclesPerFrame();
    ASSERT_GT(limit, 0u);
    TestVoiceModelOptions options;
    options.moduloLists = 4;
    auto patch = MakePatch(options);
    EXPECT_EQ(patch->GetVoiceCost(), (Cost{1000, 2000})) << "the estimate until measured";
    // The first measurement is taken as it is. Averaging it with an initial 0 would start at 100
    // instead of 1600.
    patch->UpdateMeasuredDspCostPerVoice(1600);
    EXPECT_EQ(patch->GetMeasuredDspCostPerVoice(), 1600u);
    patch->UpdateMeasuredDspCostPerVoice(3200);
    // A new value weighs one sixteenth: (3200 + 15 * 1600) / 16 = 1700.
    EXPECT_EQ(patch->GetMeasuredDspCostPerVoice(), (3200u + 15u * 1600u) >> 4);
    EXPECT_EQ(patch->GetVoiceCost(), (Cost{1000, 2000})) << "both measures are needed";

    // The cycles are a total for several voices, so 8000 over 2 voices makes 4000 each.
    patch->UpdateMeasuredArmCyclesPerVoice(8000, 2);
    EXPECT_EQ(patch->GetMeasuredArmCyclesPerVoice(), 4000u);
    // A voice runs on one tick in four, so its 4000 cycles count as 1000 per tick beside the DSP's
    // 1700.
    EXPECT_EQ(patch->GetVoiceCost(), (Cost{1700, 1000})) << "sub-rate cost spread over the modulo lists";
    // A measurement without voices is ignored, which avoids dividing by zero and keeps the
    // average.
    patch->UpdateMeasuredArmCyclesPerVoice(0, 0);
    EXPECT_EQ(patch->GetMeasuredArmCyclesPerVoice(), 4000u);

    // An interrupted measurement counts as the limit.
    auto other = MakePatch(options);
    // The cut lies just above twice the limit: 2 * limit + 1 is replaced by the limit, while
    // exactly 2 * limit is accepted as measured.
    other->UpdateMeasuredArmCyclesPerVoice(2 * limit + 1, 1);
    EXPECT_EQ(other->GetMeasuredArmCyclesPerVoice(), limit);
    auto third = MakePatch(options);
    third->UpdateMeasuredArmCyclesPerVoice(2 * limit, 1);
    EXPECT_EQ(third->GetMeasuredArmCyclesPerVoice(), 2 * limit);
}

// Lets protoc read the bytes with the schema file, so field names and types are checked apart from
// the generated classes. The result is the text form, and a failed run shows up as a failed
// expectation.
std::string Decode(const std::string& type, const std::string& schema, const std::string& bytes)
{
    // The process id keeps test processes running side by side from using each other's files.
    const std::string base = ::testing::TempDir() + "/patch_common_" + std::to_string(::getpid());
    {
        // The inner block closes the stream, so all bytes are in the file before protoc opens it.
        std::ofstream out(base + ".in", std::ios::binary);
        out << bytes;
    }
    const std::string command = std::string("'") + QUORVANE_PROTOC +
                                "' -I '" QUORVANE_SCHEMA_ROOT "' --decode=" + type + " " + schema + " < '" +
                                base + ".in' > '" + base + ".out' 2>/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(base + ".out", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::remove((base + ".in").c_str());
    std::remove((base + ".out").c_str());
    return text.str();
}

// Stores a patch, checks the bytes by way of their text form, then recalls the message into
// patches that have and lack the half-damper.
TEST_F(PatchFixture, StoredCommonFieldsDecodeAndRecall)
{
    auto patch = MakePatch();
    SetValue(patch->GetTransposeParameter(), -7);
    SetValue(patch->GetEnableHalfDamper(), 1);
    // The message holds seconds while the parameter counts ticks, 750 to a second: 375 is stored
    // as 0.5 and comes back as 375.
    SetValue(patch->GetDelay(), 375); // half a second in ticks
    SetValue(patch->GetKeyZone().GetBottomParameter(), 36);
    SetValue(patch->GetPanOutput().GetPan(), 25);
    TavuProtocolMessage::VoiceModelPatchCommon message;
    patch->StoreCommon(message);
    const std::string text =
        Decode("TavuProtocolMessage.VoiceModelPatchCommon", "SubRate/VoiceModels/VoiceModelPatchCommon.proto",
               message.SerializeAsString());
    // Parameters still at their defaults, such as the velocity zone, are written as well.
    for (const char* field : {"transpose_semitones", "damper_control", "trigger_on_key_off", "delay_secs",
                              "enable_half_damper", "key_zone", "velocity_zone", "pan_output"})
        EXPECT_NE(text.find(field), std::string::npos) << field << "\n" << text;
    EXPECT_NE(text.find("value: -7"), std::string::npos) << text;
    EXPECT_NE(text.find("value: 0.5"), std::string::npos) << text;
    EXPECT_NE(text.find("value: 36"), std::string::npos) << text;

    auto copy = MakePatch();
    copy->RecallCommon(message);
    EXPECT_EQ(copy->GetTransposeParameter().GetInt(), -7);
    EXPECT_EQ(copy->GetEnableHalfDamper().GetInt(), 1);
    EXPECT_EQ(copy->GetDelay().GetInt(), 375);
    EXPECT_EQ(copy->GetKeyZone().GetBottom(), 36);
    EXPECT_EQ(copy->GetPanOutput().GetPan().GetInt(), 25);

    // Absent fields recall the defaults; fields of capabilities the model
    // lacks are skipped.
    TestVoiceModelOptions limited;
    limited.halfDamper = false;
    auto plain = MakePatch(limited);
    // The message contains a half-damper value of 1. This model has no such parameter, so the
    // value stays 0 while the transposition still arrives.
    plain->RecallCommon(message);
    EXPECT_EQ(plain->GetEnableHalfDamper().GetInt(), 0);
    EXPECT_EQ(plain->GetTransposeParameter().GetInt(), -7);
    // The copy holds changed values at this point, so the zeros below show that an empty message
    // resets them and does not leave them as they were.
    copy->RecallCommon(TavuProtocolMessage::VoiceModelPatchCommon());
    EXPECT_EQ(copy->GetTransposeParameter().GetInt(), 0);
    EXPECT_EQ(copy->GetEnableHalfDamper().GetInt(), 0);
    EXPECT_EQ(copy->GetDelay().GetInt(), 0);
    EXPECT_EQ(copy->GetPanOutput().GetPan().GetInt(), 0);
}
} // namespace
} // namespace Quorvane
