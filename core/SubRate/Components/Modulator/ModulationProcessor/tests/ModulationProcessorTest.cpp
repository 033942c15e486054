/*
 * Runs a processor by hand, one note-on or sub-rate step at a time, and compares its output and
 * the bytes of its record with worked values. The fixture supplies two fixed sources, an owner
 * that can claim to be sounding, and a record filled with a known pattern. Further helpers hold
 * back the sub-rate queue until a test runs it, or delete slots in the middle of a pass. Together
 * the tests cover the order of the slots, saturation, restarting after a type change or a move,
 * recall of odd stored forms, undo, and the rows of the modulation matrix.
 */
#include <gtest/gtest.h>

#include "Object/SubRateTasks.h"
#include "Object/UndoManager.h"
#include "SubRate/Components/Modulator/ModulationProcessor/ModulationProcess/ModulationProcessGate.h"
#include "SubRate/Components/Modulator/ModulationProcessor/ModulationProcess/ModulationProcesses.h"
#include "SubRate/Components/Modulator/ModulationProcessor/ModulationProcessor.h"
#include "SubRate/Modulation/tests/ModulationTestSupport.h"

#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace Quorvane
{
namespace
{
using namespace ModulationTest;

// Both ids are registered by the fixture's constructor, so any test may select them.
constexpr ModulationSourceId kProcessorInput = 275;
constexpr ModulationSourceId kProcessorOther = 276;

// An internal change takes effect at once while the owner is silent. On a sounding slot an
// asynchronous parameter such as the type is queued without waiting.
void SetProcessorInt(Object& object, int value)
{
    object.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
}

// A context owner that says it sounds, so asynchronous changes queue.
class SoundingProcessorOwner : public ContextOwner
{
  public:
    using ContextOwner::ContextOwner;
    bool IsSounding() const override { return sounding; }
    // False by default, so that tests can build up their slots without a queue.
    bool sounding = false;
};

// The sub-rate queue, run when the test says.
class ProcessorTestTasks : public SubRateTasks
{
  public:
    // Registers itself for its own lifetime only; clearing the instance in the destructor leaves
    // no pointer to a dead queue.
    ProcessorTestTasks() { SetInstance(this); }
    ~ProcessorTestTasks() override { SetInstance(nullptr); }
    // The idle flag is ignored, so a pushed task stays in the queue until RunAll, and a test can
    // look at the state in between.
    bool Push(const Task& task, bool /*runInCallerWhenIdle*/) override
    {
        queue.push_back(task);
        return true;
    }
    // Runs the task on the calling thread, ahead of anything already queued, and counts the call
    // so that a test can tell waiting from plain pushing.
    bool PushAndWaitForExecution(const Task& task) override
    {
        ++waited;
        task();
        return true;
    }
    void RunAll()
    {
        while (!queue.empty())
        {
            // The task runs before it is popped. It may push more work meanwhile, as adding to the
            // end of a deque leaves a reference to its front valid, and the loop then runs that
            // work too.
            queue.front()();
            queue.pop_front();
        }
    }
    std::deque<Task> queue;
    int waited = 0;
};

// A source that deletes the processor's last slots when read, as a client
// could between two fetches of one pass.
class SlotDeletingSource : public FixedSource
{
  public:
    SlotDeletingSource() : FixedSource("Deleting", 0) {}
    int GetValueQ14(const ModulationSourceData* data) const override
    {
        // Deletes from index keep to the end, before the value is returned. Once the list is that
        // short, further reads change nothing, and without a group this is a plain fixed source.
        if (group != nullptr && group->GetNumChildObjects() > keep)
            group->DeleteChildObjects(keep, group->GetNumChildObjects() - keep, Object::ChangeTypeInternal);
        return FixedSource::GetValueQ14(data);
    }
    ModulationProcessGroup* group = nullptr;
    int keep = 0;
};

// Holds a processor of modulo 1 unless told otherwise, together with the channel data and record
// that each pass works on.
class ProcessorTest : public ::testing::Test
{
  protected:
    explicit ProcessorTest(int modulo = 1)
        : owner("Owner", nullptr, "Modulation Source Performance", "Modulation Target Performance"),
          input(owner.AddSource(kProcessorInput, "Input", 0)),
          other(owner.AddSource(kProcessorOther, "Other", 0))
    {
        tree.root.AddChildObject(&owner);
        processor = std::make_unique<ModulationProcessor>(&owner, modulo);
        owner.AddChildObject(processor.get());
        // The pattern must be laid down before the processor initialises its part; whatever still
        // reads 0xa5 afterwards was never written.
        std::memset(&record, 0xa5, sizeof record);
        processor->InitializeSubRateParams(record);
    }
    ~ProcessorTest() override
    {
        // The undo manager is shared by the whole program, so its history is emptied while this
        // test's objects still exist and before the next test starts.
        UndoManager::defaultInstance.ClearUndoHistory();
        owner.RemoveChildObject(owner.GetIndexOfChildObject(processor.get()), 1, false);
        processor.reset();
        tree.root.RemoveChildObject(tree.root.GetIndexOfChildObject(&owner), 1, false);
    }
    // Slots at the end, each of the given type.
    void AddSlots(std::initializer_list<ModulationProcessType> types)
    {
        ModulationProcessGroup& group = processor->GetProcesses();
        const int first = group.GetNumChildObjects();
        // A failed assertion here leaves only this helper, not the test that called it.
        ASSERT_EQ(group.CreateChildObjectsAt(-1, static_cast<int>(types.size()), Object::ChangeTypeInternal),
                  static_cast<int>(types.size()));
        int i = first;
        for (ModulationProcessType type : types)
            SetProcessorInt(Slot(i++).GetTypeParameter(), type);
    }
    DynamicModulationProcess& Slot(int index) { return *processor->GetProcessSlot(index); }
    // The result is valid only until the slot's type changes, since that replaces the process. P
    // must match the current type, as the cast is not checked.
    template <class P> P& Process(int index) { return *dynamic_cast<P*>(Slot(index).GetProcess()); }
    const ModulationProcessBaseSubRateParams& ProcessRecord(int index) const
    {
        // The processes' records sit at bytes 8 + 8 i of the modulator record.
        return *reinterpret_cast<const ModulationProcessBaseSubRateParams*>(
            reinterpret_cast<const uint8_t*>(&record) + 8 + 8 * index);
    }
    // A note-on fills the process records as well as giving an output, so tests call it before
    // they look at a record.
    int NoteOn()
    {
        processor->ProcessNoteOn(&data, record);
        return record.outputValue;
    }
    int Step()
    {
        processor->ProcessSubRate(&data, record);
        return record.outputValue;
    }

    // Order matters: the two source references are bound to objects made by the owner, so the
    // owner has to be built before them.
    Tree tree;
    SoundingProcessorOwner owner;
    FixedSource& input;
    FixedSource& other;
    std::unique_ptr<ModulationProcessor> processor;
    ChannelData data;
    ModulatorBaseSubRateParams record;
};

TEST_F(ProcessorTest, WithoutSlotsTheOutputIsTheSource)
{
    EXPECT_STREQ(processor->GetName(), "Modulation Processor");
    EXPECT_STREQ(processor->GetModulatorTypeName(), "Modulation Processor");
    EXPECT_STREQ(processor->GetAbbreviatedModulatorTypeName(), "Mod Processor");
    EXPECT_EQ(processor->GetSubRateCost(), 5000);
    ASSERT_EQ(processor->GetNumChildObjects(), 2);
    EXPECT_STREQ(processor->GetMutableChildObject(0)->GetName(), "Source");
    EXPECT_STREQ(processor->GetMutableChildObject(1)->GetName(), "Processors");
    EXPECT_EQ(processor->GetProcesses().GetMaxNumObjects(), 5);
    EXPECT_STREQ(processor->GetProcesses().GetChildStorageTypeName(), "ModulationProcess");

    input.value = 1234;
    // The selector is still off, so the input's 1234 does not reach the output and the processor
    // counts as invalid.
    EXPECT_EQ(NoteOn(), 0);
    EXPECT_FALSE(processor->IsValid(&data));
    SetProcessorInt(processor->GetSource(), kProcessorInput);
    EXPECT_EQ(Step(), 1234);
    EXPECT_EQ(record.outputDiscontinuity, 0);
    EXPECT_TRUE(processor->IsValid(&data));
    // With a source selected, validity follows that source.
    input.valid = false;
    EXPECT_FALSE(processor->IsValid(&data));
}

TEST_F(ProcessorTest, FiveOffsetsClimbAndSaturate)
{
    SetProcessorInt(processor->GetSource(), kProcessorInput);
    // An offset of 5000 is 50 %, or 8192 where 16384 is 100 %. The input is 0, so each slot adds
    // 8192; the fourth would reach 32768 and is held at 32767, as is the fifth.
    const int expected[] = {8192, 16384, 24576, 32767, 32767};
    for (int i = 0; i < 5; ++i)
    {
        AddSlots({ModulationProcessTypeOffset});
        SetProcessorInt(Process<ModulationProcessOffset>(i).GetOffset(), 5000);
        EXPECT_EQ(NoteOn(), expected[i]) << i;
        EXPECT_EQ(Step(), expected[i]) << i;
    }
    // No sixth slot.
    EXPECT_EQ(processor->GetProcesses().CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal), 0);
    // A slot's name is its index as text, so the fifth is called 4.
    EXPECT_STREQ(Slot(4).GetName(), "4");
    ASSERT_EQ(Slot(0).GetNumChildObjects(), 3);
    const char* names[] = {"Bypass", "Type", "Object"};
    for (int i = 0; i < 3; ++i)
        EXPECT_STREQ(Slot(0).GetMutableChildObject(i)->GetName(), names[i]);
}

TEST_F(ProcessorTest, EverySlotStartsFromTheSourceAndBypassedSlotsToo)
{
    SetProcessorInt(processor->GetSource(), kProcessorInput);
    AddSlots({ModulationProcessTypeOffset, ModulationProcessTypeSmooth, ModulationProcessTypeSmooth,
              ModulationProcessTypeGate});
    SetProcessorInt(Process<ModulationProcessOffset>(0).GetOffset(), 5000);
    // 750 steps is one second at modulo 1, slow enough that a single step moves the value only
    // slightly.
    SetProcessorInt(Process<ModulationProcessSmooth>(1).GetAttack(), 750);
    SetProcessorInt(Slot(2).GetBypass(), 1);
    auto& gate = Process<ModulationProcessGate>(3);
    // In this mode the gate is controlled by the process input, and its record holds that input as
    // an integer.
    SetProcessorInt(gate.GetControlSourceMode(), ModulationProcessGate::ProcessInput);
    // 4096 is 0.25 of full scale. The offset adds 0.5, so the smooth behind it is asked to move
    // toward 0.75.
    input.value = 4096;
    NoteOn();
    // Each record holds the raw source value, not its predecessor's output.
    // The smooth slot started at 0.25 and took one step toward 0.75.
    const float k = ModulationProcessSmooth::CoefficientForSteps(750);
    // The comparison is exact, so the expected value mixes float and double in the same places as
    // the process does.
    EXPECT_EQ(ProcessRecord(1).GetFloat(),
              static_cast<float>(static_cast<double>(0.75f * k) + (1.0 - static_cast<double>(k)) * 0.25));
    // A bypassed slot is still initialised at note-on but takes no step, so it holds exactly 0.25.
    EXPECT_EQ(ProcessRecord(2).GetFloat(), 0.25f);
    EXPECT_EQ(ProcessRecord(3).GetInt32(), 4096);
    // The stamp ties the record to this slot and type; a later mismatch makes the process start
    // again.
    EXPECT_EQ(ProcessRecord(1).generation, Slot(1).GetGeneration());

    // The bypassed slot keeps its record while the others move.
    const float bypassed = ProcessRecord(2).GetFloat();
    for (int i = 0; i < 10; ++i)
        Step();
    EXPECT_EQ(ProcessRecord(2).GetFloat(), bypassed);
    EXPECT_GT(ProcessRecord(1).GetFloat(), 0.25f);
    // Only the first 48 bytes belong to the processor.
    for (std::size_t b = 48; b < sizeof record; ++b)
        ASSERT_EQ(reinterpret_cast<const uint8_t*>(&record)[b], 0xa5) << b;
}

TEST_F(ProcessorTest, AProcessNewSinceNoteOnStartsFromItsCurrentInput)
{
    SetProcessorInt(processor->GetSource(), kProcessorInput);
    AddSlots({ModulationProcessTypeOffset, ModulationProcessTypeOff});
    SetProcessorInt(Process<ModulationProcessOffset>(0).GetOffset(), 5000);
    EXPECT_EQ(NoteOn(), 8192);
    // Mid-note the second slot becomes a slow smooth; its record still holds
    // whatever it held.
    SetProcessorInt(Slot(1).GetTypeParameter(), ModulationProcessTypeSmooth);
    // Both times are a full second, so a smooth that started from the wrong value could not reach
    // its input in one step.
    SetProcessorInt(Process<ModulationProcessSmooth>(1).GetAttack(), 750);
    SetProcessorInt(Process<ModulationProcessSmooth>(1).GetDecay(), 750);
    auto& stale = const_cast<ModulationProcessBaseSubRateParams&>(ProcessRecord(1));
    // Plants a value far from the input. Were it taken as the smooth's state, the next step would
    // come out near -1.0, not at 0.5.
    stale.SetFloat(-1.0f);
    // The record's stamp does not match the new process, so the smooth starts at its input: 0 plus
    // 8192, which is 0.5 in the record.
    EXPECT_EQ(Step(), 8192);
    EXPECT_EQ(ProcessRecord(1).GetFloat(), 0.5f);

    // A slot deleted in front moves the next one down: it starts afresh too.
    input.value = 16384;
    processor->GetProcesses().DeleteChildObjects(0, 1, Object::ChangeTypeInternal);
    ASSERT_EQ(processor->GetProcesses().GetNumChildObjects(), 1);
    EXPECT_STREQ(Slot(0).GetName(), "0");
    // The smooth is now slot 0, whose record was stamped for the deleted offset. It therefore
    // starts at the new input, and with no offset left in front the output is exactly 16384.
    EXPECT_EQ(Step(), 16384);
}

TEST_F(ProcessorTest, ASlotDeletedDuringAPassIsNotProcessed)
{
    auto deleting = std::make_unique<SlotDeletingSource>();
    // The reference is taken before the pointer is moved into the owner, which keeps the source
    // alive from then on.
    SlotDeletingSource& source = *deleting;
    owner.sources[277] = std::move(deleting);
    SetProcessorInt(processor->GetSource(), kProcessorInput);
    AddSlots({ModulationProcessTypeOffset, ModulationProcessTypeSum, ModulationProcessTypeOffset,
              ModulationProcessTypeOffset, ModulationProcessTypeOffset});
    for (int i : {0, 2, 3, 4})
        SetProcessorInt(Process<ModulationProcessOffset>(i).GetOffset(), 1000);
    SetProcessorInt(Process<ModulationProcessSum>(1).GetSource(), 277);
    // 1000 is 10 %, or 1638 in the output's scale. Four offsets add up, while the sum's source is
    // still 0.
    EXPECT_EQ(NoteOn(), 4 * 1638);
    // The second slot's source removes slots 2 to 4 while the pass runs.
    source.group = &processor->GetProcesses();
    source.keep = 2;
    // Slot 0 adds 1638, then slot 1 reads the source that deletes the rest. Slots are fetched one
    // at a time, so the pass ends there without touching the deleted ones.
    EXPECT_EQ(Step(), 1638);
    EXPECT_EQ(processor->GetProcesses().GetNumChildObjects(), 2);
    source.group = nullptr;
}

TEST_F(ProcessorTest, SmoothInAProcessorOfModuloTwoCountsItsSteps)
{
    // Only the modulo differs from the fixture's processor; the slot has to learn it from the
    // processor it belongs to.
    ModulationProcessor slow(&owner, 2);
    owner.AddChildObject(&slow);
    ASSERT_EQ(slow.GetProcesses().CreateChildObjectsAt(-1, 1, Object::ChangeTypeInternal), 1);
    DynamicModulationProcess& slot = *slow.GetProcessSlot(0);
    EXPECT_EQ(slot.GetSubRateModulo(), 2);
    SetProcessorInt(slot.GetTypeParameter(), ModulationProcessTypeSmooth);
    TavuProtocolMessage::ModulationProcess message;
    message.mutable_smooth()->set_attack_secs(1.0f);
    slot.Recall(message);
    // At modulo 2 there are 375 steps a second, half as many as at modulo 1, so one second becomes
    // 375.
    EXPECT_EQ(dynamic_cast<ModulationProcessSmooth*>(slot.GetProcess())->GetAttack().GetInt(), 375);
    owner.RemoveChildObject(owner.GetIndexOfChildObject(&slow), 1, false);
}

TEST_F(ProcessorTest, StoredSlotsAndTheirOddForms)
{
    SetProcessorInt(processor->GetSource(), kProcessorInput);
    AddSlots({ModulationProcessTypeOff, ModulationProcessTypeQuantize});
    SetProcessorInt(Slot(1).GetBypass(), 1);
    SetProcessorInt(Process<ModulationProcessQuantize>(1).GetSteps(), 9);
    TavuProtocolMessage::ModulationProcessor message;
    processor->Store(message);
    // Performance modulator ids are stored from 1000 on.
    EXPECT_EQ(message.source().type(), 1000);
    ASSERT_EQ(message.process_size(), 2);
    // Off is written as a set but empty member, which differs from an entry with no member at all.
    EXPECT_TRUE(message.process(0).has_off());
    EXPECT_EQ(message.process(0).off().ByteSizeLong(), 0u);
    EXPECT_FALSE(message.process(0).bypass().value());
    EXPECT_TRUE(message.process(1).bypass().value());
    EXPECT_EQ(message.process(1).quantize().steps(), 9);

    // Seven stored processes: five slots.
    for (int i = 0; i < 5; ++i)
        message.add_process()->mutable_offset()->set_offset_signed_percent(static_cast<float>(i));
    processor->Recall(message);
    ASSERT_EQ(processor->GetProcesses().GetNumChildObjects(), 5);
    EXPECT_EQ(Slot(1).GetType(), ModulationProcessTypeQuantize);
    EXPECT_EQ(Process<ModulationProcessQuantize>(1).GetSteps().GetInt(), 9);
    // Slot 4 holds the third added entry, whose 2 % reads as 200.
    EXPECT_EQ(Process<ModulationProcessOffset>(4).GetOffset().GetInt(), 200);
    // An offset sub-message without fields reads as 0 %, the stored default.
    EXPECT_EQ(Process<ModulationProcessOffset>(2).GetLevel().GetInt(), 0);

    // No oneof member, or the unassigned numbers 3 and 4: "Off".
    const std::string unassigned[] = {"", std::string("\x18\x01", 2), std::string("\x22\x00", 2),
                                      std::string("\x0a\x02\x08\x01\x18\x07", 6)};
    for (const std::string& bytes : unassigned)
    {
        // Starts each round from a gate, so that Off can only come from the recall and not from
        // the round before.
        SetProcessorInt(Slot(0).GetTypeParameter(), ModulationProcessTypeGate);
        ASSERT_TRUE(Slot(0).ReadFromBuffer(bytes));
        EXPECT_EQ(Slot(0).GetType(), ModulationProcessTypeOff);
        EXPECT_NE(dynamic_cast<ModulationProcessOff*>(Slot(0).GetProcess()), nullptr);
    }
    EXPECT_TRUE(Slot(0).IsBypassed()) << "the last form set Bypass";
    // A set member of a type without sub-message fields gives its defaults.
    TavuProtocolMessage::ModulationProcess scale;
    // Asking for the mutable member is enough to mark it as set, though it has no fields.
    scale.mutable_scale();
    Slot(0).Recall(scale);
    EXPECT_EQ(Process<ModulationProcessScale>(0).GetMainInputAmount().GetInt(), 0);
    // Recalling a message without a bypass clears the bypass that the previous form had set.
    EXPECT_FALSE(Slot(0).IsBypassed());

    const auto& types = ModulationProcessTypeParameterDescriptor::Instance;
    EXPECT_EQ(types.ConvertValueToText(ParameterValue(7)), "Quantize");
    // An integer past the last type gives empty text, whereas a float gives the text of type 0 and
    // is not rounded to a neighbour.
    EXPECT_EQ(types.ConvertValueToText(ParameterValue(8)), "");
    EXPECT_EQ(types.ConvertValueToText(ParameterValue(1.5f)), "Off");
    EXPECT_EQ(types.GetParameterType(), ParameterDescriptor::TypeStringList);
    EXPECT_FALSE(types.CanModulate());
}

TEST_F(ProcessorTest, ATypeChangeKeepsBypassAndIndexAndUndoes)
{
    AddSlots({ModulationProcessTypeOffset, ModulationProcessTypeGate});
    SetProcessorInt(Slot(1).GetBypass(), 1);
    // A value unlike the default, so that undo can be seen to restore the old gate's settings and
    // not just its type.
    SetProcessorInt(Process<ModulationProcessGate>(1).GetThreshold(), 4200);
    DynamicModulationProcess* slot = &Slot(1);

    // The queue has to be in place before the owner starts to sound, because type changes are sent
    // to it from then on.
    ProcessorTestTasks tasks;
    owner.sounding = true;
    // A user change, unlike the internal ones elsewhere, is recorded for undo.
    slot->GetTypeParameter().SetValue(ParameterValue(static_cast<int>(ModulationProcessTypeSmooth)),
                                      Object::ChangeTypeUser, false);
    // A sounding slot changes on the sub-rate queue; the action waits for it.
    EXPECT_EQ(tasks.waited, 1);
    tasks.RunAll();
    // The type change replaces the process inside the slot. The slot itself stays, along with its
    // address, name and bypass.
    EXPECT_EQ(&Slot(1), slot);
    EXPECT_STREQ(slot->GetName(), "1");
    EXPECT_EQ(slot->GetType(), ModulationProcessTypeSmooth);
    EXPECT_TRUE(slot->IsBypassed());
    // The new process starts with its own defaults; nothing carries over from the gate.
    EXPECT_EQ(Process<ModulationProcessSmooth>(1).GetAttack().GetInt(), 0);
    EXPECT_EQ(Process<ModulationProcessSmooth>(1).GetDecay().GetInt(), 0);
    EXPECT_STREQ(slot->GetProcess()->GetName(), "Object");

    ASSERT_TRUE(UndoManager::defaultInstance.Undo());
    tasks.RunAll();
    EXPECT_EQ(Slot(1).GetType(), ModulationProcessTypeGate);
    EXPECT_EQ(Process<ModulationProcessGate>(1).GetThreshold().GetInt(), 4200);
    EXPECT_TRUE(Slot(1).IsBypassed());

    // Without waiting, the change sits in the queue until the sub-rate
    // thread takes it.
    SetProcessorInt(Slot(1).GetTypeParameter(), ModulationProcessTypeShape);
    // The old gate stays in use until the queue runs, which is what keeps a pass from seeing a
    // half-changed slot.
    EXPECT_EQ(Slot(1).GetType(), ModulationProcessTypeGate);
    EXPECT_FALSE(tasks.queue.empty());
    tasks.RunAll();
    EXPECT_EQ(Slot(1).GetType(), ModulationProcessTypeShape);
    // The queue object ends with this test, so the owner must be silent again before the fixture
    // takes its objects apart.
    owner.sounding = false;
}

TEST_F(ProcessorTest, ProcessesUseTheProcessorsContext)
{
    SetProcessorInt(processor->GetSource(), kProcessorInput);
    AddSlots({ModulationProcessTypeSum});
    auto& sum = Process<ModulationProcessSum>(0);
    // The id resolves because the process finds its sources through the processor's context, which
    // leads to the owner.
    SetProcessorInt(sum.GetSource(), kProcessorOther);
    EXPECT_EQ(sum.GetSource().GetSourceId(), kProcessorOther);
    input.value = 1000;
    other.value = 2000;
    NoteOn();
    // The sum adds its own source to what it is given: 1000 + 2000.
    EXPECT_EQ(Step(), 3000);
    // The source and each process's selectors are rows of the matrix.
    ModulationMatrix& matrix = owner.GetModulationMatrix();
    // At least two rows: one for the processor's source and one for the sum's.
    const int rows = matrix.GetNumChildObjects();
    EXPECT_GE(rows, 2);
    SetProcessorInt(Slot(0).GetTypeParameter(), ModulationProcessTypeGate);
    // The sum's single row goes and the gate brings three, a net gain of two.
    EXPECT_EQ(matrix.GetNumChildObjects(), rows + 2);
    processor->GetProcesses().DeleteChildObjects(0, 1, Object::ChangeTypeInternal);
    // Deleting the slot takes the gate's three rows with it: rows + 2 - 3 = rows - 1, which is the
    // matrix without any process.
    EXPECT_EQ(matrix.GetNumChildObjects(), rows - 1);
}
} // namespace
} // namespace Quorvane
