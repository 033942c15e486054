/*
 * Checks the piano's child list, defaults and value ranges, and that its state survives being
 * stored and recalled. The fixture builds a fresh patch and piano for each test. One test writes a
 * changed piano to a message, reads the bytes as text with protoc and recalls the message into a
 * second piano. Another recalls incomplete and overlong messages to fix what a field that is
 * absent turns into.
 */
#include "SubRate/Components/VldPianoType/VldPianoType.h"

#include "Bank/Program.h"
#include "SubRate/VoiceModels/tests/support/ComponentProtoc.h"
#include "SubRate/VoiceModels/tests/support/TestVoiceComponentsModel.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace Quorvane
{
namespace
{
using Testing::TestVoiceComponentsModel;
using Testing::TestVoiceComponentsPatch;

// Takes a plain Object, so one helper serves the piano's own settings as well as those of its
// filter and amp.
void SetInternal(Object& parameter, int value)
{
    parameter.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
}

// The member order matters: the patch is made from the program and the model, and the piano from
// the patch. Destruction runs the other way, so the piano is gone before the patch it was given.
class PianoType : public ::testing::Test
{
  protected:
    PianoType()
        : patch(static_cast<TestVoiceComponentsPatch*>(model.CreateProgramPatch(&program))),
          piano(patch.get())
    {
    }

    Program program;
    TestVoiceComponentsModel model;
    // Owns the patch that CreateProgramPatch returns, cast down to the test type.
    std::unique_ptr<TestVoiceComponentsPatch> patch;
    VldPianoType piano;
};

TEST_F(PianoType, ItsChildrenFollowTheTableWithTheirDefaults)
{
    EXPECT_STREQ(piano.GetName(), "Piano Type");
    const int* types = piano.GetAssociatedDatabaseTypes();
    EXPECT_EQ(types[0], 7);
    std::vector<std::string> names;
    // Children 0 and 1 come before the piano's own parts, so the names are collected from child 2
    // on.
    for (int i = 2; i < piano.GetNumChildObjects(); ++i)
        names.push_back(piano.GetMutableChildObject(i)->GetName());
    const std::vector<std::string> expected{"Piano Osc",
                                            "Resonance Osc",
                                            "Note Release Osc",
                                            "Mechanical Noise Osc",
                                            "Damper Noise Osc",
                                            "String Resonance Levels",
                                            "Filter",
                                            "Amp",
                                            "Amp EG",
                                            "Keybed Size",
                                            "Resonance Attack",
                                            "Resonance Release",
                                            "Repedal Scale",
                                            "Damper Resonance Trim",
                                            "Mechanical Noise Trim",
                                            "Note Release Trim",
                                            "Damper Down Noise Trim",
                                            "Damper Up Noise Trim",
                                            "Damper Resonance Trim Una Corda",
                                            "Note Release Trim Una Corda",
                                            "Last Note With Damper",
                                            "Output Select"};
    // Comparing whole lists catches a part that is missing, added, renamed or moved.
    EXPECT_EQ(names, expected);
    EXPECT_EQ(piano.GetResonanceAttack().GetInt(), 40);
    EXPECT_EQ(piano.GetResonanceRelease().GetInt(), 30);
    EXPECT_EQ(piano.GetRepedalScale().GetInt(), 50);
    EXPECT_EQ(piano.GetLastNoteWithDamper().GetInt(), 91);
    EXPECT_EQ(piano.GetAmp().GetLevel().GetInt(), 100);
    EXPECT_EQ(piano.GetFilter().GetFilterCutoff().GetInt(), 100);
    // Child 7 is the sixth collected name, since collecting began at 2.
    Object* levels = piano.GetMutableChildObject(7);
    // An ASSERT, because a wrong count has to end the test before child 16 is fetched and used.
    ASSERT_EQ(levels->GetNumChildObjects(), 17);
    EXPECT_STREQ(levels->GetMutableChildObject(16)->GetName(), "16");
    EXPECT_EQ(piano.GetStringResonanceLevel(16).GetInt(), 100);
    EXPECT_STREQ(piano.GetPianoOsc().GetMutableChildObject(3)->GetName(), "Una Corda MultiSample Set");
    EXPECT_EQ(piano.GetMechanicalNoiseOsc().GetNumChildObjects(), 3) << "a plain PCM oscillator";
    // The parameter holds a choice number, and its descriptor turns it into the text shown: 2
    // becomes "97 Keys".
    EXPECT_EQ(piano.GetKeybedSize().GetParameterDescriptor()->ConvertValueToText(ParameterValue(2)),
              "97 Keys");
    EXPECT_EQ(piano.GetOutputSelect().GetParameterDescriptor()->ConvertValueToText(ParameterValue(3)),
              "L + R");
    EXPECT_EQ(piano.GetLastNoteWithDamper().GetParameterDescriptor()->GetMinValue(), 83);
    EXPECT_EQ(piano.GetLastNoteWithDamper().GetParameterDescriptor()->GetMaxValue(), 108);
    EXPECT_EQ(piano.GetDamperUpNoiseTrim().GetParameterDescriptor()->GetMinValue(), -480);
    EXPECT_EQ(piano.GetDamperUpNoiseTrim().GetParameterDescriptor()->GetMaxValue(), 60);
}

TEST_F(PianoType, TheStoredFormDecodesWithProtocAndRecallsWhole)
{
    // The settings whose defaults the first test checks are moved off them here, such as 91 to 100
    // for the last damper note and 100 to 55 for a level. A copy that Recall left untouched would
    // therefore fail.
    SetInternal(piano.GetKeybedSize(), 2);
    SetInternal(piano.GetOutputSelect(), 3);
    SetInternal(piano.GetNoteReleaseTrimUnaCorda(), -125);
    SetInternal(piano.GetLastNoteWithDamper(), 100);
    SetInternal(piano.GetStringResonanceLevel(3), 55);
    SetInternal(piano.GetFilter().GetFilterCutoff(), 70);
    SetInternal(piano.GetAmp().GetLevel(), 90);
    TavuProtocolMessage::VldPianoType message;
    piano.Store(message);
    // Only level 3 was changed, yet all 17 are written: storing does not skip levels still at
    // their default.
    EXPECT_EQ(message.string_resonance_tone_level_percent_size(), 17);
    // Decoding against the .proto file checks the field names and the bytes without relying on the
    // piano's own Recall.
    const std::string text = Testing::DecodeWithProtoc("TavuProtocolMessage.VldPianoType",
                                                       "SubRate/Components/VldPianoType/VldPianoType.proto",
                                                       message.SerializeAsString());
    // Each entry is looked for anywhere in the decoded text, and a failure prints that text. The
    // "-12.5" is the trim set to -125 above, stored in tenths.
    for (const char* field :
         {"amp_eg {", "osc {", "filter {", "amp {", "resonance_osc {", "note_release_osc {",
          "mechanical_noise_osc {", "damper_noise_osc {", "keybed_size {", "value: 2",
          "string_resonance_tone_level_percent {", "last_note_with_damper {", "output_select {", "value: 3",
          "-12.5", "alternate_multi_sample_set {"})
        EXPECT_NE(text.find(field), std::string::npos) << field << "\n" << text;
    EXPECT_EQ(text.find("pan_output"), std::string::npos) << "not the piano type's to write";

    // A second piano on the same patch starts from its defaults, so the changed values can reach
    // it only through the message.
    VldPianoType copy(patch.get());
    copy.Recall(message);
    EXPECT_EQ(copy.GetKeybedSize().GetInt(), 2);
    EXPECT_EQ(copy.GetOutputSelect().GetInt(), 3);
    EXPECT_EQ(copy.GetNoteReleaseTrimUnaCorda().GetInt(), -125);
    EXPECT_EQ(copy.GetLastNoteWithDamper().GetInt(), 100);
    EXPECT_EQ(copy.GetStringResonanceLevel(3).GetInt(), 55);
    EXPECT_EQ(copy.GetFilter().GetFilterCutoff().GetInt(), 70);
    EXPECT_EQ(copy.GetAmp().GetLevel().GetInt(), 90);
}

TEST_F(PianoType, MissingLevelsAreFullAndAMissingDamperNoteIs91)
{
    // Moved off 91 first, so that finding 91 later proves that Recall set it.
    SetInternal(piano.GetLastNoteWithDamper(), 100);
    TavuProtocolMessage::VldPianoType message;
    // Fills only levels 0 to 4, with 0, 10, 20, 30 and 40.
    for (int i = 0; i < 5; ++i)
    {
        TavuProtocolMessage::FloatParameter* level = message.add_string_resonance_tone_level_percent();
        level->set_value(static_cast<float>(10 * i));
    }
    // 7 is neither a value in the message nor the fallback of 100, so a level that Recall skips
    // would show.
    for (int i = 0; i < 17; ++i)
        SetInternal(piano.GetStringResonanceLevel(i), 7);
    piano.Recall(message);
    // Level 3 has to be 30 from the message, while level 5, the first without an entry, has to be
    // 100.
    for (int i = 0; i < 17; ++i)
        EXPECT_EQ(piano.GetStringResonanceLevel(i).GetInt(), i < 5 ? 10 * i : 100) << i;
    EXPECT_EQ(piano.GetLastNoteWithDamper().GetInt(), 91);

    // 18 entries: the 18th is ignored.
    for (int i = 5; i < 18; ++i)
        message.add_string_resonance_tone_level_percent()->set_value(33.0f);
    piano.Recall(message);
    EXPECT_EQ(piano.GetStringResonanceLevel(16).GetInt(), 33);

    // The recalls above left 91 here, so it is changed again before the empty message is tried.
    SetInternal(piano.GetLastNoteWithDamper(), 100);
    piano.Recall(TavuProtocolMessage::VldPianoType::default_instance());
    EXPECT_EQ(piano.GetLastNoteWithDamper().GetInt(), 91);
    EXPECT_EQ(piano.GetStringResonanceLevel(0).GetInt(), 100);
    // A new piano has 40 here. Unlike the resonance levels and the last damper note, this setting
    // does not return to its starting value when its field is absent.
    EXPECT_EQ(piano.GetResonanceAttack().GetInt(), 0) << "an absent field recalls its type's default";
}
} // namespace
} // namespace Quorvane
