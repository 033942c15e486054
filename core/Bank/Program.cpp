/*
 * Keeps one program of an instrument track: its patches, effect rack, modulators, macros and note
 * settings, which it stores, recalls, activates and steps forward. Activate hands it the track's
 * sounding data, and until Deactivate the voice allocator is reached through that pointer; without
 * it the calls that silence voices do nothing. On a sub-rate tick the modulators run first, then
 * the unison and macro values, then the patches and the effects. At a note-on the patches are
 * turned into pooled voice states, multiplied by unison voices and chord notes. Changes to the
 * patch list are passed on to the allocator so that both keep the same order. Create attaches a
 * deleter that moves the destruction to a background thread when the last reference goes on the
 * sub-rate thread.
 */
#include "Bank/Program.h"
#include "Bank/Program.pb.h"

#include "Bank/BankVoiceModelHost.h"
#include "Bank/InstrumentTrack.h"
#include "Bank/Performance.h"
#include "Bank/ProgramPool.h"
#include "Bank/ReleasedOffTheSlice.h"
#include "Bank/SoundingInstrumentTrackData.h"
#include "Engine/Engine.h"
#include "Engine/SubRateEngine.h"
#include "MIDI/Chord.h"
#include "MIDI/MidiMessage.h"
#include "Parameter/Descriptors/GainParameterDescriptors.h"
#include "Parameter/Descriptors/TempoTimeParameterDescriptors.h"
#include "Parameter/UnroutedInputs.h"
#include "SubRate/Components/PitchMod/PitchMod.h"
#include "SubRate/VoiceModels/TimbreVoiceAllocator.h"
#include "SubRate/VoiceModels/VoiceInitialState.h"
#include "SubRate/VoiceModels/VoiceModelBase.h"
#include "Util/UniqueLockIfNotSubrate.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <new>

