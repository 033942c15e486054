/*
 * Checks a voice assignment settings object from the outside: its child list and defaults, the
 * parameters that the assign mode enables or disables, the text and limits of its descriptors, and
 * its stored protobuf form. The tests that need settings build their own object, so no changed
 * value passes from one to the next, while descriptors are read through shared static instances.
 * The storage tests go both ways, from parameters through Store into a message and from a message
 * through Recall back into parameters, including messages with missing or out-of-range values.
 */
#include <gtest/gtest.h>

#include "Bank/VoiceAssignmentSettings.h"
#include "BankTestSupport.h"

namespace Quorvane
{
namespace
{

// Wraps a plain int in a ParameterValue and sets it as an internal change, so enum, count, cents
// and on/off parameters can all be set the same way.
void SetSetting(ParameterBase& parameter, int value)
{
    parameter.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
}

TEST(VoiceAssignmentSettingsTest, ChildrenInOrderWithTheirDefaults)
{
    VoiceAssignmentSettings settings;
    EXPECT_STREQ(settings.GetName(), "Voice Assign Mode");
    // Names are compared by index, so inserting or moving a child breaks every entry from that
    // position on. The second child carries the same name as the settings object itself.
    const char* const names[] = {"Stealing Priority",
                                 "Voice Assign Mode",
                                 "Single Trigger",
                                 "Max # of Notes",
                                 "Mono Legato",
                                 "Mono Priority",
                                 "# of Unison Voices",
                                 "Unison Detune",
                                 "Unison Thickness",
                                 "Unison Stereo Spread",
                                 "Chord",
                                 "Chord Mode",
                                 "Hold",
                                 "Hold Range"};
    // A wrong count ends the test here, before the loop asks for a child that does not exist.
    ASSERT_EQ(settings.GetNumChildObjects(), 14);
    for (int i = 0; i < 14; ++i)
        EXPECT_STREQ(settings.GetMutableChildObject(i)->GetName(), names[i]) << i;
    EXPECT_EQ(settings.GetVoiceAssignMode().GetInt(), VoiceAssignModeDescriptor::ModePoly);
    EXPECT_EQ(settings.GetMonoPriority().GetInt(), MonoPriorityDescriptor::PriorityLast);
    EXPECT_EQ(settings.GetMaxNumNotes().GetInt(), 0);
    EXPECT_EQ(settings.GetNumUnisonVoices().GetInt(), 1);
    EXPECT_EQ(settings.GetHoldRange().GetBottom(), 0);
    EXPECT_EQ(settings.GetHoldRange().GetTop(), 127);
    EXPECT_EQ(settings.GetChord().GetNumNotes(), 0);
    EXPECT_EQ(settings.GetMonoPriority().ConvertValueToText(settings.GetMonoPriority().GetValue()), "Last");
}

TEST(VoiceAssignmentSettingsTest, MonoSwitchesTheDependentParameters)
{
    VoiceAssignmentSettings settings;
    // No mode has been set yet, so these three checks cover the enabled states that construction
    // itself must establish for the default poly mode.
    EXPECT_TRUE(settings.GetMaxNumNotes().IsEnabled());
    EXPECT_FALSE(settings.GetMonoLegato().IsEnabled());
    EXPECT_FALSE(settings.GetMonoPriority().IsEnabled());
    SetSetting(settings.GetVoiceAssignMode(), VoiceAssignModeDescriptor::ModeMono);
    EXPECT_FALSE(settings.GetMaxNumNotes().IsEnabled());
    EXPECT_TRUE(settings.GetMonoLegato().IsEnabled());
    EXPECT_TRUE(settings.GetMonoPriority().IsEnabled());
    // Going back to poly shows that the dependency works in both directions and that mono leaves
    // nothing latched.
    SetSetting(settings.GetVoiceAssignMode(), VoiceAssignModeDescriptor::ModePoly);
    EXPECT_TRUE(settings.GetMaxNumNotes().IsEnabled());
    EXPECT_FALSE(settings.GetMonoLegato().IsEnabled());
}

TEST(VoiceAssignmentSettingsTest, DescriptorsTextAndLimits)
{
    const MaxNumNotesDescriptor& notes = MaxNumNotesDescriptor::sInstance;
    EXPECT_STREQ(notes.GetName(), "Voice Assign Max Num Notes");
    // Zero is a special value shown as a word instead of a number, and parsing that word must give
    // zero again.
    EXPECT_EQ(notes.ConvertValueToText(ParameterValue(0)), "Dynamic");
    EXPECT_EQ(notes.ConvertValueToText(ParameterValue(12)), "12");
    EXPECT_EQ(notes.ConvertTextToValue("Dynamic").GetInt32(), 0);
    EXPECT_EQ(notes.ConvertTextToValue("7").GetInt32(), 7);
    // Text above the limit is clamped, not rejected: 99 becomes 64.
    EXPECT_EQ(notes.ConvertTextToValue("99").GetInt32(), 64);
    EXPECT_TRUE(notes.CanModulate());

    const NumUnisonVoicesDescriptor& unison = NumUnisonVoicesDescriptor::sInstance;
    EXPECT_EQ(unison.GetMinValue(), 1);
    EXPECT_EQ(unison.GetMaxValue(), 16);
    const UnisonDetuneDescriptor& detune = UnisonDetuneDescriptor::sInstance;
    EXPECT_EQ(detune.GetMaxValue(), 200);
    EXPECT_EQ(detune.GetUnitText(), "cents");
    // Detune is stored as a float in unscaled cents, so 15 is written as 15.0.
    EXPECT_EQ(detune.ConvertValueToStorage(ParameterValue(15)).GetFloat(), 15.0f);
    EXPECT_STREQ(VoiceAssignModeDescriptor::sInstance->GetName(), "Voice Assign Mode");
    EXPECT_STREQ(MonoPriorityDescriptor::sInstance->GetName(), "Mono Priority");
}

TEST(VoiceAssignmentSettingsTest, StoredFormDecodesAndRoundTrips)
{
    VoiceAssignmentSettings settings;
    // Mode, priority and voice count are moved off their defaults (poly, last, 1), so a Store that
    // skipped one of them could not pass by accident.
    SetSetting(settings.GetVoiceAssignMode(), VoiceAssignModeDescriptor::ModeMono);
    SetSetting(settings.GetMonoPriority(), MonoPriorityDescriptor::PriorityHigh);
    SetSetting(settings.GetUnisonDetune(), 25);
    SetSetting(settings.GetNumUnisonVoices(), 3);
    SetSetting(settings.GetHold(), 1);
    // A new chord has no notes, so they must be created before GetNote(1) can reach the second
    // one.
    settings.GetChord().CreateChildObjectsAt(-1, 2, Object::ChangeTypeInternal);
    SetSetting(settings.GetChord().GetNote(1)->GetNoteOffset(), 7);

    TavuProtocolMessage::VoiceAssignmentSettings message;
    settings.Store(message);
    EXPECT_EQ(message.mode().value(), TavuProtocolMessage::VoiceAssignmentSettings::MODE_MONO);
    EXPECT_EQ(message.mono_priority().value(),
              TavuProtocolMessage::VoiceAssignmentSettings::MONO_PRIORITY_HIGH);
    // 25 is exactly representable as a float, so an exact comparison works.
    EXPECT_EQ(message.unison_detune_cents().value(), 25.0f);
    // The hold range was never touched here, yet it must still be written.
    EXPECT_TRUE(message.has_hold_range());
    EXPECT_TRUE(message.has_chord());
    EXPECT_FALSE(message.has_deprecated_field());
    // The decoded text checks field names and nesting as well as values. The last search includes
    // a line break and a two-space indent, so it also depends on the decoder's layout.
    const std::string text = BankTest::Decode(message, "Bank/VoiceAssignmentSettings.proto");
    EXPECT_NE(text.find("chord {"), std::string::npos) << text;
    EXPECT_NE(text.find("hold_range {"), std::string::npos) << text;
    EXPECT_NE(text.find("num_unison_voices {\n  value: 3"), std::string::npos) << text;

    VoiceAssignmentSettings copy;
    copy.Recall(message);
    EXPECT_EQ(copy.GetVoiceAssignMode().GetInt(), VoiceAssignModeDescriptor::ModeMono);
    EXPECT_EQ(copy.GetMonoPriority().GetInt(), MonoPriorityDescriptor::PriorityHigh);
    EXPECT_EQ(copy.GetUnisonDetune().GetInt(), 25);
    EXPECT_EQ(copy.GetHold().GetInt(), 1);
    // Stops the test if the notes were not recreated, since the next line uses index 1.
    ASSERT_EQ(copy.GetChord().GetNumNotes(), 2);
    EXPECT_EQ(copy.GetChord().GetNote(1)->GetNoteOffset().GetInt(), 7);
    // Mono legato starts out disabled in a new object, so this shows that recalling mono mode also
    // updates the dependent parameters.
    EXPECT_TRUE(copy.GetMonoLegato().IsEnabled());
}

TEST(VoiceAssignmentSettingsTest, BadAndMissingStoredValues)
{
    VoiceAssignmentSettings settings;
    TavuProtocolMessage::VoiceAssignmentSettings message;
    // Unknown enum numbers fall back to the defaults, poly and last, whereas the numeric fields
    // below are clamped to the nearest limit: 1000 gives 64 and -3 gives 1.
    message.mutable_mode()->set_value(7);
    message.mutable_mono_priority()->set_value(9);
    message.mutable_max_num_notes()->set_value(1000);
    message.mutable_num_unison_voices()->set_value(-3);
    // This is far beyond the range of int, and converting such a float to int is undefined in C++,
    // so the limit of 200 has to be applied before any conversion.
    message.mutable_unison_detune_cents()->set_value(1e30f);
    settings.Recall(message);
    EXPECT_EQ(settings.GetVoiceAssignMode().GetInt(), VoiceAssignModeDescriptor::ModePoly);
    EXPECT_EQ(settings.GetMonoPriority().GetInt(), MonoPriorityDescriptor::PriorityLast);
    EXPECT_EQ(settings.GetMaxNumNotes().GetInt(), 64);
    EXPECT_EQ(settings.GetNumUnisonVoices().GetInt(), 1);
    EXPECT_EQ(settings.GetUnisonDetune().GetInt(), 200);

    // The message default of the priority is "Low"; a missing field or
    // message means "Last".
    SetSetting(settings.GetMonoPriority(), MonoPriorityDescriptor::PriorityLow);
    // The default instance has no field set. Priority was low just before, so Recall must actively
    // reset it, not leave absent fields alone.
    settings.Recall(TavuProtocolMessage::VoiceAssignmentSettings::default_instance());
    EXPECT_EQ(settings.GetMonoPriority().GetInt(), MonoPriorityDescriptor::PriorityLast);
    SetSetting(settings.GetMonoPriority(), MonoPriorityDescriptor::PriorityLow);
    TavuProtocolMessage::VoiceAssignmentSettings withoutPriority;
    // With the mode present the message is no longer empty, which covers a missing priority field
    // apart from a wholly empty message.
    withoutPriority.mutable_mode()->set_value(1);
    settings.Recall(withoutPriority);
    EXPECT_EQ(settings.GetMonoPriority().GetInt(), MonoPriorityDescriptor::PriorityLast);
    EXPECT_EQ(settings.GetMonoPriority().GetNumChildObjects(), 0);
    // A stored "Low" stays "Low".
    TavuProtocolMessage::VoiceAssignmentSettings low;
    // Calling the mutable accessor makes the submessage present even though its value is 0. That
    // presence, not the number, separates a stored low from a missing priority.
    low.mutable_mono_priority()->set_value(0);
    settings.Recall(low);
    EXPECT_EQ(settings.GetMonoPriority().GetInt(), MonoPriorityDescriptor::PriorityLow);
}

} // namespace
} // namespace Quorvane
