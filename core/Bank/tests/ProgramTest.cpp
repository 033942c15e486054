/*
 * Builds Program objects and checks them as containers of child settings: the order and defaults
 * of the children, how modulation source ids resolve, what goes into and comes back from the
 * protobuf message, which changes release voices, and how a database copy remembers its origin.
 * Parameters are set directly, then read back through getters or through a stored message that a
 * second Program recalls. Programs here stand alone except in the fixture test, where a
 * Performance serves as the fallback context for ids the program does not answer itself.
 */
#include "Bank/Program.h"
#include "Bank/Performance.h"
#include "Engine/DspSharedMemHostInterface.h"
#include "Engine/tests/TempPlatformRoot.h"
#include "Object/TavuUuid.h"

#include "Bank/Program.pb.h"
#include "BankTestSupport.h"
#include "SoundLibraryFixture.h"
#include "SubRate/VoiceModels/tests/support/HandTickedPerformance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace Quorvane
{
namespace
{

// The integer is in the parameter's own unit, which can differ from the stored one: 125 for the
// random pitch range is stored as 12.5.
void SetProgramValue(Object& parameter, int value)
{
    parameter.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
}

TEST(ProgramTest, ChildrenInOrderAndDefaults)
{
    Program program;
    // The position in this array is the child index, so adding or moving a child in Program shifts
    // the entries after it. The index is printed on a mismatch.
    const char* const names[] = {"Name",
                                 "Voice Assign Mode",
                                 "Macro Modifiers",
                                 "Patches",
                                 "Modulators",
                                 "Modulation Matrix",
                                 "Effect Rack",
                                 "Scale List",
                                 "Scale",
                                 "Transpose",
                                 "Random Pitch Range",
                                 "Volume",
                                 "Mixer MIDI Control"};
    // Asserted, not just expected, because the loop below dereferences a child at each of these
    // indices.
    ASSERT_EQ(program.GetNumChildObjects(), 13);
    for (int i = 0; i < 13; ++i)
        EXPECT_STREQ(program.GetMutableChildObject(i)->GetName(), names[i]) << i;
    EXPECT_EQ(program.GetNameParameter().GetValue().GetString(), "Test Name");
    EXPECT_EQ(program.GetStorageVersion(), 2);
    // The types come back as a bare pointer without a length, so the zero after the two types is
    // what marks the end for a reader.
    const int* types = program.GetAssociatedDatabaseTypes();
    EXPECT_EQ(types[0], TavuProtocolMessage::SoundDatabase::DATA_TYPE_PROGRAM);
    EXPECT_EQ(types[1], TavuProtocolMessage::SoundDatabase::DATA_TYPE_PERFORMANCE);
    EXPECT_EQ(types[2], 0);

    // The descriptor carries its own name, separate from the child's: the child called "Transpose"
    // above has the descriptor "Pitch Transpose".
    EXPECT_STREQ(program.GetTranspose().GetParameterDescriptor()->GetName(), "Pitch Transpose");
    EXPECT_EQ(program.GetTranspose().GetParameterDescriptor()->GetMinValue(), -60);
    EXPECT_FALSE(program.GetTranspose().GetParameterDescriptor()->CanModulate());
    EXPECT_STREQ(program.GetRandomPitchRange().GetParameterDescriptor()->GetName(), "Program Random Pitch");
    // In the parameter's own unit; by the scaling seen in the stored form, 500 corresponds to 50.0
    // in a message.
    EXPECT_EQ(program.GetRandomPitchRange().GetParameterDescriptor()->GetMaxValue(), 500);
    EXPECT_TRUE(program.GetRandomPitchRange().GetParameterDescriptor()->CanModulate());
    EXPECT_STREQ(program.GetVolume().GetParameterDescriptor()->GetName(), "Program Volume");
    EXPECT_EQ(program.GetVolume().GetInt(), 0);
    EXPECT_TRUE(program.GetScale().CanModulate());
    EXPECT_EQ(program.GetPatches().GetMaxNumObjects(), 10);
    // The return value is the number of patches really created, and the new patch is named after
    // its index.
    EXPECT_EQ(program.GetPatches().CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal), 1);
    EXPECT_STREQ(program.GetPatches().GetPatch(0)->GetName(), "0");

    // The switches of a program's mixer MIDI control are on.
    MixerMidiControl& control = program.GetMixerMidiControl();
    EXPECT_TRUE(control.IsCc7Enabled());
    EXPECT_TRUE(control.IsCc10Enabled());
    EXPECT_TRUE(control.IsCc11Enabled());
}

TEST(ProgramTest, ModulationContextAnswersTheMacrosFirst)
{
    Program program;
    MacroModifiers& macros = program.GetMacroModifiers();
    // The nine fixed macros take ids 256 to 264, and the id minus 256 is the enum value. Comparing
    // addresses shows that the program hands out the macro itself and not a copy.
    for (int id = 256; id <= 264; ++id)
        EXPECT_EQ(program.GetModulationSource(id),
                  &macros.GetMacro(static_cast<MacroModifiers::Macro>(id - 256)))
            << id;
    // The eight assignable macros follow directly, with 265 as their base: id 269 is assignable
    // macro 4.
    for (int id = 265; id <= 272; ++id)
        EXPECT_EQ(program.GetModulationSource(id), &macros.GetAssignableMacro(id - 265)) << id;
    EXPECT_EQ(program.GetModulationSource(256)->GetModulatorName(), "Macro Attack");
    // Other ids go through the context: its fixed sources, its (empty)
    // modulator slots, then the fallback.
    EXPECT_NE(program.GetModulationSource(ModulationSourceIds::Off), nullptr);
    // 307 is the first modulator slot, still empty, and 275 lies in the gap between the last macro
    // id, 272, and the slots. With no fallback context to ask, both end in null.
    EXPECT_EQ(program.GetModulationSourceInContext(307), nullptr);
    EXPECT_EQ(program.GetModulationSourceInContext(275), nullptr);
    EXPECT_EQ(program.GetFallbackContext(), nullptr);
    EXPECT_EQ(program.GetFirstModulationSourceId(), 307);
    // Both ends are inclusive, so ids 307 to 338 make 32 modulator slots.
    EXPECT_EQ(program.GetMaxModulationSourceId(), 338);
}

// Counts notifications without looking at which descriptor sent them, so a test compares the count
// before and after a change.
class SourceListListener : public ParameterDescriptor::Listener
{
  public:
    void ParameterDescriptorChanged(const ParameterDescriptor*) override { ++changes; }
    int changes = 0;
};

TEST(ProgramTest, SourceListsFollowAMacrosName)
{
    Program program;
    SourceListListener listener;
    // The listener is a local declared after the program and is destroyed before it. The removal
    // at the end of the test keeps the descriptor from holding a pointer to a dead object.
    program.GetSourceDescriptor().AddDescriptorListener(&listener);
    program.GetMacroModifiers().GetAssignableMacro(4).GetNameParameter().SetValue(
        ParameterValue("Wah"), Object::ChangeTypeInternal, false);
    // The number of notifications one rename causes is left open; only that there is at least one
    // matters.
    EXPECT_GE(listener.changes, 1);
    // Assignable macro 4 has id 265 + 4 = 269, and its text is "Macro " followed by the new name.
    EXPECT_EQ(program.GetSourceDescriptor().ConvertValueToText(ParameterValue(269)), "Macro Wah");
    // The count is taken after the rename, so the check below isolates the transpose change, which
    // has no part in the source list and must not notify.
    const int before = listener.changes;
    SetProgramValue(program.GetTranspose(), 3);
    EXPECT_EQ(listener.changes, before);
    program.GetSourceDescriptor().RemoveDescriptorListener(&listener);
}

// Adds nothing to the base fixture, which supplies the performance; it only gives these tests a
// suite name of their own.
class ProgramInPerformanceTest : public Testing::PerformanceWithImageFixture
{
};

TEST_F(ProgramInPerformanceTest, OtherIdsFallBackToThePerformance)
{
    // The program receives a bare pointer to the performance. As a local of the test body it is
    // destroyed before the fixture's performance.
    Program program("Program", nullptr, performance.get());
    EXPECT_EQ(program.GetPerformance(), performance.get());
    EXPECT_EQ(program.GetFallbackContext(), static_cast<ModulationContext*>(performance.get()));
    // The macros stay the program's own.
    EXPECT_EQ(program.GetModulationSource(260),
              &program.GetMacroModifiers().GetMacro(MacroModifiers::FilterCutoff));
    // Tempo is not a macro id, so the lookup passes on to the performance, and both calls must
    // return the very same object.
    EXPECT_EQ(program.GetModulationSource(ModulationSourceIds::Tempo),
              performance->GetModulationSource(ModulationSourceIds::Tempo));
}

TEST(ProgramTest, StoredFormDecodesWithEverySubMessage)
{
    Program program;
    SetProgramValue(program.GetRandomPitchRange(), 125);
    SetProgramValue(program.GetVolume(), -850);
    SetProgramValue(program.GetTranspose(), -12);
    // Two scales have to exist before selection 1 is set, because the selection is an index into
    // this list and is limited by its length.
    program.GetScaleList().CreateChildObjectsAt(-1, 2, Object::ChangeTypeInternal);
    SetProgramValue(program.GetScale(), 1);
    TavuProtocolMessage::Program message;
    program.Store(message);

    EXPECT_EQ(message.random_pitch_range().value(), 12.5f);
    // The lowest volume is a special case: -850 is not scaled to -85 but written as -1000.
    // Recalling -1000 further down gives -850 again.
    EXPECT_EQ(message.volume_db().value(), -1000.0f);
    EXPECT_EQ(message.transpose_semitones().value(), -12);
    // The list size and the selection are separate fields: two entries, with the zero-based index
    // 1 pointing at the second.
    EXPECT_EQ(message.scale_and_key_size(), 2);
    EXPECT_EQ(message.scale_selection().value(), 1);
    EXPECT_EQ(message.patch_size(), 0);
    // Effect rack, voice assignment, macros and mixer control were never touched in this test, so
    // their presence shows that Store writes sub-messages even when they hold defaults.
    EXPECT_TRUE(message.has_effect_rack());
    EXPECT_TRUE(message.has_voice_assignment_settings());
    EXPECT_TRUE(message.has_macro_modifiers());
    EXPECT_TRUE(message.has_mixer_midi_control());
    EXPECT_TRUE(message.has_random_pitch_range());
    EXPECT_TRUE(message.has_volume_db());
    EXPECT_TRUE(message.has_scale_selection());
    EXPECT_TRUE(message.has_transpose_semitones());
    EXPECT_EQ(message.name(), "Test Name");
    // Number 6 has no field in the schema. Protobuf text prints an unknown field by its number, so
    // the search for "6:" below would catch one that was written anyway.
    EXPECT_EQ(TavuProtocolMessage::Program::descriptor()->FindFieldByNumber(6), nullptr);

    const std::string text = BankTest::Decode(message, "Bank/Program.proto");
    EXPECT_NE(text.find("name: \"Test Name\""), std::string::npos) << text;
    EXPECT_NE(text.find("random_pitch_range {\n  value: 12.5"), std::string::npos) << text;
    EXPECT_NE(text.find("volume_db {\n  value: -1000"), std::string::npos) << text;
    EXPECT_NE(text.find("voice_assignment_settings {"), std::string::npos) << text;
    EXPECT_NE(text.find("macro_modifiers {"), std::string::npos) << text;
    EXPECT_NE(text.find("mixer_midi_control {"), std::string::npos) << text;
    EXPECT_NE(text.find("effect_rack {"), std::string::npos) << text;
    EXPECT_EQ(text.find("\n6:"), std::string::npos) << text;

    // A fresh program starts from defaults, so the values checked below can only have come from
    // the message.
    Program copy;
    copy.Recall(message);
    EXPECT_EQ(copy.GetRandomPitchRange().GetInt(), 125);
    EXPECT_EQ(copy.GetVolume().GetInt(), -850);
    EXPECT_EQ(copy.GetTranspose().GetInt(), -12);
    EXPECT_EQ(copy.GetScaleList().GetNumChildObjects(), 2);
    EXPECT_EQ(copy.GetScale().GetInt(), 1);
}

TEST(ProgramTest, AbsentMessagesRecallDefaults)
{
    Program program;
    // These settings are moved away from their defaults first; otherwise a recall that left absent
    // fields alone would pass unnoticed.
    SetProgramValue(program.GetVolume(), -100);
    SetProgramValue(program.GetMixerMidiControl().GetEnableCc7(), 0);
    SetProgramValue(program.GetVoiceAssignmentSettings().GetMonoPriority(),
                    MonoPriorityDescriptor::PriorityLow);
    program.GetMacroModifiers().GetAssignableMacro(5).GetNameParameter().SetValue(
        ParameterValue("Old"), Object::ChangeTypeInternal, false);
    TavuProtocolMessage::Program message;
    message.set_name("Empty");
    // Patches beyond ten are dropped.
    for (int i = 0; i < 12; ++i)
        message.add_patch()->set_name("P");
    program.Recall(message);
    EXPECT_EQ(program.GetNameParameter().GetValue().GetString(), "Empty");
    EXPECT_EQ(program.GetVolume().GetInt(), 0);
    EXPECT_TRUE(program.GetMixerMidiControl().IsCc7Enabled());
    EXPECT_EQ(program.GetVoiceAssignmentSettings().GetMonoPriority().GetInt(),
              MonoPriorityDescriptor::PriorityLast);
    // Default names count from one while the index counts from zero, so macro 5 goes back to
    // "Assignable 6".
    EXPECT_EQ(program.GetMacroModifiers().GetAssignableMacro(5).GetNameParameter().GetNativeValue(),
              "Assignable 6");
    EXPECT_EQ(program.GetPatches().GetNumChildObjects(), Program::kMaxPatches);

    // Stored values out of range clip; NaN and infinities stay finite.
    TavuProtocolMessage::Program bad;
    // Infinity clips to the upper end of the range, 500, just as a transpose of 1000 below clips
    // to 60.
    bad.mutable_random_pitch_range()->set_value(std::numeric_limits<float>::infinity());
    bad.mutable_volume_db()->set_value(std::numeric_limits<float>::quiet_NaN());
    bad.mutable_transpose_semitones()->set_value(1000);
    // This message brings no scales, so the list is empty and an index of 5 has nothing to point
    // at; it becomes 0.
    bad.mutable_scale_selection()->set_value(5);
    program.Recall(bad);
    EXPECT_EQ(program.GetRandomPitchRange().GetInt(), 500);
    // NaN has no natural place in the range, so the test only requires a result between -850 and 0
    // and does not fix which one.
    EXPECT_GE(program.GetVolume().GetInt(), -850);
    EXPECT_LE(program.GetVolume().GetInt(), 0);
    EXPECT_EQ(program.GetTranspose().GetInt(), 60);
    EXPECT_EQ(program.GetScale().GetInt(), 0);
}

TEST(ProgramTest, WhichSettingChangesReleaseVoices)
{
    // ChangeReleasesVoices reads the current settings, so it answers for a change already made.
    // Hold decides for itself and for both ends of its range, so the same questions are asked with
    // Hold off and then on.
    Program program;
    VoiceAssignmentSettings& settings = program.GetVoiceAssignmentSettings();
    Object& bottom = settings.GetHoldRange().GetBottomParameter();
    Object& top = settings.GetHoldRange().GetTopParameter();
    EXPECT_TRUE(program.ChangeReleasesVoices(&settings.GetSingleTrigger()));
    EXPECT_FALSE(program.ChangeReleasesVoices(&top));
    EXPECT_FALSE(program.ChangeReleasesVoices(&bottom));
    // "Hold" is off: a change of it to off releases.
    EXPECT_TRUE(program.ChangeReleasesVoices(&settings.GetHold()));
    // With Hold on the three answers turn round: switching it on releases nothing, while moving
    // either end of the hold range now does.
    SetProgramValue(settings.GetHold(), 1);
    EXPECT_FALSE(program.ChangeReleasesVoices(&settings.GetHold()));
    EXPECT_TRUE(program.ChangeReleasesVoices(&top));
    EXPECT_TRUE(program.ChangeReleasesVoices(&bottom));
    EXPECT_FALSE(program.ChangeReleasesVoices(&settings.GetMonoLegato()));
    EXPECT_FALSE(program.ChangeReleasesVoices(&program.GetTranspose()));
}

TEST(ProgramTest, CopiedFromUuidRoundTrips)
{
    // Declared first so that the library is in place before the first write and outlives the
    // programs using it.
    BankTest::TemporarySoundLibrary library;
    Program original;
    const std::int64_t row = original.WriteToDatabase(0, nullptr);
    ASSERT_GT(row, 0);
    // A saved copy is a copy of its new record.
    const Poco::UUID uuid = original.GetCopiedFromDatabaseUuid();
    ASSERT_NE(uuid, Poco::UUID::null());
    std::string bytes;
    UuidUtil::CopyToBytes(uuid, bytes);
    // The message field carries the UUID as 16 raw bytes, not as its 36-character text.
    ASSERT_EQ(bytes.size(), 16u);

    TavuProtocolMessage::Program message;
    // The message holds the UUID but no row id, so the row the copy reports below has to be found
    // by looking the UUID up in the library.
    message.set_copied_from_uuid(bytes);
    Program copy;
    copy.Recall(message);
    EXPECT_EQ(copy.GetCopiedFromDatabaseUuid(), uuid);
    EXPECT_EQ(copy.GetCopiedFromDatabaseRowId(), row);
    TavuProtocolMessage::Program stored;
    copy.Store(stored);
    EXPECT_EQ(stored.copied_from_uuid(), bytes);
}

} // namespace
} // namespace Quorvane
