/*
 * Checks the voice model registry: what a new one holds, how registration hands out an index and
 * publishes the model's type in shared memory, when it is refused, and how each model's modulo
 * index advances. Most tests build a registry of their own, so their models count from 1 again,
 * while the Off model is one object for the whole process. Lookup by type or name answers 0 when
 * nothing matches, which is also the index of Off. The last test uses the process-wide registry
 * and deletes it in a child process.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "Engine/DspSharedMemHostInterface.h"
#include "Engine/tests/TempPlatformRoot.h"
#include "Object/TavuUuid.h"
#include "SubRate/VoiceModels/VoiceModelOff.h"
#include "platform/PhysicalMemory/PhysicalMemory.h"
#include "support/TestVoiceModel.h"

namespace Quorvane
{
namespace
{
using Testing::TestVoiceModel;
using Testing::TestVoiceModelOptions;

// Returns a bare pointer that the caller must place: the tests leave an accepted model to the
// registry and put one that is refused or never registered in a unique_ptr.
TestVoiceModel* MakeModel(VoiceModelType type, const char* name, const char* tag, int moduloLists = 1)
{
    TestVoiceModelOptions options;
    options.type = type;
    options.name = name;
    options.tag = tag;
    options.moduloLists = moduloLists;
    return new TestVoiceModel(options);
}

TEST(VoiceModelRegistryTest, OffIsIndexZero)
{
    VoiceModelManager registry;
    ASSERT_EQ(registry.GetNumVoiceModels(), 1);
    // Index 0 is the process-wide Off object, present before any registration, so the count starts
    // at 1.
    VoiceModelBase* off = registry.GetVoiceModel(0);
    EXPECT_EQ(off, VoiceModelOff::GetInstance());
    EXPECT_EQ(off->GetVoiceModelType(), 0u);
    EXPECT_STREQ(off->GetVoiceModelName(), "Off");
    EXPECT_STREQ(off->GetVoiceModelTag(), "");
    // Off is left out of the tags, so the tag at position i belongs to the model with index i + 1.
    EXPECT_TRUE(registry.GetVoiceModelTags().empty());
    EXPECT_EQ(off->GetRegistryIndex(), 0);
    EXPECT_EQ(off->GetNumModuloLists(), 0);
    EXPECT_EQ(off->GetVoiceModelSpecificVoiceAudioRateParamsSize(), 0u);
    EXPECT_EQ(off->GetVoiceModelSpecificPatchAudioRateParamsSize(), 0u);
    EXPECT_FALSE(off->HasPatchAudioRateProcess());
    EXPECT_EQ(off->GetNumMidiChannels(), 1);
    EXPECT_EQ(off->GetVoiceCost(), Cost::Zero);
    EXPECT_EQ(off->GetPatchCost(), Cost::Zero);
    EXPECT_EQ(off->GetProgramPatchSize(), sizeof(ProgramPatchOff));
    // "Off" is found by neither its type nor its name: 0 means none anyway.
    EXPECT_EQ(registry.GetVoiceModelIndex(VoiceModelType{0}), 0);
    EXPECT_EQ(registry.GetVoiceModelIndex("Off"), 0);
    // Access by index throws outside the range, on both sides, whereas a failed lookup by type or
    // name returns 0.
    EXPECT_THROW(registry.GetVoiceModel(1), std::out_of_range);
    EXPECT_THROW(registry.GetVoiceModel(-1), std::out_of_range);
}

TEST(VoiceModelRegistryTest, RegistrationWritesTheModelTableTheDspReads)
{
    // Declared first and so destroyed last, after the host, the window and the registry.
    Testing::TempPlatformRoot root;
    auto host = std::make_unique<DspSharedMemHostInterface>();
    ASSERT_TRUE(host->IsMapped());
    // The DSP's own view of the shared area.
    Platform::PhysicalMemoryWindow dspSide;
    // Mapped before any model is registered, so the words read later show what the registry wrote.
    ASSERT_TRUE(dspSide.Map(DspSharedMemHostInterface::kSharedAreaBase, sizeof(DspSharedMem),
                            Platform::PhysicalMemoryWindow::Access::ReadOnly,
                            Platform::PhysicalMemoryWindow::Content::Keep));
    const auto* bytes = static_cast<const unsigned char*>(dspSide.GetAddress());
    // Copies four bytes at offset 4 * index, so word(2) covers bytes 8 to 11. It reads the memory
    // anew on each call, which lets the same word be checked again after a later registration.
    const auto word = [bytes](int index)
    {
        uint32_t value = 0;
        std::memcpy(&value, bytes + 4 * index, 4);
        return value;
    };

    VoiceModelManager registry;
    TestVoiceModel* first = MakeModel(0x31, "First", "FST");
    TestVoiceModel* second = MakeModel(0x45, "Second", "SND");
    ASSERT_TRUE(registry.RegisterNewVoiceModel(first));
    ASSERT_TRUE(registry.RegisterNewVoiceModel(second));
    // Word i holds the type of the model with index i. Off has type 0, the same value as an unused
    // entry, so words 0 and 3 both read 0 here.
    EXPECT_EQ(word(0), 0u);
    EXPECT_EQ(word(1), 0x31u);
    EXPECT_EQ(word(2), 0x45u);
    EXPECT_EQ(word(3), 0u);

    // A second model of a known type changes nothing.
    std::unique_ptr<TestVoiceModel> duplicate(MakeModel(0x31, "Again", "AGN"));
    // The type alone makes it a duplicate, since name and tag are new. The refused model stays
    // with the unique_ptr and keeps registry index 0.
    EXPECT_FALSE(registry.RegisterNewVoiceModel(duplicate.get()));
    EXPECT_EQ(registry.GetNumVoiceModels(), 3);
    EXPECT_EQ(duplicate->GetRegistryIndex(), 0);
    EXPECT_EQ(word(3), 0u);

    EXPECT_EQ(registry.GetVoiceModelIndex(VoiceModelType{0x45}), 2);
    EXPECT_EQ(registry.GetVoiceModelIndex("First"), 1);
    EXPECT_EQ(registry.GetVoiceModelIndex(VoiceModelType{0x99}), 0);
    EXPECT_EQ(registry.GetVoiceModelIndex("Nothing"), 0);
    // A null name is answered like an unknown one, with 0, and does not throw.
    EXPECT_EQ(registry.GetVoiceModelIndex(static_cast<const char*>(nullptr)), 0);
    ASSERT_EQ(registry.GetVoiceModelTags().size(), 2u);
    EXPECT_EQ(registry.GetVoiceModelTags()[0], "FST");
    EXPECT_EQ(registry.GetVoiceModelTags()[1], "SND");

    // Identities: "Tavu", vendor code 0, kind 7, the index.
    const TavuUuid identity(Poco::UUID(
        [&]
        {
            Poco::UUID uuid;
            // copyFrom takes the 16 raw bytes of the identity, so the checks below run on the
            // stored bytes and not on a parsed string.
            uuid.copyFrom(reinterpret_cast<const char*>(second->GetIdentity().data()));
            return uuid;
        }()));
    EXPECT_TRUE(identity.HasMagic());
    EXPECT_EQ(std::memcmp(second->GetIdentity().data(), "Tavu", 4), 0);
    EXPECT_EQ(identity.GetVendorCode(), 0);
    // Byte 9 carries the kind and byte 12 the index: the two models share the 7 and differ in 2
    // and 1, and Off has 0.
    EXPECT_EQ(second->GetIdentity()[9], 7);
    EXPECT_EQ(second->GetIdentity()[12], 2);
    EXPECT_EQ(first->GetIdentity()[12], 1);
    EXPECT_EQ(registry.GetVoiceModel(0)->GetIdentity()[9], 7);
    EXPECT_EQ(registry.GetVoiceModel(0)->GetIdentity()[12], 0);
}

TEST(VoiceModelRegistryTest, TheTableHoldsTenModels)
{
    VoiceModelManager registry;
    // The limit counts Off, so the loop starts at 1 and fills the table with one model fewer than
    // kMaxVoiceModels. All share the name and tag "M", which is accepted because only the types
    // have to differ.
    for (int i = 1; i < kMaxVoiceModels; ++i)
        ASSERT_TRUE(
            registry.RegisterNewVoiceModel(MakeModel(static_cast<VoiceModelType>(100 + i), "M", "M")));
    std::unique_ptr<TestVoiceModel> extra(MakeModel(500, "Extra", "X"));
    // Type 500 is new to this registry, so the refusal comes from the full table and not from a
    // duplicate.
    EXPECT_FALSE(registry.RegisterNewVoiceModel(extra.get()));
    EXPECT_FALSE(registry.RegisterNewVoiceModel(nullptr));
    EXPECT_EQ(registry.GetNumVoiceModels(), kMaxVoiceModels);
}

TEST(VoiceModelRegistryTest, ModuloIndicesWrapPerModel)
{
    VoiceModelManager registry;
    TestVoiceModel* three = MakeModel(1, "Three", "T3", 3);
    TestVoiceModel* one = MakeModel(2, "One", "T1", 1);
    ASSERT_TRUE(registry.RegisterNewVoiceModel(three));
    ASSERT_TRUE(registry.RegisterNewVoiceModel(one));
    const int expected[] = {0, 1, 2, 0, 1, 2, 0};
    // The index is read before the tick's increment. With three lists it runs 0, 1, 2 and wraps;
    // with one list it stays 0.
    for (int tick = 0; tick < 7; ++tick)
    {
        EXPECT_EQ(three->GetCurrentModuloIndex(), expected[tick]) << tick;
        EXPECT_EQ(one->GetCurrentModuloIndex(), 0);
        registry.ProcessSubRate();
        registry.IncrementSubRateModuloIndex();
    }
    // Off has no lists at all, so there is no count to wrap by and its index stays 0.
    EXPECT_EQ(VoiceModelOff::GetInstance()->GetCurrentModuloIndex(), 0);
}

TEST(VoiceModelRegistryTest, ModelsOfOneListCountStepTogetherYetKeepTheirOwnSteps)
{
    VoiceModelManager registry;
    TestVoiceModel* three = MakeModel(1, "Three", "T3", 3);
    TestVoiceModel* alsoThree = MakeModel(2, "Also Three", "A3", 3);
    TestVoiceModel* five = MakeModel(3, "Five", "T5", 5);
    // A model stepped before its registration keeps its index.
    alsoThree->IncrementSubRateModuloIndex();
    ASSERT_TRUE(registry.RegisterNewVoiceModel(three));
    ASSERT_TRUE(registry.RegisterNewVoiceModel(alsoThree));
    EXPECT_EQ(alsoThree->GetCurrentModuloIndex(), 1);
    // Registered while the registry's ticks are under way: it starts at 0.
    registry.IncrementSubRateModuloIndex();
    ASSERT_TRUE(registry.RegisterNewVoiceModel(five));
    EXPECT_EQ(five->GetCurrentModuloIndex(), 0);
    // Three went from 0 to 1 in the registry's one step, alsoThree from its own 1 to 2, and five
    // joined after that step at 0.
    int expected[] = {1, 2, 0};
    for (int tick = 0; tick < 22; ++tick)
    {
        EXPECT_EQ(three->GetCurrentModuloIndex(), expected[0]) << tick;
        EXPECT_EQ(alsoThree->GetCurrentModuloIndex(), expected[1]) << tick;
        EXPECT_EQ(five->GetCurrentModuloIndex(), expected[2]) << tick;
        EXPECT_FALSE(three->HasVoicesThisTick());
        // A step of one model's own moves no other.
        if (tick % 7 == 3)
        {
            // Alone, this step closes the gap of one between the two three-list models: after tick
            // 3 they agree, and after tick 10 they are apart again. Each model therefore needs an
            // offset of its own besides any count it shares.
            three->IncrementSubRateModuloIndex();
            expected[0] = (expected[0] + 1) % 3;
            EXPECT_EQ(three->GetCurrentModuloIndex(), expected[0]) << tick;
            EXPECT_EQ(alsoThree->GetCurrentModuloIndex(), expected[1]) << tick;
        }
        registry.IncrementSubRateModuloIndex();
        expected[0] = (expected[0] + 1) % 3;
        expected[1] = (expected[1] + 1) % 3;
        expected[2] = (expected[2] + 1) % 5;
    }
    // One more model of five lists, while that count is under way.
    ASSERT_NE(five->GetCurrentModuloIndex(), 0);
    // After 22 steps five stands at 22 % 5 = 2. The newcomer must still start at 0, and the next
    // step takes the two to 1 and 3.
    TestVoiceModel* alsoFive = MakeModel(5, "Also Five", "A5", 5);
    ASSERT_TRUE(registry.RegisterNewVoiceModel(alsoFive));
    EXPECT_EQ(alsoFive->GetCurrentModuloIndex(), 0);
    registry.IncrementSubRateModuloIndex();
    EXPECT_EQ(alsoFive->GetCurrentModuloIndex(), 1);
    EXPECT_EQ(five->GetCurrentModuloIndex(), (expected[2] + 1) % 5);
    EXPECT_FALSE(registry.ProcessSubRate()) << "no model had a voice";
    // A model outside every registry moves by its own steps only.
    std::unique_ptr<TestVoiceModel> alone(MakeModel(4, "Alone", "AL", 4));
    registry.IncrementSubRateModuloIndex();
    // The registry's step before this one does not reach the model, so its index is 1 and not 2.
    alone->IncrementSubRateModuloIndex();
    EXPECT_EQ(alone->GetCurrentModuloIndex(), 1);
}

// The deletion is for good, so it happens in a child process of its own,
// which reports through its exit code.
void DeleteTheSharedRegistryAndExit()
{
    VoiceModelManager* shared = VoiceModelManager::GetInstance();
    bool ok = shared != nullptr && VoiceModelManager::GetInstance() == shared;
    VoiceModelManager::DeleteInstance();
    // After the deletion GetInstance returns null and does not build a second registry.
    ok = ok && VoiceModelManager::GetInstance() == nullptr;
    // Ends the child at once, without running static destructors or exit handlers while the
    // registry is gone.
    std::_Exit(ok ? 0 : 1);
}

TEST(VoiceModelRegistryTest, TheSharedRegistryIsNotRebuiltAfterItsDeletion)
{
    // In this style the child runs the test program afresh up to the death test, so it deletes a
    // registry of its own and the parent's stays.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(DeleteTheSharedRegistryAndExit(), ::testing::ExitedWithCode(0), "");
    EXPECT_NE(VoiceModelManager::GetInstance(), nullptr) << "this process keeps its registry";
}
} // namespace
} // namespace Quorvane
