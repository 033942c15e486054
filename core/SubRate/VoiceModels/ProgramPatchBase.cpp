/*
 * Runs the part of a program patch that does not depend on its voice model: it builds the shared
 * parameters, turns a note into voice states and takes the patch through activation, ticks and
 * release. A model's constructor calls ConstructorCommon, after which Activate reserves cost and a
 * patch slot, CompleteActivation claims them, ProcessPatchSubRate drives the model's hooks and
 * Deactivate gives back what is held. For a note, AppendRequiredVoiceInfo applies zones,
 * transposition and soft pedal before the model adds its states. The slot number ties these steps
 * together, since the DSP block, its status and the ticks depend on it.
 */
#include "SubRate/VoiceModels/ProgramPatchBase.h"

#include "CostProfile/CpuInfo.h"
#include "Engine/AudioRateParams.h"
#include "Engine/DspSharedMemHostInterface.h"
#include "Engine/SlotAllocator.h"
#include "Engine/SstManager.h"
#include "MIDI/ChannelValues.h"
#include "MIDI/MidiMessage.h"
#include "Parameter/MidiValueParameterDescriptors.h"
#include "SubRate/Components/Modulator/MultiplicativelyModulatedQuantizedTimeParameterDescriptor.h"
#include "SubRate/Modulation/SharedModulationSources.h"
#include "SubRate/VoiceModels/TimbreVoiceAllocator.h"
#include "SubRate/VoiceModels/Voice.h"
#include "SubRate/VoiceModels/VoiceInitialState.h"
#include "SubRate/VoiceModels/VoiceModelBase.h"
#include "SubRate/VoiceModels/VoiceModelHost.h"
#include "SubRate/VoiceModels/VoiceModelPatchCommon.pb.h"

#include <algorithm>

