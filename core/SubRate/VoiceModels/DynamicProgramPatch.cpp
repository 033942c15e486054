/*
 * Keeps one patch slot of a program and swaps the program patch inside it when its voice type
 * changes. The type is an index into the voice-model registry, but it is stored as a oneof case
 * reached through the model type. On a swap the slot silences and deactivates the old patch, then
 * updates the channel count and activates the new patch if the slot was active; mActive carries
 * that state across. Storing and recalling pass the model's data as serialized bytes, so the slot
 * needs no knowledge of the concrete patch classes.
 */
#include "SubRate/VoiceModels/DynamicProgramPatch.h"
#include "SubRate/VoiceModels/VoiceModelPatch.pb.h"

#include "Engine/Engine.h"
#include "SubRate/VoiceModels/TimbreVoiceAllocator.h"
#include "SubRate/VoiceModels/VoiceModelBase.h"
#include "SubRate/VoiceModels/VoiceModelHost.h"
#include "SubRate/VoiceModels/VoiceModelOff.h"

namespace Quorvane
{
namespace
{
using Case = TavuProtocolMessage::VoiceModelPatch;

// May be null; the callers then act as if Off at index 0 were the one choice.
VoiceModelManager* Registry()
{
    return VoiceModelManager::GetInstance();
}
} // namespace

// --- "Patch Voice Type" -------------------------------------------------------------

class ParameterDescriptorPatchVoiceType::StorageConverter
    : public IndirectTableMappingStorageConverter<TavuProtocolMessage::VoiceModelPatch::VoiceModelTypeCase,
                                                  10, 0>
{
  public:
    StorageConverter();

  protected:
    int32_t ValueToKey(int32_t index) const override;
    int32_t KeyToValue(int32_t type) const override;
};

// The table is keyed by model type, not by registry index. A new model with a message needs an
// entry here and a case in ModelField.
ParameterDescriptorPatchVoiceType::StorageConverter::StorageConverter()
{
    SetEntry(0, Case::VOICE_MODEL_TYPE_NOT_SET);
    SetEntry(1, Case::kPm1Model);
    SetEntry(2, Case::kQn1Model);
    SetEntry(3, Case::kTw3Model);
    SetEntry(4, Case::kRq1Model);
    SetEntry(5, Case::kVld1Model);
    SetEntry(6, Case::kDumarelModel);
    SetEntry(7, Case::kRw55Model);
    SetEntry(8, Case::kJexBelvontaineModel);
    SetEntry(9, Case::kComboCompactModel);
}

// First half of storing: index to model type, which the table then turns into a oneof case. If the
// ZR-1 sits at index 3, this gives 9 and entry 9 gives kComboCompactModel. An index outside the
// registry is stored as type 0, the case that is not set.
int32_t ParameterDescriptorPatchVoiceType::StorageConverter::ValueToKey(int32_t index) const
{
    VoiceModelManager* registry = Registry();
    if (registry == nullptr || index < 0 || index >= registry->GetNumVoiceModels())
        return 0;
    return static_cast<int32_t>(registry->GetVoiceModelType(index));
}

// The way back: the type is looked up in the registry as it is now, so type 9 finds its model at
// whatever index it holds in this run.
int32_t ParameterDescriptorPatchVoiceType::StorageConverter::KeyToValue(int32_t type) const
{
    VoiceModelManager* registry = Registry();
    return registry != nullptr ? registry->GetVoiceModelIndex(static_cast<VoiceModelType>(type)) : 0;
}

const ParameterDescriptorPatchVoiceType::StorageConverter
    ParameterDescriptorPatchVoiceType::sStorageConverter;

ParameterDescriptorPatchVoiceType::ParameterDescriptorPatchVoiceType()
    : IntParameterDescriptor("Patch Voice Type", nullptr, &sStorageConverter)
{
}

int ParameterDescriptorPatchVoiceType::GetMaxValue() const
{
    VoiceModelManager* registry = Registry();
    return registry != nullptr ? registry->GetNumVoiceModels() - 1 : 0;
}

std::string ParameterDescriptorPatchVoiceType::ConvertValueToText(const ParameterValue& value) const
{
    VoiceModelManager* registry = Registry();
    if (registry == nullptr)
        return "Off";
    // Clipping to the current range keeps an index beyond the registered models from reaching the
    // lookup.
    return registry->GetVoiceModel(ClipInt(value.GetInt32()))->GetVoiceModelName();
}

ParameterValue ParameterDescriptorPatchVoiceType::ConvertTextToValue(const std::string& text) const
{
    VoiceModelManager* registry = Registry();
    return ParameterValue(registry != nullptr ? registry->GetVoiceModelIndex(text.c_str()) : 0);
}

// Constant-initialized, so other files can use it during their own static initialization; the
// descriptor itself is built at the first call of the lambda.
constinit const SharedInstance<ParameterDescriptorPatchVoiceType> sParamDescPatchVoiceType{
    []() -> ParameterDescriptorPatchVoiceType*
    {
        static ParameterDescriptorPatchVoiceType instance;
        return &instance;
    }};

namespace
{
// Built at start-up with the other shared descriptors.
[[maybe_unused]] const bool kDescriptorBuilt = (&sParamDescPatchVoiceType, true);
} // namespace

// --- the slot -------------------------------------------------------------------------

DynamicProgramPatch::DynamicProgramPatch(const char* name, Program* program, int patchIndex)
    : StorableServerObject(name), mProgram(program), mPatchIndex(patchIndex)
{
    InitializeType(&sParamDescPatchVoiceType, ParameterValue(0));
}

DynamicProgramPatch::~DynamicProgramPatch()
{
    // Calls this class's version by name, as virtual dispatch in a destructor goes no further down
    // anyway. If the slot was quietened before, an inactive patch is left alone.
    DynamicProgramPatch::QuietBeforeDeletion();
}

void DynamicProgramPatch::QuietBeforeDeletion()
{
    if (ProgramPatchBase* patch = GetPatch())
        if (patch->GetActivationState() != DelayedActivationBase::Inactive)
            patch->Deactivate();
    mActive = false;
}

// The patch gets its slot index here, before it is installed, whichever branch made it.
ProgramPatchBase* DynamicProgramPatch::CreateObjectOfType(int index)
{
    VoiceModelManager* registry = Registry();
    ProgramPatchBase* patch = registry != nullptr
                                  ? registry->CreateProgramPatch(mProgram, index)
                                  : VoiceModelOff::GetInstance()->CreateProgramPatch(mProgram);
    if (patch != nullptr)
        patch->SetPatchIndex(mPatchIndex);
    return patch;
}

void DynamicProgramPatch::AboutToDeleteOldObject(ProgramPatchBase* old)
{
    // The voices are killed before the patch is deactivated, because they sound through it. An
    // inactive slot skips this. mActive is left as it is, so that the new patch can take over the
    // state.
    if (mActive && mProgram != nullptr)
        if (TimbreVoiceAllocator* allocator = VoiceModelHost::Get().GetVoiceAllocator(*mProgram))
            allocator->KillAllVoices();
    old->Deactivate();
}

void DynamicProgramPatch::CompleteNewObjectInitialization(ProgramPatchBase* /*created*/)
{
    // The allocator's channel count follows the new model.
    if (mProgram != nullptr)
        if (TimbreVoiceAllocator* allocator = VoiceModelHost::Get().GetVoiceAllocator(*mProgram))
            allocator->UpdateNumChannels();
    // mActive still tells whether the old patch was in use, so only a slot that was active starts
    // its new patch.
    if (mActive)
        Activate(false);
}

DynamicProgramPatch::ObjectFreer DynamicProgramPatch::GetPreparedObjectFreer() const
{
    // The slice quietened the old patch before the swap; a prepared patch
    // never taken was never active.
    return [](ProgramPatchBase* patch)
    {
        patch->WillBeDeleted();
        RetirableObject::Delete(patch);
    };
}

void DynamicProgramPatch::HandOverRetiredTypeChange(PreparedTypeChange& change)
{
    // Destroying a patch can take long, so it is left to the background thread instead of the one
    // that made the swap.
    Engine::FreeOnBackgroundThread(change);
}

std::string DynamicProgramPatch::GetDefaultName()
{
    // Counts from one for display: index 0 is "Patch 1".
    return "Patch " + std::to_string(mPatchIndex + 1);
}

void DynamicProgramPatch::SetPatchObjectIndex(int index)
{
    // Stored before the notification, since GetDefaultName builds the name from it.
    mPatchIndex = index;
    if (ProgramPatchBase* patch = GetPatch())
        patch->SetPatchIndex(index);
    NotifyDefaultNameChanged();
}

void DynamicProgramPatch::Activate(bool waitFlag)
{
    // Set even when there is no patch yet; a patch installed later is then activated by
    // CompleteNewObjectInitialization.
    mActive = true;
    ProgramPatchBase* patch = GetPatch();
    if (patch == nullptr || mProgram == nullptr)
        return;
    const VoiceModelHost& host = VoiceModelHost::Get();
    const SoundingInstrumentTrackData* data = host.GetSoundingData(*mProgram);
    // A program without sounding data still activates its patch, with no modulation source,
    // performance slot 0 and mixer channel -1.
    const bool activated = data != nullptr
                               ? patch->Activate(waitFlag, host.GetModulationSourceData(*data),
                                                 host.GetPerformanceSlot(*data), host.GetMixerChannel(*data))
                               : patch->Activate(waitFlag, nullptr, 0, -1);
    // The slot stays marked active after a failure, so a later change of type tries again with the
    // new patch.
    if (!activated)
        host.DisableTrackForInsufficientResources(*mProgram, ProgramPatchBase::kInsufficientFixedCostReason);
}

void DynamicProgramPatch::Deactivate()
{
    if (ProgramPatchBase* patch = GetPatch())
        patch->Deactivate();
    mActive = false;
}

// PCM is switched apart from the patch's activation and leaves mActive alone.
void DynamicProgramPatch::ActivatePcm(PoolObject::LoadStatusListener* listener, bool wait)
{
    if (ProgramPatchBase* patch = GetPatch())
        patch->ActivatePcm(listener, wait);
}

void DynamicProgramPatch::DeactivatePcm()
{
    if (ProgramPatchBase* patch = GetPatch())
        patch->DeactivatePcm();
}

// --- storage -----------------------------------------------------------------------------

namespace
{
// The model's own message, by its model type; none for Off and the two
// models that have no message.
google::protobuf::Message* ModelField(TavuProtocolMessage::VoiceModelPatch& message, VoiceModelType type)
{
    // The mutable accessors do more than return a pointer: each selects its oneof case and clears
    // whichever other one was set. Calling this on a message therefore already records the model
    // in it.
    switch (type)
    {
    case 1:
        return message.mutable_pm1_model();
    case 2:
        return message.mutable_qn1_model();
    case 3:
        return message.mutable_tw3_model();
    case 4:
        return message.mutable_rq1_model();
    case 5:
        return message.mutable_vld1_model();
    case 8:
        return message.mutable_jex_belvontaine_model();
    case 9:
        return message.mutable_combo_compact_model();
    default:
        return nullptr;
    }
}

// Selects the model's field in a scratch message and reads back the case, which protobuf numbers
// like the field: type 9 gives 16. A type without a message gives 0, the same as no case set.
int ModelCase(VoiceModelType type)
{
    TavuProtocolMessage::VoiceModelPatch probe;
    return ModelField(probe, type) != nullptr ? static_cast<int>(probe.voice_model_type_case()) : 0;
}
} // namespace

void DynamicProgramPatch::Store(TavuProtocolMessage::VoiceModelPatch& message) const
{
    // The name parameter has only a non-const accessor; its value is just read.
    const ParameterValue name = const_cast<DynamicProgramPatch*>(this)->GetNameParameter().GetValue();
    message.set_name(name.IsString() ? name.GetString() : std::string());
    const ProgramPatchBase* patch = GetPatch();
    if (patch == nullptr || patch->GetVoiceModel() == nullptr)
        return;
    // Selects the model's case before the patch is written, so if the writing fails the message
    // still names the model and a recall gives its defaults.
    google::protobuf::Message* field = ModelField(message, patch->GetVoiceModel()->GetVoiceModelType());
    if (field == nullptr)
        return;
    // The model's patch stores itself as its own message.
    std::string bytes;
    if (patch->WriteToBuffer(&bytes))
        field->ParseFromString(bytes);
}

// The type comes first, because changing it replaces the patch that the data is then read into.
void DynamicProgramPatch::Recall(const TavuProtocolMessage::VoiceModelPatch& message)
{
    const ParameterValue type(sParamDescPatchVoiceType->ConvertValueFromStorage(
        ParameterValue(static_cast<int32_t>(message.voice_model_type_case()))));
    // With an equal type the present patch is kept and only its values are recalled.
    if (type != GetTypeParameter().GetValue())
    {
        // Straight to the value: a recall runs under the sub-rate blocker
        // and must not queue the change behind it.
        ParameterValue value(type);
        GetTypeParameter().SetValueInternal(value, ChangeTypeInternal);
    }
    GetNameParameter().SetValueFromStorage(ParameterValue(message.name()), false);

    // Fetched only now, since the type change above may have replaced the object.
    ProgramPatchBase* patch = GetPatch();
    if (patch == nullptr || patch->GetVoiceModel() == nullptr)
        return;
    const VoiceModelType model = patch->GetVoiceModel()->GetVoiceModelType();
    const int which = ModelCase(model);
    if (which == 0)
        return;
    // Another model's data recalls this model's defaults.
    TavuProtocolMessage::VoiceModelPatch own;
    // The cases differ when the slot did not end up with the stored model. The foreign data is
    // then left out and own stays empty.
    if (static_cast<int>(message.voice_model_type_case()) == which)
        own.CopyFrom(message);
    // Cannot be null here, as ModelCase found a field for this model. If own was empty this
    // selects an empty message, whose absent fields bring back each component's default.
    google::protobuf::Message* field = ModelField(own, model);
    std::string bytes;
    field->SerializeToString(&bytes);
    patch->ReadFromBuffer(bytes);
}
} // namespace Quorvane
