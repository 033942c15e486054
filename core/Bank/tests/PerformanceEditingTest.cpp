/*
 * Checks what a performance does around its sound: edits gathered in its own undo history, loading
 * progress shown in a shared list, routes and modulators carried through Store and Recall, the
 * MIDI clock following a modulated tempo, the fixed cost booked on activation, and its dealings
 * with pool and loader. The tests call the performance directly, and a modulation step happens
 * where a test calls ProcessSubRate. Tests that undo first hang the performance under a root
 * directory and take it off again before their local objects die. Where loading matters, a
 * recording loader takes the requests, so a test sees what was asked for and not a loaded result.
 */
#include "Bank/MixerSignalSelector.h"
#include "Bank/PCM/MultiSampleSet.h"
#include "Bank/Performance.h"
#include "Bank/Performance.pb.h"
#include "CostProfile/SystemCost.h"
#include "Engine/DspSharedMemHostInterface.h"
#include "Engine/DynamicObjectPool.h"
#include "Engine/Engine.h"
#include "Engine/tests/TempPlatformRoot.h"
#include "MIDI/MidiMessage.h"
#include "MIDI/MidiSyncManager.h"
#include "Object/ObjectDirectory.h"
#include "Object/ProgressItem.h"
#include "Parameter/Descriptors/DatabaseSelectorParameterDescriptors.h"
#include "SubRate/Modulation/Modulation.h"
#include "SubRate/Modulation/ModulationSource.h"
#include "SubRate/VoiceModels/tests/support/HandTickedPerformance.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace Quorvane
{
namespace
{
// A parameter naming a multisample set, as a component would hold one.
class SetSelection : public ServerObject
{
  public:
    SetSelection() : ServerObject("Multisample Set") {}
    const ParameterDescriptor* GetParameterDescriptor() const override
    {
        // This shared descriptor is how the walk over the tree recognises the parameter as a
        // chosen set.
        return DatabaseSelectorParameterDescriptor::GetSingleTypeInstance(3);
    }
    ParameterValue GetValue() const override { return mValue; }
    void SetParameterValueInternal(const ParameterValue& value) override { mValue = value; }

  private:
    // Starts at a value other than 0, so that being cleared to 0 can be seen.
    ParameterValue mValue{static_cast<long long>(7)};
};

class PerformanceEditing : public Testing::PerformanceWithImageFixture
{
  protected:
    // Changes a parameter as a user would. The change type matters: user changes go into the undo
    // history and mark the performance as edited, internal ones do neither.
    static void SetUser(Object& parameter, int value)
    {
        parameter.SetValue(ParameterValue(value), Object::ChangeTypeUser, false);
    }
};

// Follows one user edit through the performance's history: it makes the performance edited, and
// undoing it restores both the old value and the unedited state.
TEST_F(PerformanceEditing, EditsGoIntoTheOwnHistoryAndMakeItEdited)
{
    // Undo finds objects by path.
    ServerObject rootObject("");
    RootObjectDirectory directory(&rootObject);
    ObjectDirectory::SetEngineDirectory(&directory);
    rootObject.AddChildObject(performance.get());
    EXPECT_FALSE(performance->HasBeenEdited());
    ASSERT_EQ(performance->GetBuses().CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal), 1);
    EXPECT_EQ(performance->GetBuses().GetChild(0)->GetUndoManager(),
              &performance->GetPerformanceUndoManager())
        << "every object below finds the performance's history";
    // A history of its own keeps one performance's edits apart from those recorded in the default
    // instance.
    EXPECT_NE(performance->GetUndoManager(), &UndoManager::defaultInstance);
    EXPECT_FALSE(performance->HasBeenEdited()) << "internal changes are not edits";

    // Tempo is held in hundredths of a beat per minute: 9000 is 90 BPM, and the initial 12000 is
    // 120 BPM.
    SetUser(performance->GetTempo(), 9000);
    EXPECT_EQ(performance->GetTempo().GetInt(), 9000);
    EXPECT_TRUE(performance->HasBeenEdited());
    ASSERT_TRUE(performance->GetPerformanceUndoManager().Undo());
    EXPECT_EQ(performance->GetTempo().GetInt(), 12000);
    EXPECT_FALSE(performance->HasBeenEdited());
    // The fixture still owns the performance, so it is only unhooked here. The engine's directory
    // pointer is cleared because the directory it points to is a local of this test.
    rootObject.RemoveChildObject(0, 1, false);
    ObjectDirectory::SetEngineDirectory(nullptr);
}

TEST_F(PerformanceEditing, LoadingProgressIsListedWhileItRuns)
{
    ProgressManager* manager = ProgressManager::GetInstance();
    ASSERT_NE(manager, nullptr);
    // The parameter holds the object id of the progress item; what the tests below watch is its
    // parent, which is the manager exactly while loading is under way.
    ObjectIdParameter& id = performance->GetLoadingProgressId();
    EXPECT_STREQ(id.GetName(), "Loading Performance Data");
    EXPECT_EQ(id.GetValue().GetInt64(),
              static_cast<long long>(performance->GetLoadingProgress().GetObjectID()));
    EXPECT_EQ(id.GetParent(), nullptr);

    performance->GetLoadingProgress().SetCurrentProgressValue(30);
    EXPECT_EQ(id.GetParent(), manager);
    performance->GetLoadingProgress().SetCurrentProgressValue(60);
    // Had the second value listed it again, the index found first would no longer be the last one.
    EXPECT_EQ(manager->GetIndexOfChildObject(&id), manager->GetNumChildObjects() - 1) << "listed once";
    performance->GetLoadingProgress().SetComplete();
    EXPECT_EQ(id.GetParent(), nullptr);

    // Progress is left unfinished on purpose, so that the destructor has to take the entry off the
    // list.
    performance->GetLoadingProgress().SetCurrentProgressValue(10);
    const int listed = manager->GetNumChildObjects();
    performance.reset();
    EXPECT_EQ(manager->GetNumChildObjects(), listed - 1) << "a destroyed performance leaves the list";
}

// The performance is the modulation context for itself and for what hangs below it: the tempo and
// the effect LFOs both answer with it.
TEST_F(PerformanceEditing, TheModulationContextOwnsTheModulatorIds)
{
    EXPECT_EQ(performance->GetModulationContext(), performance.get());
    EXPECT_EQ(performance->GetContextOwnerObject(), performance.get());
    EXPECT_EQ(performance->GetMaxModulationSourceId(), 306);
    EXPECT_EQ(performance->GetCommonModulators().GetMaxNumModulators(), 32);
    EXPECT_STREQ(performance->GetCommonModulators().GetNamePrefix(), "Performance");
    // There is no further context to ask when the performance does not know a source.
    EXPECT_EQ(performance->GetFallbackContext(), nullptr);
    EXPECT_EQ(performance->GetTempo().GetModulationContext(), performance.get());
    EXPECT_EQ(performance->GetCommonFxLfos().GetChild(1).GetModulationContext(), performance.get());
    EXPECT_EQ(performance->GetMutableChildObject("Modulation Matrix"), &performance->GetModulationMatrix());
    EXPECT_STREQ(performance->GetSourceDescriptor().GetName(), "Modulation Source Performance");

    // A route on "Tempo" is a row of the matrix, before and after a recall.
    ASSERT_EQ(performance->GetTempo().CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal), 1);
    // The route is a child of the tempo, and the matrix shows the same route as a row without
    // being told of it.
    EXPECT_EQ(performance->GetModulationMatrix().GetNumChildObjects(), 1);
    TavuProtocolMessage::Performance message;
    performance->Store(message);
    ASSERT_EQ(message.tempo().modulation_list().modulation_size(), 1);
    // Recalling into the performance that already has the route must replace it; adding to it
    // would give two rows.
    performance->Recall(message);
    EXPECT_EQ(performance->GetTempo().GetNumChildObjects(), 1);
    EXPECT_EQ(performance->GetModulationMatrix().GetNumChildObjects(), 1);
    TavuProtocolMessage::Performance again;
    performance->Store(again);
    // Comparing the serialized bytes catches a loss or a doubling in fields that the counts above
    // do not look at.
    EXPECT_EQ(again.SerializeAsString(), message.SerializeAsString());
}

