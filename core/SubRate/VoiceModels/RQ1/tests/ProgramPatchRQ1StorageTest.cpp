/*
 * Checks an electric-piano patch as a tree of parameters, without playing a note: child order,
 * value conversion, storing and recalling, undo, and the panel insert's list of types. Each test
 * gets a fresh patch that belongs to no program. Two choices shape the tree: the model type
 * decides which preamp class sits in it, and the insert type decides which effect object it holds.
 * Stored types outside the known lists are expected to fall back to entry 0.
 */
#include "Object/ObjectDirectory.h"
#include "SubRate/Fx/EffectAlgorithm.h"
#include "SubRate/Fx/EffectAlgorithmBase.h"
#include "SubRate/Fx/EffectTypeTable.h"
#include "SubRate/VoiceModels/RQ1/ProgramPatchRQ1.h"
#include "SubRate/VoiceModels/VoiceModelPatch.pb.h"
#include "SubRate/VoiceModels/tests/support/ComponentProtoc.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace Quorvane
{
namespace
{
void SetPatchValue(Object& object, int value)
{
    object.SetValue(ParameterValue(value), Object::ChangeTypeInternal, true);
}

class RQ1PatchStorage : public ::testing::Test
{
  protected:
    // Registers the effect algorithms once for the suite, ahead of the tests that turn insert ids
    // into registry indexes and effect objects.
    static void SetUpTestSuite() { EffectAlgorithmRegistration::RegisterAll(); }

    std::vector<std::string> ChildNames(const Object& object) const
    {
        std::vector<std::string> names;
        for (int i = 0; i < object.GetNumChildObjects(); ++i)
            names.emplace_back(object.GetMutableChildObject(i)->GetName());
        return names;
    }
    // The field number equals the value that the message's oneof case reports, so one number
    // serves for checking both the stored parameter and the stored message.
    int CaseOfType(int type) const { return EffectTypeTable::GetFieldNumber(type); }

    ProgramPatchRQ1 patch{nullptr};
};

TEST_F(RQ1PatchStorage, TheModelMakesThisPatch)
{
    // The caller owns what CreateProgramPatch returns, hence the unique_ptr. The size the model
    // reports has to be that of the very class it makes.
    std::unique_ptr<ProgramPatchBase> made(VoiceModelRQ1::GetInstance()->CreateProgramPatch(nullptr));
    ASSERT_NE(dynamic_cast<ProgramPatchRQ1*>(made.get()), nullptr);
    EXPECT_EQ(made->GetVoiceModel(), VoiceModelRQ1::GetInstance());
    EXPECT_EQ(VoiceModelRQ1::GetInstance()->GetProgramPatchSize(), sizeof(ProgramPatchRQ1));
}

TEST_F(RQ1PatchStorage, ChildrenFollowTheBaseInTheirOrderWithThePanOutputLast)
{
    // The base puts children of its own ahead of these, so just the tail is compared and the
    // base's part may grow. The size check comes first because end() - 5 on a shorter list is
    // undefined.
    const std::vector<std::string> names = ChildNames(patch);
    ASSERT_GE(names.size(), 5u);
    EXPECT_EQ(
        std::vector<std::string>(names.end() - 5, names.end()),
        (std::vector<std::string>{"Model Type", "Preamp", "Panel Insert Effect", "Amp/Cabinet", "Output"}));
    const std::vector<std::string> voice = ChildNames(patch.GetVoiceComponents());
    EXPECT_EQ(std::vector<std::string>(voice.end() - 3, voice.end()),
              (std::vector<std::string>{"Pitch", "Oscillator", "Voice Amp"}));
    EXPECT_EQ(ChildNames(patch.GetAmpCabinet()),
              (std::vector<std::string>{"Drive", "Enable", "Enable Modulation Mode"}));
    EXPECT_EQ(ChildNames(patch.GetInsertEffect()), (std::vector<std::string>{"Type", "Object"}));
    EXPECT_EQ(patch.GetVoiceAmp().GetLevel().GetInt(), 80);
    EXPECT_FALSE(patch.GetVoiceAmp().HasVelocityIntensity());
    EXPECT_FALSE(patch.GetPitch().HasBendAndBuiltIns());
    EXPECT_EQ(patch.GetPitch().GetMaxPitch(), 3801088);
    EXPECT_FALSE(patch.HasTriggerOnKeyOff());
    EXPECT_TRUE(patch.GetEnableHalfDamper().GetBool());
}

// The stored number is the message's enumerator and not the table index: index 3 goes out as
// TINE_DYNO. A value of 6, one past the maximum, has an empty text.
TEST_F(RQ1PatchStorage, TheModelTypeDescriptorNamesTheTableAndStoresItsEnumeration)
{
    const ParameterDescriptor& descriptor = ProgramPatchRQ1::GetModelTypeDescriptor();
    EXPECT_STREQ(descriptor.GetName(), "RQ-1 Model Type");
    EXPECT_TRUE(descriptor.IsAsynchronous());
    EXPECT_EQ(descriptor.GetMaxValue(), 5);
    EXPECT_EQ(descriptor.ConvertValueToText(ParameterValue(4)), "Reed EP 200");
    EXPECT_EQ(descriptor.ConvertValueToText(ParameterValue(6)), "");
    EXPECT_EQ(descriptor.ConvertValueToStorage(ParameterValue(3)).GetInt32(),
              TavuProtocolMessage::RQ1Model::TINE_DYNO);
    // A stored type outside the table recalls the first.
    EXPECT_EQ(descriptor.ConvertValueFromStorage(ParameterValue(9)).GetInt32(), 0);
}

// For reed type 4 the boundary lies between notes 91 and 92. The tine rows use 100 and 127, well
// above it, so their false comes from the model class and not from the pitch.
TEST_F(RQ1PatchStorage, ReedModelsHoldTheTopNotesAndTineModelsNone)
{
    struct Case
    {
        int type;
        int note;
        bool held;
    };
    for (const Case& c : {Case{4, 92, true}, Case{4, 127, true}, Case{4, 91, false}, Case{5, 100, true},
                          Case{0, 100, false}, Case{3, 127, false}})
    {
        SetPatchValue(patch.GetModelTypeSelector(), c.type);
        EXPECT_EQ(patch.ShouldHold(c.note), c.held) << c.type << " " << c.note;
    }
}

TEST_F(RQ1PatchStorage, AStoredPatchDecodesWithProtocAndRecallsWhole)
{
    SetPatchValue(patch.GetModelTypeSelector(), 2);
    SetPatchValue(patch.GetPreamp()->GetTreble(), -35);
    SetPatchValue(patch.GetVoiceAmp().GetLevel(), 61);
    SetPatchValue(patch.GetAmpCabinet().GetDrive(), 42);
    SetPatchValue(patch.GetAmpCabinet().GetEnable(), 1);
    SetPatchValue(patch.GetAmpCabinet().GetEnableModulationMode(), 1);
    SetPatchValue(patch.GetInsertEffect().GetTypeParameter(), 6);
    std::string bytes;
    ASSERT_TRUE(patch.WriteToBuffer(&bytes));

    // protoc reads the bytes from the schema alone, so a mistake that storing and recalling make
    // in the same way still shows here.
    const std::string text = Testing::DecodeWithProtoc("TavuProtocolMessage.RQ1Model",
                                                       "SubRate/VoiceModels/RQ1/RQ1Model.proto", bytes);
    EXPECT_NE(text.find("model_type: TINE_MK_V"), std::string::npos) << text;
    EXPECT_NE(text.find("ep_chorus_effect"), std::string::npos) << text;
    EXPECT_EQ(text.find("cabinet_type"), std::string::npos) << "the cabinet follows the model\n" << text;

    ProgramPatchRQ1 copy(nullptr);
    ASSERT_TRUE(copy.ReadFromBuffer(bytes));
    EXPECT_EQ(copy.GetModelType(), 2);
    EXPECT_EQ(copy.GetPreamp()->GetTreble().GetInt(), -35);
    EXPECT_EQ(copy.GetVoiceAmp().GetLevel().GetInt(), 61);
    EXPECT_EQ(copy.GetAmpCabinet().GetDrive().GetInt(), 42);
    EXPECT_EQ(copy.GetAmpCabinet().GetEnable().GetInt(), 1);
    EXPECT_EQ(copy.GetAmpCabinet().GetEnableModulationMode().GetInt(), 1);
    EXPECT_EQ(copy.GetInsertEffect().GetType(), 6);
    // Storing the copy again also catches a field that recall altered but that no line above
    // reads.
    std::string again;
    ASSERT_TRUE(copy.WriteToBuffer(&again));
    EXPECT_EQ(again, bytes);
}

TEST_F(RQ1PatchStorage, AbsentPartsRecallTheirMessageDefaultsAndABadModelTypeRecallsTheFirst)
{
    // Starting from type 3 makes the 0 below a result of the recall and not of the patch's initial
    // state. The message sets nothing but an unknown type, 17, so the other parts are read from
    // protobuf's default sub-messages.
    SetPatchValue(patch.GetModelTypeSelector(), 3);
    TavuProtocolMessage::RQ1Model message;
    message.set_model_type(static_cast<TavuProtocolMessage::RQ1Model::ModelType>(17));
    patch.Recall(message);
    EXPECT_EQ(patch.GetModelType(), 0);
    ASSERT_NE(dynamic_cast<RQ1TinePreamp*>(patch.GetPreamp()), nullptr);
    EXPECT_EQ(patch.GetPreamp()->GetVolume().GetInt(), 0) << "the message's default, not the knob's";
    EXPECT_EQ(patch.GetInsertEffect().GetType(), 0);
    EXPECT_EQ(patch.GetAmpCabinet().GetEnable().GetInt(), 0);
}

TEST_F(RQ1PatchStorage, ThePatchSlotStoresCase13)
{
    TavuProtocolMessage::VoiceModelPatch slot;
    std::string bytes;
    ASSERT_TRUE(patch.WriteToBuffer(&bytes));
    // The patch's own bytes parse directly as the slot's rq1_model, and mutable access to that
    // oneof member selects its case. The number is the field number in stored data, so changing it
    // would make existing data unreadable.
    ASSERT_TRUE(slot.mutable_rq1_model()->ParseFromString(bytes));
    EXPECT_EQ(static_cast<int>(slot.voice_model_type_case()), 13);
}

// The initial type and type 1 share a class, so the preamp object and its volume of 33 stay. Type
// 4 is a reed model: another object takes the same child index, and 33 gives way to the default of
// 80.
TEST_F(RQ1PatchStorage, ThePreampFollowsTheModelClassAtItsChildIndex)
{
    const int index = patch.GetIndexOfChildObject(patch.GetPreamp());
    SetPatchValue(patch.GetPreamp()->GetVolume(), 33);
    // Kept for comparing identity. After a change to a reed type the preamp has to be fetched
    // again, because another object has taken its place.
    RQ1PreampBase* tine = patch.GetPreamp();
    SetPatchValue(patch.GetModelTypeSelector(), 1);
    EXPECT_EQ(patch.GetPreamp(), tine) << "same class, same preamp";
    EXPECT_EQ(patch.GetPreamp()->GetVolume().GetInt(), 33);
    SetPatchValue(patch.GetModelTypeSelector(), 4);
    ASSERT_NE(dynamic_cast<RQ1ReedPreamp*>(patch.GetPreamp()), nullptr);
    EXPECT_EQ(patch.GetIndexOfChildObject(patch.GetPreamp()), index);
    EXPECT_EQ(patch.GetPreamp()->GetVolume().GetInt(), 80) << "a new preamp has its defaults";
    EXPECT_STREQ(patch.GetPreamp()->GetName(), "Preamp");
}

TEST_F(RQ1PatchStorage, UndoOfAChangeToAReedModelGivesTheTinePreampItsValuesBack)
{
    // An action looks its target up through the engine directory, so the patch must hang under a
    // root that the directory covers before the action is performed.
    ServerObject root("");
    RootObjectDirectory directory(&root);
    ObjectDirectory::SetEngineDirectory(&directory);
    root.AddChildObject(&patch);
    SetPatchValue(patch.GetModelTypeSelector(), 3);
    SetPatchValue(patch.GetPreamp()->GetTreble(), 55);
    SetPatchValue(patch.GetPreamp()->GetVolume(), 20);

    // Going from 3 to 4 replaces the tine preamp, and with it the treble of 55 and volume of 20.
    // Setting the type back would by itself give a new preamp with defaults, so Undo has to
    // restore the old values as well as the type.
    std::unique_ptr<UndoableAction> action(
        patch.GetModelTypeSelector().CreateValueChangeAction(ParameterValue(4)));
    ASSERT_TRUE(action->Perform());
    EXPECT_EQ(patch.GetModelType(), 4);
    ASSERT_NE(dynamic_cast<RQ1ReedPreamp*>(patch.GetPreamp()), nullptr);
    EXPECT_EQ(patch.GetPreamp()->GetVolume().GetInt(), 80);
    ASSERT_TRUE(action->Undo());
    EXPECT_EQ(patch.GetModelType(), 3);
    ASSERT_NE(dynamic_cast<RQ1TinePreamp*>(patch.GetPreamp()), nullptr);
    EXPECT_EQ(patch.GetPreamp()->GetTreble().GetInt(), 55);
    EXPECT_EQ(patch.GetPreamp()->GetVolume().GetInt(), 20);

    // Once the patch cannot be found, the action does nothing.
    std::unique_ptr<UndoableAction> orphan(
        patch.GetModelTypeSelector().CreateValueChangeAction(ParameterValue(5)));
    // This also takes the fixture's patch out of the local root before that root is destroyed.
    root.RemoveChildObject(0, 1, false);
    EXPECT_FALSE(orphan->Perform());
    EXPECT_EQ(patch.GetModelType(), 3);
    // The directory is a local object, so the engine must not keep its address beyond this test.
    ObjectDirectory::SetEngineDirectory(nullptr);
}

// --- the panel insert ----------------------------------------------------------------------

TEST_F(RQ1PatchStorage, InsertIdsMapToTheirAlgorithmTypesAndBack)
{
    // The position is the insert id and the value its algorithm type, so id 6 gives 26. The
    // registry index is a third numbering, and going from id to index and back must return the
    // same id.
    const std::vector<EffectAlgorithmType> types{0, 69, 51, 11, 81, 10, 26, 83, 61, 85};
    for (int id = 0; id < 10; ++id)
    {
        EXPECT_EQ(RQ1InsertEffect::GetAlgorithmTypeOfId(id), types[static_cast<std::size_t>(id)]);
        EXPECT_EQ(RQ1InsertEffect::GetIdOfRegistryIndex(RQ1InsertEffect::GetRegistryIndexOfId(id)), id);
    }
    EXPECT_EQ(RQ1InsertEffect::GetAlgorithmTypeOfId(10), 0u) << "outside the list";
    EXPECT_EQ(RQ1InsertEffect::GetAlgorithmTypeOfId(-1), 0u);
    // An index that belongs to no listed effect gives id 0, which is also the id of Off.
    EXPECT_EQ(RQ1InsertEffect::GetIdOfRegistryIndex(9999), 0);
}

// One choice goes by several numbers: id 6 is set, the effect object runs algorithm type 26, and
// the field number of that type is stored. Since the id itself is not stored, the order of the
// panel list does not enter the data.
TEST_F(RQ1PatchStorage, TypeSixIsTheEPChorusShownAndStoredAsItsCase)
{
    RQ1InsertEffect& insert = patch.GetInsertEffect();
    EXPECT_STREQ(InsertEffectTypeParameterDescriptor::Instance.GetName(), "RQ-1 Insert Effect Type");
    EXPECT_EQ(insert.GetTypeParameter().ValueToString(false), "Off");
    SetPatchValue(insert.GetTypeParameter(), 6);
    ASSERT_NE(insert.GetObject(), nullptr);
    EXPECT_EQ(insert.GetObject()->GetEffectAlgorithm()->GetEffectAlgorithmType(), 26u);
    EXPECT_EQ(insert.GetTypeParameter().ValueToString(false), "EP Chorus");
    EXPECT_EQ(insert.GetTypeParameter().GetValueForStorage().GetInt32(), CaseOfType(26));
    TavuProtocolMessage::Effect message;
    insert.Store(message);
    EXPECT_EQ(static_cast<int>(message.effect_type_case()), CaseOfType(26));
    EXPECT_EQ(InsertEffectTypeParameterDescriptor::Instance.ConvertValueToText(ParameterValue(9)), "JEX Wah");
}

TEST_F(RQ1PatchStorage, AStoredEffectOutsideTheListRecallsOff)
{
    RQ1InsertEffect& insert = patch.GetInsertEffect();
    // Algorithm type 6 is none of the ten types the insert lists. The value 32 also goes through a
    // whole message holding a reverb, so the fallback is checked both at the type parameter and in
    // Recall.
    for (int stored : {CaseOfType(6), 32, 9999})
    {
        // Setting id 8 again on each pass makes the 0 that follows a result of this recall and not
        // of the pass before.
        SetPatchValue(insert.GetTypeParameter(), 8);
        TavuProtocolMessage::Effect message;
        if (stored == 32)
            message.mutable_reverb_effect();
        insert.GetTypeParameter().SetValueFromStorage(ParameterValue(stored), true);
        EXPECT_EQ(insert.GetType(), 0) << stored;
        EXPECT_EQ(insert.GetTypeParameter().ValueToString(false), "Off");
        if (stored == 32)
        {
            SetPatchValue(insert.GetTypeParameter(), 8);
            insert.Recall(message);
            EXPECT_EQ(insert.GetType(), 0) << "a recalled reverb";
        }
    }
}
} // namespace
} // namespace Quorvane
