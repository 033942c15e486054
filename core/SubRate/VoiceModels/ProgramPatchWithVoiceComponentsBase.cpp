/*
 * Runs a patch's per-voice modulators alongside its voice model and resolves the modulation source
 * ids that those voices can use. Pre-trigger, trigger, release and per-tick calls go to the
 * modulator list first and then to the model's hook or the base class, so the modulators are up to
 * date when the model reads them. The modulators live in an object embedded in the patch, which
 * joins the patch's children in ConstructorCommon and leaves them in the destructor.
 */
#include "SubRate/VoiceModels/ProgramPatchWithVoiceComponentsBase.h"

#include "SubRate/Modulation/SharedModulationSources.h"
#include "SubRate/VoiceModels/Voice.h"
#include "SubRate/VoiceModels/VoiceModelBase.h"
#include "SubRate/VoiceModels/VoiceModelPatchCommon.pb.h"

namespace Quorvane
{
namespace
{
const ModulationContext::ContextDescription kVoiceContextDescription{"Modulation Source Patch Voice",
                                                                     "Modulation Target Patch Voice"};
// With FirstVoiceModel at 403, the dynamic slots end at 402 and the model's own sources follow
// directly.
constexpr int kLastVoiceModulatorId = ModulationSourceIds::FirstVoiceModel - 1;
} // namespace

// --- VoiceModulators -------------------------------------------------------------------

VoiceModulators::VoiceModulators(Object* owner, ProgramPatchBase* patch)
    : DynamicModulatorOwner(patch, kVoiceContextDescription, ModulationSourceIds::FirstPatchVoiceModulator,
                            kLastVoiceModulatorId, "Voice"),
      mOwner(owner), mPatch(patch)
{
    // Needed for ChildAdded to be called when slots are added later.
    GetMutableModulators().AddListener(this);
}

VoiceModulators::~VoiceModulators()
{
    UninitializeModulationContext();
    GetMutableModulators().DeleteAllModulators();
    GetMutableModulators().RemoveListener(this);
}

// A model with one voice source of its own gives 402 + 1 = 403; a model with none leaves 402.
int VoiceModulators::GetMaxModulationSourceId() const
{
    return kLastVoiceModulatorId + mPatch->GetNumVoiceModelSpecificVoiceModulators();
}

ModulationSource* VoiceModulators::GetModulationSourceInContext(ModulationSourceId id) const
{
    // The id becomes a zero-based index for the model: 403 asks for source 0. If the model has
    // just one source, 404 fails this test and goes on to the lookups below.
    if (id > kLastVoiceModulatorId &&
        id <= kLastVoiceModulatorId + mPatch->GetNumVoiceModelSpecificVoiceModulators())
        return mPatch->GetVoiceModelSpecificVoiceModulator(id - ModulationSourceIds::FirstVoiceModel);
    if (id == ModulationSourceIds::PatchVoiceCount)
        return PatchVoiceCount::GetInstance();
    return DynamicModulatorOwner::GetModulationSourceInContext(id);
}

void VoiceModulators::ChildAdded(Object* list, int index, int count)
{
    if (list != &GetModulators())
        return;
    // Only the new slots get the listener, so those already in the list are not registered twice.
    for (int i = index; i < index + count; ++i)
        if (Object* slot = list->GetMutableChildObject(i))
            slot->AddListener(mPatch->GetQuickReleaseListener());
}

Cost VoiceModulators::GetVoiceCostEstimate() const
{
    // Three slots that cost 900 together give 900 + 3 * 400 = 2100.
    const VoiceModulatorList& list = GetModulators();
    return {0, list.GetTotalSubRateCost() + 400 * list.GetNumChildObjects()};
}

void VoiceModulators::PreTriggerInitializeSubRateParamsForVoiceModulators(Voice* voice) const
{
    GetModulators().InitializeSubRateParams(voice);
}

void VoiceModulators::TriggerVoiceForVoiceModulators(Voice* voice) const
{
    GetModulators().ProcessNoteOn(voice);
}

void VoiceModulators::ReleaseVoiceForVoiceModulators(Voice* voice) const
{
    GetModulators().Release(voice);
}

void VoiceModulators::ProcessVoiceListSubRateForVoiceModulators(Voice* first, int count) const
{
    // An empty list has no first voice whose link could be passed on.
    if (first != nullptr)
        GetModulators().ProcessVoiceListSubRate(&first->GetSubRateModuloListLink(), count);
}

// --- VoiceComponents -------------------------------------------------------------------

ProgramPatchWithVoiceComponentsBase::VoiceComponents::VoiceComponents(ProgramPatchBase* patch)
    : ServerObject("Voice"), VoiceModulators(this, patch)
{
    AddChildObject(&GetMutableModulators());
    AddChildObject(&GetModulationMatrix());
}

ProgramPatchWithVoiceComponentsBase::VoiceComponents::~VoiceComponents()
{
    // Runs while both bases are still whole. The VoiceModulators destructor follows and repeats
    // these first two calls, so they have to accept a list that is already empty.
    UninitializeModulationContext();
    GetMutableModulators().DeleteAllModulators();
    RemoveChildObject(0, GetNumChildObjects(), false);
}

// --- ProgramPatchWithVoiceComponentsBase -----------------------------------------------

ProgramPatchWithVoiceComponentsBase::ProgramPatchWithVoiceComponentsBase(Program* program,
                                                                         bool randomPanAvailable)
    : ProgramPatchBase(program, randomPanAvailable), mVoiceComponents(this)
{
}

ProgramPatchWithVoiceComponentsBase::~ProgramPatchWithVoiceComponentsBase()
{
    GetPanOutput().Uninitialize();
    // The voice components are a member and are destroyed after this body, so the child list has
    // to let go of them first. The index test covers a patch whose ConstructorCommon never
    // attached them.
    const int index = GetIndexOfChildObject(&mVoiceComponents);
    if (index >= 0)
        RemoveChildObject(index, 1, false);
}

// Has to be called from the constructor of the concrete patch: GetVoiceModel is virtual and
// reaches the right model only once that class is under construction. Without a model the
// modulators use a single modulo list.
void ProgramPatchWithVoiceComponentsBase::ConstructorCommon()
{
    ProgramPatchBase::ConstructorCommon();
    const VoiceModelBase* model = GetVoiceModel();
    GetVoiceModulators().SetSubRateModulo(model != nullptr ? model->GetNumModuloLists() : 1);
    AddChildObject(&mVoiceComponents);
}

void ProgramPatchWithVoiceComponentsBase::PreTriggerInitializeSubRateParams(Voice* voice)
{
    mVoiceComponents.PreTriggerInitializeSubRateParamsForVoiceModulators(voice);
    DoPreTriggerInitializeSubRateParams(voice);
}

// Repeats the pre-trigger setup, so the voice starts from initialized state whether or not that
// call came earlier. The modulators then get their note-on before the model, whose components may
// read them while they trigger.
void ProgramPatchWithVoiceComponentsBase::TriggerVoice(Voice* voice)
{
    mVoiceComponents.PreTriggerInitializeSubRateParamsForVoiceModulators(voice);
    DoPreTriggerInitializeSubRateParams(voice);
    mVoiceComponents.TriggerVoiceForVoiceModulators(voice);
    DoTriggerVoice(voice);
}

void ProgramPatchWithVoiceComponentsBase::ReleaseVoice(Voice* voice)
{
    mVoiceComponents.ReleaseVoiceForVoiceModulators(voice);
    ProgramPatchBase::ReleaseVoice(voice);
}

void ProgramPatchWithVoiceComponentsBase::ProcessVoiceListSubRate(Voice* first, int count)
{
    // Modulators go first here too, or the model would work with the previous pass's values.
    mVoiceComponents.ProcessVoiceListSubRateForVoiceModulators(first, count);
    DoProcessVoiceListSubRate(first, count);
}

Cost ProgramPatchWithVoiceComponentsBase::GetVoiceCostEstimate() const
{
    return ProgramPatchBase::GetVoiceCostEstimate() + mVoiceComponents.GetVoiceCostEstimate();
}

void ProgramPatchWithVoiceComponentsBase::StoreModulators(
    TavuProtocolMessage::VoiceModelPatchCommon& message) const
{
    ProgramPatchBase::StoreModulators(message);
    mVoiceComponents.GetModulators().Store(message.mutable_voice_modulator());
}

void ProgramPatchWithVoiceComponentsBase::RecallModulators(
    const TavuProtocolMessage::VoiceModelPatchCommon& message)
{
    ProgramPatchBase::RecallModulators(message);
    GetVoiceModulators().Recall(message.voice_modulator());
}
} // namespace Quorvane