// Recalls a message with two modulator slots and stores it again, then does the same with more
// slots than the list can take.
TEST_F(PerformanceEditing, StoredModulatorsSurviveRecallAndStore)
{
    TavuProtocolMessage::Performance message;
    message.set_name("Mods");
    // Two slots, the second a number generator; a field this build does
    // not know is dropped, the slots come back with their keys.
    std::string unread;
    // The tag byte is 7 * 8 + 0 = 56, followed by the one-byte value 42.
    unread.push_back(static_cast<char>((7 << 3) | 0)); // field 7, varint
    unread.push_back(42);
    ASSERT_TRUE(message.add_modulator()->ParseFromString(unread));
    message.add_modulator()->mutable_number_generator()->mutable_value_percent()->set_value(25.0f);
    message.mutable_modulator(1)->set_name("Performance Num Generator 1");
    performance->Recall(message);
    TavuProtocolMessage::Performance stored;
    performance->Store(stored);
    ASSERT_EQ(stored.modulator_size(), 2);
    // The message set no ids. They come from the position in the list, 1 for the first slot and 2
    // for the second, so an empty slot still keeps its place.
    EXPECT_EQ(stored.modulator(0).id(), 1u);
    EXPECT_EQ(stored.modulator(0).name(), "");
    EXPECT_EQ(stored.modulator(1).id(), 2u);
    EXPECT_EQ(stored.modulator(1).name(), "Performance Num Generator 1");
    EXPECT_FLOAT_EQ(stored.modulator(1).number_generator().value_percent().value(), 25.0f);

    // The message now carries 2 + 40 = 42 slots; the recall must keep 32 and drop the other ten.
    for (int i = 0; i < 40; ++i)
        message.add_modulator();
    performance->Recall(message);
    // Cleared so that the count below comes from this store alone.
    stored.Clear();
    performance->Store(stored);
    EXPECT_EQ(stored.modulator_size(), 32) << "no more than the list's room";
}

