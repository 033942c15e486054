/*
 * Exercises the patch slot of a program, which pairs a name and a voice model type with the patch
 * object that type calls for. Setting the type or recalling a message puts a matching patch into
 * the slot, and storing writes the name plus the model's own message case. The later tests move up
 * to the program's patch list, where positions drive default names and patch indices. The tests
 * share one set of registered test models, whose registry indices stand in for the type values.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Bank/Program.h"
#include "Bank/Program.pb.h"
#include "Bank/tests/BankTestSupport.h"
#include "SubRate/VoiceModels/DynamicProgramPatch.h"
#include "SubRate/VoiceModels/VoiceModelOff.h"
#include "SubRate/VoiceModels/VoiceModelPatch.pb.h"
#include "support/TestVoiceModel.h"

namespace Quorvane
{
namespace
{
using Testing::SharedTestModels;
using Testing::TestProgramPatch;
using Message = TavuProtocolMessage::VoiceModelPatch;

// The change is complete when the call returns, which the tests rely on when they read the patch
// right after setting the type.
void SetInternal(Object& parameter, const ParameterValue& value)
{
    parameter.SetValue(value, Object::ChangeTypeInternal, false);
}

// Slots are built on the fixture's program, which therefore outlives the slots local to a test.
struct DynamicPatchFixture : ::testing::Test
{
    void SetUp() override
    {
        models = &SharedTestModels::Get();
        // Index 0 is the off model, so a test model has to sit above it for the type checks to
        // tell the two apart.
        ASSERT_GT(models->first, 0);
        ASSERT_GT(models->second, 0);
    }
    const SharedTestModels* models = nullptr;
    Program program;
};

// Positions count from 0 and default names from 1, so position 1 gives "Patch 2" while the patch
// index stays 1.
TEST_F(DynamicPatchFixture, ANewSlotHoldsTheOffPatchUnderItsPositionsName)
{
    DynamicProgramPatch slot("1", &program, 1);
    EXPECT_STREQ(slot.GetMutableChildObject(0)->GetName(), "Name");
    EXPECT_STREQ(slot.GetMutableChildObject(1)->GetName(), "Type");
    EXPECT_STREQ(slot.GetMutableChildObject(2)->GetName(), "Object");
    EXPECT_EQ(slot.GetNameParameter().GetValue().GetString(), "Patch 2");
    // A default name does not count as edited, which is what lets it follow the slot's position
    // later.
    EXPECT_FALSE(slot.IsNameEdited());
    ASSERT_NE(slot.GetPatch(), nullptr);
    EXPECT_EQ(slot.GetPatch()->GetVoiceModel(), VoiceModelOff::GetInstance());
    EXPECT_EQ(slot.GetPatch()->GetPatchIndex(), 1);

    // The off patch has no message of its own: only the name is written and the oneof stays unset.
    Message message;
    slot.Store(message);
    EXPECT_EQ(message.name(), "Patch 2");
    EXPECT_EQ(message.voice_model_type_case(), Message::VOICE_MODEL_TYPE_NOT_SET);
    EXPECT_NE(
        BankTest::Decode(message, "SubRate/VoiceModels/VoiceModelPatch.proto").find("name: \"Patch 2\""),
        std::string::npos);
}

// The registry index depends on what is registered, so the stored form is the oneof case instead.
// This test walks through both conversions, to text and to storage.
TEST_F(DynamicPatchFixture, TheTypeIsARegistryIndexShownAsTheModelsName)
{
    const ParameterDescriptor* type = &sParamDescPatchVoiceType;
    EXPECT_EQ(type->GetParameterType(), ParameterDescriptor::TypeStringList);
    EXPECT_TRUE(type->IsAsynchronous());
    EXPECT_EQ(type->GetMinValue(), 0);
    EXPECT_EQ(type->GetMaxValue(), VoiceModelManager::GetInstance()->GetNumVoiceModels() - 1);
    EXPECT_EQ(type->ConvertValueToText(ParameterValue(0)), "Off");
    EXPECT_EQ(type->ConvertValueToText(ParameterValue(models->second)), "Test Second");
    EXPECT_EQ(type->ConvertTextToValue("Test First"), ParameterValue(models->first));
    // Text that matches no model falls back to index 0, the off model.
    EXPECT_EQ(type->ConvertTextToValue("Nothing"), ParameterValue(0));

    // Stored as the model's oneof case, by way of the model type.
    struct Case
    {
        int storedCase;
        int index;
    };
    // Cases without a registered model, and a number such as 99, all come back as index 0.
    const Case cases[] = {{0, 0},
                          {Message::kPm1Model, models->first},
                          {Message::kQn1Model, models->second},
                          {Message::kTw3Model, 0}, // type 3 is not registered
                          {Message::kRw55Model, 0},
                          {99, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(type->ConvertValueFromStorage(ParameterValue(c.storedCase)), ParameterValue(c.index))
            << c.storedCase;
    // The way back turns the index into the oneof case, and off into 0, the value of an unset
    // oneof.
    EXPECT_EQ(type->ConvertValueToStorage(ParameterValue(models->second)),
              ParameterValue(int{Message::kQn1Model}));
    EXPECT_EQ(type->ConvertValueToStorage(ParameterValue(0)), ParameterValue(0));
}

// Covers three recalls and stores in turn: a model chosen by type, a model chosen by the message,
// and a message whose model is not registered.
TEST_F(DynamicPatchFixture, StoringAndRecallingGoThroughTheModelsMessage)
{
    DynamicProgramPatch slot("0", &program, 0);
    SetInternal(slot.GetTypeParameter(), ParameterValue(models->second));
    auto* patch = dynamic_cast<TestProgramPatch*>(slot.GetPatch());
    ASSERT_NE(patch, nullptr);
    EXPECT_EQ(patch->GetVoiceModel()->GetVoiceModelType(), SharedTestModels::kSecondType);
    EXPECT_EQ(patch->GetPatchIndex(), 0);
    EXPECT_EQ(slot.GetNameParameter().GetValue().GetString(), "Patch 1");

    Message message;
    slot.Store(message);
    // An unedited patch still writes its case, since the case alone tells a later recall which
    // model to build.
    EXPECT_EQ(message.voice_model_type_case(), Message::kQn1Model);

    // A stored PCM-synth case builds the first model's patch and hands it
    // its message; the name is the stored one.
    Message first;
    first.set_name("Strings");
    // Calling the mutable accessor is enough to select the oneof case, even though the submessage
    // stays empty.
    first.mutable_pm1_model();
    DynamicProgramPatch other("1", &program, 1);
    other.Recall(first);
    auto* recalled = dynamic_cast<TestProgramPatch*>(other.GetPatch());
    ASSERT_NE(recalled, nullptr);
    EXPECT_EQ(recalled->GetVoiceModel()->GetVoiceModelType(), SharedTestModels::kFirstType);
    // The count of 1 shows that the new patch got its message once, not again through the type
    // change.
    EXPECT_EQ(recalled->recalls, 1);
    EXPECT_EQ(other.GetNameParameter().GetValue().GetString(), "Strings");
    // A recalled name counts as edited, so it would not follow the slot's position.
    EXPECT_TRUE(other.IsNameEdited());

    // A case whose model is not registered recalls the off patch; Off and
    // the two models without a message store only the name.
    Message organ;
    organ.set_name("Organ");
    organ.mutable_tw3_model();
    // The slot already holds a patch of the first model, so this also shows that recalling
    // replaces it with the off patch.
    other.Recall(organ);
    EXPECT_EQ(other.GetPatch()->GetVoiceModel(), VoiceModelOff::GetInstance());
    Message stored;
    other.Store(stored);
    EXPECT_EQ(stored.name(), "Organ");
    // The unregistered case is not kept: storing again writes the name alone.
    EXPECT_EQ(stored.voice_model_type_case(), Message::VOICE_MODEL_TYPE_NOT_SET);
}

// Moves one named slot among unnamed ones and checks names, object indices and patch indices after
// each step.
TEST_F(DynamicPatchFixture, NamesFollowThePositionUntilTheSlotIsNamed)
{
    Program::PatchList& patches = program.GetPatches();
    ASSERT_EQ(patches.CreateChildObjectsAt(-1, 3, Object::ChangeTypeInternal), 3);
    EXPECT_EQ(patches.GetPatch(2)->GetNameParameter().GetValue().GetString(), "Patch 3");
    SetInternal(patches.GetPatch(0)->GetNameParameter(), ParameterValue(std::string("Lead")));
    // The order {2, 1, 0} swaps the two ends, so "Lead" goes from position 0 to 2 and the former
    // "Patch 3" becomes "Patch 1".
    patches.RearrangeChildObjects({2, 1, 0}, Object::ChangeTypeInternal);
    // The named slot keeps its name wherever it goes; the others follow.
    EXPECT_EQ(patches.GetPatch(2)->GetNameParameter().GetValue().GetString(), "Lead");
    EXPECT_EQ(patches.GetPatch(0)->GetNameParameter().GetValue().GetString(), "Patch 1");
    EXPECT_EQ(patches.GetPatch(0)->GetPatchObjectIndex(), 0);
    EXPECT_EQ(patches.GetPatch(2)->GetPatch()->GetPatchIndex(), 2);
    // The object's own name is the position counted from 0, unlike the default name shown for the
    // patch.
    EXPECT_STREQ(patches.GetPatch(2)->GetName(), "2");
    // Removing the first slot shifts the others down by one: the middle slot turns from "Patch 2"
    // into "Patch 1", and "Lead" moves to position 1 with its name unchanged.
    patches.DeleteChildObjects(0, 1, Object::ChangeTypeInternal);
    EXPECT_EQ(patches.GetPatch(0)->GetNameParameter().GetValue().GetString(), "Patch 1");
    EXPECT_EQ(patches.GetPatch(1)->GetNameParameter().GetValue().GetString(), "Lead");
}

// Recalls twelve patches into a program that holds fewer, then stores it again to see which ones
// survived.
TEST_F(DynamicPatchFixture, AProgramKeepsTenPatchesOfWhatItRecalls)
{
    TavuProtocolMessage::Program message;
    for (int i = 0; i < 12; ++i)
    {
        Message* patch = message.add_patch();
        patch->set_name("P" + std::to_string(i));
        // Only patch 1 carries a model, so a shift in the order would show up in the type check
        // and in the stored cases.
        if (i == 1)
            patch->mutable_qn1_model();
    }
    program.Recall(message);
    ASSERT_EQ(program.GetPatches().GetNumChildObjects(), Program::kMaxPatches);
    // The first patches are kept in order and the surplus at the end is dropped: "P9" is the last
    // one, "P10" and "P11" are gone.
    EXPECT_EQ(program.GetPatches().GetPatch(9)->GetNameParameter().GetValue().GetString(), "P9");
    EXPECT_EQ(program.GetPatches().GetPatch(1)->GetType(), models->second);

    TavuProtocolMessage::Program stored;
    program.Store(stored);
    ASSERT_EQ(stored.patch_size(), Program::kMaxPatches);
    EXPECT_EQ(stored.patch(1).voice_model_type_case(), Message::kQn1Model);
    EXPECT_EQ(stored.patch(0).voice_model_type_case(), Message::VOICE_MODEL_TYPE_NOT_SET);
}
} // namespace
} // namespace Quorvane
