/*
 * Exercises a program patch that carries its own list of voice modulators, using a test model that
 * records when its voice hooks run. The fixture builds the patch, fills the list with number
 * generators and can start one voice by hand. The tests then look at the object tree and source
 * ids, the cost estimate, the order of modulators and model hooks within a voice's life, and the
 * protobuf message the modulators are stored in.
 */
#include <gtest/gtest.h>

#include <memory>

#include "Bank/Program.h"
#include "SubRate/Components/Modulator/DynamicModulator.h"
#include "SubRate/Components/Modulator/NumberGenerator/NumberGenerator.h"
#include "SubRate/Modulation/ModulationSourceSelector.h"
#include "SubRate/Modulation/SharedModulationSources.h"
#include "SubRate/VoiceModels/VoiceModelPatchCommon.pb.h"
#include "support/TestVoiceComponentsModel.h"

namespace Quorvane
{
namespace
{
using Testing::TestVoiceComponentsModel;
using Testing::TestVoiceComponentsPatch;

void SetVoiceComponentsInt(Object& object, int value)
{
    object.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
}

// Members are initialised in declaration order, so the program and model must stay declared above
// the patch that is created from them.
struct VoiceComponentsFixture : ::testing::Test
{
    VoiceComponentsFixture()
        : patch(static_cast<TestVoiceComponentsPatch*>(model.CreateProgramPatch(&program)))
    {
    }
    ~VoiceComponentsFixture() override
    {
        // The patch goes first, while the initial state acquired for it still exists; a test that
        // started no voice leaves the state null and has nothing to free.
        patch.reset();
        if (state != nullptr)
            VoiceInitialStatePool::mInstance.Free(state);
    }
    DynamicVoiceModulator& Slot(int index)
    {
        return *static_cast<DynamicVoiceModulator*>(patch->GetVoiceModulators().GetModulator(index));
    }
    // Appends the slots, so the new ones begin at the old child count. The type has to be set
    // before the value: the cast below relies on the slot already holding a NumberGenerator.
    void AddNumberGenerators(int count, int value)
    {
        VoiceModulatorList& list = patch->GetVoiceModulators();
        const int first = list.GetNumChildObjects();
        ASSERT_EQ(list.CreateChildObjectsAt(-1, count, Object::ChangeTypeInternal), count);
        for (int i = first; i < first + count; ++i)
        {
            SetVoiceComponentsInt(Slot(i).GetTypeParameter(), ModulatorTypeNumberGenerator);
            SetVoiceComponentsInt(static_cast<NumberGenerator*>(Slot(i).GetModulator())->GetValue(), value);
        }
    }
    // Call this at most once in a test: the destructor frees the single state kept here, and a
    // second call would overwrite that pointer.
    Voice& StartVoice()
    {
        state = VoiceInitialStatePool::mInstance.Acquire(patch.get(), MidiMessage::NoteOn(1, 60, 100));
        voice.Init(state, false);
        return voice;
    }