// ProcessSubRate hands the tempo to the clock generator of the performance's slot, here slot 0,
// with modulation applied. The test compares the generator before and after a controller moves.
TEST_F(PerformanceEditing, TheClockFollowsAModulatedTempo)
{
    MidiSyncManager* sync = MidiSyncManager::GetInstance();
    ASSERT_NE(sync, nullptr);
    performance->Activate(0, true);
    performance->ProcessSubRate();
    EXPECT_FLOAT_EQ(sync->GetGenerator(0).GetTempo(), 120.0f);

    // A route from controller 1 onto "Tempo".
    IntParameter& tempo = performance->GetTempo();
    ASSERT_EQ(tempo.CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal), 1);
    auto* route = dynamic_cast<Modulation*>(tempo.GetMutableChildObject(0));
    ASSERT_NE(route, nullptr);
    // With this source at rest the route adds nothing, so the clock must still run at the
    // parameter's own 120 BPM.
    route->GetSourceSelector().SetValue(ParameterValue(ModulationSourceIds::FirstUnipolarCC),
                                        Object::ChangeTypeInternal, false);
    route->GetIntensityParameter().SetValue(ParameterValue(1000), Object::ChangeTypeInternal, false);
    performance->ProcessSubRate();
    EXPECT_FLOAT_EQ(sync->GetGenerator(0).GetTempo(), 120.0f) << "controller 1 at rest";

    // A control change on the first channel: controller 1 at its highest value, 127.
    uint8_t wheel[3] = {0xB0, 1, 127};
    const MidiMessageContext context{};
    performance->HandleMidiMessage(context, SubRateMidiMessage{wheel, 3});
    // The clock is read after a further step, since that is where the controller's new value is
    // turned into a tempo.
    performance->ProcessSubRate();
    const float modulated = sync->GetGenerator(0).GetTempo();
    EXPECT_GT(modulated, 120.0f);
    EXPECT_LE(modulated, 300.0f);
    // Modulation goes to the generator and leaves the stored value alone, so moving a controller
    // cannot end up in a saved performance.
    EXPECT_EQ(tempo.GetInt(), 12000) << "the parameter itself is unchanged";
    performance->Deactivate();
}

