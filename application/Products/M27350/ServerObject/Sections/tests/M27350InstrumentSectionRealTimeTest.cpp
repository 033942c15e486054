/*
 * Drives piano sections against a selected performance and checks what ends up on its tracks. The
 * tests store programs and performances in the database, select a performance, hang a section on
 * it, fill its variation lists with row ids and change the section's parameters as a user would.
 * The electric piano works on track index 1 and the acoustic piano on index 2, so the track types
 * given to a performance decide what a section can play. Loads come later and are awaited with
 * WaitFor, while the held performance is read inside OnSubRate. The last tests send pitch-wheel
 * messages and follow the switch they drive.
 */
#include "application/Products/M27350/ServerObject/Sections/M27350InstrumentSection.h"

#include "SectionPerformanceFixture.h"

#include "Bank/InstrumentTrack.h"
#include "Bank/Program.h"
#include "Database/SoundList.pb.h"
#include "MIDI/MidiMessage.h"
#include "Object/SoundList.h"
#include "Storage/ObjectInfo.pb.h"
#include "SubRate/VoiceModels/DynamicProgramPatch.h"
#include "SubRate/VoiceModels/RQ1/VoiceModelRQ1.h"

#include <gtest/gtest.h>

// Paced by the wall clock: the 100 ms settling of a selection, the 300 ms
// recall after a program change and the DSP stand-in's ticks.
namespace Quorvane::SectionTest
{
namespace
{
using M27350::AcousticPianoSection;
using M27350::ElectricPianoSection;
using M27350::InstrumentSection;

// The helpers rely on OnSubRate finishing its callback before it returns: they capture locals by
// reference and read them straight afterwards.
class InstrumentSectionTest : public SectionPerformanceTest
{
  protected:
    // Returns the row id that the variation lists and CopiedRow work with. A firstPatchModel of 0
    // means no patch is added, so a voice model can be asked for only by a nonzero index.
    int64_t WriteProgram(const char* name, bool dynamics = false, int firstPatchModel = 0)
    {
        Program program("Stored");
        if (firstPatchModel != 0)
        {
            program.GetPatches().CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal);
            program.GetPatches().GetPatch(0)->SetType(firstPatchModel);
        }
        program.GetNameParameter().SetValue(ParameterValue(std::string(name)), Object::ChangeTypeInternal,
                                            false);
        if (dynamics)
        {
            // Starts from the info the program already has, because SetObjectInfo is handed a
            // whole message and not just the tags. The dynamics tag goes in behind another tag, so
            // finding it means looking past the first one.
            TavuProtocolMessage::ObjectInfo info;
            if (const TavuProtocolMessage::ObjectInfo* old = program.GetObjectInfo())
                info = *old;
            info.add_tag("Warm");
            info.add_tag("DynamicsFX");
            program.SetObjectInfo(info);
        }
        return program.WriteToDatabase(0, nullptr);
    }
    // Items are appended, but the rows are written from index 0, so the list has to be empty
    // beforehand. A row of 0 makes an entry without a program, which still takes up a number.
    void Fill(InstrumentSection& section, int type, const std::vector<int64_t>& rows)
    {
        SoundList* list = section.GetVariations().GetChild(type);
        list->GetItems().CreateChildObjectsAt(-1, static_cast<int>(rows.size()), Object::ChangeTypeInternal);
        for (std::size_t i = 0; i < rows.size(); ++i)
            list->GetItem(static_cast<int>(i))
                ->SetValue(ParameterValue(static_cast<long long>(rows[i])), Object::ChangeTypeInternal,
                           false);
    }
    // The empty sub-rate call after the change gives the sub-rate side a turn before the caller
    // checks anything.
    void SetUser(Object& object, int value)
    {
        object.SetValue(ParameterValue(value), Object::ChangeTypeUser, false);
        OnSubRate([] {});
    }
    // Tells which stored program the track's current one was copied from. The result is -1 when
    // the track is no instrument track or holds no program, so WaitFor can poll it while a load is
    // pending.
    int64_t CopiedRow(int trackIndex)
    {
        int64_t row = -1;
        OnSubRate(
            [&]
            {
                auto* track = dynamic_cast<InstrumentTrack*>(TrackOf(Held(), trackIndex));
                if (track != nullptr && track->GetProgram() != nullptr)
                    row = track->GetProgram()->GetCopiedFromDatabaseRowId();
            });
        return row;
    }
    // A pitch-wheel message as the bend lever sends it.
    static MidiMessage Wheel(int value)
    {
        // The 14-bit value is sent low seven bits first: the centre, 8192, becomes 0x00 0x40 and
        // 16383 becomes 0x7F 0x7F. Values must stay within 0 to 16383.
        const uint8_t bytes[] = {0xE0, static_cast<uint8_t>(value & 0x7F), static_cast<uint8_t>(value >> 7)};
        return MidiMessage(bytes, 3);
    }
    // Counts only the current transaction, so a test opens a new one before the changes it wants
    // counted.
    int UserActions()
    {
        int actions = 0;
        OnSubRate([&] { actions = Held()->GetPerformanceUndoManager().GetNumActionsInCurrentTransaction(); });
        return actions;
    }
};

// Checks the fixed set-up of a section first, then a round trip of its lists through the stored
// message.
TEST_F(InstrumentSectionTest, NamesListsAndStoredVariations)
{
    // An index outside the names gives an empty string and not a null pointer; EXPECT_STREQ would
    // tell the two apart.
    EXPECT_STREQ(InstrumentSection::GetSectionName(2), "Acoustic Piano");
    EXPECT_STREQ(InstrumentSection::GetSectionName(4), "");
    EXPECT_STREQ(InstrumentSection::GetSectionName(-1), "");
    auto section = Hang<AcousticPianoSection>();
    ASSERT_EQ(section->GetVariations().GetNumChildObjects(), 3);
    const char* names[] = {"GRAND", "UPRIGHT", "E. GRAND"};
    for (int i = 0; i < 3; ++i)
    {
        SoundList* list = section->GetVariations().GetChild(i);
        EXPECT_EQ(list->GetNameParameter().GetNativeValue(), names[i]);
        EXPECT_TRUE(list->IsSystemList());
        EXPECT_EQ(section->GetLastVariation(i), 0);
    }
    EXPECT_EQ(section->GetCategory().GetInt(), 0);
    // The lookup is by path text, so renaming one of these parameters fails here, with the path
    // printed.
    for (const char* path : {"Section On/Off", "Section Volume", "Variations", "Type", "Preset Variation",
                             "Variation Number", "Variation Name", "Before Performance Variation Number"})
        EXPECT_NE(section->GetMutableChildObjectByPath(path), nullptr) << path;

    const int64_t kept = WriteProgram("Kept");
    // Only the third list has an entry before the recall, which is what lets the end of the test
    // tell a kept list from a replaced one.
    Fill(*section, 2, {kept});
    TavuProtocolMessage::SoundLists stored;
    // Each pass takes just the first list of a separate section, so the message ends up with two
    // lists for three types. Recalling it fills types 0 and 1 with two entries each and does not
    // reach type 2.
    for (const int64_t row : {WriteProgram("One"), WriteProgram("Two")})
    {
        InstrumentSection other(M27350::kTrackRoleOrgan, &AcousticPianoSection::GetTypeDescriptor());
        // The same row is entered twice on purpose: duplicates stay separate entries, hence the
        // count of 2 after the recall.
        Fill(other, 0, {row, row});
        TavuProtocolMessage::SoundLists one;
        other.StoreVariations(one);
        ASSERT_EQ(one.list_size(), 3);
        *stored.add_list() = one.list(0);
    }
    section->RecallVariations(stored);
    EXPECT_EQ(section->GetVariations().GetChild(0)->GetNumItems(), 2);
    EXPECT_EQ(section->GetVariations().GetChild(1)->GetNumItems(), 2);
    ASSERT_EQ(section->GetVariations().GetChild(2)->GetNumItems(), 1) << "beyond the message: kept";
    EXPECT_EQ(section->GetVariations().GetChild(2)->GetItem(0)->GetRowId(), kept);
}

// The number runs zero-based through all lists in order. With 3, 2 and 4 entries, type 0 covers 0
// to 2, type 1 covers 3 and 4, and type 2 covers 5 to 8. Entries with row 0 count like others.
TEST_F(InstrumentSectionTest, ConsecutiveNumbersCountThroughTheLists)
{
    const int64_t row = WritePerformance("Pianos", {TrackTypeInstrument, TrackTypeInstrument});
    Select(row);
    ASSERT_TRUE(Holds(row));
    auto section = Hang<ElectricPianoSection>();
    Fill(*section, 0, {0, 0, 0});
    Fill(*section, 1, {0, 0});
    Fill(*section, 2, {0, 0, 0, 0});
    // The head is the sum of the lists before it, 3 + 2 = 5; the end of type 1 is that sum less
    // one, 4.
    EXPECT_EQ(section->CalculateCategoryHeadNumber(2), 5);
    EXPECT_EQ(section->CalculateCategoryEndNumber(1), 4);
    // The count is taken when the section next shows a number.
    SetUser(section->GetCategory(), 1);
    // Going by way of type 1 makes this a real change and leaves the first list selected. The new
    // maximum, 9 entries less one, shows up later and so is awaited.
    SetUser(section->GetCategory(), 0);
    ASSERT_TRUE(
        BankTest::WaitFor([&] { return section->GetVariationNumberDescriptor().GetMaxValue() == 8; }));

    // Number 4 lies past the three entries of type 0, so it resolves to type 1 at position 4 - 3 =
    // 1. The text is one-based and reads "5".
    SetUser(section->GetVariationNumber(), 4);
    EXPECT_EQ(section->GetCategory().GetInt(), 1);
    EXPECT_EQ(section->GetPresetVariation().GetInt(), 1);
    EXPECT_EQ(section->GetVariationNumber().ValueToString(false), "5");
    ASSERT_TRUE(
        BankTest::WaitFor([&] { return section->GetVariationNumberDescriptor().GetMaxValue() == 8; }));

    const ParameterDescriptor& number = section->GetVariationNumberDescriptor();
    // Text is one-based and the value zero-based. "0" and text that is no number both give -1, the
    // value for no variation, and a number too large for 32 bits stops at the maximum of 8.
    EXPECT_EQ(number.ConvertTextToValue("1").GetInt32(), 0);
    EXPECT_EQ(number.ConvertTextToValue("0").GetInt32(), -1);
    EXPECT_EQ(number.ConvertTextToValue("abc").GetInt32(), -1);
    EXPECT_EQ(number.ConvertTextToValue("99999999999").GetInt32(), 8);
    EXPECT_EQ(number.ConvertValueToText(ParameterValue(-1)), "---");

    // Another section's count leaves this one's maximum alone.
    auto other = Hang<AcousticPianoSection>();
    // A single entry would make a maximum of 0, so a descriptor shared between sections would show
    // up in the check below.
    Fill(*other, 0, {0});
    SetUser(other->GetVariationNumber(), 0);
    EXPECT_EQ(section->GetVariationNumberDescriptor().GetMaxValue(), 8);
    // The last number of all: 8 less the head of 5 is position 3 in type 2.
    SetUser(section->GetVariationNumber(), 8);
    EXPECT_EQ(section->GetCategory().GetInt(), 2);
    EXPECT_EQ(section->GetPresetVariation().GetInt(), 3);
}

// Follows one section through quick selections, type changes, an empty entry and a change of
// performance. The lists hold 2, 1 and 1 entries, so the numbers are 0 and 1 for the grands, 2 for
// the upright and 3 for the empty entry.
TEST_F(InstrumentSectionTest, ASettledSelectionLoadsOneProgramAndRecallsIt)
{
    const int64_t first = WriteProgram("Grand A");
    const int64_t second = WriteProgram("Grand B");
    const int64_t upright = WriteProgram("Upright");
    const int64_t row =
        WritePerformance("Pianos", {TrackTypeInstrument, TrackTypeInstrument, TrackTypeInstrument});
    Select(row);
    ASSERT_TRUE(Holds(row));
    auto section = Hang<AcousticPianoSection>();
    EXPECT_EQ(section->GetVariationNumber().GetInt(), -1) << "a program in no list";
    Fill(*section, 0, {first, second});
    Fill(*section, 1, {upright});
    Fill(*section, 2, {0});

    // A fresh transaction makes the action count below cover these selections alone.
    Held()->GetPerformanceUndoManager().BeginNewTransaction("");
    // Three changes in a row, meant to fall within the settling time. Only the last one, position
    // 1, should be loaded, which the single undo action confirms.
    for (const int variation : {1, 0, 1})
        SetUser(section->GetPresetVariation(), variation);
    ASSERT_TRUE(BankTest::WaitFor([&] { return CopiedRow(2) == second; }));
    ASSERT_TRUE(BankTest::WaitFor([&] { return section->GetVariationName().GetNativeValue() == "Grand B"; }));
    EXPECT_EQ(section->GetVariationNumber().GetInt(), 1);
    EXPECT_EQ(UserActions(), 1) << "one undoable copy";

    // Away to the upright and back: the grand's last variation returns.
    SetUser(section->GetCategory(), 1);
    // The upright has not been played yet, so its remembered position is still 0.
    EXPECT_EQ(section->GetPresetVariation().GetInt(), 0);
    SetUser(section->GetCategory(), 0);
    EXPECT_EQ(section->GetPresetVariation().GetInt(), 1);
    EXPECT_EQ(section->GetLastVariation(1), 0);

    // An empty entry loads nothing but still shows its number.
    SetUser(section->GetCategory(), 2);
    // The empty entry is position 0 after 2 + 1 earlier entries, so its number is 3. Its row of 0
    // names no program, and the track keeps the copy of Grand B.
    ASSERT_TRUE(BankTest::WaitFor([&] { return section->GetVariationNumber().GetInt() == 3; }));
    EXPECT_EQ(CopiedRow(2), second);

    // Another performance: the section shows what its track holds.
    const int64_t other = WritePerformance("Other", {TrackTypeInstrument, TrackTypeInstrument, TrackTypeAux});
    // Track index 2 is an aux track here, so the acoustic piano finds no instrument track: no
    // track, no number, the name "None" and not active.
    Select(other);
    ASSERT_TRUE(Holds(other));
    ASSERT_TRUE(BankTest::WaitFor([&] { return section->GetVariationName().GetNativeValue() == "None"; }));
    EXPECT_EQ(section->GetVariationNumber().GetInt(), -1);
    EXPECT_EQ(section->GetTrack(), nullptr);
    EXPECT_FALSE(section->IsActive());
}

// Loads the same tagged program into a performance with four aux tracks and into one with three.
// The output bus moves to the fourth aux track only where there is one.
TEST_F(InstrumentSectionTest, DynamicsProgramsPlayThroughTheFourthAuxTrack)
{
    const int64_t tagged = WriteProgram("Tagged", true);
    const std::vector<TrackType> three = {TrackTypeInstrument, TrackTypeInstrument, TrackTypeAux,
                                          TrackTypeAux, TrackTypeAux};
    std::vector<TrackType> four = three;
    four.push_back(TrackTypeAux);
    for (const auto& types : {four, three})
    {
        const int64_t row = WritePerformance("Routed", types);
        Select(row);
        ASSERT_TRUE(Holds(row));
        auto section = Hang<ElectricPianoSection>();
        Fill(*section, 0, {tagged});
        ParameterValue before;
        ParameterValue aux3;
        OnSubRate(
            [&]
            {
                Track* track = TrackOf(Held(), 1);
                before = track->GetOutput().GetBus().GetValue();
                // Track 0 serves as a probe: it is set to aux index 3, the fourth, to learn which
                // bus value stands for it, and then gets its own value back. This spares the test
                // from knowing how buses are numbered.
                Track* probe = TrackOf(Held(), 0);
                const ParameterValue kept = probe->GetOutput().GetBus().GetValue();
                probe->GetOutput().GetBus().SetValueToAux(3);
                aux3 = probe->GetOutput().GetBus().GetValue();
                probe->GetOutput().GetBus().SetValue(kept, Object::ChangeTypeInternal, false);
            });
        // The type is changed away and back so that the list filled above is selected and its
        // program loaded.
        SetUser(section->GetCategory(), 1);
        SetUser(section->GetCategory(), 0);
        ASSERT_TRUE(BankTest::WaitFor([&] { return CopiedRow(1) == tagged; }));
        ParameterValue after;
        // Read only once the copy has arrived, since the program's tags decide the routing.
        OnSubRate([&] { after = TrackOf(Held(), 1)->GetOutput().GetBus().GetValue(); });
        if (types.size() == four.size())
            EXPECT_EQ(after, aux3);
        else
            EXPECT_EQ(after, before) << "three aux tracks: left alone";
    }
}

// A program without a special first patch binds the lever to a macro. Values from 12287 up switch
// it to its maximum, values from 4096 down switch it to 0, and those between leave it as it was.
TEST_F(InstrumentSectionTest, TheBendLeverSwitchesTheMacroWithADeadBand)
{
    const int64_t plain = WriteProgram("Plain");
    const int64_t row = WritePerformance("EP", {TrackTypeInstrument, TrackTypeInstrument});
    Select(row);
    ASSERT_TRUE(Holds(row));
    auto section = Hang<ElectricPianoSection>();
    Fill(*section, 0, {plain});
    SetUser(section->GetCategory(), 1);
    SetUser(section->GetCategory(), 0);
    ASSERT_TRUE(BankTest::WaitFor([&] { return CopiedRow(1) == plain; }));
    // The target is bound some time after the program is copied, so it needs a wait of its own
    // before the pointer is used.
    ASSERT_TRUE(BankTest::WaitFor([&] { return section->GetVibratoTarget() != nullptr; }));
    EXPECT_EQ(section->GetVibratoMode(), ElectricPianoSection::kVibratoMacro);
    Object* target = section->GetVibratoTarget();
    const int max = target->GetParameterDescriptor()->GetMaxValue();

    // Returns the target's value after the message, with one empty sub-rate turn before the read.
    auto wheel = [&](int value)
    {
        const uint8_t bytes[] = {0xE0, static_cast<uint8_t>(value & 0x7F), static_cast<uint8_t>(value >> 7)};
        section->HandlePitchWheelMessage(nullptr, MidiMessage(bytes, 3));
        OnSubRate([] {});
        int now = 0;
        OnSubRate([&] { now = target->GetValue().GetInt32(); });
        return now;
    };
    EXPECT_EQ(wheel(16383), max);
    // The calls build on each other: this value and 5000 prove something only because the switch
    // is already at its maximum.
    EXPECT_EQ(wheel(8192), max) << "back to the centre: nothing";
    EXPECT_EQ(wheel(5000), max) << "the dead band";
    EXPECT_EQ(wheel(4096), 0);
    EXPECT_EQ(wheel(12287), max);
}

// The same lever on a program whose first patch uses a given voice model: the target is now that
// patch's preamp switch. The acoustic piano on track 2 is the control for the claim that track 1
// is not bent.
TEST_F(InstrumentSectionTest, TheBendLeverSwitchesATinePreampAndNeverBendsTheTrack)
{
    // Registered wherever the registry has room: the binding follows the
    // patch's model, not its place in the registry.
    VoiceModelManager* models = VoiceModelManager::GetInstance();
    if (models->GetVoiceModelIndex(VoiceModelRQ1::GetInstance()->GetVoiceModelType()) <= 0)
        models->RegisterNewVoiceModel(VoiceModelRQ1::GetInstance());
    // The index must be above 0, because WriteProgram reads 0 as no patch and the program would
    // then not get this model.
    const int rq1 = models->GetVoiceModelIndex(VoiceModelRQ1::GetInstance()->GetVoiceModelType());
    ASSERT_GT(rq1, 0);
    const int64_t tine = WriteProgram("Tine", false, rq1);
    const int64_t row =
        WritePerformance("EP", {TrackTypeInstrument, TrackTypeInstrument, TrackTypeInstrument});
    Select(row);
    ASSERT_TRUE(Holds(row));
    auto section = Hang<ElectricPianoSection>();
    auto piano = Hang<AcousticPianoSection>();
    Fill(*section, 0, {tine});
    SetUser(section->GetCategory(), 1);
    SetUser(section->GetCategory(), 0);
    ASSERT_TRUE(BankTest::WaitFor([&] { return CopiedRow(1) == tine; }));
    ASSERT_TRUE(BankTest::WaitFor([&] { return section->GetVibratoTarget() != nullptr; }));
    EXPECT_EQ(section->GetVibratoMode(), ElectricPianoSection::kVibratoPreamp);
    Object* target = section->GetVibratoTarget();
    Object* preamp = nullptr;
    // Finds the switch independently, through the program held by the track, so the comparison
    // proves that the section bound the playing copy.
    OnSubRate(
        [&]
        {
            auto* track = dynamic_cast<InstrumentTrack*>(TrackOf(Held(), 1));
            preamp = track->GetProgram()->GetPatches().GetPatch(0)->GetPatch()->GetMutableChildObjectByPath(
                "Preamp|Vibrato On/Off");
        });
    ASSERT_EQ(target, preamp) << "the first patch's preamp switch";
    const int max = target->GetParameterDescriptor()->GetMaxValue();

    // The message is handled inside one sub-rate call, and a second, empty one runs before
    // anything is read.
    auto bend = [&](InstrumentSection& on, int value)
    {
        OnSubRate([&] { on.HandlePitchWheelMessage(nullptr, Wheel(value)); });
        OnSubRate([] {});
    };
    auto vibrato = [&]
    {
        int now = -1;
        OnSubRate([&] { now = target->GetValue().GetInt32(); });
        return now;
    };
    auto trackBend = [&](int index)
    {
        int raw = -1;
        OnSubRate([&] { raw = TrackOf(Held(), index)->GetChannelValues().GetPitchBendRaw(); });
        return raw;
    };
    // The resting bend, taken before the first message; later readings of both tracks are compared
    // with it.
    const int straight = trackBend(1);
    // The order matters, since each row starts from the state the last one left. 8192 appears
    // twice, once with the switch on and once with it off, and 4097 and 4096 sit on either side of
    // the lower threshold.
    for (const auto& [wheel, expected] : std::vector<std::pair<int, int>>{
             {16383, max}, {8192, max}, {4097, max}, {4096, 0}, {8192, 0}, {12287, max}, {0, 0}})
    {
        bend(*section, wheel);
        EXPECT_EQ(vibrato(), expected) << "wheel " << wheel;
        EXPECT_EQ(trackBend(1), straight) << "the electric piano track is never bent, wheel " << wheel;
    }
    // The plain section hands the same message to its track.
    bend(*piano, 16383);
    EXPECT_NE(trackBend(2), straight) << "control: a track that gets the bend shows it";
}
} // namespace
} // namespace Quorvane::SectionTest