namespace Quorvane
{
namespace
{
const ModulationContext::ContextDescription kContextDescription{"Modulation Source Patch",
                                                                "Modulation Target Patch"};

const IntegerParameterDescriptor& TransposeDescriptor()
{
    static const IntegerParameterDescriptor instance("Pitch Transpose", -60, 60, false);
    return instance;
}

const SubRateMultiplicativelyModulatedQuantizedTimeParameterDescriptor& DelayDescriptor()
{
    static const SubRateMultiplicativelyModulatedQuantizedTimeParameterDescriptor instance(
        "Patch Delay Time", 0.0f, 5.0f, 1, true);
    return instance;
}

const IntegerParameterDescriptor& KeyFadeDescriptor()
{
    static const IntegerParameterDescriptor instance("Key Fade Range", 0, 127, false);
    return instance;
}

const IntegerParameterDescriptor& VelocityFadeDescriptor()
{
    static const IntegerParameterDescriptor instance("Velocity Fade Range", 0, 126, false);
    return instance;
}

// Built with the other descriptors, before any patch exists; the patch base
// registers no parameter with it.
const IntegerParameterDescriptor& TriggerTypeDescriptor()
{
    static const IntegerParameterDescriptor instance("TriggerType", 0, 2, false);
    return instance;
}

// The comma operator calls each accessor in turn while static objects are initialized. Without
// this, each function-local static would be built at its first use instead, which could fall in
// the middle of constructing a patch.
[[maybe_unused]] const bool kDescriptorsBuilt =
    (TransposeDescriptor(), DelayDescriptor(), KeyFadeDescriptor(), VelocityFadeDescriptor(),
     TriggerTypeDescriptor(), true);

const ParameterDescriptor* Bool()
{
    return &BoolParameterDescriptor::NonModulatableInstance;
}

// A free function because the base class initializers need the context before mProgram has been
// set. A null program gives a null parent context.
ModulationContext* ContextOf(Program* program)
{
    return program != nullptr ? VoiceModelHost::Get().GetModulationContext(*program) : nullptr;
}

// An absent field is recalled as the message type's default instance, so recalling an older or
// partial message still writes the parameter instead of leaving the previous patch's value in it.
template <class Field, class Parameter>
void RecallOrDefault(Parameter& parameter, bool has, const Field& field)
{
    parameter.RecallParameter(has ? field : Field::default_instance());
}

// Running average that gives a new value a weight of 1/16: average 1600 and value 3200 give (3200
// + 24000) >> 4 = 1700. An average of 0 means nothing measured yet, so the first value is taken
// whole. The shift truncates, so a small rise is lost: average 100 with value 115 stays at 100.
// The sum is 64 bits wide because 15 times the average can exceed 32 bits.
uint32_t Average(uint32_t average, uint32_t value)
{
    if (average == 0)
        return value;
    return static_cast<uint32_t>((uint64_t{value} + 15u * uint64_t{average}) >> 4);
}

// One block shared by the patches that have no slot block of their own. Its contents mean nothing,
// so it must not be used to keep values.
PatchAudioRateParams gSparePatchBlock{};
} // namespace

// Registers no parameters and adds no children: virtual calls made from here would not reach the
// model, which is not yet constructed. The modulator id range is inclusive, hence the minus one.
ProgramPatchBase::ProgramPatchBase(Program* program, bool randomPanAvailable)
    : ServerObject("Patch"),
      DynamicModulatorOwner(ContextOf(program), kContextDescription,
                            ModulationSourceIds::FirstPatchCommonModulator,
                            ModulationSourceIds::FirstPatchVoiceModulator - 1, "Patch"),
      mFixedCost("ProgramPatchBase"), mProgram(program), mPanOutput("Output", randomPanAvailable),
      mKeyZone("Key Zone"), mVelocityZone("Velocity Zone")
{
}

// By now the model's part of the object is gone, so the hooks called from Deactivate resolve to
// this class's empty versions. A model with resources of its own has to release them in its own
// destructor.
ProgramPatchBase::~ProgramPatchBase()
{
    mTriggerOnKeyOff.RemoveListener(&mQuickReleaseListener);
    // A patch deleted while it holds its slot and cost gives them back.
    if (GetActivationState() != Inactive)
        ProgramPatchBase::Deactivate();
    mPanOutput.Uninitialize();
    UninitializeModulationContext();
    // The children are members of this object, so they are unlinked before the members themselves
    // are destroyed.
    RemoveChildObject(0, GetNumChildObjects(), false);
}

void ProgramPatchBase::ConstructorCommon()
{
    // Cached once here, and a patch without a model counts as having no patch process. The slot
    // and block code tests this flag before touching DSP memory.
    mHasPatchAudioRateProcess = GetVoiceModel() != nullptr && GetVoiceModel()->HasPatchAudioRateProcess();
    AddChildObject(&mPanOutput);
    RegisterParameter(mTranspose, "Transpose", &TransposeDescriptor(), ParameterValue(0), Enabled);
    RegisterParameter(mDamperControl, "Damper Control", Bool(), ParameterValue(0), Enabled);
    const ParameterValue halfDamper(GetEnableHalfDamperDefault() ? 1 : 0);
    // A switch the model does not support still gets a name, descriptor and value, so reading it
    // works, but it is not registered as a child. HasEnableHalfDamper and HasTriggerOnKeyOff
    // detect this by the parent, and storing and recalling then skip the parameter.
    if (CanDoHalfDamper())
        RegisterParameter(mEnableHalfDamper, "Enable Half-Damper", Bool(), halfDamper, Enabled);
    else
        mEnableHalfDamper.InitializeValue("Enable Half-Damper", Bool(), halfDamper, Enabled);
    if (CanDoTriggerOnKeyOff())
        RegisterParameter(mTriggerOnKeyOff, "Trigger on Key Off", Bool(), ParameterValue(0), Enabled);
    else
        mTriggerOnKeyOff.InitializeValue("Trigger on Key Off", Bool(), ParameterValue(0), Enabled);
    RegisterParameter(mDelay, "Delay", &DelayDescriptor(), ParameterValue(0), Enabled);
    // Added after the initial value is set, so that building the patch does not ask for a quick
    // release.
    mTriggerOnKeyOff.AddListener(&mQuickReleaseListener);

    mKeyZone.Initialize("Bottom Key", "Top Key",
                        &MidiKeyParameterDescriptor::NonModulatableStandardRangeInstance, "Bottom Fade Range",
                        "Top Fade Range", "Bottom Fade Start", "Top Fade Start", "Bottom Curve Type",
                        "Top Curve Type", &KeyFadeDescriptor(), false,
                        &MidiKeyParameterDescriptor::NonModulatableStandardRangeInstance);
    mVelocityZone.Initialize("Bottom Velocity", "Top Velocity",
                             &VelocityParameterDescriptor::NonModulatableInstance, "Bottom Fade Range",
                             "Top Fade Range", "Bottom Fade Start", "Top Fade Start", "Bottom Curve Type",
                             "Top Curve Type", &VelocityFadeDescriptor(), false,
                             &VelocityParameterDescriptor::NonModulatableInstance);
    AddChildObject(&mKeyZone);
    AddChildObject(&mVelocityZone);
    AddChildObject(&GetMutableModulators());
    AddChildObject(&GetModulationMatrix());
    UpdateEnables();
}

// Keeps key-off triggering apart from the delay and damper settings. With the trigger on, delay
// and damper control are disabled; with damper control on, the trigger is disabled. An
// unregistered trigger counts as off. Must be called again whenever either switch may have
// changed.
void ProgramPatchBase::UpdateEnables()
{
    const bool triggerOnKeyOff = HasTriggerOnKeyOff() && mTriggerOnKeyOff.GetInt() != 0;
    mDelay.SetEnabled(!triggerOnKeyOff);
    mDamperControl.SetEnabled(!triggerOnKeyOff);
    mTriggerOnKeyOff.SetEnabled(mDamperControl.GetInt() == 0);
}

void ProgramPatchBase::HandleChildValueChanged(Object* child, ChangeType changeType)
{
    // The enabled states are refreshed before the change is passed on, so what the base class does
    // next already sees them updated.
    if (child == &mDamperControl || child == &mTriggerOnKeyOff)
        UpdateEnables();
    ServerObject::HandleChildValueChanged(child, changeType);
}

// A patch built without a program gets null here, the same answer as for a program that is not
// sounding, so callers need only one check.
SoundingInstrumentTrackData* ProgramPatchBase::GetSoundingInstrumentTrackData() const
{
    return mProgram != nullptr ? VoiceModelHost::Get().GetSoundingData(*mProgram) : nullptr;
}

const ModulationSourceData* ProgramPatchBase::GetSoundingSource() const
{
    return mProgram != nullptr ? VoiceModelHost::Get().GetSoundingSource(*mProgram) : nullptr;
}

int ProgramPatchBase::GetSoundingMixerChannel(int none) const
{
    const SoundingInstrumentTrackData* data = GetSoundingInstrumentTrackData();
    return data != nullptr ? VoiceModelHost::Get().GetMixerChannel(*data) : none;
}

bool ProgramPatchBase::IsAnyProgramPatchSoloed() const
{
    return mProgram != nullptr && VoiceModelHost::Get().IsAnyPatchSoloed(*mProgram);
}

Performance* ProgramPatchBase::GetPerformance() const
{
    return mProgram != nullptr ? VoiceModelHost::Get().GetPerformance(*mProgram) : nullptr;
}

void ProgramPatchBase::QuickReleaseAllVoicesForPatch()
{
    // A deactivating patch is included because its voices may still be sounding. In the other
    // states there is nothing to release, and the track is not asked.
    const State state = GetActivationState();
    if (state != Active && state != Deactivating)
        return;
    if (SoundingInstrumentTrackData* data = GetSoundingInstrumentTrackData())
        VoiceModelHost::Get().QuickReleaseAllVoicesForPatch(*data, this);
}

int ProgramPatchBase::GetTranspose() const
{
    return mTranspose.GetInt() + (mProgram != nullptr ? VoiceModelHost::Get().GetTranspose(*mProgram) : 0);
}

// From pedal 64 up the velocity drops by 8 to 15: pedal 64 gives (7 >> 6) + 8 = 8, and pedal 127
// gives (448 >> 6) + 8 = 15, so velocity 100 becomes 85. The result stops at 1, because a MIDI
// note-on with velocity 0 means note-off.
int ProgramPatchBase::ApplySoftPedal(int velocity, int pedal)
{
    if (pedal <= 63)
        return velocity;
    const int reduction = ((7 * pedal - 441) >> 6) + 8;
    return reduction >= velocity ? 1 : velocity - reduction;
}

// Multiplies three Q14 factors, so the product is Q42 and needs 64 bits; shifting by 28 brings it
// back to Q14. With both zones at 16384 and a unison of 4, the result is 8192, half level. The
// unison count is clamped to the table's range, and 0 has the same level as 1. Messages that are
// not notes use velocity 0.
int32_t ProgramPatchBase::GetZoneMultiplierQ14(const MidiMessage& noteMessage, int unisonCount) const
{
    const int velocity = noteMessage.IsNoteOnOrOff() ? noteMessage.GetVelocity(true) : 0;
    const int unison = std::clamp(unisonCount, 0, 16);
    const int64_t product = int64_t{mKeyZone.GetFixedMultiplier<14>(noteMessage.GetNoteNumber())} *
                            mVelocityZone.GetFixedMultiplier<14>(velocity) * kUnisonLevelQ14[unison];
    return static_cast<int32_t>(product >> 28);
}

void ProgramPatchBase::AppendRequiredVoiceInfo(const MidiMessage& noteMessage, int unisonCount,
                                               std::vector<VoiceInitialState*>& states,
                                               const ChannelValuesBase* channelValues)
{
    const VoiceModelBase* model = GetVoiceModel();
    const int channel = noteMessage.GetChannelIndex();
    if (model == nullptr || channel < 0 || channel >= model->GetNumMidiChannels())
        return;
    // Taken from the note as played, before transposition and soft pedal, so the zones refer to
    // the physical key and the struck velocity. A result of 0 means the note is outside a zone or
    // faded out completely, and no voice is requested.
    const int32_t multiplier = GetZoneMultiplierQ14(noteMessage, unisonCount);
    if (multiplier == 0)
        return;
    MidiMessage message = noteMessage.Transposed(GetTranspose());
    // A model that handles una corda itself gets the velocity unchanged; otherwise the pedal would
    // act twice. Note-offs keep their velocity.
    if (channelValues != nullptr && !CanDoUnaCorda(channelValues) && message.IsNoteOn())
    {
        const int pedal = channelValues->GetControllerValue(67);
        message.SetIntegerVelocity(ApplySoftPedal(message.GetVelocity(false), pedal));
    }
    // The list may already hold states added by other patches. Remembering its size lets the loop
    // below fill in only those this call has added.
    const std::size_t first = states.size();
    DoAppendRequiredVoiceInfo(message, states);
    const Cost cost = GetVoiceCost();
    for (std::size_t i = first; i < states.size(); ++i)
    {
        states[i]->zoneMultiplierQ14 = multiplier;
        states[i]->voiceCost = cost;
    }
}

// Note 69 is the zero point and each semitone is 65536, so note 60 gives -9 * 65536 = -589824.
// This version adds no portamento; a model that glides overrides it.
int32_t ProgramPatchBase::CalculateInitialKeyTrackPitchPlusPortamento(Voice* voice)
{
    return (voice->GetNoteNumber() - 69) * 65536;
}

// The sub-rate parameters must be initialized first, since the model's trigger may rely on them.
void ProgramPatchBase::TriggerVoice(Voice* voice)
{
    PreTriggerInitializeSubRateParams(voice);
    DoTriggerVoice(voice);
}

Cost ProgramPatchBase::GetPatchCost() const
{
    const VoiceModelBase* model = GetVoiceModel();
    return model != nullptr ? model->GetPatchCost() : Cost::Zero;
}

Cost ProgramPatchBase::GetVoiceCostEstimate() const
{
    const VoiceModelBase* model = GetVoiceModel();
    return model != nullptr ? model->GetVoiceCost() : Cost::Zero;
}

// Uses measurements only once both averages are nonzero, so a measured half is never mixed with an
// estimated one. The ARM figure is divided by the number of modulo lists, with 1 as the floor to
// avoid dividing by zero: 2000 cycles over 4 lists count as 500. Values are capped at INT32_MAX
// because the cost fields are signed.
Cost ProgramPatchBase::GetVoiceCost() const
{
    if (mMeasuredDspCostPerVoice != 0 && mMeasuredArmCyclesPerVoice != 0)
    {
        const VoiceModelBase* model = GetVoiceModel();
        const int modulo =
            model != nullptr && model->GetNumModuloLists() > 0 ? model->GetNumModuloLists() : 1;
        const auto clamp = [](uint32_t v) { return static_cast<int32_t>(std::min<uint32_t>(v, INT32_MAX)); };
        return {clamp(mMeasuredDspCostPerVoice),
                clamp(mMeasuredArmCyclesPerVoice / static_cast<uint32_t>(modulo))};
    }
    return GetVoiceCostEstimate();
}

// Projected is what the patch would cost when active, whatever its state. Otherwise only an
// allocated cost counts; one that is merely reserved adds nothing yet.
Cost ProgramPatchBase::GetTotalFixedCost(bool projected) const
{
    if (projected)
        return GetPatchCost() + GetModulators().GetTotalFixedCost(true);
    const Cost allocated =
        mFixedCost.GetState() == FixedCostAllocationTracker::Allocated ? mFixedCost.GetCost() : Cost::Zero;
    return allocated + GetModulators().GetTotalFixedCost(false);
}

void ProgramPatchBase::UpdateMeasuredDspCostPerVoice(uint32_t statusCost)
{
    mMeasuredDspCostPerVoice = Average(mMeasuredDspCostPerVoice, statusCost);
}

void ProgramPatchBase::UpdateMeasuredArmCyclesPerVoice(uint32_t elapsed, int count)
{
    // Also keeps the division below from dividing by zero.
    if (count <= 0)
        return;
    // One interrupted measurement must not swamp the average.
    const uint32_t limit = CpuInfo::GetInstance()->GetArmCyclesPerFrame();
    // With a limit of 1000 cycles, 2000 is still accepted but 2001 is cut to 1000. A limit of 0
    // turns the check off. The comparison is made in 64 bits so that doubling the limit cannot
    // wrap.
    if (limit != 0 && uint64_t{elapsed} > 2 * uint64_t{limit})
        elapsed = limit;
    mMeasuredArmCyclesPerVoice = Average(mMeasuredArmCyclesPerVoice, elapsed / static_cast<uint32_t>(count));
}

PatchAudioRateParams* ProgramPatchBase::GetSparePatchAudioRateParams()
{
    return &gSparePatchBlock;
}

// Never returns null, so a model can write its parameters without checking for a slot. The pointer
// should be fetched again after an activation change, as the slot may differ.
PatchAudioRateParams* ProgramPatchBase::GetPatchAudioRateParams() const
{
    DspSharedMemHostInterface* dsp = DspSharedMemHostInterface::GetInstance();
    if (!mHasPatchAudioRateProcess || dsp == nullptr || mPatchSlot < 0 || mPatchSlot >= kNumPatchSlots)
        return &gSparePatchBlock;
    return &dsp->GetWorkingParams().patches[mPatchSlot];
}

const PatchAudioRateStatus* ProgramPatchBase::GetPatchAudioRateStatus() const
{
    DspSharedMemHostInterface* dsp = DspSharedMemHostInterface::GetInstance();
    if (!mHasPatchAudioRateProcess || dsp == nullptr || mPatchSlot < 0 || mPatchSlot >= kNumPatchSlots)
        return nullptr;
    const AudioRateStatus* status = dsp->GetCurrentStatus();
    if (status == nullptr)
        return nullptr;
    // A slot is reused, so its status may still describe the previous occupant. The record is
    // accepted only when the DSP has echoed the activation count now in the working parameters.
    const PatchAudioRateStatus& record = status->patches[mPatchSlot];
    return record.activationCount == dsp->GetWorkingParams().patches[mPatchSlot].activationCount ? &record
                                                                                                 : nullptr;
}

bool ProgramPatchBase::Activate(bool waitFlag, const ModulationSourceData* channelData, int performanceSlot,
                                int mixerChannel)
{
    // A repeated call must not reserve the cost or a slot a second time. It also leaves the stored
    // channel data, performance slot and mixer channel as they were.
    if (GetActivationState() != Inactive)
        return true;
    bool costWait = false;
    if (!mFixedCost.ReserveFixedCost(GetPatchCost(), &costWait))
        return false;
    mChannelData = channelData;
    // Missing channel data is not a failure; the common modulators then simply stay inactive. If
    // they fail to start, the cost reserved above is handed back so that the caller has nothing to
    // undo.
    if (channelData != nullptr && !GetMutableModulators().Activate(channelData))
    {
        mFixedCost.FreeFixedCost();
        mChannelData = nullptr;
        return false;
    }
    mPerformanceSlot = performanceSlot;
    mMixerChannel = mixerChannel;

    PatchSlotManager* slots = PatchSlotManager::GetInstance();
    const int free = slots->GetNumFree();
    // Checks whether earlier requests already use up the free slots and those about to come free.
    // With 1 free, 1 pending and 2 reserved, none is left for this patch, so a dying object is
    // asked to give one up.
    if (slots->GetReserved() >= free + slots->GetPendingRelease())
    {
        if (SstManager* sst = SstManager::GetInstanceWithoutCreating())
            sst->StealDyingObjectsForPatchSlot(1);
    }
    // The request is recorded before completion is handled, because completing reads mPcmWait and
    // clears mSlotRequestPending.
    slots->Reserve();
    mPcmWait = waitFlag;
    mSlotRequestPending = true;
    // The reserved count now includes this patch. With 1 slot free, a count of 1 needs no wait,
    // while 2 means another request is ahead and the activation has to wait.
    HandleActivationCompletion(costWait || slots->GetReserved() > free);
    return true;
}

void ProgramPatchBase::CompleteActivation()
{
    // This method can run several times while a slot is awaited. The state check makes sure the
    // cost is allocated on the first pass only.
    if (mFixedCost.GetState() == FixedCostAllocationTracker::Reserved)
        mFixedCost.AllocateFixedCost();
    mPatchSubRateInitialized = false;
    PatchSlotManager* slots = PatchSlotManager::GetInstance();
    const int slot = slots->AllocateSlot(true);
    if (slot < 0)
    {
        // Nothing came free in the wait: the request stays counted and the
        // activation tries again next tick; slot -1 is never written.
        SetActivationState(Activating);
        return;
    }
    // From here on Deactivate frees a slot instead of cancelling a reservation, so these two
    // fields must change together.
    mPatchSlot = slot;
    mSlotRequestPending = false;
    if (mHasPatchAudioRateProcess)
    {
        if (DspSharedMemHostInterface* dsp = DspSharedMemHostInterface::GetInstance())
        {
            const VoiceModelBase* model = GetVoiceModel();
            dsp->GetWorkingParams().ActivatePatchSlot(slot, model->GetRegistryIndex(), mPerformanceSlot,
                                                      mMixerChannel,
                                                      model->GetVoiceModelSpecificPatchAudioRateParamsSize());
        }
    }
    ActivateMeters();
    ResetPortamento();
    // A program change may have loaded the PCM already.
    const VoiceModelHost& host = VoiceModelHost::Get();
    if (mProgram == nullptr || !host.IsPcmAlreadyActive(*mProgram))
        ActivatePcm(mProgram != nullptr ? host.GetLoadStatusListener(*mProgram) : nullptr, mPcmWait);
}

void ProgramPatchBase::Deactivate()
{
    // Read before the state is reset below. A patch still waiting to activate has not reached
    // ActivatePcm, so it has no PCM to give back.
    const State state = GetActivationState();
    // Runs first, while the patch still holds its slot, modulators and channel data.
    DoDeactivatePatch();
    if (state == Active || state == Deactivating)
        DeactivatePcm();
    // Quietened in a slice for another thread to free: stopping a meter may
    // wait for the shared timer thread, so the meters stop as they go there.
    if (!RetirableObject::IsQuietingForLaterDeletion())
        DeactivateMeters();
    PatchSlotManager* slots = PatchSlotManager::GetInstance();
    // The DSP block is shut down before the slot is freed. In the other order, a new owner of the
    // slot could have its block deactivated.
    if (mPatchSlot >= 0)
    {
        if (mHasPatchAudioRateProcess)
            if (DspSharedMemHostInterface* dsp = DspSharedMemHostInterface::GetInstance())
                dsp->GetWorkingParams().DeactivatePatchSlot(mPatchSlot);
        slots->FreeSlot(mPatchSlot);
    }
    mPatchSlot = -1;
    // A request that is still waiting owns no slot, so its reservation is withdrawn instead. The
    // pending-release count is lowered with it, but not below zero.
    if (mSlotRequestPending)
    {
        if (slots->GetPendingRelease() > 0)
            slots->AddPendingRelease(-1);
        slots->CancelReservation();
    }
    mSlotRequestPending = false;
    GetMutableModulators().Deactivate();
    mChannelData = nullptr;
    mFixedCost.FreeFixedCost();
    mPatchSubRateInitialized = false;
    SetActivationState(Inactive);
    SetDeactivationRequested(false);
}

// Called each tick, it moves the activation along first and does nothing more until the patch
// holds a slot, because the slot indexes the DSP blocks below. The modulators run on each such
// tick, the model's own patch processing only on full ones.
void ProgramPatchBase::ProcessPatchSubRate()
{
    if (!ProcessActivationState() || mPatchSlot < 0)
        return;
    bool full = false;
    if (!mPatchSubRateInitialized)
    {
        mSubRateModel = GetVoiceModel();
        DoInitializePatchSubRate();
        mPatchSubRateInitialized = true;
        // The phase is the modulo index at the patch's first tick. If that was 2, the model's
        // patch processing runs again whenever the index is back at 2, which spreads patches
        // started at different ticks. A model without modulo lists gets only the first full pass.
        mModuloPhase = mSubRateModel->GetCurrentModuloIndex();
        full = true;
    }
    else
        full =
            mSubRateModel->GetNumModuloLists() > 0 && mSubRateModel->GetCurrentModuloIndex() == mModuloPhase;

    if (GetModulators().IsActive())
        GetMutableModulators().ProcessSubRate();
    if (!full)
        return;
    // Marks the block with the current tick just before the model writes its new values there.
    if (mHasPatchAudioRateProcess)
        if (DspSharedMemHostInterface* dsp = DspSharedMemHostInterface::GetInstance())
            dsp->GetWorkingParams().patches[mPatchSlot].updateTick = dsp->GetWorkingParams().tick;
    DoProcessPatchSubRate();
}

ModulationSource* ProgramPatchBase::GetVoiceModelSpecificVoiceModulator(int /*index*/) const
{
    return ModulationSourceOff::GetInstance();
}

void ProgramPatchBase::StoreModulators(TavuProtocolMessage::VoiceModelPatchCommon& message) const
{
    GetModulators().Store(message.mutable_common_modulator());
}

void ProgramPatchBase::RecallModulators(const TavuProtocolMessage::VoiceModelPatchCommon& message)
{
    GetMutableModulators().Recall(message.common_modulator());
}

void ProgramPatchBase::StorePanOutput(TavuProtocolMessage::VoiceModelPatchCommon& message) const
{
    mPanOutput.Store(*message.mutable_pan_output());
}

void ProgramPatchBase::RecallPanOutput(const TavuProtocolMessage::VoiceModelPatchCommon& message)
{
    mPanOutput.Recall(message.pan_output());
}

void ProgramPatchBase::StoreCommon(TavuProtocolMessage::VoiceModelPatchCommon& message) const
{
    StoreModulators(message);
    mTranspose.StoreParameter(message.mutable_transpose_semitones());
    mDamperControl.StoreParameter(message.mutable_damper_control());
    mDelay.StoreParameter(message.mutable_delay_secs());
    // Fields for switches the model does not support are left unset in the message, which matches
    // what RecallCommon reads.
    if (HasEnableHalfDamper())
        mEnableHalfDamper.StoreParameter(message.mutable_enable_half_damper());
    if (HasTriggerOnKeyOff())
        mTriggerOnKeyOff.StoreParameter(message.mutable_trigger_on_key_off());
    mKeyZone.Store(*message.mutable_key_zone());
    mVelocityZone.Store(*message.mutable_velocity_zone());
    StorePanOutput(message);
}

void ProgramPatchBase::RecallCommon(const TavuProtocolMessage::VoiceModelPatchCommon& message)
{
    RecallModulators(message);
    RecallOrDefault(mTranspose, message.has_transpose_semitones(), message.transpose_semitones());
    RecallOrDefault(mDamperControl, message.has_damper_control(), message.damper_control());
    RecallOrDefault(mDelay, message.has_delay_secs(), message.delay_secs());
    // What the model cannot do is not read.
    if (HasEnableHalfDamper())
    {
        // The fallback here is the model's own default, which may be on. The message's default
        // instance is the same for each model and could not express that.
        if (message.has_enable_half_damper())
            mEnableHalfDamper.RecallParameter(message.enable_half_damper());
        else
            mEnableHalfDamper.SetValue(ParameterValue(GetEnableHalfDamperDefault() ? 1 : 0),
                                       Object::ChangeTypeInternal, false);
    }
    if (HasTriggerOnKeyOff())
        RecallOrDefault(mTriggerOnKeyOff, message.has_trigger_on_key_off(), message.trigger_on_key_off());
    mKeyZone.Recall(message.key_zone());
    mVelocityZone.Recall(message.velocity_zone());
    RecallPanOutput(message);
    // Damper control and the key-off trigger are recalled separately, so the enabled states are
    // worked out once more from the final pair.
    UpdateEnables();
}
} // namespace Quorvane