// Deleting a bus resets the selectors that point at it, and undo has to bring back the bus, its
// name and all three selections together.
TEST_F(PerformanceEditing, UndoingABusDeletionPointsItsSelectorsAtItAgain)
{
    ServerObject rootObject("");
    RootObjectDirectory directory(&rootObject);
    ObjectDirectory::SetEngineDirectory(&directory);
    rootObject.AddChildObject(performance.get());
    BusList& buses = performance->GetBuses();
    ASSERT_EQ(buses.CreateChildObjectsAt(-1, 2, Object::ChangeTypeInternal), 2);
    // The name tells the second bus from a newly made one after the undo.
    buses.GetChild(1)->GetNameParameter().SetValue(ParameterValue(std::string("Reverb")),
                                                   Object::ChangeTypeInternal, false);

    // Two track sends and an effect input on the second bus.
    ServerObject holder("Holder");
    rootObject.AddChildObject(&holder);
    // The selectors are locals that hang under a holder in the same root, so that undo can find
    // them by path.
    OutputBusSelector first("First Send", performance.get(), nullptr);
    OutputBusSelector second("Second Send", performance.get(), nullptr);
    InputSignalSelector input("Side Chain", performance.get(), 2, "Effect Input");
    holder.AddChildObject(&first);
    holder.AddChildObject(&second);
    holder.AddChildObject(&input);
    // An input selector counts 0 for no choice, then the mixer's input buses, then the
    // performance's own buses. With 4 mixer inputs, bus 0 would be 5 and bus 1 would be 1 + 4 + 1
    // = 6.
    const int inputBus1 = 1 + Mixer::GetInstance()->GetInputs().GetNumBuses() + 1;
    first.SetValue(ParameterValue(3), Object::ChangeTypeInternal, false);
    second.SetValue(ParameterValue(3), Object::ChangeTypeInternal, false);
    input.SetValue(ParameterValue(inputBus1), Object::ChangeTypeInternal, false);
    // The bus knows who refers to it; through this list a deletion can reach the selectors.
    ASSERT_EQ(buses.GetChild(1)->GetReferringParameters().GetSelectors().size(), 3u);

    UndoManager& undo = performance->GetPerformanceUndoManager();
    // The first round deletes the bus as a user, the second repeats the deletion by redo. Both
    // must reset the selectors, and the undo after each must restore them.
    for (int round = 0; round < 2; ++round)
    {
        if (round == 0)
            ASSERT_TRUE(buses.DeleteChildObjects(1, 1, Object::ChangeTypeUser));
        else
            ASSERT_TRUE(undo.Redo());
        ASSERT_EQ(buses.GetNumChildObjects(), 1);
        EXPECT_EQ(first.GetInt(), 0);
        EXPECT_EQ(second.GetInt(), 0);
        EXPECT_EQ(input.GetInt(), 0);

        ASSERT_TRUE(undo.Undo());
        ASSERT_EQ(buses.GetNumChildObjects(), 2);
        EXPECT_EQ(buses.GetChild(1)->GetNameParameter().GetValue().GetString(), "Reverb");
        EXPECT_EQ(first.GetInt(), 3) << "round " << round;
        EXPECT_EQ(second.GetInt(), 3);
        EXPECT_EQ(input.GetInt(), inputBus1);
        // The list must hold the three again, neither lost nor entered twice, or the next round's
        // deletion would leave selectors behind.
        EXPECT_EQ(buses.GetChild(1)->GetReferringParameters().GetSelectors().size(), 3u);
    }

    // The selectors and the holder are locals, so they are taken off their parents before they go
    // out of scope.
    holder.RemoveChildObject(0, 3, false);
    rootObject.RemoveChildObject(0, 2, false);
    ObjectDirectory::SetEngineDirectory(nullptr);
}

