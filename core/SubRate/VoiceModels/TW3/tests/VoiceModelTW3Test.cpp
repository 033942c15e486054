/*
 * Checks the TW-3 organ's voice model and program patch without playing a note through the DSP.
 * Each test that needs a patch builds a fresh one over its own Program through MakeTW3Patch, then
 * looks at model constants, child objects, the voices a note asks for, or the stored bytes. The
 * storage tests write a patch to a buffer, decode those bytes both with protoc and with a second
 * patch, and also cover input that fails to parse or is empty.
 */
#include "SubRate/VoiceModels/TW3/VoiceModelTW3.h"
#include "SubRate/VoiceModels/TW3/ProgramPatchTW3.h"

#include "Bank/Program.h"
#include "MIDI/MidiMessage.h"
#include "SubRate/VoiceModels/VoiceInitialState.h"
#include "SubRate/VoiceModels/VoiceModelPatch.pb.h"
#include "SubRate/VoiceModels/tests/support/ComponentProtoc.h"
#include "SubRate/VoiceModels/tests/support/OrganPatchTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace Quorvane
{
namespace
{
// Sets a value directly on a parameter as an internal change, so a test can put the patch in a
// known state before storing it.
void SetPatchValue(Object& parameter, int value)
{
    parameter.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
}

std::unique_ptr<ProgramPatchTW3> MakeTW3Patch(Program& program)
{
    return Testing::MakeOrganPatch<VoiceModelTW3, ProgramPatchTW3>(program);
}

TEST(VoiceModelTW3Test, TheModelsConstants)
{
    Testing::ExpectOrganModelConstants<VoiceModelTW3, ProgramPatchTW3>(
        {3, "TW-3 Tonewheel Organ", "TW-3", 48, 244, 3, Cost{3000, 1000}, Cost{225000, 20000}});
}

TEST(VoiceModelTW3Test, ThePatchsCapabilitiesAndChildren)
{
    Program program;
    std::unique_ptr<ProgramPatchTW3> patch = MakeTW3Patch(program);
    Testing::ExpectOrganCapabilities<VoiceModelTW3>(*patch);
    EXPECT_FALSE(patch->HasEnableHalfDamper());
    EXPECT_FALSE(patch->HasTriggerOnKeyOff());
    EXPECT_FALSE(patch->GetPanOutput().HasRandomPan());
    EXPECT_STREQ(patch->GetStorageTypeName(), "TW3Model");

    std::vector<std::string> components;
    for (int i = 0; i < patch->GetNumChildObjects(); ++i)
        components.emplace_back(patch->GetMutableChildObject(i)->GetName());
    // The last eight children are compared by name and in order, while "Output" below is merely
    // searched for, so children ahead of these eight can change without failing the test.
    const std::vector<std::string> tail(components.end() - 8, components.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"Manual", "Tonewheels", "Percussion", "Oscillator", "Key Click",
                                              "Vibrato/Chorus", "Amp", "Rotary"}));
    EXPECT_NE(std::find(components.begin(), components.end(), "Output"), components.end());
    EXPECT_TRUE(patch->GetVibratoChorus().HasManualSwitches());
}

TEST(VoiceModelTW3Test, NotesOnTheFirstThreeChannelIndexesAskForOneVoiceEach)
{
    Program program;
    std::unique_ptr<ProgramPatchTW3> patch = MakeTW3Patch(program);
    Testing::ExpectOneVoicePerNote(*patch, 6, 3, Cost{3000, 1000});
}

TEST(VoiceModelTW3Test, StoredAsOneMessageThatProtocDecodes)
{
    Program program;
    std::unique_ptr<ProgramPatchTW3> patch = MakeTW3Patch(program);
    SetPatchValue(patch->GetRotary().GetSpeedSwitch(), 1);
    SetPatchValue(patch->GetAmp().GetGain(), 61);
    SetPatchValue(patch->GetVibratoChorus().GetPreset(), TW3VibratoChorus::PresetV2);
    SetPatchValue(patch->GetPercussion().GetOnOff(), 1);
    std::string bytes;
    ASSERT_TRUE(patch->WriteToBuffer(&bytes));

    // An outside decoder reads the bytes against the .proto file, which catches a mismatch that a
    // write and read through the same C++ code would hide.
    const std::string text = Testing::DecodeWithProtoc("TavuProtocolMessage.TW3Model",
                                                       "SubRate/VoiceModels/TW3/TW3Model.proto", bytes);
    for (const char* field : {"common {", "manual {", "tonewheels {", "percussion {", "osc {", "key_click {",
                              "vibrato_chorus {", "amp {", "rotary {", "horn {", "rotor {"})
        EXPECT_NE(text.find(field), std::string::npos) << field << "\n" << text;

    // The second patch starts from its own fresh values, so the four settings checked below can
    // match only if they travelled through the bytes.
    std::unique_ptr<ProgramPatchTW3> copy = MakeTW3Patch(program);
    ASSERT_TRUE(copy->ReadFromBuffer(bytes));
    EXPECT_EQ(copy->GetRotary().GetSpeedSwitch().GetInt(), 1);
    EXPECT_EQ(copy->GetAmp().GetGain().GetInt(), 61);
    EXPECT_EQ(copy->GetVibratoChorus().GetPreset().GetInt(), TW3VibratoChorus::PresetV2);
    EXPECT_EQ(copy->GetPercussion().GetOnOff().GetInt(), 1);

    // A slot keeps it as its tw3_model alternative.
    TavuProtocolMessage::VoiceModelPatch slot;
    // The mutable accessor is what selects the oneof alternative. The parse then shows that the
    // patch's bytes are a valid message of that type without any wrapping.
    ASSERT_TRUE(slot.mutable_tw3_model()->ParseFromString(bytes));
    EXPECT_EQ(slot.voice_model_type_case(), TavuProtocolMessage::VoiceModelPatch::kTw3Model);
    // Protobuf identifies a stored field by its number, so changing this one would make slots
    // saved earlier unreadable as this model.
    EXPECT_EQ(TavuProtocolMessage::VoiceModelPatch::kTw3ModelFieldNumber, 12);
}

TEST(VoiceModelTW3Test, BytesThatDoNotParseLeaveThePatchUnchanged)
{
    Program program;
    std::unique_ptr<ProgramPatchTW3> patch = MakeTW3Patch(program);
    SetPatchValue(patch->GetAmp().GetGain(), 70);
    // The gain is set to 70 first because a failed read that had already reset the components
    // would show up as a different value.
    EXPECT_FALSE(patch->ReadFromBuffer(std::string("\x42\xff\xff\xff\xff\x0f", 6)));
    EXPECT_EQ(patch->GetAmp().GetGain().GetInt(), 70);

    // An empty message recalls every component from its empty message.
    ASSERT_TRUE(patch->ReadFromBuffer(std::string()));
    // A missing field doesn't mean zero for each parameter: the gain comes back as 0, but the
    // custom speed falls back to its named default.
    EXPECT_EQ(patch->GetAmp().GetGain().GetInt(), 0);
    EXPECT_EQ(patch->GetVibratoChorus().GetCustomSpeed().GetInt(), TW3VibratoChorus::kDefaultCustomSpeed);
}
} // namespace
} // namespace Quorvane