namespace Quorvane
{
// A reference bound to the mutex that BackgroundDeletion owns, so locking it here excludes whoever
// else locks that one.
RecursiveMutex& Program::sBackgroundDeletionMutex = BackgroundDeletion::GetMutex();

namespace
{

// DATA_TYPE_PROGRAM and DATA_TYPE_PERFORMANCE, ended by 0.
constexpr int kProgramTypes[] = {4, 5, 0};

const ModulationContext::ContextDescription kProgramContextDescription{"Modulation Source Program",
                                                                       "Modulation Target Program"};

const IntegerParameterDescriptor& TransposeDescriptor()
{
    // Registered by address in the constructor, so it needs static storage that outlasts the
    // constructor call; the same holds for the two descriptors below.
    static const IntegerParameterDescriptor instance("Pitch Transpose", -60, 60, false);
    return instance;
}

const CentsParameterDescriptorTemplate<10>& RandomPitchDescriptor()
{
    static const CentsParameterDescriptorTemplate<10> instance("Program Random Pitch", 0.0f, 50.0f, true);
    return instance;
}

const MinusInfinityGainDecibelParameterDescriptor& VolumeDescriptor()
{
    static const MinusInfinityGainDecibelParameterDescriptor instance("Program Volume", 0.0f, false);
    return instance;
}

// Built at start-up, before any program exists.
[[maybe_unused]] const bool kProgramDescriptorsBuilt =
    (TransposeDescriptor(), RandomPitchDescriptor(), VolumeDescriptor(), true);

// Lets the constructor's initialiser list convert to the base pointer; a null performance stays
// null.
ModulationContext* ContextOf(Performance* performance)
{
    return performance;
}

// A modulated whole number: its Q14 value rounded half away from zero, or
// the plain value without routes.
int WholeValue(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    // Routes hang below a parameter as child objects, so a count of 0 means unmodulated. Null
    // data, as in a program that is not sounding, also gives the plain value.
    if (parameter.GetNumChildObjectsUnlocked() == 0 || data == nullptr)
        return parameter.GetInt();
    const int v = parameter.GetValueWithModulationsQ14(data);
    // 16384 stands for 1.0. For 1.5, (24576 + 8192) >> 14 is 2; for -1.5, (-24576 + 8191) >> 14 is
    // -2. Because the shift rounds down, the negative side adds one less: with 8192, -0.5 would
    // come out as 0 instead of -1.
    return v >= 0 ? (v + 8192) >> 14 : (v + 8191) >> 14;
}

} // namespace

// --- the patch list --------------------------------------------------------------------

Program::PatchList::PatchList(const char* name, Program* program)
    : DynamicSizeObjectGroup(name), mProgram(program)
{
}

// The patches go while this is still a PatchList; once the base destructor runs, virtual calls no
// longer reach the overrides below.
Program::PatchList::~PatchList()
{
    DeleteAllChildObjects();
}

Object* Program::PatchList::ConstructChildObject(int index)
{
    // A patch made here may be added in a slice, whose allocator then
    // takes the new slot's note lists from these.
    if (!UniqueLockIfNotSubrateSupport::IsSubrateThread())
        TimbreVoiceAllocator::SetAsideNoteLists();
    // The index is a starting value: when later changes shift the patch, RenumberPatchObjectIndex
    // sets it again.
    return new DynamicProgramPatch(LiteralNumberStrings::Get(index), mProgram, index);
}

int Program::PatchList::GetNumCreatableChildObjects(int requested) const
{
    // Two limits apply: the list's own, and the room left in the performance. If the list could
    // take 4 more but the performance has 1 slot left, the result is 1; a performance already full
    // or over gives 0. A program without a track or performance has just the first limit, and
    // AdoptByInstrumentTrack cuts the surplus later.
    int count = DynamicSizeObjectGroup::GetNumCreatableChildObjects(requested);
    Performance* performance = mProgram->GetPerformance();
    if (mProgram->GetInstrumentTrack() != nullptr && performance != nullptr)
        count = std::min(
            count, std::max(0, kMaxPerformancePatches - performance->GetTracks().GetNumOwnedPatchSlots()));
    return count;
}

void Program::PatchList::HandleChildAdded(int index, int count)
{
    // The order matters: the allocator gets its entries for the new patches and the indices are
    // put right before a patch is activated, so activation finds both in place.
    DynamicSizeObjectGroup::HandleChildAdded(index, count);
    if (TimbreVoiceAllocator* allocator = mProgram->GetVoiceAllocator())
        allocator->HandlePatchesAdded(index, count);
    RenumberPatchObjectIndex(index);
    // Patches added to an inactive program wait for Program::Activate, which goes through the
    // whole list.
    if (!mProgram->IsActive())
        return;
    for (int i = index; i < index + count; ++i)
        if (DynamicProgramPatch* patch = GetPatch(i))
            patch->Activate(false);
}

void Program::PatchList::HandleChildAboutToBeRemoved(int index, int count)
{
    // Voices are killed while their patches still exist and the allocator's entries still match
    // the list; both change afterwards, in the removal and in HandleChildRemoved.
    if (mProgram->IsActive())
        mProgram->KillAllVoices();
    DynamicSizeObjectGroup::HandleChildAboutToBeRemoved(index, count);
}

void Program::PatchList::HandleChildRemoved(int index, int count)
{
    DynamicSizeObjectGroup::HandleChildRemoved(index, count);
    // The allocator drops the same range that the list has lost, so its entries keep lining up
    // with the patch indices.
    if (TimbreVoiceAllocator* allocator = mProgram->GetVoiceAllocator())
        allocator->HandlePatchesRemoved(index, count);
    RenumberPatchObjectIndex(index);
}

void Program::PatchList::HandleChildRearranged(const std::vector<int>& newPositions)
{
    DynamicSizeObjectGroup::HandleChildRearranged(newPositions);
    if (TimbreVoiceAllocator* allocator = mProgram->GetVoiceAllocator())
        allocator->HandlePatchesRearranged(newPositions);
    // A rearrangement can move a patch at any position, so numbering starts again from 0.
    RenumberPatchObjectIndex(0);
}

void Program::PatchList::RenumberPatchObjectIndex(int from)
{
    // Patches before the changed position keep their numbers. A negative start counts as 0.
    for (int i = std::max(from, 0); i < GetNumPatches(); ++i)
        if (DynamicProgramPatch* patch = GetPatch(i))
            patch->SetPatchObjectIndex(i);
}

void Program::PatchList::DeletePatchesAtEnd(int count)
{
    // Asking for more than the list holds empties it, and zero or a negative count does nothing.
    // With 6 patches and a count of 2, patches 4 and 5 go.
    const int n = GetNumChildObjects();
    count = std::min(count, n);
    if (count > 0)
        DeleteChildObjects(n - count, count, ChangeTypeInternal);
}

void Program::PatchList::HandleAdoptionByTrack(Track* track)
{
    // An entry of the list can be without an inner patch; such entries are passed over, here and
    // in the other loops that test GetPatch for null.
    for (int i = 0; i < GetNumPatches(); ++i)
        if (ProgramPatchBase* patch = GetPatch(i)->GetPatch())
            patch->HandleAdoptionByTrack(track);
}

Cost Program::PatchList::GetTotalFixedCost(bool projected) const
{
    Cost total = Cost::Zero;
    for (int i = 0; i < GetNumPatches(); ++i)
        if (const ProgramPatchBase* patch = GetPatch(i)->GetPatch())
            total = total + patch->GetTotalFixedCost(projected);
    return total;
}

int Program::PatchList::GetNumAllocatedAndReservedPatchSlots() const
{
    // A slot asked for but not yet given counts like one already held, so that pending requests
    // are not overlooked. A patch meeting both conditions counts once.
    int count = 0;
    for (int i = 0; i < GetNumPatches(); ++i)
        if (const ProgramPatchBase* patch = GetPatch(i)->GetPatch())
            if (patch->GetPatchSlot() >= 0 || patch->IsSlotRequestPending())
                ++count;
    return count;
}

// The base class gets the performance as its surrounding modulation context and an inclusive range
// of source ids, hence the -1 at its upper end. The child objects are members, so adding them to
// the tree does not hand over their ownership.
Program::Program(const char* name, Track* instrumentTrack, Performance* performance)
    : StorableServerObject(name),
      DynamicModulatorOwner(
          ContextOf(performance), kProgramContextDescription, ModulationSourceIds::FirstProgramModulator,
          ModulationSourceIds::FirstProgramModulator + ModulationSourceIds::kNumModulatorsPerBlock - 1,
          "Program"),
      mInstrumentTrack(instrumentTrack), mPerformance(performance), mPatches("Patches", this),
      mEffectRack("Effect Rack", instrumentTrack, performance), mScaleList("Scale List"),
      mScale("Scale", &mScaleList),
      // A program's switches are on, also after a recall without them.
      mMixerMidiControl("Mixer MIDI Control", true, true)
{
    BankVoiceModelHost::Install();
    RegisterParameter(mName, "Name", &NameStringParameterDescriptor::Instance, ParameterValue("Test Name"),
                      Enabled);
    AddChildObject(&mVoiceAssignmentSettings);
    AddChildObject(&mMacroModifiers);
    AddChildObject(&mPatches);
    AddChildObject(&GetMutableModulators());
    AddChildObject(&GetModulationMatrix());
    AddChildObject(&mEffectRack);
    AddChildObject(&mScaleList);
    mScale.EnableModulation();
    RegisterParameter(mScale);
    RegisterParameter(mTranspose, "Transpose", &TransposeDescriptor(), ParameterValue(0), Enabled);
    RegisterParameter(mRandomPitchRange, "Random Pitch Range", &RandomPitchDescriptor(), ParameterValue(0),
                      Enabled);
    RegisterParameter(mVolume, "Volume", &VolumeDescriptor(), ParameterValue(0), Enabled);
    AddChildObject(&mMixerMidiControl);
    // Listening starts last, when the settings and macros are already part of the tree; the
    // destructor takes the same listeners off.
    ListenToSettings(true);
}

Program::~Program()
{
    // An active program is shut down first, while its patches, effects and modulators are still
    // complete. Listeners and context go next, before the tree is taken apart.
    if (IsActive())
        Deactivate();
    ListenToSettings(false);
    UninitializeModulationContext();
    // The children are members, so they are detached here rather than deleted; their own
    // destructors run after this body.
    RemoveChildObject(0, GetNumChildObjects(), false);
}

// Adding and removing share one list of watched objects, so a setting added to it is also released
// in the destructor. ObjectValueChanged tells the senders apart by address.
void Program::ListenToSettings(bool listen)
{
    VoiceAssignmentSettings& settings = mVoiceAssignmentSettings;
    Object* const watched[] = {&settings.GetSingleTrigger(), &settings.GetHold(),
                               &settings.GetHoldRange().GetBottomParameter(),
                               &settings.GetHoldRange().GetTopParameter()};
    for (Object* object : watched)
    {
        if (listen)
            object->AddListener(this);
        else
            object->RemoveListener(this);
    }
    // Source lists follow a macro's new name.
    for (int i = 0; i < MacroModifiers::kNumAssignableMacros; ++i)
    {
        StringParameter& macroName = mMacroModifiers.GetAssignableMacro(i).GetNameParameter();
        if (listen)
            macroName.AddListener(this);
        else
            macroName.RemoveListener(this);
    }
}

const int* Program::GetAssociatedDatabaseTypes() const
{
    return kProgramTypes;
}

ModulationSource* Program::GetModulationSourceInContext(ModulationSourceId id) const
{
    // Macro ids are answered from this program's own macros; other ids go to the modulator owner.
    // The cast is needed because the macros offer their sources through a non-const call.
    if (id >= ModulationSourceIds::FirstProgramMacro && id <= ModulationSourceIds::LastProgramMacro)
        return const_cast<MacroModifiers&>(mMacroModifiers).GetModulationSource(id);
    return DynamicModulatorOwner::GetModulationSourceInContext(id);
}

bool Program::ChangeReleasesVoices(const Object* object) const
{
    // Tells whether a change should release sounding voices. A single-trigger change does in
    // either direction; the hold switch does when it now reads other than 1; the range limits do
    // while hold is on. Moving the range with hold off therefore leaves the voices alone.
    VoiceAssignmentSettings& settings = const_cast<VoiceAssignmentSettings&>(mVoiceAssignmentSettings);
    if (object == &settings.GetSingleTrigger())
        return true;
    const bool holdOn = settings.GetHold().GetInt() == 1;
    if (object == &settings.GetHold())
        return !holdOn;
    if (object == &settings.GetHoldRange().GetBottomParameter() ||
        object == &settings.GetHoldRange().GetTopParameter())
        return holdOn;
    return false;
}

void Program::ObjectValueChanged(Object* object)
{
    // Macro names are checked before the sounding test, because source lists must follow a rename
    // in a silent program too.
    for (int i = 0; i < MacroModifiers::kNumAssignableMacros; ++i)
    {
        if (object == &mMacroModifiers.GetAssignableMacro(i).GetNameParameter())
        {
            RefreshModulationSourceDescriptors();
            return;
        }
    }
    // Only a sounding program has voices to release.
    if (mSoundingData == nullptr || !ChangeReleasesVoices(object))
        return;
    if (TimbreVoiceAllocator* allocator = GetVoiceAllocator())
        allocator->QuickReleaseAllVoices();
}

TimbreVoiceAllocator* Program::GetVoiceAllocator() const
{
    // Null whenever the program is not sounding, so callers test the result each time instead of
    // keeping it.
    return mSoundingData != nullptr ? mSoundingData->GetVoiceAllocator() : nullptr;
}

void Program::KillAllVoices()
{
    if (TimbreVoiceAllocator* allocator = GetVoiceAllocator())
        allocator->KillAllVoices();
}

void Program::HandlePatchTypeChanged()
{
    // Goes through the allocator because that is where the channel count is kept up to date; a
    // silent program has none to update.
    if (TimbreVoiceAllocator* allocator = GetVoiceAllocator())
        allocator->UpdateNumChannels();
}

void Program::Store(TavuProtocolMessage::Program& message) const
{
    // A name value that is not a string is stored as empty text. Recall reads the same fields
    // back, so a field added here needs its counterpart there.
    const ParameterValue name = mName.GetValue();
    message.set_name(name.IsString() ? name.GetString() : std::string());
    GetModulators().Store(message.mutable_modulator());
    mEffectRack.Store(*message.mutable_effect_rack());
    mVoiceAssignmentSettings.Store(*message.mutable_voice_assignment_settings());
    mMacroModifiers.Store(*message.mutable_macro_modifiers());
    mPatches.Store(message.mutable_patch());
    mScale.StoreParameter(message.mutable_scale_selection());
    mScaleList.Store(message.mutable_scale_and_key());
    mTranspose.StoreParameter(message.mutable_transpose_semitones());
    mRandomPitchRange.StoreParameter(message.mutable_random_pitch_range());
    mVolume.StoreParameter(message.mutable_volume_db());
    mMixerMidiControl.Store(*message.mutable_mixer_midi_control());
    StoreCopiedFromUuid(*message.mutable_copied_from_uuid());
}

void Program::Recall(const TavuProtocolMessage::Program& message)
{
    // Silencing and reactivating a sounding program come with the program's
    // activation; a program is recalled before it sounds.
    UninitializeModulationContext();
    // Starting from an empty list makes patch i of the list the one for entry i of the message in
    // RecallPatches.
    mPatches.DeleteChildObjects(0, mPatches.GetNumChildObjects(), ChangeTypeInternal);

    mName.SetValueFromStorage(ParameterValue(message.name()), false);
    GetMutableModulators().Recall(message.modulator());
    // Absent messages come back as their message type's default instance.
    mEffectRack.Recall(message.effect_rack());
    mVoiceAssignmentSettings.Recall(message.voice_assignment_settings());
    mMacroModifiers.Recall(message.macro_modifiers());
    RecallPatches(message);

    // The list is filled before the selection is recalled, since mScale was built on mScaleList
    // and refers to its entries.
    mScaleList.Recall(message.scale_and_key());
    mScale.RecallParameter(message.scale_selection());
    mTranspose.RecallParameter(message.transpose_semitones());
    mRandomPitchRange.RecallParameter(message.random_pitch_range());
    mVolume.RecallParameter(message.volume_db());
    mMixerMidiControl.Recall(message.mixer_midi_control());
    RecallCopiedFromUuid(message.copied_from_uuid());
}

void Program::RecallPatches(const TavuProtocolMessage::Program& message)
{
    // Patches beyond the list's ten are dropped.
    const int count = std::min(message.patch_size(), kMaxPatches);
    // The list may make fewer patches than asked for, so the loop below runs to the number made
    // and the remaining entries of the message are left out.
    const int created = mPatches.CreateChildObjectsAt(-1, count, ChangeTypeInternal);
    for (int i = 0; i < created; ++i)
        if (DynamicProgramPatch* patch = mPatches.GetPatch(i))
            patch->Recall(message.patch(i));
}

// --- life on a track -------------------------------------------------------------------

SoundingTrackData* Program::GetSoundingTrackData() const
{
    return mSoundingData;
}

void Program::AdoptByInstrumentTrack(InstrumentTrack* track)
{
    // Fits the program into the performance before joining it. Without a track or performance the
    // owned counts are 0, so just the program's own size is held against the limits.
    Performance* performance = track != nullptr ? track->GetPerformance() : nullptr;
    const int ownedPatches = performance != nullptr ? performance->GetTracks().GetNumOwnedPatchSlots() : 0;
    const int ownedEffects = performance != nullptr ? performance->GetNumOwnedEffectSlots() : 0;
    int currentPatches = 0;
    int currentEffects = 0;
    if (track != nullptr)
    {
        // The track's present program is about to be replaced, so its patches and effects are
        // subtracted from what the performance owns. Taking a limit of 16 as an example: 7 new
        // patches, 14 owned and 3 in the present program give 7 + 14 - 3 - 16 = 2, and the last
        // two are deleted.
        const std::shared_ptr<Program> current = track->GetProgramContainer().GetProgram();
        if (current != nullptr)
        {
            currentPatches = current->mPatches.GetNumChildObjects();
            currentEffects = current->mEffectRack.GetInsertEffects().GetNumChildObjects();
        }
    }
    // What the performance has no room for is cut from the end.
    const int patchesOver =
        mPatches.GetNumChildObjects() + ownedPatches - currentPatches - kMaxPerformancePatches;
    if (patchesOver > 0)
        mPatches.DeletePatchesAtEnd(patchesOver);
    // The same sum as for the patches, made with the insert effects; a result of zero or less
    // means that they fit.
    const int effectsOver = mEffectRack.GetInsertEffects().GetNumChildObjects() + ownedEffects -
                            currentEffects - kMaxPerformanceEffects;
    if (effectsOver > 0)
        mEffectRack.GetInsertEffects().DeleteEffectsAtEnd(effectsOver);

    // The program's own context and pointers change before its parts are told, so a part that asks
    // its program during these calls sees the new track.
    SetFallbackContext(performance);
    mInstrumentTrack = track;
    mPerformance = performance;
    mEffectRack.GetInsertEffects().HandleAdoptionByTrack(track, performance);
    mEffectRack.HandleAdoptionByTrack(track);
    mPatches.HandleAdoptionByTrack(track);
}

void Program::OrphanFromInstrumentTrack()
{
    // Repeating the call is harmless: LastReferenceRelease makes it without first asking whether
    // the program still has a track.
    if (mInstrumentTrack == nullptr)
        return;
    SetFallbackContext(nullptr);
    mInstrumentTrack = nullptr;
    mPerformance = nullptr;
    mEffectRack.GetInsertEffects().HandleAdoptionByTrack(nullptr, nullptr);
    mEffectRack.HandleAdoptionByTrack(nullptr);
    mPatches.HandleAdoptionByTrack(nullptr);
}

void Program::Activate(SoundingInstrumentTrackData* soundingData, bool fadeIn)
{
    // Set before the parts are activated, because GetVoiceAllocator and the patches reached from
    // here depend on it.
    mSoundingData = soundingData;
    // The new sounding data has its own voice modifiers, so the unison values must be written on
    // the first tick even if no setting has changed.
    mUnisonKept = false;
    if (soundingData != nullptr)
        soundingData->GetMutableVoiceModifiers().macroModifiers = &mMacroModifiers;
    GetMutableModulators().Activate(soundingData);
    for (int i = 0; i < mPatches.GetNumPatches(); ++i)
        mPatches.GetPatch(i)->Activate(fadeIn);
    // A null soundingData still activates the modulators and patches but leaves the effect rack
    // out.
    if (soundingData != nullptr)
        mEffectRack.Activate(soundingData);
}

void Program::Deactivate()
{
    // The sounding data is let go last, so the allocator can still be reached while the patches,
    // effects and modulators shut down.
    for (int i = 0; i < mPatches.GetNumPatches(); ++i)
        mPatches.GetPatch(i)->Deactivate();
    mEffectRack.Deactivate();
    GetMutableModulators().Deactivate();
    mSoundingData = nullptr;
}

void Program::ActivatePcm(PoolObject::LoadStatusListener* listener, bool wait)
{
    for (int i = 0; i < mPatches.GetNumPatches(); ++i)
        mPatches.GetPatch(i)->ActivatePcm(listener, wait);
}

void Program::DeactivatePcm()
{
    for (int i = 0; i < mPatches.GetNumPatches(); ++i)
        mPatches.GetPatch(i)->DeactivatePcm();
}

void Program::ProcessProgramSubRate()
{
    const int n = mPatches.GetNumPatches();
    // The search stops at the first soloed patch. The answer is settled before any patch is
    // processed, so it holds for the whole tick.
    bool soloed = false;
    for (int i = 0; i < n && !soloed; ++i)
        if (ProgramPatchBase* patch = mPatches.GetPatch(i)->GetPatch())
            soloed = patch->GetPanOutput().IsSoloed();
    mAnyPatchSoloed = soloed ? 1 : 0;

    // The modulators run ahead of the unison and macro values, which therefore see this tick's
    // modulation.
    if (GetModulators().IsActive())
        GetMutableModulators().ProcessSubRate();
    if (mSoundingData != nullptr)
    {
        const ModulationSourceData* data = mSoundingData;
        // The stamp is read before the values. If a setting changes while they are being worked
        // out, the older stamp is the one kept, and the next tick sees the difference and works
        // them out again.
        const uint32_t stamp = mVoiceAssignmentSettings.GetUnisonStamp();
        if (!mUnisonKept || stamp != mUnisonStamp)
        {
            const IntParameter& detune = mVoiceAssignmentSettings.GetUnisonDetune();
            const IntParameter& thickness = mVoiceAssignmentSettings.GetUnisonThickness();
            const IntParameter& spread = mVoiceAssignmentSettings.GetUnisonStereoSpread();
            // Routes are counted before the values: one that goes meanwhile
            // leaves the words worked out again on the next tick.
            const bool routed = AnyRouted(detune, thickness, spread);
            VoiceModifiers& modifiers = mSoundingData->GetMutableVoiceModifiers();
            modifiers.unisonDetuneCents = WholeValue(detune, data);
            modifiers.unisonThicknessQ30 = thickness.GetValueWithModulationsNormalizedQ30(data);
            modifiers.unisonStereoSpreadQ30 = spread.GetValueWithModulationsNormalizedQ30(data);
            mUnisonStamp = stamp;
            // A routed value can move without a change of stamp, so with any route in place the
            // values are worked out on every tick.
            mUnisonKept = !routed;
        }
        // Macros have no such shortcut and are calculated on each tick while the program sounds,
        // before the patches run.
        mMacroModifiers.CalculateCurrentValues(data);
    }
    for (int i = 0; i < n; ++i)
        if (ProgramPatchBase* patch = mPatches.GetPatch(i)->GetPatch())
            patch->ProcessPatchSubRate();
    mEffectRack.ProcessSubRate();
}

Cost Program::GetTotalFixedCost(bool projected) const
{
    return mPatches.GetTotalFixedCost(projected) + mEffectRack.GetTotalFixedCost(projected) +
           GetModulators().GetTotalFixedCost(projected);
}

void Program::AddVoiceModelTags(std::set<std::string>& tags) const
{
    // The set merges equal tags from several patches. Patches without a voice model and models
    // with an empty tag add nothing.
    for (int i = 0; i < mPatches.GetNumPatches(); ++i)
    {
        const ProgramPatchBase* patch = mPatches.GetPatch(i)->GetPatch();
        const VoiceModelBase* model = patch != nullptr ? patch->GetVoiceModel() : nullptr;
        if (model != nullptr && model->GetVoiceModelTag()[0] != '\0')
            tags.insert(model->GetVoiceModelTag());
    }
}

PoolObject::LoadStatusListener* Program::GetLoadStatusListener() const
{
    // Gives null both when the program has no track and when the track is of another kind.
    return dynamic_cast<InstrumentTrack*>(mInstrumentTrack);
}

bool Program::IsPcmAlreadyActive() const
{
    return mSoundingData != nullptr && mSoundingData->IsPcmAlreadyActive();
}

// --- the voices of a note-on -----------------------------------------------------------

namespace
{
// A patch that is being deactivated still counts. Both loops of GetRequiredVoiceInfo use this
// test, so a patch that would not sound cannot switch off unison or chords for the others.
bool TakesPartInNotes(const ProgramPatchBase* patch)
{
    const DelayedActivationBase::State state = patch->GetActivationState();
    return state == DelayedActivationBase::Activating || state == DelayedActivationBase::Active ||
           state == DelayedActivationBase::Deactivating;
}
} // namespace

void Program::GetRequiredVoiceInfo(const MidiMessage& noteOn, std::vector<VoiceInitialState*>& states)
{
    // Fills the list patch by patch: a patch appends its basic states, these are copied for each
    // chord note and unison voice, and every copy then gets its own pitch, velocity and pan.
    // Clearing drops pointers without returning states to the pool, so the caller must be done
    // with those of an earlier call.
    states.clear();
    const ModulationSourceData* data = mSoundingData;
    const ChannelValuesBase* channel =
        mSoundingData != nullptr ? &mSoundingData->GetChannelValues() : nullptr;
    // At least 1, since the count is a factor in the number of states and the bound of the unison
    // loop.
    int unison = std::max(1, WholeValue(mVoiceAssignmentSettings.GetNumUnisonVoices(), data));
    const Chord* chord = &mVoiceAssignmentSettings.GetChord();
    const bool chordOn = WholeValue(mVoiceAssignmentSettings.GetChordMode(), data) != 0;

    // One patch that cannot do unison or chords turns them off for all.
    const int numPatches = mPatches.GetNumPatches();
    for (int i = 0; i < numPatches; ++i)
    {
        const ProgramPatchBase* patch = mPatches.GetPatch(i)->GetPatch();
        if (patch == nullptr || !TakesPartInNotes(patch))
            continue;
        if (!patch->CanDoUnison())
            unison = 1;
        if (!patch->CanDoChord())
            chord = EmptyChord::GetInstance();
    }
    const int chordNotes = chordOn && chord != nullptr ? chord->GetNumNotes() : 0;
    // One more note stands for the played key itself, when chords are off or the chord does not
    // contain it. A three-note chord without its base note gives 3 + 1 = 4 notes, one with it
    // gives 3.
    const int extra = !chordOn || chord == nullptr || !chord->HasBaseNote() ? 1 : 0;
    const int numNotes = chordNotes + extra;

    // A note-on never starts more voices than the pool has: the states past
    // that are not made, so the caller's room of kMaxStatesPerNoteOn plus one
    // patch's never grows.
    const auto limit = static_cast<std::size_t>(kMaxStatesPerNoteOn);
    // Marks where the current patch's states begin; everything before it belongs to earlier
    // patches and is finished.
    std::size_t index = 0;
    for (int i = 0; i < numPatches && states.size() < limit; ++i)
    {
        ProgramPatchBase* patch = mPatches.GetPatch(i)->GetPatch();
        if (patch == nullptr || !TakesPartInNotes(patch))
            continue;
        // Controller 64 is the MIDI sustain pedal. A patch with damper control on sits out the
        // note while the pedal reads 79 or less and joins from 80 up. Without sounding data there
        // is no pedal to read, and the patch plays.
        if (patch->GetDamperControl().GetInt() != 0 && channel != nullptr &&
            channel->GetControllerValue(64) < 80)
            continue;
        patch->AppendRequiredVoiceInfo(noteOn, unison, states, channel);
        while (states.size() > limit)
        {
            // Surplus states go back to the pool before their pointers are dropped, otherwise
            // nothing would refer to them any more.
            VoiceInitialStatePool::mInstance.Free(states.back());
            states.pop_back();
        }
        const int n = static_cast<int>(states.size() - index);
        // Key-off triggering (2) takes precedence over a delayed start (1), which also covers a
        // patch still being activated; 0 is the plain case. A key-off patch with a delay keeps its
        // delay ticks as well.
        int triggerMode = 0;
        if (patch->CanDoTriggerOnKeyOff() && patch->GetTriggerOnKeyOff().GetInt() != 0)
            triggerMode = 2;
        else if (patch->GetDelay().GetInt() > 0 ||
                 patch->GetActivationState() == DelayedActivationBase::Activating)
            triggerMode = 1;
        // Done before the copies are made, so they inherit the trigger mode and delay.
        for (std::size_t j = index; j < states.size(); ++j)
        {
            states[j]->triggerMode = triggerMode;
            states[j]->delayTicks = patch->GetDelay().GetInt();
        }
        // With 2 states from the patch, 3 notes and 2 unison voices, 3 * 2 * 2 = 12 states are
        // wanted, of which 10 are copies. A patch that appended nothing gives 0 and is passed
        // over, which also keeps the modulo below from dividing by zero.
        const int total = numNotes * n * unison;
        if (total == 0)
        {
            index = states.size();
            continue;
        }
        // Copies go round the originals in turn: with n = 2, positions 2, 3 and 4 copy states 0, 1
        // and 0. This matches the layout used further down, where j is the position modulo n.
        for (int j = n; j < total && states.size() < limit; ++j)
        {
            // All states out: the note-on plays the voices it has.
            VoiceInitialState* copy = VoiceInitialStatePool::mInstance.Acquire();
            if (copy == nullptr)
                break;
            *copy = *states[index + static_cast<std::size_t>(j % n)];
            states.push_back(copy);
        }
        // Can fall short of the wanted total when the limit is reached or the pool runs out. As
        // notes are the outermost loop, the last chord notes lose their voices first.
        const std::size_t made = states.size();
        // State (c x U + k) x n + j plays note c as unison voice k, so that
        // every state of a patch with several per note gets its own note.
        for (int c = 0; c < numNotes; ++c)
        {
            // The played key keeps these values, as does a chord position for which GetNote
            // returns null.
            int offset = 0;
            int scale = 100;
            // Chord notes follow the played key, if that was added: with extra = 1, c = 0 is the
            // key and c = 1 reads chord note 0.
            if (c >= extra)
                if (const RelativeNote* note = chord->GetNote(c - extra))
                {
                    offset = note->GetNoteOffset().GetInt();
                    scale = note->GetVelocityScale().GetInt();
                }
            for (int k = 0; k < unison; ++k)
                for (int j = 0; j < n; ++j)
                {
                    // With unison 2 and n = 2, note 1, voice 0, state 1 lands at (1 * 2 + 0) * 2 +
                    // 1 = 5. The break leaves just the inner loop, but later positions are higher
                    // still and stop at once too.
                    const std::size_t at = index + static_cast<std::size_t>((c * unison + k) * n + j);
                    if (at >= made)
                        break;
                    VoiceInitialState* state = states[at];
                    state->noteOffset = offset;
                    state->velocityScale = scale;
                    state->unisonPitchCoefficients = VoicePitchMod::GetUnisonPitchCoefficientsQ14(k, unison);
                    state->unisonPanPolarity = PanOutput::GetUnisonPanPolarity(k, unison);
                    // The first voice of a unison group carries the number of its companions, the
                    // others 0: four voices get 3, 0, 0, 0.
                    state->unisonGroupMarker = k == 0 ? unison - 1 : 0;
                }
        }
        index = made;
    }
}

bool Program::AllPatchesCanDoMonoLegato() const
{
    // One patch without mono legato decides for the whole program; a program with no patches
    // answers true.
    for (int i = 0; i < mPatches.GetNumPatches(); ++i)
        if (const ProgramPatchBase* patch = mPatches.GetPatch(i)->GetPatch())
            if (!patch->CanDoMonoLegato())
                return false;
    return true;
}

int Program::GetRestrikeLimitForNote(int note) const
{
    int limit = 0;
    for (int i = 0; i < mPatches.GetNumPatches(); ++i)
        if (const ProgramPatchBase* patch = mPatches.GetPatch(i)->GetPatch())
        {
            // 0 means that a patch sets no limit, so it must not win the minimum: limits of 0, 4
            // and 3 give 3, and 0 is returned when no patch has one.
            const int own = patch->GetRestrikeLimitForNote(note);
            if (own != 0 && (limit == 0 || own < limit))
                limit = own;
        }
    return limit;
}

// --- deletion off the sub-rate thread -------------------------------------------------------

namespace
{
std::atomic<void (*)()> sReleaseHook{nullptr};
} // namespace

struct Program::LastReferenceRelease
{
    // Runs once, on the thread that let the last reference go; no other
    // holder is left to use the program or to race this.
    void operator()(Program* program) const
    {
        // On other threads the destructor runs right here, inside the release of the shared
        // pointer, so whoever drops the last reference waits for it.
        if (!IsOnServedSubRateThread())
        {
            delete program;
            return;
        }
        // The track and performance may go before the background thread
        // runs: nothing of theirs is reached from the program after this.
        program->OrphanFromInstrumentTrack();
        // Never at once: freeing a program's patches, samples and modulators
        // does not belong in a time slice.
        HandOverToBackgroundThread(*program);
    }
};

std::shared_ptr<Program> Program::Create(const char* name, Track* instrumentTrack, Performance* performance)
{
    // The custom deleter works just for programs owned through this pointer and its copies, and
    // the reference count block comes from CountBlockAllocator instead of the default heap
    // allocation.
    return std::shared_ptr<Program>(new Program(name, instrumentTrack, performance), LastReferenceRelease{},
                                    CountBlockAllocator<Program>{});
}

void Program::ScheduleBackgroundProgramDeletion(std::shared_ptr<Program>& program)
{
    if (program == nullptr)
        return;
    // Loaded with acquire to pair with the release store in SetReleaseHookForTests. The hook runs
    // before the reference is dropped, and not at all for an empty pointer.
    if (void (*hook)() = sReleaseHook.load(std::memory_order_acquire))
        hook();
    // The caller's pointer is empty afterwards. The program goes away just if this was the last
    // reference, and then LastReferenceRelease chooses the thread.
    program.reset();
}

void Program::SetReleaseHookForTests(void (*hook)())
{
    sReleaseHook.store(hook, std::memory_order_release);
}

void Program::RunBackgroundDeletion()
{
    // The end of the handover made by LastReferenceRelease: no shared pointer owns the program by
    // now, so it frees itself, and nothing may touch it after this call.
    delete this;
}

void Program::BackgroundDeleteProgramHook(std::shared_ptr<Program>& program)
{
    // The lock is held across the reset, so a destructor run by it also runs under the mutex;
    // being recursive, the mutex can be taken again on this thread meanwhile.
    MutexLock<RecursiveMutex> lock(sBackgroundDeletionMutex);
    program.reset();
}

// --- the pool ----------------------------------------------------------------------------

PoolObject::Status Program::DoBackgroundLoad(bool* /*cancel*/)
{
    // The cancel flag is not looked at, so a load once begun runs to its end.
    return LoadFromDatabase(GetPoolObjectId(), true) ? StatusLoaded : StatusLoadFailed;
}

std::int64_t Program::WriteToDatabase(std::int64_t rowId, const Poco::UUID* uuid)
{
    // The record is written before the pool is considered, and the row id from this write is
    // returned on every path below.
    const std::int64_t written = DatabaseObject::WriteToDatabase(rowId, uuid);
    const std::int64_t copiedFrom = GetCopiedFromDatabaseRowId();
    ProgramPool* pool = ProgramPool::GetInstanceWithoutCreating();
    // A program that was not copied has a source row of 0. Without a pool, or with the source not
    // in it, there is no pooled copy to renew, and the pool is not created for this.
    if (pool == nullptr || copiedFrom == 0 || !pool->IsObjectInPool(copiedFrom))
        return written;
    // The pooled copy of the record is read again in the background; the
    // use taken here is given back, so the copy is not pinned.
    Program* pooled = pool->Get(copiedFrom, PoolLoader::LoadPriorityNone, nullptr);
    if (pooled == nullptr)
        return written;
    // Marked as not loaded before the request is queued, so the pooled copy does not count as up
    // to date while it waits. Without a loader the mark stays and the reference is still given
    // back.
    pooled->SetStatus(StatusNotLoaded);
    if (PoolLoader* loader = PoolLoader::GetInstance())
        loader->AddLoadRequest(pooled, PoolLoader::LoadPriority0);
    pooled->ReleaseReference(false);
    return written;
}

} // namespace Quorvane