// Sets a value on each parameter in the tree that shares a given descriptor, first directly and
// then through the multisample selection built on the same idea.
TEST_F(PerformanceEditing, ParametersOfOneDescriptorAreSetThroughoutTheTree)
{
    ASSERT_EQ(performance->GetBuses().CreateChildObjectsAt(-1, 2, Object::ChangeTypeInternal), 2);
    const ParameterDescriptor* name = performance->GetNameParameter().GetParameterDescriptor();
    // Names on different objects share one descriptor instance, so comparing pointers is enough to
    // find them.
    ASSERT_EQ(performance->GetBuses().GetChild(1)->GetNameParameter().GetParameterDescriptor(), name);
    Performance::SetParametersForAllDescendantsWithDescriptor(performance.get(), name,
                                                              ParameterValue(std::string("Same")));
    // The walk includes the object it starts from, not only what hangs below it.
    EXPECT_EQ(performance->GetNameParameter().GetValue().GetString(), "Same");
    EXPECT_EQ(performance->GetBuses().GetChild(1)->GetNameParameter().GetValue().GetString(), "Same");
    EXPECT_FALSE(performance->HasBeenEdited()) << "internal changes";

    // A chosen multisample reaches every velocity zone and clears any chosen set.
    MultiSampleSet set;
    // Two zones, so that a walk stopping at the first one would be noticed.
    ASSERT_NE(set.AddVelocityZone(), nullptr);
    ASSERT_NE(set.AddVelocityZone(), nullptr);
    SetSelection chosenSet;
    ASSERT_TRUE(performance->AddChildObject(&set));
    ASSERT_TRUE(set.AddChildObject(&chosenSet));
    const Poco::UUID uuid("0a0b0c0d-0e0f-1011-1213-141516171819");
    performance->SelectMultiSampleForAllComponents(uuid);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(set.GetVelocityZone(i)->GetMultiSampleParameter().GetValue().GetUuid(), uuid) << i;
    // It held 7 before; a chosen set left in place would compete with the multisample just chosen.
    EXPECT_EQ(chosenSet.GetValue().ToInt64(), 0);
    EXPECT_EQ(performance->GetTempo().GetInt(), 12000) << "other descriptors untouched";
    // Both locals were added last, so each is the last child of its parent. They are unhooked here
    // because the tree would outlive them.
    set.RemoveChildObject(set.GetNumChildObjects() - 1, 1, false);
    performance->RemoveChildObject(performance->GetNumChildObjects() - 1, 1, false);
}

// Activation must book the performance's overhead even where an ordinary reservation is refused,
// and Deactivate must free it once and no more.
TEST_F(PerformanceEditing, TheOverheadIsBookedWhateverTheBudget)
{
    SystemCost& cost = Engine::GetInstance()->GetSystemCost();
    // Tests before this one in the same process may have switched the
    // engine's fixed-cost stealing off.
    cost.SetFixedCostStealingEnabled(true);
    cost.SetFixedCostThreshold(85);
    // Read back as a cost, so that the end of the test can show the threshold is the same again.
    const Cost threshold = cost.GetFixedCostThreshold();
    const Cost before = cost.GetAllocatedFixedCost();
    cost.SetFixedCostThreshold(0);
    bool exceeded = false;
    // The probe shows that the budget really has no room; otherwise the activation below would
    // prove nothing.
    EXPECT_FALSE(cost.ReserveFixedCost(Performance::kOverheadCost, &exceeded, "probe")) << "no room at all";
    performance->Activate(0, true);
    EXPECT_TRUE(performance->IsSounding());
    EXPECT_EQ(cost.GetAllocatedFixedCost(), before + Performance::kOverheadCost);
    EXPECT_EQ(performance->GetTotalFixedCost(false), Performance::kOverheadCost + Cost(0, 0))
        << "no outputs' effects, no modulators";
    performance->Deactivate();
    EXPECT_EQ(cost.GetAllocatedFixedCost(), before);
    // A second call finds nothing booked. Freeing again would take the account below its starting
    // value.
    performance->Deactivate();
    EXPECT_EQ(cost.GetAllocatedFixedCost(), before) << "freed once";
    // The account belongs to the engine and outlives this test, so the threshold is put back.
    cost.SetFixedCostThreshold(85);
    EXPECT_EQ(cost.GetFixedCostThreshold(), threshold);
}

// Records the loader's requests.
class Loader : public PoolLoader
{
  public:
    // Registers itself as the loader the pool objects turn to, for as long as it lives; a test
    // needs no more than a local of this type.
    Loader() { SetInstance(this); }
    ~Loader() override { SetInstance(nullptr); }
    // Nothing is loaded, so an object's status stays where the caller left it.
    void AddLoadRequest(PoolObject* object, LoadPriority priority) override
    {
        requests.push_back({object, priority});
    }
    void CancelLoadRequest(PoolObject* object, bool all) override { cancelled.push_back({object, all}); }
    // Callers are told they are not on the loader's thread and that no load is in progress.
    bool IsLoaderThread() const override { return false; }
    PoolObject* GetObjectBeingLoaded() const override { return nullptr; }

    std::vector<std::pair<PoolObject*, LoadPriority>> requests;
    std::vector<std::pair<PoolObject*, bool>> cancelled;
};

