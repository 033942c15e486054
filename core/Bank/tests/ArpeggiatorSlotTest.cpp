// The arpeggiator slot, its pattern objects and their stored forms, without
// a track: the engine's notes go to a recorder.

#include "Bank/ArpeggiatorSlotDescriptors.h"
#include "Bank/DynamicArpeggiator.h"
#include "Database/SoundDatabase.pb.h"
#include "MIDI/MidiMessage.h"
#include "Storage/ObjectInfo.pb.h"

#include "BankTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quorvane
{
namespace
{
// One call of the engine to its owner. Equality covers the three fields, so one comparison checks
// kind, key and velocity together.
struct ArpSlotNote
{
    bool on;
    int note;
    int velocity;
    bool operator==(const ArpSlotNote&) const = default;
};

// Stands in for the track as the engine's owner. Note-ons and note-offs go into one list, which
// keeps the order in which they were called.
class ArpSlotRecorder : public ArpeggiatorOwner
{
  public:
    void OnArpeggiatorNoteOn(int note, int velocity) override { notes.push_back({true, note, velocity}); }
    void OnArpeggiatorNoteOff(int note, int velocity) override { notes.push_back({false, note, velocity}); }
    std::vector<ArpSlotNote> notes;
};

// Takes the base class Object, so the same helper sets slot, pattern, step and fixed-note
// parameters.
void SetArpValue(Object& parameter, int value)
{
    parameter.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
}

// Counts occurrences by searching again one character after each match, so overlapping ones count
// too: "aa" is found twice in "aaa". Callers include the opening brace in the search text to count
// nested messages.
int CountOf(const std::string& text, const std::string& what)
{
    int count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

class ArpeggiatorSlotTest : public ::testing::Test
{
  protected:
    // The engine runs without a clock; the test plays its passes.
    void RunEngine(int passes, int counts)
    {
        // The same count is given to each pass, so RunEngine(3, 60) advances the engine by 180
        // counts in three steps.
        for (int i = 0; i < passes; ++i)
            slot.GetEngine().Process(counts);
    }

    ArpeggiatorSlot slot{nullptr, true};
    ArpSlotRecorder recorder;
};
} // namespace

TEST(ArpeggiatorDescriptors, NamesListsAndStoredNumbers)
{
    using namespace ArpeggiatorSlotDescriptors;
    EXPECT_STREQ(ParamDescArpResolution->GetName(), "Arp Resolution");
    EXPECT_EQ(ParamDescArpResolution->ConvertValueToText(ParameterValue(3)), "1/16");
    // 5 is the index that later tests set through GetMode() to enter "Pattern".
    EXPECT_EQ(ParamDescArpMode->ConvertValueToText(ParameterValue(5)), "Pattern");
    EXPECT_EQ(ParamDescArpType->ConvertValueToText(ParameterValue(1)), "As Played(fill)");
    EXPECT_EQ(ParamDescArpFixedMotion->ConvertValueToText(ParameterValue(1)), "Trigger All Tones");
    // Stored enumeration numbers outside a list read as its first entry.
    EXPECT_EQ(ArpModeParameterDescriptor::sStorageConverter.FromStored(4), 4);
    EXPECT_EQ(ArpModeParameterDescriptor::sStorageConverter.FromStored(9), 0);
    // A negative number falls back just as one past the end does.
    EXPECT_EQ(ArpStepsPerBeatParameterDescriptor::sStorageConverter.FromStored(-1), 0);
    EXPECT_STREQ(ParamDescModulatableArpPitch->GetName(), "Arp Step Pitch");
    EXPECT_TRUE(ParamDescModulatableArpPitch->CanModulate());
    EXPECT_FALSE(ParamDescNonModulatableArpPitch->CanModulate());
    EXPECT_EQ(ParamDescStepMod->GetMinValue(), -64);
    EXPECT_EQ(ParamDescFlam->GetMaxValue(), 99);
    EXPECT_EQ(ParamDescLength->GetMinValue(), 1);
}

TEST(DynamicArpeggiator, ANewSlotIsOffPassesEverythingAndStoresNothing)
{
    DynamicArpeggiator arpeggiator(nullptr);
    arpeggiator.Initialize();
    EXPECT_EQ(arpeggiator.GetType(), ArpeggiatorTypeOff);
    EXPECT_EQ(arpeggiator.GetSlot(), nullptr);
    // True passes the message on. A slot that takes a note returns false instead, as the velocity
    // zero test below shows.
    EXPECT_TRUE(arpeggiator.HandleMidiMessage(nullptr, MidiMessage::NoteOn(0, 60, 100)));
    EXPECT_FALSE(arpeggiator.AreAllKeysAndPedalsReleased());
    EXPECT_FALSE(arpeggiator.IsRunning());
    TavuProtocolMessage::DynamicArpeggiator message;
    arpeggiator.Store(message);
    // Off is stored as no case at all, which takes no bytes. Recall depends on this when it reads
    // an empty message.
    EXPECT_EQ(message.ByteSizeLong(), 0u);

    arpeggiator.SetType(ArpeggiatorTypeStandard);
    ASSERT_NE(arpeggiator.GetSlot(), nullptr);
    EXPECT_STREQ(arpeggiator.GetSlot()->GetName(), "Object");
    EXPECT_TRUE(arpeggiator.AreAllKeysAndPedalsReleased());
    arpeggiator.Store(message);
    // Protobuf numbers a oneof case by its field number, so this pins the field of the standard
    // arpeggiator in the stored format.
    EXPECT_EQ(message.arpeggiator_type_case(), 10);
    const std::string text = BankTest::Decode(message, "Bank/DynamicArpeggiator.proto");
    EXPECT_NE(text.find("arpeggiator_standard {"), std::string::npos) << text;

    // The copy starts Off, so the type checked below can come only from the message.
    DynamicArpeggiator copy(nullptr);
    copy.Initialize();
    copy.Recall(message);
    EXPECT_EQ(copy.GetType(), ArpeggiatorTypeStandard);
    // An absent case must actively set the type back to Off. If Recall skipped it, the Standard
    // slot of the earlier recall would stay.
    copy.Recall(TavuProtocolMessage::DynamicArpeggiator());
    EXPECT_EQ(copy.GetType(), ArpeggiatorTypeOff);
}

// "Use Step Gate" is available only in "Pattern". Leaving that mode saves the flag and sets it to
// 0, and coming back restores it, with the enabled states of the gate parameters following each
// time.
TEST_F(ArpeggiatorSlotTest, ModeAwayFromPatternTakesUseStepGateAlongAndBringsItBack)
{
    EXPECT_FALSE(slot.GetUseStepGate().IsEnabled());
    SetArpValue(slot.GetMode(), 5);
    EXPECT_TRUE(slot.GetUseStepGate().IsEnabled());
    EXPECT_TRUE(slot.GetPattern().GetLength().IsEnabled());
    SetArpValue(slot.GetUseStepGate(), 1);
    EXPECT_FALSE(slot.GetGate().IsEnabled());
    // The marker is in the engine's block at once, with no ProcessSubRate call between the setting
    // and this check.
    EXPECT_EQ(slot.GetEngine().GetEditParameters().gate, ArpParameter::kGateFromStep);

    SetArpValue(slot.GetMode(), 0);
    EXPECT_EQ(slot.GetUseStepGate().GetInt(), 0);
    EXPECT_FALSE(slot.GetUseStepGate().IsEnabled());
    EXPECT_TRUE(slot.GetGate().IsEnabled());
    EXPECT_FALSE(slot.GetPattern().GetLength().IsEnabled());
    SetArpValue(slot.GetEnable(), 1);
    slot.ProcessSubRate();
    // 80 is the untouched value of "Gate", which replaces the marker once the enabled slot has run
    // a pass.
    EXPECT_EQ(slot.GetEngine().GetEditParameters().gate, 80) << "the gate follows \"Gate\" again";

    // The flag reads 0 at this point. Saving it again on a change from mode 0 to 1 would overwrite
    // the saved 1, and the return to "Pattern" would bring back 0.
    SetArpValue(slot.GetMode(), 1); // between two other modes the flag stays saved
    SetArpValue(slot.GetMode(), 5);
    EXPECT_EQ(slot.GetUseStepGate().GetInt(), 1);
    EXPECT_EQ(slot.GetEngine().GetEditParameters().gate, ArpParameter::kGateFromStep);
}

// The velocity comes from one of three sources: the fixed value, the key or the step. Choosing the
// key or the step disables the other two parameters and writes a marker instead of a number into
// the engine's block.
TEST_F(ArpeggiatorSlotTest, VelocitySourcesDisableWhatTheyReplace)
{
    SetArpValue(slot.GetMode(), 5);
    SetArpValue(slot.GetUseStepVelocity(), 1);
    EXPECT_FALSE(slot.GetVelocity().IsEnabled());
    EXPECT_FALSE(slot.GetUseKeyVelocity().IsEnabled());
    EXPECT_EQ(slot.GetEngine().GetEditParameters().velocity, ArpParameter::kVelocityFromStep);
    SetArpValue(slot.GetUseStepVelocity(), 0);
    EXPECT_TRUE(slot.GetVelocity().IsEnabled());
    EXPECT_TRUE(slot.GetUseKeyVelocity().IsEnabled());
    // The chosen source itself must stay enabled, or it could not be switched off again.
    EXPECT_TRUE(slot.GetUseStepVelocity().IsEnabled());

    // Outside "Pattern" too: the key's velocity, then back to all three.
    SetArpValue(slot.GetMode(), 0);
    SetArpValue(slot.GetUseKeyVelocity(), 1);
    EXPECT_FALSE(slot.GetVelocity().IsEnabled());
    EXPECT_FALSE(slot.GetUseStepVelocity().IsEnabled());
    EXPECT_EQ(slot.GetEngine().GetEditParameters().velocity, ArpParameter::kVelocityFromKey);
    SetArpValue(slot.GetUseKeyVelocity(), 0);
    EXPECT_TRUE(slot.GetVelocity().IsEnabled());
    // Unlike "Use Step Gate", this switch is enabled outside "Pattern" as well.
    EXPECT_TRUE(slot.GetUseStepVelocity().IsEnabled());
    EXPECT_TRUE(slot.GetUseKeyVelocity().IsEnabled());
}

// Positive modulation picks a shorter step resolution, while negative modulation leaves the
// resolution alone and cuts the pattern's length.
TEST_F(ArpeggiatorSlotTest, StepLengthModulationShortensStepsOrThePattern)
{
    struct Case
    {
        int resolution;
        int m;
        int code; // the engine's resolution code
    };
    // Codes 6 7 0 1 2 3 4 5 are the steps of 1/48 ... 1/4.
    const Case cases[] = {{3, 32, 1}, {5, 64, 7}, {3, -64, 1}, {7, 0, 5}, {0, 64, 6}, {6, 16, 2}};
    SetArpValue(slot.GetEnable(), 1);
    for (const Case& c : cases)
    {
        // The rule is checked on its own first, then through the slot's parameters and the
        // engine's block, so a failure tells the calculation from the wiring.
        EXPECT_EQ(ArpeggiatorSlot::ResolutionCode(c.resolution, c.m), c.code) << c.resolution << " " << c.m;
        SetArpValue(slot.GetResolution(), c.resolution);
        SetArpValue(slot.GetStepLengthModulation(), c.m);
        slot.ProcessSubRate();
        EXPECT_EQ(slot.GetEngine().GetEditParameters().GetResolutionCode(), c.code);
    }

    // Half of the negative range brings 16 steps down to 4 and the full range to 1. A pattern of 3
    // steps also stops at 1, so the length does not reach 0, and a positive amount leaves it as it
    // was.
    EXPECT_EQ(ArpeggiatorPatternParams::ModulatedLength(16, -32), 4);
    EXPECT_EQ(ArpeggiatorPatternParams::ModulatedLength(16, -64), 1);
    EXPECT_EQ(ArpeggiatorPatternParams::ModulatedLength(3, -64), 1);
    EXPECT_EQ(ArpeggiatorPatternParams::ModulatedLength(16, 64), 16);
    SetArpValue(slot.GetMode(), 5);
    // The closing row returns to 0 and expects 16 again. This holds only if each pass starts from
    // the pattern's own length and not from the shortened one in the record.
    for (const auto& [m, length] : {std::pair{-32, 4}, std::pair{-64, 1}, std::pair{0, 16}})
    {
        SetArpValue(slot.GetStepLengthModulation(), m);
        slot.ProcessSubRate();
        EXPECT_EQ(slot.GetEngine().GetEditPattern().length, length) << m;
    }
}

TEST_F(ArpeggiatorSlotTest, TheBlockIsMarkedChangedOnlyWhenAValueDiffers)
{
    SetArpValue(slot.GetEnable(), 1);
    slot.ProcessSubRate();
    // A reference to the live block, so the later checks see what each further pass writes.
    ArpParameter& block = slot.GetEngine().GetEditParameters();
    EXPECT_EQ(block.changed, 1);
    EXPECT_EQ(block.velocity, 127);
    EXPECT_EQ(block.velocityBottom, 0);
    // The test clears the flag by hand, so a 1 found afterwards must come from the pass that
    // follows.
    block.changed = 0;
    slot.ProcessSubRate();
    EXPECT_EQ(block.changed, 0);
    // One differing value is enough to raise the flag again.
    SetArpValue(slot.GetSwing(), -20);
    slot.ProcessSubRate();
    EXPECT_EQ(block.changed, 1);
    EXPECT_EQ(block.swing, -20);
}

// Pattern edits made in another mode stay in the parameters. Entering "Pattern" therefore has to
// write the complete record, and after that each edit updates its own field.
TEST_F(ArpeggiatorSlotTest, EnteringPatternWritesTheWholeRecord)
{
    const ArpPattern& record = slot.GetEngine().GetEditPattern();
    EXPECT_EQ(record.length, 0) << "zeroed at construction";
    ArpeggiatorPatternParams& pattern = slot.GetPattern();
    SetArpValue(pattern.GetStep(0).GetToneSwitch(2), 1);
    SetArpValue(pattern.GetType(), 2);
    EXPECT_EQ(record.steps[0].toneMask, 0) << "written only while the engine plays the pattern";
    SetArpValue(slot.GetMode(), 5);
    // The switch index is the bit number, so switch 2 gives a mask of 4.
    EXPECT_EQ(record.steps[0].toneMask, 1 << 2);
    EXPECT_EQ(record.GetType(), ArpPattern::TypeRunningUp);
    EXPECT_EQ(record.length, 16);
    EXPECT_EQ(record.steps[0].gate, 80);
    EXPECT_EQ(record.steps[0].velocity, 127);
    // Index 11 is the last of the twelve fixed tones, so the table was filled to its end.
    EXPECT_EQ(record.fixedTones[11], 60);
    // Then field by field.
    SetArpValue(pattern.GetStep(3).GetGateLegato(), 1);
    // Legato shares the gate field and is written as 101 in place of the percentage, which is why
    // the gate parameter is disabled while it is on.
    EXPECT_EQ(record.steps[3].gate, 101);
    EXPECT_FALSE(pattern.GetStep(3).GetGate().IsEnabled());
    SetArpValue(pattern.GetStep(3).GetPitch(), -1250);
    // The parameter counts hundredths: -1250 is -12.5, which becomes -12, where rounding down
    // would give -13.
    EXPECT_EQ(record.steps[3].pitch, -12) << "toward zero";
    SetArpValue(pattern.GetToneMode(), 1);
    EXPECT_TRUE(record.IsFixedToneMode());
    // Motion has a meaning only with fixed tones, so the tone mode switches its enabled state.
    EXPECT_TRUE(pattern.GetFixedNote().GetMotion().IsEnabled());
    SetArpValue(pattern.GetFixedNote().GetMotion(), 1);
    EXPECT_TRUE(record.IsTriggerAllTones());
}

TEST_F(ArpeggiatorSlotTest, VelocityZeroPlaysNoteOnsOfVelocityZero)
{
    // The owner is set before the engine runs, so the first note already reaches the recorder.
    slot.GetEngine().SetOwner(&recorder);
    SetArpValue(slot.GetVelocity(), 0);
    SetArpValue(slot.GetEnable(), 1);
    slot.ProcessSubRate();
    // False keeps the key from going on: the arpeggiator plays it instead.
    EXPECT_FALSE(slot.HandleMidiMessage(nullptr, MidiMessage::NoteOn(0, 60, 100)));
    // Three passes of 60 make 180 counts, more than the 120 of a sixteenth.
    RunEngine(3, 60);
    // Asserted, not expected, because front() on an empty vector is undefined.
    ASSERT_FALSE(recorder.notes.empty());
    // MIDI reads a note-on of velocity 0 as a note-off. Here it must stay a note-on, so the kind
    // is compared along with the velocity.
    EXPECT_EQ(recorder.notes.front(), (ArpSlotNote{true, 60, 0}));
    // The held key counts for the dying hold; its note-off is taken too.
    EXPECT_FALSE(slot.AreAllKeysAndPedalsReleased());
    EXPECT_FALSE(slot.HandleMidiMessage(nullptr, MidiMessage::NoteOff(0, 60, 64)));
    EXPECT_TRUE(slot.AreAllKeysAndPedalsReleased());
    // Controller 7 is not the arpeggiator's concern and goes on.
    EXPECT_TRUE(slot.HandleMidiMessage(nullptr, MidiMessage::ControlChange(0, 7, 100)));
    // 64 is the lowest value that MIDI counts as a pressed pedal. With the key already up, the
    // pedal alone has to hold the state.
    slot.HandleMidiMessage(nullptr, MidiMessage::ControlChange(0, 66, 64));
    EXPECT_FALSE(slot.AreAllKeysAndPedalsReleased()) << "sostenuto down";
}

// The pattern is stored at full size even when nothing was edited: twelve fixed tones and 64 steps
// with twelve tone switches each.
TEST(ArpeggiatorPattern, StoredFormAndDatabaseIdentity)
{
    ArpeggiatorPatternParams pattern;
    EXPECT_EQ(pattern.GetAssociatedDatabaseTypes()[0],
              TavuProtocolMessage::SoundDatabase::DATA_TYPE_ARPEGGIO_PATTERN);
    EXPECT_EQ(pattern.GetAssociatedDatabaseTypes()[0], 6);
    EXPECT_STREQ(pattern.GetStorageTypeName(), "ArpeggiatorPatternParams");
    const TavuProtocolMessage::ObjectInfo* info = pattern.GetObjectInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->collection_name(), "Arpeggio Pattern");
    EXPECT_EQ(info->author(), "Tavu");
    ASSERT_EQ(info->instrument_main_category_size(), 1);
    EXPECT_EQ(info->instrument_main_category(0), "");
    EXPECT_FALSE(pattern.GetFixedNote().GetMotion().IsEnabled());

    TavuProtocolMessage::ArpeggiatorPatternParams message;
    pattern.Store(message);
    const std::string text = BankTest::Decode(message, "Bank/Arpeggiator.proto");
    // The cut keeps a failure message short, as the full text holds 768 tone switches.
    EXPECT_EQ(CountOf(text, "fixed_tone {"), 12) << text.substr(0, 400);
    EXPECT_EQ(CountOf(text, "step_params {"), 64);
    EXPECT_EQ(CountOf(text, "tone_enable {"), 64 * 12);
}

// Recall must cope with lists of the wrong size. Entries beyond the pattern's own size are
// dropped, and steps missing from the message are cleared.
TEST(ArpeggiatorPattern, RecallCutsLongListsAndResetsTheStepsNotStored)
{
    TavuProtocolMessage::ArpeggiatorPatternParams message;
    message.mutable_length()->set_value(12);
    message.mutable_arp_type()->set_value(9); // outside the list
    for (int s = 0; s < 16; ++s)
    {
        TavuProtocolMessage::ArpeggiatorStepParams* step = message.add_step_params();
        step->mutable_gate_percent()->set_value(55);
        step->mutable_velocity()->set_value(90);
        // One of the twelve switches is stored for each step.
        step->add_tone_enable()->set_value(1);
    }
    for (int t = 0; t < 14; ++t)
        message.mutable_fixed_note_params()->add_fixed_tone()->set_value(40 + t);

    ArpeggiatorPatternParams pattern;
    // These two values are set beforehand so that a step or tone which Recall failed to touch
    // would show.
    SetArpValue(pattern.GetStep(20).GetToneSwitch(0), 1);
    SetArpValue(pattern.GetFixedNote().GetTone(11), 70);
    pattern.Recall(message);
    EXPECT_EQ(pattern.GetLength().GetInt(), 12);
    EXPECT_EQ(pattern.GetType().GetInt(), 0);
    EXPECT_EQ(pattern.GetStep(15).GetGate().GetInt(), 55);
    EXPECT_EQ(pattern.GetStep(15).GetToneSwitch(0).GetInt(), 1);
    // The first step missing from the message, the one edited above and the last. They read 0, not
    // the gate of 80 and velocity of 127 that a new pattern has.
    for (int s : {16, 20, 63})
    {
        EXPECT_EQ(pattern.GetStep(s).GetGate().GetInt(), 0) << s;
        EXPECT_EQ(pattern.GetStep(s).GetVelocity().GetInt(), 0) << s;
        for (int t = 0; t < 12; ++t)
            EXPECT_EQ(pattern.GetStep(s).GetToneSwitch(t).GetInt(), 0) << s << " " << t;
    }
    // The stored tones run from 40 to 53, so index 11 gets 40 + 11 = 51, and 52 and 53 are
    // dropped.
    EXPECT_EQ(pattern.GetFixedNote().GetTone(11).GetInt(), 51) << "the first 12 stored tones";

    // More than 64 steps: the first 64 count.
    TavuProtocolMessage::ArpeggiatorPatternParams longer;
    // The surplus steps carry 50, so one of them landing on the last step would not read 10.
    for (int s = 0; s < 70; ++s)
        longer.add_step_params()->mutable_flam()->set_value(s < 64 ? 10 : 50);
    pattern.Recall(longer);
    EXPECT_EQ(pattern.GetStep(63).GetFlam().GetInt(), 10);
    EXPECT_EQ(pattern.GetLength().GetInt(), 1) << "a missing length reads as 0, clipped to 1";
}

TEST_F(ArpeggiatorSlotTest, StoreAndRecallRoundTrip)
{
    SetArpValue(slot.GetMode(), 5);
    SetArpValue(slot.GetUseStepGate(), 1);
    SetArpValue(slot.GetOctave(), 2);
    SetArpValue(slot.GetSwing(), -30);
    SetArpValue(slot.GetScanZone().GetKeyBottom(), 36);
    SetArpValue(slot.GetPattern().GetStep(5).GetFlam(), -40);
    SetArpValue(slot.GetStepLengthModulation(), -16);
    TavuProtocolMessage::Arpeggiator message;
    slot.Store(message);
    const std::string text = BankTest::Decode(message, "Bank/Arpeggiator.proto");
    // "on_off" was not set in this test and is stored all the same.
    for (const char* field :
         {"on_off", "gate_use_step", "scan_zone_params", "pattern_params", "step_length_mod", "mode"})
        EXPECT_NE(text.find(field), std::string::npos) << field;
    EXPECT_EQ(text.find("pattern_uuid"), std::string::npos);

    ArpeggiatorSlot copy(nullptr, false);
    copy.Recall(message);
    EXPECT_EQ(copy.GetMode().GetInt(), 5);
    EXPECT_EQ(copy.GetUseStepGate().GetInt(), 1);
    // The enabled state is not a stored value: it has to follow from the recalled mode and flag.
    EXPECT_FALSE(copy.GetGate().IsEnabled());
    EXPECT_EQ(copy.GetOctave().GetInt(), 2);
    EXPECT_EQ(copy.GetSwing().GetInt(), -30);
    EXPECT_EQ(copy.GetScanZone().GetKeyBottom().GetInt(), 36);
    EXPECT_EQ(copy.GetStepLengthModulation().GetInt(), -16);
    EXPECT_EQ(copy.GetEngine().GetEditPattern().steps[5].flam, -40) << "the record follows the recall";
    // The octave range is in the block although the copy has not run a ProcessSubRate pass.
    EXPECT_EQ(copy.GetEngine().GetEditParameters().GetOctaveRange(), 2);
}
} // namespace Quorvane