    Program program;
    TestVoiceComponentsModel model;
    std::unique_ptr<TestVoiceComponentsPatch> patch;
    VoiceInitialState* state = nullptr;
    Voice voice;
};

TEST_F(VoiceComponentsFixture, VoiceIsTheLastChildAndAnswersItsSourceIds)
{
    const int n = patch->GetNumChildObjects();
    ASSERT_GT(n, 0);
    Object* last = patch->GetMutableChildObject(n - 1);
    EXPECT_STREQ(last->GetName(), "Voice");
    EXPECT_EQ(last, &patch->GetVoiceComponents());
    ASSERT_EQ(last->GetNumChildObjects(), 2);
    EXPECT_STREQ(last->GetMutableChildObject(0)->GetName(), "Modulators");
    EXPECT_STREQ(last->GetMutableChildObject(1)->GetName(), "Modulation Matrix");
    EXPECT_EQ(patch->GetVoiceModulators().GetSubRateModulo(), 1);

    ModulationContext& context = patch->GetVoiceComponents();
    EXPECT_EQ(context.GetContextOwnerObject(), last);
    EXPECT_EQ(context.GetFallbackContext(), static_cast<ModulationContext*>(patch.get()));
    EXPECT_EQ(context.GetMaxModulationSourceId(), 403);
    EXPECT_EQ(context.GetModulationSource(274), PatchVoiceCount::GetInstance());
    EXPECT_EQ(context.GetModulationSource(274)->GetName(), "Patch Voice Count");
    EXPECT_EQ(context.GetModulationSource(403), ModulationSourceTempo::GetInstance());

    AddNumberGenerators(2, 50);
    EXPECT_EQ(context.GetModulationSource(371), static_cast<ModulationSource*>(&Slot(0)));
    EXPECT_EQ(context.GetModulationSource(372), static_cast<ModulationSource*>(&Slot(1)));
    // The patch's own ids still resolve through the fallback.
    EXPECT_EQ(context.GetModulationSource(339), patch->GetModulationSource(339));
}

// The modulators change the second part of the cost alone: {1000, 2000} becomes {1000, 2000 +
// slots + 1200}.
TEST_F(VoiceComponentsFixture, ThreeVoiceModulatorsAddTheirCostsPlus1200)
{
    EXPECT_EQ(patch->GetVoiceCostEstimate(), (Cost{1000, 2000}));
    AddNumberGenerators(3, 50);
    const int32_t slots = patch->GetVoiceModulators().GetTotalSubRateCost();
    EXPECT_GT(slots, 0);
    EXPECT_EQ(patch->GetVoiceCostEstimate(), (Cost{1000, 2000 + slots + 1200}));
}

TEST_F(VoiceComponentsFixture, ModulatorsRunBeforeTheModel)
{
    AddNumberGenerators(1, 5000);
    // A slot runs while something reads it.
    ModulationSourceSelector user("User", &patch->GetVoiceComponents(), -1);
    patch->GetVoiceComponents().AddChildObject(&user);
    SetVoiceComponentsInt(user, ModulationSourceIds::FirstPatchVoiceModulator);
    Voice& v = StartVoice();
    // A marker the generator's output of 5000 cannot produce, so a record still at -1 would show
    // that no modulator had run.
    v.GetVoiceModulatorSubRateParams()->records[0].outputValue = -1;
    patch->TriggerVoice(&v);
    ASSERT_EQ(patch->events.size(), 2u);
    // Initialised before the model prepares; seen the note-on before it triggers.
    EXPECT_EQ(patch->events[0].hook, 'p');
    EXPECT_NE(patch->events[0].firstRecord, -1);
    EXPECT_EQ(patch->events[1].hook, 't');
    EXPECT_EQ(patch->events[1].firstRecord, 8192);

    // Changed after the trigger, so the 's' hook can see the new output only if the modulator ran
    // first in the same call. Outputs scale as value x 16384 / 10000: 5000 gives 8192 and 2500
    // gives 4096.
    SetVoiceComponentsInt(static_cast<NumberGenerator*>(Slot(0).GetModulator())->GetValue(), 2500);
    patch->ProcessVoiceListSubRate(&v, 1);
    ASSERT_EQ(patch->events.size(), 3u);
    EXPECT_EQ(patch->events[2].hook, 's');
    EXPECT_EQ(patch->events[2].firstRecord, 4096);
    patch->ReleaseVoice(&v);
    EXPECT_EQ(patch->events.back().hook, 'r');
    // The selector lives on this test's stack, so it is switched off and taken out of the child
    // list before it goes out of scope.
    SetVoiceComponentsInt(user, ModulationSourceIds::Off);
    patch->GetVoiceComponents().RemoveChildObject(patch->GetVoiceComponents().GetIndexOfChildObject(&user), 1,
                                                  false);
}

TEST_F(VoiceComponentsFixture, VoiceModulatorsStoreInTheirOwnField)
{
    AddNumberGenerators(2, 50);
    TavuProtocolMessage::VoiceModelPatchCommon message;
    patch->StoreModulators(message);
    EXPECT_EQ(message.voice_modulator_size(), 2);
    EXPECT_EQ(message.common_modulator_size(), 0);

    TestVoiceComponentsModel otherModel;
    // Declared after its model, so the patch is destroyed before the model that created it.
    std::unique_ptr<ProgramPatchBase> other(otherModel.CreateProgramPatch(&program));
    auto& copy = static_cast<TestVoiceComponentsPatch&>(*other);
    copy.RecallModulators(message);
    ASSERT_EQ(copy.GetVoiceModulators().GetNumChildObjects(), 2);
    EXPECT_EQ(copy.GetVoiceModulators().GetModulator(1)->GetTypeParameter().GetInt(),
              ModulatorTypeNumberGenerator);
}
} // namespace
} // namespace Quorvane
