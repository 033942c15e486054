/*
 * Tests the lists of modulator slots from outside: slots are added, deleted, retyped, stored and
 * recalled, then their keys, names, source ids and records are read back. A slot's key fixes its
 * source id, so selectors hold on to a slot even when its position changes. A slot holds one
 * modulator object that a type change replaces, so a pointer to it must be fetched again
 * afterwards. Changes that a test undoes are made with ChangeTypeUser. In voice lists the outputs
 * live in records held by each voice.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Object/UndoManager.h"
#include "SubRate/Components/Modulator/EG/EnvelopeModulators.h"
#include "SubRate/Components/Modulator/KeyTrack/KeyTrack.h"
#include "SubRate/Components/Modulator/NumberGenerator/NumberGenerator.h"
#include "support/ModulatorTestSupport.h"

namespace Quorvane
{
namespace
{
using namespace ModulatorTest;
using ModulationTest::Tree;

class SlotListTest : public ::testing::Test
{
  protected:
    SlotListTest() { tree.root.AddChildObject(&patch); }
    ~SlotListTest() override
    {
        // The undo manager is a shared instance that outlives the fixture, so its history is
        // emptied while the objects it may refer to still exist. The list must then leave the root
        // by hand, because patch is destroyed before tree.
        UndoManager::defaultInstance.ClearUndoHistory();
        tree.root.RemoveChildObject(tree.root.GetIndexOfChildObject(&patch), 1, false);
    }
    // Index -1 appends. The result is the number of slots really made, which is 0 once the list is
    // full.
    int Add(int count) { return patch.Slots().CreateChildObjectsAt(-1, count, Object::ChangeTypeInternal); }
    ModulationSource* SourceOf(int id) { return patch.GetModulationSource(id); }

    Tree tree;
    ListOwner<CommonModulatorList> patch{"Patch", kFirstPatchCommonId, "Patch"};
};

TEST(ModulatorSlot, ANewSlotIsAnEnabledOffSlotThatReadsZero)
{
    DynamicCommonModulator slot("0", nullptr, nullptr);
    EXPECT_EQ(slot.GetType(), ModulatorTypeOff);
    EXPECT_EQ(slot.GetNameParameter().GetNativeValue(), "Off");
    EXPECT_TRUE(slot.IsEnabled());
    EXPECT_EQ(slot.GetSearchKey(), 0);
    EXPECT_EQ(slot.GetValueQ14(nullptr), 0);
    EXPECT_FALSE(slot.HasValidValue(nullptr));
    ASSERT_EQ(slot.GetNumChildObjects(), 4);
    const char* names[] = {"Enable", "Name", "Type", "Object"};
    for (int i = 0; i < 4; ++i)
        EXPECT_STREQ(slot.GetMutableChildObject(i)->GetName(), names[i]);

    // With no voice given, the reads below use the very record written here. 8192 is 0.5 in Q14
    // and -16384 is -1.0; the pair carries the value first and the discontinuity second.
    ModulatorBaseSubRateParams& record = slot.GetSubRateParamsForModulator(nullptr);
    record.outputValue = 8192;
    record.outputDiscontinuity = -16384;
    const ModulationValue<short> value = slot.GetModulationValueQ14(nullptr);
    EXPECT_EQ(value.first, 8192);
    EXPECT_EQ(value.second, -16384);
    EXPECT_EQ(slot.GetValueQ14(nullptr), 8192);

    // A client's type outside the list is clipped.
    SetInt(slot.GetTypeParameter(), 9);
    EXPECT_EQ(slot.GetType(), 8);
    SetInt(slot.GetTypeParameter(), -1);
    EXPECT_EQ(slot.GetType(), 0);
}

TEST_F(SlotListTest, ThirtyTwoSlotsAndNoMore)
{
    EXPECT_EQ(Add(32), 32);
    EXPECT_EQ(Add(1), 0);
    EXPECT_EQ(patch.Slots().GetNumChildObjects(), 32);
    // Key 1 has id 339, so key 32 has 339 + 31 = 370. The next id finds no source.
    EXPECT_EQ(patch.GetMaxModulationSourceId(), 370);
    EXPECT_EQ(SourceOf(370), static_cast<ModulationSource*>(&patch.At(31)));
    EXPECT_EQ(SourceOf(371), nullptr);
}

TEST_F(SlotListTest, KeysStayWithTheirSlotsThroughDeletionAndUndo)
{
    ASSERT_EQ(Add(3), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(patch.At(i).GetSearchKey(), i + 1);
    // A category of -1 sets no filter. Two selectors share key 2 (id 340) and one takes key 3 (id
    // 341), so the deletion hits a slot with several users while a slot behind it moves up.
    ModulationSourceSelector& route2 = patch.AddSelector("Route 2", -1);
    ModulationSourceSelector& route2b = patch.AddSelector("Route 2b", -1);
    ModulationSourceSelector& route3 = patch.AddSelector("Route 3", -1);
    SetInt(route2, 340);
    SetInt(route2b, 340);
    SetInt(route3, 341);
    DynamicModulator* third = &patch.At(2);
    EXPECT_EQ(route3.GetCurrentSource(), static_cast<ModulationSource*>(third));
    EXPECT_EQ(patch.At(1).GetNumReferencingSelectors(), 2);

    // The third slot moves from index 2 to 1 and its name follows, but its key stays 3 and its id
    // 341. An id worked out from the position would break route3 here. The selectors of the
    // deleted slot fall back to 0.
    ASSERT_TRUE(patch.Slots().DeleteChildObjects(1, 1, Object::ChangeTypeUser));
    ASSERT_EQ(patch.Slots().GetNumChildObjects(), 2);
    EXPECT_STREQ(third->GetName(), "1");
    EXPECT_EQ(third->GetSearchKey(), 3);
    EXPECT_EQ(SourceOf(341), static_cast<ModulationSource*>(third));
    EXPECT_EQ(SourceOf(340), nullptr);
    EXPECT_EQ(route2.GetSourceId(), 0);
    EXPECT_EQ(route2b.GetSourceId(), 0);
    EXPECT_EQ(route3.GetSourceId(), 341);

    // One Undo must bring back the slot with its old key and also both selectors that the deletion
    // had reset.
    ASSERT_TRUE(UndoManager::defaultInstance.Undo());
    ASSERT_EQ(patch.Slots().GetNumChildObjects(), 3);
    EXPECT_EQ(patch.At(1).GetSearchKey(), 2);
    EXPECT_EQ(SourceOf(340), static_cast<ModulationSource*>(&patch.At(1)));
    EXPECT_EQ(route2.GetSourceId(), 340);
    EXPECT_EQ(route2b.GetSourceId(), 340);
    EXPECT_EQ(route2.GetCurrentSource(), static_cast<ModulationSource*>(&patch.At(1)));
    EXPECT_EQ(patch.At(1).GetNumReferencingSelectors(), 2);

    // Deleted once more, the next new slot takes the free key.
    ASSERT_TRUE(patch.Slots().DeleteChildObjects(1, 1, Object::ChangeTypeInternal));
    // Keys 1 and 3 are taken, so the new slot gets 2. It is appended at index 2, and its name
    // comes from that position, not from the key.
    ASSERT_EQ(Add(1), 1);
    EXPECT_EQ(patch.At(2).GetSearchKey(), 2);
    EXPECT_STREQ(patch.At(2).GetName(), "2");
}

TEST_F(SlotListTest, DefaultNamesFollowTheTypeUntilTheUserNamesTheSlot)
{
    ASSERT_EQ(Add(3), 3);
    // The number in a default name is settled when the type is set: the first generator gets 1,
    // the second 2. It is not worked out again when At(0) goes Off, so At(1) keeps its 2.
    SetInt(patch.At(0).GetTypeParameter(), ModulatorTypeNumberGenerator);
    SetInt(patch.At(1).GetTypeParameter(), ModulatorTypeNumberGenerator);
    EXPECT_EQ(patch.At(0).GetModulatorName(), "Patch Num Generator 1");
    EXPECT_EQ(patch.At(1).GetModulatorName(), "Patch Num Generator 2");
    SetInt(patch.At(0).GetTypeParameter(), ModulatorTypeOff);
    EXPECT_EQ(patch.At(0).GetModulatorName(), "Off");
    EXPECT_EQ(patch.At(1).GetModulatorName(), "Patch Num Generator 2");

    patch.At(2).GetNameParameter().SetValue(ParameterValue(std::string("Mine")), Object::ChangeTypeInternal,
                                            false);
    SetInt(patch.At(2).GetTypeParameter(), ModulatorTypeNumberGenerator);
    EXPECT_EQ(patch.At(2).GetModulatorName(), "Mine");

    // A stored name equal to the default keeps following the type.
    TavuProtocolMessage::Modulator stored;
    // Going to Off before Recall means that type and name must both come from the message. At(2)
    // is a generator by now, whatever its name, so the recalled slot is again the second of its
    // type and the stored 2 matches its default.
    patch.At(1).Store(stored);
    EXPECT_EQ(stored.name(), "Patch Num Generator 2");
    SetInt(patch.At(1).GetTypeParameter(), ModulatorTypeOff);
    patch.At(1).Recall(stored);
    EXPECT_EQ(patch.At(1).GetModulatorName(), "Patch Num Generator 2");
    SetInt(patch.At(1).GetTypeParameter(), ModulatorTypeOff);
    EXPECT_EQ(patch.At(1).GetModulatorName(), "Off");
    // A stored name unlike the default is the user's: it sticks.
    stored.set_name("Patch Num Generator 9");
    patch.At(0).Recall(stored);
    SetInt(patch.At(0).GetTypeParameter(), ModulatorTypeOff);
    EXPECT_EQ(patch.At(0).GetModulatorName(), "Patch Num Generator 9");

    // The third argument supplies the prefix of the default names.
    ListOwner<VoiceModulatorList> voice("Voice", kFirstPatchVoiceId, "Voice");
    voice.Slots().CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal);
    SetInt(voice.At(0).GetTypeParameter(), ModulatorTypeNumberGenerator);
    EXPECT_EQ(voice.At(0).GetModulatorName(), "Voice Num Generator 1");
}

TEST_F(SlotListTest, ATypeChangeOutOfAFilteredCategoryResetsTheSelectorAndUndoGivesItBack)
{
    ASSERT_EQ(Add(1), 1);
    DynamicModulator& slot = patch.At(0);
    SetInt(slot.GetTypeParameter(), ModulatorTypeNumberGenerator);
    auto* generator = static_cast<NumberGenerator*>(slot.GetModulator());
    SetInt(generator->GetValue(), 2500);
    ModulationSourceSelector& filtered = patch.AddSelector("Other Only", ModulationSourceCategoryOther);
    ModulationSourceSelector& any = patch.AddSelector("Any", -1);
    // Both selectors pick key 1. A generator is in category Other and an LFO is not, so only the
    // filtered selector has to let go when the type changes.
    SetInt(filtered, 339);
    SetInt(any, 339);
    ASSERT_EQ(filtered.GetSourceId(), 339);

    slot.GetTypeParameter().SetValue(ParameterValue(static_cast<int>(ModulatorTypeLFO)),
                                     Object::ChangeTypeUser, false);
    EXPECT_EQ(slot.GetType(), ModulatorTypeLFO);
    EXPECT_EQ(filtered.GetSourceId(), 0);
    EXPECT_EQ(any.GetSourceId(), 339);

    // A single Undo restores the type, the generator's value, the default name and the selector
    // together.
    ASSERT_TRUE(UndoManager::defaultInstance.Undo());
    EXPECT_EQ(slot.GetType(), ModulatorTypeNumberGenerator);
    generator = static_cast<NumberGenerator*>(slot.GetModulator());
    EXPECT_EQ(generator->GetValue().GetInt(), 2500);
    EXPECT_EQ(filtered.GetSourceId(), 339);
    EXPECT_EQ(filtered.GetCurrentSource(), static_cast<ModulationSource*>(&slot));
    EXPECT_EQ(slot.GetModulatorName(), "Patch Num Generator 1");
}

TEST_F(SlotListTest, EveryBuiltTypeTakesItsPlaceAndStoredForm)
{
    // Each row gives what a type must show: default name, category, cost, and the oneof member
    // that Recall later uses to tell the type.
    const struct
    {
        int type;
        const char* name;
        ModulationSourceCategory category;
        int cost;
        TavuProtocolMessage::Modulator::ModulatorTypeCase stored;
    } cases[] = {
        {ModulatorTypeEG, "Patch EG 1", ModulationSourceCategoryEnvelope, 3500,
         TavuProtocolMessage::Modulator::kEg},
        {ModulatorTypeADSR, "Patch ADSR 1", ModulationSourceCategoryEnvelope, 3500,
         TavuProtocolMessage::Modulator::kAdsr},
        {ModulatorTypeKeyTrack, "Patch Key Track 1", ModulationSourceCategoryKeyTrack, 5500,
         TavuProtocolMessage::Modulator::kKeyTrack},
        {ModulatorTypeNoteTable, "Patch Note Table 1", ModulationSourceCategoryKeyTrack, 2000,
         TavuProtocolMessage::Modulator::kNoteTable},
        {ModulatorTypeNumberGenerator, "Patch Num Generator 1", ModulationSourceCategoryOther, 1000,
         TavuProtocolMessage::Modulator::kNumberGenerator},
        {ModulatorTypeModulationProcessor, "Patch Mod Processor 1", ModulationSourceCategoryOther, 5000,
         TavuProtocolMessage::Modulator::kModulationProcessor},
    };
    ASSERT_EQ(Add(2), 2);
    for (const auto& c : cases)
    {
        SetInt(patch.At(0).GetTypeParameter(), c.type);
        EXPECT_EQ(patch.At(0).GetModulatorName(), c.name);
        EXPECT_EQ(patch.At(0).GetModulationSourceCategory(), c.category);
        EXPECT_EQ(patch.At(0).GetModulator()->GetSubRateCost(), c.cost);
        TavuProtocolMessage::Modulator message;
        patch.At(0).Store(message);
        EXPECT_EQ(message.modulator_type_case(), c.stored) << c.name;
        // Slot 1 is not turned off between rounds, so from the second round on it is recalled
        // straight from one type into the next. Slot 0 passes through Off each time.
        patch.At(1).Recall(message);
        EXPECT_EQ(patch.At(1).GetType(), c.type);
        SetInt(patch.At(0).GetTypeParameter(), ModulatorTypeOff);
    }
    // A recalled envelope keeps its settings and its place's modulo.
    SetInt(patch.At(0).GetTypeParameter(), ModulatorTypeEG);
    auto* eg = static_cast<GeneralEG*>(patch.At(0).GetModulator());
    SetInt(eg->GetStage(EGBase::AttackGroup).time, 300);
    TavuProtocolMessage::Modulator message;
    patch.At(0).Store(message);
    patch.At(1).Recall(message);
    auto* copy = static_cast<GeneralEG*>(patch.At(1).GetModulator());
    EXPECT_EQ(copy->GetStage(EGBase::AttackGroup).time.GetInt(), 300);
    // The list a slot sits in decides whether its trigger has the note-on switch: patch slots have
    // none, while the voice slot below has one.
    EXPECT_FALSE(copy->GetTrigger().HasNoteOnSwitch());

    ListOwner<VoiceModulatorList> voice("Voice", kFirstPatchVoiceId, "Voice");
    voice.Slots().CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal);
    SetInt(voice.At(0).GetTypeParameter(), ModulatorTypeADSR);
    EXPECT_EQ(voice.At(0).GetModulatorName(), "Voice ADSR 1");
    EXPECT_TRUE(static_cast<AdsrEG*>(voice.At(0).GetModulator())->GetTrigger().HasNoteOnSwitch());
}

TEST_F(SlotListTest, RecalledIdsBecomeKeysOnlyWhenFreeAndInRange)
{
    // Ids in range are claimed first, each by the first message that holds it; the other messages
    // then take the lowest free keys in order. In {5, 5, 0} the first keeps 5, the duplicate gets
    // 1 and the 0 gets 2. In {-1, 1} the message without an id must leave 1 to the second message,
    // so it takes 2.
    const struct
    {
        std::vector<int> ids; // -1: no id field
        std::vector<int> keys;
    } cases[] = {
        {{3, 1}, {3, 1}},       {{-1, -1, -1}, {1, 2, 3}}, {{0, 33, 1000}, {1, 2, 3}},
        {{5, 5, 0}, {5, 1, 2}}, {{-1, 1}, {2, 1}},         {{32, -1}, {32, 1}},
    };
    for (const auto& c : cases)
    {
        DynamicModulatorListBase::StoredField field;
        for (int id : c.ids)
        {
            TavuProtocolMessage::Modulator* message = field.Add();
            if (id >= 0)
                message->set_id(static_cast<uint32_t>(id));
        }
        // Recall replaces the whole list, so one list serves every case, and it also shrinks from
        // three slots to two.
        patch.Slots().Recall(field);
        ASSERT_EQ(patch.Slots().GetNumChildObjects(), static_cast<int>(c.keys.size()));
        for (std::size_t i = 0; i < c.keys.size(); ++i)
            EXPECT_EQ(patch.At(static_cast<int>(i)).GetSearchKey(), c.keys[i]) << i;
    }

    // A negative id arrives as a huge unsigned number; surplus messages are
    // ignored; keys stay distinct.
    DynamicModulatorListBase::StoredField many;
    // -7 converts to 4294967289, far above 32. Of the first 32 messages 21 carry an id in range
    // and 11 do not, so claimed and newly given keys must share 1 to 32 without a clash.
    for (int i = 0; i < 40; ++i)
        many.Add()->set_id(static_cast<uint32_t>(i % 3 == 0 ? -7 : i));
    patch.Slots().Recall(many);
    ASSERT_EQ(patch.Slots().GetNumChildObjects(), 32);
    // With 33 entries a key can be the index, and entry 0 stays unused. The range asserts come
    // before the lookup because a key beyond 32 would read past the end.
    std::vector<bool> seen(33, false);
    for (int i = 0; i < 32; ++i)
    {
        const int key = patch.At(i).GetSearchKey();
        ASSERT_GE(key, 1);
        ASSERT_LE(key, 32);
        EXPECT_FALSE(seen[key]);
        seen[key] = true;
    }
}

TEST_F(SlotListTest, RecallOfOddMessages)
{
    ASSERT_EQ(Add(1), 1);
    DynamicModulator& slot = patch.At(0);
    // Enable and type both start unlike the expected result, so a Recall that left either alone
    // would fail.
    SetInt(slot.GetEnable(), 0);
    SetInt(slot.GetTypeParameter(), ModulatorTypeNumberGenerator);

    // An unknown oneof member (field 61, not assigned) and no `enable`.
    const std::string unknown("\xEA\x03\x00", 3);
    TavuProtocolMessage::Modulator message;
    // The length given above keeps the final zero byte, which a plain C string would drop.
    // Protobuf accepts unknown fields, and the oneof then reads as not set.
    ASSERT_TRUE(message.ParseFromString(unknown));
    slot.Recall(message);
    EXPECT_EQ(slot.GetType(), ModulatorTypeOff);
    EXPECT_TRUE(slot.IsEnabled());

    // A member present but empty: the type's defaults.
    TavuProtocolMessage::Modulator empty;
    empty.mutable_number_generator();
    slot.Recall(empty);
    EXPECT_EQ(slot.GetType(), ModulatorTypeNumberGenerator);
    EXPECT_EQ(static_cast<NumberGenerator*>(slot.GetModulator())->GetValue().GetInt(), 0);

    TavuProtocolMessage::Modulator stored;
    // Values are held in hundredths of a percent, so -1234 is stored as -12.34. The stored id is
    // the slot's key.
    SetInt(static_cast<NumberGenerator*>(slot.GetModulator())->GetValue(), -1234);
    slot.Store(stored);
    EXPECT_EQ(stored.id(), 1u);
    EXPECT_TRUE(stored.has_number_generator());
    EXPECT_TRUE(stored.enable().value());
    EXPECT_FLOAT_EQ(stored.number_generator().value_percent().value(), -12.34f);
}

TEST_F(SlotListTest, VoiceSlotsUseTheVoicesRecordsAndPrepareThemWhenTheyChangeMidNote)
{
    ListOwner<VoiceModulatorList> voices("Voices", kFirstPatchVoiceId, "Voice");
    VoiceModulatorList& list = voices.Slots();
    ASSERT_EQ(list.CreateChildObjectsAt(-1, 3, Object::ChangeTypeInternal), 3);
    SetInt(voices.At(0).GetTypeParameter(), ModulatorTypeNumberGenerator);
    SetInt(voices.At(2).GetTypeParameter(), ModulatorTypeNumberGenerator);
    SetInt(voices.At(2).GetEnable(), 0);
    // Slot 1 is Off and slot 2 is disabled, so the total is the 1000 of one generator.
    EXPECT_EQ(list.GetTotalSubRateCost(), 1000);
    ModulationSourceSelector& user = voices.AddSelector("User", -1);
    SetInt(user, kFirstPatchVoiceId);

    auto& first = *static_cast<NumberGenerator*>(voices.At(0).GetModulator());
    SetInt(first.GetValue(), 5000);
    FakeVoice a;
    FakeVoice b;
    // The links chain voice a to voice b. lb is declared first because la points to it.
    FakeVoiceLink lb{nullptr, &b};
    FakeVoiceLink la{&lb, &a};
    for (FakeVoice* v : {&a, &b})
    {
        // Records are initialised before the note-on, which then leaves 50 percent, 8192 in Q14,
        // in slot 0 ahead of the first step.
        list.InitializeSubRateParams(v);
        list.ProcessNoteOn(v);
    }
    EXPECT_EQ(a.records.records[0].outputValue, 8192);
    list.ProcessVoiceListSubRate(&la, 2);
    EXPECT_EQ(voices.At(0).GetValueQ14(&b), 8192);

    // Slot 2 (key 2) becomes used mid-note as a random generator: its
    // record is prepared as at note-on, so the first step already holds a
    // drawn number instead of stale bytes.
    SetInt(voices.At(1).GetTypeParameter(), ModulatorTypeNumberGenerator);
    SetInt(static_cast<NumberGenerator*>(voices.At(1).GetModulator())->GetRandom(), 1);
    std::memset(&a.records.records[1], 0x5a, sizeof(ModulatorBaseSubRateParams));
    ModulationSourceSelector& late = voices.AddSelector("Late", -1);
    SetInt(late, kFirstPatchVoiceId + 1);
    // Seeding just before the step makes the draw repeatable. The selector is already set by then,
    // and that is what brings the slot into use.
    NumberGenerator::GetRandomGenerator().SetState(NumberGenerator::kRandomSeed);
    list.ProcessVoiceListSubRate(&la, 1);
    EXPECT_EQ(a.records.records[1].outputValue, -4559);
    EXPECT_EQ(a.records.records[1].outputDiscontinuity, 0);
    // The next step keeps the number: the trigger source is "Off".
    list.ProcessVoiceListSubRate(&la, 1);
    EXPECT_EQ(a.records.records[1].outputValue, -4559);

    // Disabled: the step clears the outputs.
    SetInt(voices.At(0).GetEnable(), 0);
    list.ProcessVoiceListSubRate(&la, 2);
    EXPECT_EQ(a.records.records[0].outputValue, 0);
    EXPECT_EQ(b.records.records[0].outputValue, 0);
}
} // namespace
} // namespace Quorvane