TEST_F(PerformanceEditing, ADestroyedPerformanceLeavesNoLoadRequestBehind)
{
    Loader loader;
    Performance* doomed = new Performance("Doomed");
    // Converted before the deletion, as the base pointer cannot be formed from a dead object. Only
    // the address is compared afterwards.
    const PoolObject* asPooled = doomed;
    delete doomed;
    // The destructor withdraws its requests without asking whether there were any; a request left
    // queued would point at freed memory.
    ASSERT_EQ(loader.cancelled.size(), 1u);
    EXPECT_EQ(loader.cancelled[0].first, asPooled);
    EXPECT_TRUE(loader.cancelled[0].second) << "all of its requests, not one";
}

// Walks through the cases of a revert in turn: not loaded, loaded but unedited, edited in the
// pool, and edited but out of the pool.
TEST_F(PerformanceEditing, RevertToSavedReloadsOnlyAnEditedLoadedCopy)
{
    DynamicObjectPool<Performance> pool("Performances");
    Loader loader;
    // With no priority the pool makes the entry without asking the loader, so the request list is
    // still empty.
    Performance* pooled = pool.Get(7, PoolLoader::LoadPriorityNone, nullptr);
    ASSERT_NE(pooled, nullptr);
    ASSERT_TRUE(pooled->IsInPool());

    pooled->StartBackgroundRevertToSaved();
    EXPECT_TRUE(loader.requests.empty()) << "not loaded: nothing to revert";
    pooled->SetStatus(PoolObject::StatusLoaded);
    pooled->StartBackgroundRevertToSaved();
    EXPECT_TRUE(loader.requests.empty()) << "not edited: nothing to revert";

    SetUser(pooled->GetTranspose(), 3);
    ASSERT_TRUE(pooled->HasBeenEdited());
    pooled->StartBackgroundRevertToSaved();
    ASSERT_EQ(loader.requests.size(), 1u);
    EXPECT_EQ(loader.requests[0].first, pooled);
    EXPECT_EQ(loader.requests[0].second, PoolLoader::LoadPriority0);
    // The status drops as soon as the revert is requested, so nobody takes the edited contents for
    // the stored ones while the request waits.
    EXPECT_EQ(pooled->GetStatus(), PoolObject::StatusNotLoaded);
    EXPECT_FALSE(pooled->HasBeenEdited()) << "the history went with the edits";

    // Out of its pool: a fresh copy of the row is taken and handed back.
    pool.RemoveObjectFromPool(pooled);
    pooled->StartBackgroundRevertToSaved();
    EXPECT_TRUE(pool.IsObjectInPool(7));
    PoolObject* fresh = pool.FindObject(7);
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, pooled);
    EXPECT_EQ(fresh->GetReferenceCount(), 0) << "the reference taken is given back";
    // Out of the pool, its last use deletes it; the fresh one is a suggestion.
    pooled->ReleaseReference(false);
    DynamicObjectPoolManager::GetInstance()->DeleteAllSuggestions();
    EXPECT_FALSE(pool.IsObjectInPool(7));
}

// When a performance moves to another row, as from 5 to 9, the same object must answer under the
// new id, and the old row gets an entry of its own.
TEST_F(PerformanceEditing, ANewRowIdReKeysThePoolEntryAndSuggestsTheOld)
{
    DynamicObjectPool<Performance> pool("Performances");
    Performance* pooled = pool.Get(5, PoolLoader::LoadPriorityNone, nullptr);
    ASSERT_NE(pooled, nullptr);
    pooled->HandleDatabaseIdChanged(5, 9);
    EXPECT_EQ(pooled->GetPoolObjectId(), 9);
    EXPECT_EQ(pool.FindObject(9), pooled);
    PoolObject* suggested = pool.FindObject(5);
    ASSERT_NE(suggested, nullptr) << "the stored row is suggested for loading again";
    EXPECT_NE(suggested, pooled);
    // The last reference turns the entry for 9 into a suggestion as well, so deleting the
    // suggestions empties the pool.
    pooled->ReleaseReference(false);
    DynamicObjectPoolManager::GetInstance()->DeleteAllSuggestions();
    EXPECT_EQ(pool.GetNumberOfObjects(), 0u);
}
} // namespace
} // namespace Quorvane
