/*
 * Runs a modulation source through a chain of process slots and leaves the result in a caller's
 * record. A slot holds one process, built by type, and a generation stamp that is renewed when the
 * type changes. ProcessNoteOn initializes the process records and notes the stamps; ProcessSubRate
 * initializes a process only when its stamp differs, then passes the value from slot to slot.
 * InitializeSubRateParams has to clear a record that served another type, or its old bytes would
 * be read as state. Store and Recall write the source and the slots to a message, with a slot's
 * process as one case of a oneof.
 */
#include "SubRate/Components/Modulator/ModulationProcessor/ModulationProcessor.h"

#include "SubRate/Components/Modulator/ModulationProcessor/ModulationProcess/ModulationProcessGate.h"
#include "SubRate/Components/Modulator/ModulationProcessor/ModulationProcess/ModulationProcesses.h"
#include "SubRate/Modulation/ModulationContext.h"
#include "SubRate/Modulation/ModulationMatrix.h"
#include "Util/UniqueLockIfNotSubrate.h"

#include <cstring>

namespace Quorvane
{
namespace
{
// One count for every process slot: a stamp is never handed out twice.
std::atomic<uint32_t> gModulationProcessGenerations{0};

ModulationProcessorSubRateParams& ProcessorStateOf(ModulatorBaseSubRateParams& record)
{
    return ModulatorStateOf<ModulationProcessorSubRateParams>(record);
}

// Does nothing when no process is held or it is of another class. If the message lacks this case,
// the default instance is recalled, so the parameters are reset and do not keep their earlier
// values.
template <class Process, class Member>
void RecallProcessOf(ModulationProcessBase* held, bool isSet, const Member& member)
{
    if (auto* process = dynamic_cast<Process*>(held))
        process->Recall(isSet ? member : Member::default_instance());
}
} // namespace

// --- type descriptor ---------------------------------------------------------------

constinit const ModulationProcessTypeParameterDescriptor::StorageConverter
    ModulationProcessTypeParameterDescriptor::sStorageConverter{{
        {"Off", TavuProtocolMessage::ModulationProcess::kOff},
        {"Gate", TavuProtocolMessage::ModulationProcess::kGate},
        {"Offset", TavuProtocolMessage::ModulationProcess::kOffset},
        {"Scale", TavuProtocolMessage::ModulationProcess::kScale},
        {"Shape", TavuProtocolMessage::ModulationProcess::kShape},
        {"Smooth", TavuProtocolMessage::ModulationProcess::kSmooth},
        {"Sum", TavuProtocolMessage::ModulationProcess::kSum},
        {"Quantize", TavuProtocolMessage::ModulationProcess::kQuantize},
    }};
// The constructor reads the names from sStorageConverter. That table is constinit, so it is ready
// before this object is constructed at start-up.
const ModulationProcessTypeParameterDescriptor ModulationProcessTypeParameterDescriptor::Instance;

ModulationProcessTypeParameterDescriptor::ModulationProcessTypeParameterDescriptor()
    : FixedStringListParameterDescriptor("Modulation Process Type", sStorageConverter.GetNames(),
                                         kNumModulationProcessTypes, &sStorageConverter)
{
}

// Anything but an integer reads as Off and is not converted to an index.
std::string ModulationProcessTypeParameterDescriptor::ConvertValueToText(const ParameterValue& value) const
{
    if (value.GetType() != ParameterValue::TypeInt32)
        return sStorageConverter.GetNames()[0];
    return FixedStringListParameterDescriptor::ConvertValueToText(value);
}

// --- process slot ------------------------------------------------------------------

DynamicModulationProcess::DynamicModulationProcess(const char* name, const ModulationProcessor* processor)
    : StorableServerObject(name), mProcessor(processor)
{
    RegisterParameter(mBypass, "Bypass", &BoolParameterDescriptor::NonModulatableInstance, ParameterValue(0),
                      Enabled);
    // The slot starts as Off, which still has a process object: CreateObjectOfType returns one for
    // every type.
    InitializeType(&ModulationProcessTypeParameterDescriptor::Instance,
                   ParameterValue(ModulationProcessTypeOff));
    // Gives the slot a stamp other than 0 from the start, so a cleared record cannot match it.
    TakeNewGeneration();
}

DynamicModulationProcess::~DynamicModulationProcess()
{
    // The held process goes with the typed holder; the members unlink first.
    const int bypass = GetIndexOfChildObject(&mBypass);
    if (bypass >= 0)
        RemoveChildObject(bypass, 1, false);
}

void DynamicModulationProcess::TakeNewGeneration()
{
    // fetch_add returns the old count, hence the + 1. Relaxed order is enough for distinct
    // numbers, because the increment itself is atomic. At a count of 4294967295 the sum wraps to 0
    // and the second fetch gives 1.
    uint32_t generation = gModulationProcessGenerations.fetch_add(1, std::memory_order_relaxed) + 1;
    // 0 is what a cleared record holds.
    if (generation == 0)
        generation = gModulationProcessGenerations.fetch_add(1, std::memory_order_relaxed) + 1;
    mGeneration.store(generation, std::memory_order_relaxed);
}

// Handed to Smooth when it is created, so that its times count the processor's steps. A slot
// without a processor counts every step.
int DynamicModulationProcess::GetSubRateModulo() const
{
    return mProcessor != nullptr ? mProcessor->GetSubRateModulo() : 1;
}

// A slot fresh from ConstructChildObject has no parent to ask yet, so it goes to the processor
// directly. Once it is linked, the normal way through the parents applies.
ModulationContext* DynamicModulationProcess::GetModulationContext() const
{
    if (GetParent() == nullptr && mProcessor != nullptr)
        return mProcessor->GetModulationContext();
    return StorableServerObject::GetModulationContext();
}

// Returns a new object for the typed holder to own. The slot passes itself as owner to the
// processes that have source selectors.
ModulationProcessBase* DynamicModulationProcess::CreateObjectOfType(ModulationProcessType type)
{
    switch (type)
    {
    case ModulationProcessTypeGate:
        return new ModulationProcessGate(this, "");
    case ModulationProcessTypeOffset:
        return new ModulationProcessOffset("");
    case ModulationProcessTypeScale:
        return new ModulationProcessScale(this, "");
    case ModulationProcessTypeShape:
        return new ModulationProcessShape("");
    case ModulationProcessTypeSmooth:
        return new ModulationProcessSmooth(GetSubRateModulo(), "");
    case ModulationProcessTypeSum:
        return new ModulationProcessSum(this, "");
    case ModulationProcessTypeQuantize:
        return new ModulationProcessQuantize("");
    default:
        // Covers Off and any value outside the list, so the result is never null.
        return new ModulationProcessOff("");
    }
}

// Only a change of type takes a new stamp. Moving another child, such as the bypass, keeps it, and
// running records are not initialized again.
void DynamicModulationProcess::HandleChildValueChanged(Object* child, ChangeType changeType)
{
    StorableServerObject::HandleChildValueChanged(child, changeType);
    if (child == &GetTypeParameter())
        TakeNewGeneration();
}

// Writes the bypass and one oneof case. The type parameter picks the case and the cast confirms
// the held object; if they disagree, no case is written.
void DynamicModulationProcess::Store(TavuProtocolMessage::ModulationProcess& message) const
{
    mBypass.StoreParameter(message.mutable_bypass());
    const ModulationProcessBase* held = GetObject();
    switch (GetType())
    {
    case ModulationProcessTypeGate:
        if (auto* gate = dynamic_cast<const ModulationProcessGate*>(held))
            gate->Store(*message.mutable_gate());
        break;
    case ModulationProcessTypeOffset:
        if (auto* offset = dynamic_cast<const ModulationProcessOffset*>(held))
            offset->Store(*message.mutable_offset());
        break;
    case ModulationProcessTypeScale:
        if (auto* scale = dynamic_cast<const ModulationProcessScale*>(held))
            scale->Store(*message.mutable_scale());
        break;
    case ModulationProcessTypeShape:
        if (auto* shape = dynamic_cast<const ModulationProcessShape*>(held))
            shape->Store(*message.mutable_shape());
        break;
    case ModulationProcessTypeSmooth:
        if (auto* smooth = dynamic_cast<const ModulationProcessSmooth*>(held))
            smooth->Store(*message.mutable_smooth());
        break;
    case ModulationProcessTypeSum:
        if (auto* sum = dynamic_cast<const ModulationProcessSum*>(held))
            sum->Store(*message.mutable_sum());
        break;
    case ModulationProcessTypeQuantize:
        if (auto* quantize = dynamic_cast<const ModulationProcessQuantize*>(held))
            quantize->Store(*message.mutable_quantize());
        break;
    default:
        // Touching the empty message sets the oneof case, so a stored Off differs from a slot with
        // no case at all.
        message.mutable_off();
        break;
    }
}

// Sets the type first and the parameters second, since the parameters belong to the process that
// the type selects.
void DynamicModulationProcess::Recall(const TavuProtocolMessage::ModulationProcess& message)
{
    // The oneof's case number is the stored form of the type; the descriptor's table turns it into
    // the list index.
    const ParameterValue type = GetTypeParameter().GetParameterDescriptor()->ConvertValueFromStorage(
        ParameterValue(static_cast<int32_t>(message.modulation_process_type_case())));
    // With an unchanged type the held process and its stamp stay, so a sounding smoother carries
    // on from its present value with the new times.
    if (type != GetTypeParameter().GetValue())
    {
        // Straight to the value: a recall into a sounding slot runs under the
        // sub-rate blocker and must not queue the change behind itself.
        ParameterValue value(type);
        GetTypeParameter().SetValueInternal(value, ChangeTypeInternal);
    }
    mBypass.RecallParameter(message.bypass());
    // Fetched after the type has been set, because a pointer taken earlier could belong to the
    // previous type's process.
    ModulationProcessBase* held = GetObject();
    switch (GetType())
    {
    case ModulationProcessTypeGate:
        RecallProcessOf<ModulationProcessGate>(held, message.has_gate(), message.gate());
        break;
    case ModulationProcessTypeOffset:
        RecallProcessOf<ModulationProcessOffset>(held, message.has_offset(), message.offset());
        break;
    case ModulationProcessTypeScale:
        RecallProcessOf<ModulationProcessScale>(held, message.has_scale(), message.scale());
        break;
    case ModulationProcessTypeShape:
        RecallProcessOf<ModulationProcessShape>(held, message.has_shape(), message.shape());
        break;
    case ModulationProcessTypeSmooth:
        RecallProcessOf<ModulationProcessSmooth>(held, message.has_smooth(), message.smooth());
        break;
    case ModulationProcessTypeSum:
        RecallProcessOf<ModulationProcessSum>(held, message.has_sum(), message.sum());
        break;
    case ModulationProcessTypeQuantize:
        RecallProcessOf<ModulationProcessQuantize>(held, message.has_quantize(), message.quantize());
        break;
    default:
        break;
    }
}

// --- process group -----------------------------------------------------------------

ModulationProcessGroup::ModulationProcessGroup(const char* name, const ModulationProcessor* processor)
    : DynamicSizeObjectGroup(name), mProcessor(processor)
{
}

ModulationProcessGroup::~ModulationProcessGroup()
{
    // The slots were made with new in ConstructChildObject and belong to the group.
    DeleteAllChildObjects();
}

// The slot is named after its index and gets the processor because it has no parent yet at this
// point.
Object* ModulationProcessGroup::ConstructChildObject(int index)
{
    return new DynamicModulationProcess(LiteralNumberStrings::Get(index), mProcessor);
}

// --- processor -----------------------------------------------------------------------

ModulationProcessor::ModulationProcessor(ServerObject* owner, int subRateModulo)
    : StorableServerObject("Modulation Processor", subRateModulo), mOwner(owner),
      mSource("Source", owner != nullptr ? owner->GetModulationContext() : nullptr, -1),
      mProcesses("Processors", this)
{
    AddChildObject(&mSource);
    AddChildObject(&mProcesses);
    // Without an owner or a context the selector stays unregistered, and the processor is still
    // constructed.
    if (ModulationContext* context = owner != nullptr ? owner->GetModulationContext() : nullptr)
        context->GetModulationMatrix().RegisterSourceSelector(&mSource, context);
}

ModulationProcessor::~ModulationProcessor()
{
    // The slots go first: they keep a plain pointer to this processor and may ask it for the
    // modulo or the context, so it must still be whole.
    mProcesses.DeleteChildObjects(0, mProcesses.GetNumChildObjects(), ChangeTypeInternal);
    // The source and the group are members, so they are unlinked here and destroyed by the
    // language afterwards.
    RemoveChildObject(0, GetNumChildObjects(), false);
}

ModulationContext* ModulationProcessor::GetModulationContext() const
{
    if (GetParent() == nullptr && mOwner != nullptr)
        return mOwner->GetModulationContext();
    return StorableServerObject::GetModulationContext();
}

// The bounds check and the fetch share one lock scope. Null tells the loops below to stop, as the
// list may have become shorter since they counted it.
DynamicModulationProcess* ModulationProcessor::FetchSlot(int index) const
{
    UniqueLockIfNotSubrate<RecursiveMutex> lock(sChildListMutex);
    if (index >= mProcesses.GetNumChildObjectsUnlocked())
        return nullptr;
    return static_cast<DynamicModulationProcess*>(mProcesses.GetChildObjectUnlocked(index));
}

void ModulationProcessor::InitializeSubRateParams(ModulatorBaseSubRateParams& record) const
{
    // The stamps too: a record that served another type holds no process.
    std::memset(&ProcessorStateOf(record), 0, sizeof(ModulationProcessorSubRateParams));
}

// Only the main source decides; the second sources of the processes are not asked.
bool ModulationProcessor::IsValid(const ModulationSourceData* data) const
{
    return mSource.GetCurrentSource()->HasValidValue(data);
}

// Each process gets the previous one's output. With no slots, or with all of them bypassed, the
// source value itself becomes the output.
void ModulationProcessor::ProcessSubRate(const ModulationSourceData* data,
                                         ModulatorBaseSubRateParams& record) const
{
    ModulationProcessorSubRateParams& state = ProcessorStateOf(record);
    int v = mSource.GetCurrentSource()->GetValueQ14(data);
    // The record has room for kMaxModulationProcesses entries, so slots beyond that are not run.
    const int n = std::min(mProcesses.GetNumChildObjectsUnlocked(), kMaxModulationProcesses);
    for (int i = 0; i < n; ++i)
    {
        DynamicModulationProcess* slot = FetchSlot(i);
        if (slot == nullptr)
            break;
        // The value passes unchanged and the slot's record is left alone, so a process switched
        // back on resumes from the state it had.
        if (slot->IsBypassed())
            continue;
        const ModulationProcessBase* process = slot->GetProcess();
        if (process == nullptr)
            continue;
        ModulationProcessBaseSubRateParams& processRecord = state.processes[i];
        const uint32_t generation = slot->GetGeneration();
        // Unequal stamps mean that the record's state was left by another process or by none. A
        // slot changed from Gate to Smooth, for example, would otherwise read the gate's stored
        // control value as its running level.
        if (processRecord.generation != generation)
        {
            // New here since the last note-on: start from what reaches it now.
            process->Initialize(v, data, processRecord);
            processRecord.generation = generation;
        }
        v = process->CalculateQ14(v, data, processRecord);
    }
    // The cast keeps only the low 16 bits, so the last value has to lie within -32768..32767
    // already.
    state.outputValue = static_cast<int16_t>(v);
    state.outputDiscontinuity = 0;
}

// Initializes bypassed slots as well, so one that is switched on later starts from this note and
// not from an earlier one.
void ModulationProcessor::ProcessNoteOn(const ModulationSourceData* data,
                                        ModulatorBaseSubRateParams& record) const
{
    ModulationProcessorSubRateParams& state = ProcessorStateOf(record);
    const int n = std::min(mProcesses.GetNumChildObjectsUnlocked(), kMaxModulationProcesses);
    for (int i = 0; i < n; ++i)
    {
        DynamicModulationProcess* slot = FetchSlot(i);
        if (slot == nullptr)
            break;
        const ModulationProcessBase* process = slot->GetProcess();
        if (process == nullptr)
            continue;
        ModulationProcessBaseSubRateParams& processRecord = state.processes[i];
        // Each process is seeded with the processor's source value, not with the output of the
        // slot before it.
        process->Initialize(mSource.GetCurrentSource()->GetValueQ14(data), data, processRecord);
        // Noting the stamp here keeps the ProcessSubRate call below from initializing the same
        // process again.
        processRecord.generation = slot->GetGeneration();
    }
    // Runs the first step at once, so the record holds an output from the note-on itself.
    ProcessSubRate(data, record);
}

void ModulationProcessor::InitializeCommon(const ModulationSourceData* data,
                                           ModulatorBaseSubRateParams& record) const
{
    ProcessNoteOn(data, record);
}

void ModulationProcessor::Store(TavuProtocolMessage::ModulationProcessor& message) const
{
    // A stored value that is not an integer is written as type 0.
    const ParameterValue stored = mSource.GetValueForStorage();
    message.mutable_source()->set_type(static_cast<TavuProtocolMessage::ModulationSource::Type>(
        stored.GetType() == ParameterValue::TypeInt32 ? stored.GetInt32() : 0));
    mProcesses.Store(message.mutable_process());
}

void ModulationProcessor::Recall(const TavuProtocolMessage::ModulationProcessor& message)
{
    // The source id travels as its stored enumerator, and SetValueFromStorage turns it back,
    // matching GetValueForStorage in Store.
    mSource.SetValueFromStorage(ParameterValue(static_cast<int32_t>(message.source().type())), false);
    mProcesses.Recall(message.process());
}
} // namespace Quorvane
