/*
 * Keeps one complete performance, with its tracks, buses, audio channels, modulators, tempo and
 * scale, and runs it in a numbered slot of the memory shared with the audio side. Activate takes
 * the slot and prepares its block, ProcessSubRate refreshes that block on each pass, and
 * Deactivate gives everything back. Recall replaces the whole content, so it stops the performance
 * first and restarts it in the same slot. Changes to tracks, buses or routings only mark the mixer
 * channel list as dirty. The pool functions load the performance from its database row or revert
 * it.
 */
#include "Bank/Performance.h"
#include "Bank/Performance.pb.h"

#include "Bank/EffectInputSignalSelector.h"
#include "Bank/InstrumentTrack.h"
#include "Storage/MessageOrDefault.h"
#include "SubRate/VoiceModels/VoiceModelBase.h"
#include "Util/FixedPoint.h"

#include "CostProfile/SystemCost.h"
#include "Database/SoundDatabase.h"
#include "Engine/AudioRateParams.h"
#include "Engine/DspSharedMemHostInterface.h"
#include "Engine/DynamicObjectPool.h"
#include "Engine/Engine.h"
#include "Engine/EngineProduct.h"
#include "Engine/SystemPreferences.h"
#include "MIDI/MidiMessage.h"
#include "MIDI/MidiSyncManager.h"
#include "Parameter/Descriptors/DatabaseSelectorParameterDescriptors.h"
#include "Parameter/Descriptors/TempoTimeParameterDescriptors.h"
#include "Parameter/ObjectIdParameterDescriptor.h"
#include "Parameter/ScaledValueParameterDescriptor.h"
#include "Storage/ObjectInfo.pb.h"

#include <Poco/Exception.h>

#include <algorithm>
#include <cstring>
#include <set>

namespace Quorvane
{
// Booked by Activate and freed by Deactivate. GetTotalFixedCost adds it as well, whether or not it
// is booked at the time.
const Cost Performance::kOverheadCost{50000, 65000};

namespace
{
// DoBackgroundLoad accepts a database row only if its data type equals the first entry, so the
// order matters.
constexpr int kPerformanceTypes[] = {5, 0};
// Within a slot's status block (the inputs' status comes first, at 4).
constexpr int kOutputStatusOffset = 6;
constexpr int kOutputStatusSize = 18;

// Built at start-up, before any performance exists.
const BasicParameterDescriptor gOctaveShiftDescriptor("Keyboard Octave Shift", -2, 2, nullptr);
const BasicParameterDescriptor gTransposeDescriptor("Keyboard Transpose", -12, 12, nullptr);
const CentsParameterDescriptorTemplate<10> gRandomPitchDescriptor("Performance Random Pitch", 0.0f, 50.0f,
                                                                  false);

// A plain function that InsertEffectGroup can hold as its slot counter. The cast is needed because
// GetNumOwnedEffectSlots is not const.
int CountOwnedEffectSlots(const Performance& performance)
{
    return const_cast<Performance&>(performance).GetNumOwnedEffectSlots();
}

const ModulationContext::ContextDescription kContextDescription{"Modulation Source Performance",
                                                                "Modulation Target Performance"};

// Null without an engine or without a product, so callers test the result.
EngineProduct* GetProduct()
{
    Engine* engine = Engine::GetInstance();
    return engine != nullptr ? engine->GetProduct() : nullptr;
}

// Q14 to the nearest integer, halves away from zero.
// Adds up what of() says of the pre- and post-fader insert groups of every
// output channel.
template <class T, class Of> T SumOverOutputInserts(Performance::AudioOutputList& outputs, T total, Of of)
{
    // total arrives as the starting value and needs only +=, so the same loop serves Cost and int.
    // With 4 slots in the tracks and two outputs of 1 pre-fader and 2 post-fader effects each, a
    // slot count comes to 4 + 3 + 3 = 10.
    for (int i = 0; i < outputs.GetNumChildObjects(); ++i)
        if (AudioOutputChannel* channel = outputs.GetChannel(i))
        {
            total += of(channel->GetPreFaderEffects().GetInsertEffects());
            total += of(channel->GetPostFaderEffects().GetInsertEffects());
        }
    return total;
}
} // namespace

// The mixer must exist already, since the initialiser list takes its inputs and outputs. The
// objects added to the tree below are members, so the performance and not the tree owns their
// storage.
Performance::Performance(const char* name)
    : StorableServerObject(name), DynamicModulatorOwner(nullptr, kContextDescription, kFirstModulatorSourceId,
                                                        kLastModulatorSourceId, "Performance"),
      mLoadingProgress(kLoadingProgressName, 100), mTracks(this), mBuses(this),
      mAudioInputs(this, "Audio Inputs", Mixer::GetInstance()->GetInputs()),
      mAudioOutputs(this, "Audio Outputs", Mixer::GetInstance()->GetOutputs()),
      mCommonFxLfos("Common Effect LFO"), mChannelValues(*this), mUndoManager(1000, 0)
{
    // These hooks are set for the class and not for one object; each new performance sets them
    // again in the same way.
    InsertEffectGroup::SetOwnedEffectSlotCounter(&CountOwnedEffectSlots);
    EffectInputSignalSelector::Install();
    RegisterParameter(mName, "Name", &NameStringParameterDescriptor::Instance, ParameterValue(std::string()),
                      Enabled);
    RegisterParameter(mLoadingProgress);
    AddChildObject(&mTracks, -1);
    AddChildObject(&mBuses, -1);
    AddChildObject(&mAudioInputs, -1);
    AddChildObject(&mAudioOutputs, -1);
    AddChildObject(&mCommonFxLfos, -1);
    for (int i = 0; i < kNumCommonFxLfos; ++i)
        mCommonFxLfos.GetChild(i).InitializeWithSlotIndex(i, this);
    AddChildObject(&GetMutableModulators(), -1);
    AddChildObject(&GetModulationMatrix(), -1);
    RegisterParameter(mTempo, "Tempo", &BPMParameterDescriptors::BPMInstance, ParameterValue(kDefaultTempo),
                      Enabled);
    RegisterParameter(mOctaveShift, "Octave Shift", &gOctaveShiftDescriptor, ParameterValue(0), Enabled);
    RegisterParameter(mTranspose, "Transpose", &gTransposeDescriptor, ParameterValue(0), Enabled);
    RegisterParameter(mRandomPitchRange, "Random Pitch Range", &gRandomPitchDescriptor, ParameterValue(0),
                      Enabled);
    AddChildObject(&mVortelleController, -1);
    RegisterParameter(mUseScaleSelector, "Use Performance Scale",
                      &BoolParameterDescriptor::NonModulatableInstance, ParameterValue(0), Enabled);
    AddChildObject(&mScaleList, -1);
    mScale.EnableModulation();
    RegisterParameter(mScale);
    // The selector starts at 0, so a new performance has its scale and scale list disabled.
    UpdateScaleEnabled();
    mChannelValues.GetMutableChannelValues().InitializeFromSourceChannelValues(ChannelValuesPrototype::Get());
    // Holds the object id of mLoadingProgress and not the progress itself. This is the object
    // UpdateLoadingProgressVisibility puts under the progress manager while a load runs.
    mLoadingProgressId.InitializeValue(kLoadingProgressName, &ObjectIdParameterDescriptor::sInstance,
                                       ParameterValue(static_cast<long long>(mLoadingProgress.GetObjectID())),
                                       Enabled);
    // Gives a valid total before the first activation. Later changes of the global transpose are
    // followed only once Activate has started listening.
    UpdateTotalTranspose();
}

Performance::~Performance()
{
    // Every queued request goes, however often it was asked for: none may
    // outlive the performance.
    if (PoolLoader* loader = PoolLoader::GetInstance())
        loader->CancelLoadRequest(this, true);
    // mLoadingProgressId is a member, so it must leave the progress manager before it is
    // destroyed, or the manager would keep a dangling pointer.
    HideLoadingProgress();
    if (GetSstState() != SstStateIdle)
        Deactivate();
    // Returns at once if Deactivate has already stopped the listening.
    ListenToGlobalTranspose(false);
    UninitializeModulationContext();
    mTracks.DeleteChildObjects(0, mTracks.GetNumChildObjects(), ChangeTypeInternal);
    mBuses.SetOwningPerformance(nullptr);
    // Members are destroyed after this body but before the base classes. Taking the children out
    // now keeps the base from meeting objects that are already gone.
    RemoveChildObject(0, GetNumChildObjects(), false);
}

const int* Performance::GetAssociatedDatabaseTypes() const
{
    return kPerformanceTypes;
}

Performance* Performance::GetOwningPerformance(const Object* object)
{
    // The search starts at the parent, so a performance passed in does not find itself. The
    // nearest one upwards wins; null, or an object outside any performance, gives null.
    for (Object* o = object != nullptr ? object->GetParent() : nullptr; o != nullptr; o = o->GetParent())
        if (auto* performance = dynamic_cast<Performance*>(o))
            return performance;
    return nullptr;
}

void Performance::SetParametersForAllDescendantsWithDescriptor(Object* object,
                                                               const ParameterDescriptor* descriptor,
                                                               const ParameterValue& value)
{
    if (object == nullptr || descriptor == nullptr)
        return;
    // Descriptors are compared by address, so only parameters registered with this very instance
    // are set, not those with an equal one. The walk goes on below a match as well.
    if (object->GetParameterDescriptor() == descriptor)
        object->SetValue(value, ChangeTypeInternal, false);
    for (int i = 0; i < object->GetNumChildObjects(); ++i)
        SetParametersForAllDescendantsWithDescriptor(object->GetMutableChildObject(i), descriptor, value);
}

void Performance::SelectMultiSampleForAllComponents(const Poco::UUID& uuid)
{
    SetParametersForAllDescendantsWithDescriptor(this, &MultiSampleSelectorParameterDescriptor::Instance,
                                                 ParameterValue(uuid));
    // A chosen multisample replaces any chosen set.
    SetParametersForAllDescendantsWithDescriptor(
        this, DatabaseSelectorParameterDescriptor::GetSingleTypeInstance(3), ParameterValue(0LL));
}

// The counterpart of Recall: a field added to one needs its line in the other. Taking a mutable
// field marks it as present, so the has_ tests in Recall are true for single fields written here.
void Performance::Store(TavuProtocolMessage::Performance& message) const
{
    message.set_name(mName.GetValue().GetString());
    mTracks.Store(message.mutable_track());
    mBuses.Store(message.mutable_bus());
    mAudioInputs.Store(message.mutable_audio_input_channel());
    mAudioOutputs.Store(message.mutable_audio_output_channel());
    GetModulators().Store(message.mutable_modulator());
    mCommonFxLfos.Store(message.mutable_common_fx_lfo());
    mTempo.StoreParameter(message.mutable_tempo());
    mOctaveShift.StoreParameter(message.mutable_octave_shift());
    mTranspose.StoreParameter(message.mutable_transpose());
    mRandomPitchRange.StoreParameter(message.mutable_random_pitch_range());
    mVortelleController.Store(*message.mutable_vortelle_settings());
    mUseScaleSelector.StoreParameter(message.mutable_use_scale_selector());
    mScale.StoreParameter(message.mutable_scale_selection());
    mScaleList.Store(message.mutable_scale_and_key());
}

void Performance::Recall(const TavuProtocolMessage::Performance& message)
{
    // Only an active performance is started again at the end. One that was already dying is
    // stopped and stays idle.
    const bool wasActive = GetSstState() == SstStateActive;
    const int slot = mSlotIndex;
    if (GetSstState() != SstStateIdle)
        Deactivate();
    UninitializeModulationContext();
    mTracks.DeleteChildObjects(0, mTracks.GetNumChildObjects(), ChangeTypeInternal);
    mBuses.DeleteChildObjects(0, mBuses.GetNumChildObjects(), ChangeTypeInternal);

    mName.SetValueFromStorage(ParameterValue(message.name()), false);
    GetMutableModulators().Recall(message.modulator());
    // Every type exists before any track's settings are read, so that
    // outputs and sends can name tracks and buses further on.
    const int tracks = std::min(message.track_size(), kMaxTracks);
    for (int i = 0; i < tracks; ++i)
    {
        if (mTracks.CreateChildObjectsAt(-1, 1, ChangeTypeInternal) != 1)
            break;
        mTracks.GetChild(i)->RecallType(message.track(i));
    }
    // Extra buses are ignored.
    const int buses = std::min(message.bus_size(), BusList::kNumPhysicalBuses);
    // Fewer buses than asked for may be created; only those are recalled.
    const int created = mBuses.CreateChildObjectsAt(-1, buses, ChangeTypeInternal);
    for (int i = 0; i < created; ++i)
        if (Bus* bus = mBuses.GetChild(i))
            bus->Recall(message.bus(i));
    // Child i belongs to message.track(i) because the list was emptied above and filled from the
    // first message on. That still holds if creation stopped early, since this loop runs only over
    // the tracks that exist.
    for (int i = 0; i < mTracks.GetNumChildObjects(); ++i)
        mTracks.GetChild(i)->RecallParams(message.track(i));
    mAudioInputs.Recall(message.audio_input_channel());
    mAudioOutputs.Recall(message.audio_output_channel());
    mCommonFxLfos.Recall(message.common_fx_lfo());

    // An absent tempo is the parameter's default, not the message's 0 BPM.
    if (message.has_tempo())
        mTempo.RecallParameter(message.tempo());
    else
        mTempo.SetValue(ParameterValue(kDefaultTempo), ChangeTypeInternal, false);
    mOctaveShift.RecallParameter(MessageOrDefault(message.has_octave_shift(), message.octave_shift()));
    mTranspose.RecallParameter(MessageOrDefault(message.has_transpose(), message.transpose()));
    mRandomPitchRange.RecallParameter(
        MessageOrDefault(message.has_random_pitch_range(), message.random_pitch_range()));
    mVortelleController.Recall(message.vortelle_settings());
    mUseScaleSelector.RecallParameter(
        MessageOrDefault(message.has_use_scale_selector(), message.use_scale_selector()));
    mScaleList.Recall(message.scale_and_key());
    mScale.RecallParameter(MessageOrDefault(message.has_scale_selection(), message.scale_selection()));
    // The enabled states and the total transpose are derived, so they are worked out again from
    // the values just read, before a restart can use them.
    UpdateScaleEnabled();
    UpdateTotalTranspose();
    if (Engine* engine = Engine::GetInstanceWithoutCreating())
        engine->AdjustPerformanceSettingsIfNecessary(this);

    if (wasActive && slot >= 0)
        Activate(slot, false);
}

void Performance::HandleChildValueChanged(Object* child, ChangeType changeType)
{
    // Derived state is brought up to date before the base class handles the change, so whatever
    // that sets off finds the new total or scale state.
    if (child == &mOctaveShift || child == &mTranspose)
        UpdateTotalTranspose();
    else if (child == &mUseScaleSelector)
        UpdateScaleEnabled();
    else if (child == &mLoadingProgress)
        UpdateLoadingProgressVisibility();
    StorableServerObject::HandleChildValueChanged(child, changeType);
}

void Performance::UpdateLoadingProgressVisibility()
{
    // The parent test keeps the object from being added twice. Progress of 40 shows it, 70 changes
    // nothing, and 100 removes it.
    if (mLoadingProgress.GetInt() >= 100)
        HideLoadingProgress();
    else if (mLoadingProgressId.GetParent() == nullptr)
        if (ProgressManager* manager = ProgressManager::GetInstance())
            manager->AddChildObject(&mLoadingProgressId, -1);
}

void Performance::HideLoadingProgress()
{
    // Goes through the object's own parent and not the progress manager, so the call does nothing
    // when the object is not shown and needs no manager instance.
    if (Object* parent = mLoadingProgressId.GetParent())
    {
        const int index = parent->GetIndexOfChildObject(&mLoadingProgressId);
        if (index >= 0)
            parent->RemoveChildObject(index, 1, false);
    }
}

void Performance::ObjectValueChanged(Object* object)
{
    // The track routings order the mix; the only other parameter heard is
    // the global transpose.
    if (dynamic_cast<MixerSignalSelector*>(object) != nullptr)
        mMixerChannelListDirty = true;
    else
        UpdateTotalTranspose();
}

void Performance::UpdateScaleEnabled()
{
    // Only the value 1 turns the performance scale on; the flag keeps the result so that it need
    // not be read from the parameter again.
    mScaleListEnabled = mUseScaleSelector.GetInt() == 1;
    mScaleList.SetEnabled(mScaleListEnabled);
    mScale.SetEnabled(mScaleListEnabled);
}

int Performance::GetGlobalTranspose() const
{
    Engine* engine = Engine::GetInstance();
    SystemPreferences* preferences = engine != nullptr ? engine->GetSystemPreferences() : nullptr;
    // Without an engine or preferences there is no global transposition.
    return preferences != nullptr ? preferences->GetTranspose().GetInt() : 0;
}

void Performance::UpdateTotalTranspose()
{
    // In semitones: a transpose of 3, an octave shift of -1 and a global transpose of 2 give 3 -
    // 12 + 2 = -7.
    mTotalTranspose = mTranspose.GetInt() + 12 * mOctaveShift.GetInt() + GetGlobalTranspose();
}

void Performance::ListenToGlobalTranspose(bool listen)
{
    // The flag keeps adding and removing in pairs, however often this is called. It changes only
    // when the preferences were there, so a call that came too early can be repeated.
    if (listen == mListeningToGlobalTranspose)
        return;
    Engine* engine = Engine::GetInstance();
    SystemPreferences* preferences = engine != nullptr ? engine->GetSystemPreferences() : nullptr;
    if (preferences == nullptr)
        return;
    if (listen)
        preferences->GetTranspose().AddListener(this);
    else
        preferences->GetTranspose().RemoveListener(this);
    mListeningToGlobalTranspose = listen;
}

Cost Performance::GetTotalFixedCost(bool projected)
{
    // The inserts of the audio outputs hang outside the track list, so they are added to this sum
    // separately. projected is handed down unchanged to each part.
    const Cost total =
        kOverheadCost + GetModulators().GetTotalFixedCost(projected) + mTracks.GetTotalFixedCost(projected);
    return SumOverOutputInserts(mAudioOutputs, total,
                                [projected](InsertEffectGroup& inserts)
                                { return inserts.GetTotalFixedCost(projected); });
}

int Performance::GetNumAllocatedAndReservedEffectSlots()
{
    return SumOverOutputInserts(mAudioOutputs, mTracks.GetNumAllocatedAndReservedEffectSlots(),
                                [](InsertEffectGroup& inserts)
                                { return inserts.GetNumAllocatedAndReservedEffectSlots(); });
}

int Performance::GetNumOwnedEffectSlots()
{
    // Counts the effects that exist, taking the children of each output insert group, whereas the
    // function above also includes reserved slots. The constructor hands this count to
    // InsertEffectGroup.
    return SumOverOutputInserts(mAudioOutputs, mTracks.GetNumOwnedEffectSlots(),
                                [](InsertEffectGroup& inserts) { return inserts.GetNumChildObjects(); });
}

PerformanceAudioRateParams* Performance::GetPerformanceAudioRateParams() const
{
    DspSharedMemHostInterface* host = DspSharedMemHostInterface::GetInstance();
    // Null without shared memory or a valid slot. Callers must test for it, also within Activate.
    if (host == nullptr || mSlotIndex < 0 || mSlotIndex >= kNumPerformanceSlots)
        return nullptr;
    return &host->GetWorkingParams().performances[mSlotIndex];
}

const PerformanceAudioRateStatus* Performance::GetPerformanceAudioRateStatus() const
{
    DspSharedMemHostInterface* host = DspSharedMemHostInterface::GetInstance();
    const PerformanceAudioRateParams* params = GetPerformanceAudioRateParams();
    const AudioRateStatus* status = host != nullptr ? host->GetCurrentStatus() : nullptr;
    if (params == nullptr || status == nullptr)
        return nullptr;
    const PerformanceAudioRateStatus& block = status->performances[mSlotIndex];
    // The status belongs to this performance only once it carries the echo word of the params. If
    // Activate has raised the word to 7 and the status still says 6, it comes from the slot's
    // earlier use and the result is null.
    return block.echoWord == params->echoWord ? &block : nullptr;
}

// Starts the performance in a slot. Beyond the state change, this needs a slot from 0 to
// kNumPerformanceSlots - 1. The modulators start before the tracks, and the product is told last,
// when the rest is running.
void Performance::Activate(int slot, bool firstActivation)
{
    ClearLoadStatusListener();
    EnterSstStateActive();
    if (slot < 0 || slot >= kNumPerformanceSlots)
        return;
    // The tempo counts hundredths of a BPM, so 12050 gives the clock 120.5.
    if (MidiSyncManager* sync = MidiSyncManager::GetInstance())
        sync->EnableActivePerfClock(static_cast<unsigned>(slot), static_cast<float>(mTempo.GetInt() / 100.0));
    // Must be set before the shared block is fetched below, since GetPerformanceAudioRateParams
    // uses it as the index.
    mSlotIndex = static_cast<int8_t>(slot);
    // Bookkeeping only: a performance sounds whatever the budget.
    if (Engine* engine = Engine::GetInstance(); engine != nullptr && !mOverheadAllocated)
    {
        engine->GetSystemCost().AllocateFixedCost(kOverheadCost, false, kOverheadCostName);
        // Keeps a further Activate without a Deactivate in between from booking the overhead
        // twice.
        mOverheadAllocated = true;
    }
    // Starts again from the prototype, so that controller values from an earlier activation do not
    // carry over. The modulators started below work on these values.
    mChannelValues.GetMutableChannelValues().InitializeFromSourceChannelValues(ChannelValuesPrototype::Get());
    mPlayedNotes = false;
    GetMutableModulators().Activate(&mChannelValues);
    ActivateTracks(firstActivation);

    if (PerformanceAudioRateParams* block = GetPerformanceAudioRateParams())
    {
        block->subBlocksInUse = 1;
        // A new word makes any status already in the slot stale until the audio side repeats it.
        block->echoWord += 1;
        block->stolen = 0;
        // At most two inputs and two outputs are run. Deactivate and ProcessSubRate use the same
        // limit and must change along with it.
        const int inputs = std::min(mAudioInputs.GetNumChildObjects(), 2);
        const int outputs = std::min(mAudioOutputs.GetNumChildObjects(), 2);
        block->inputChannelCount = static_cast<uint8_t>(inputs);
        block->subBlockCount = static_cast<int8_t>(outputs);
        for (int i = 0; i < inputs; ++i)
            mAudioInputs.GetChannel(i)->Activate(slot);
        for (int i = 0; i < outputs; ++i)
            mAudioOutputs.GetChannel(i)->Activate(&block->subBlocks[i], slot);
    }
    mTracks.AddListener(this);
    mBuses.AddListener(this);
    mMixerChannelListDirty = true;
    ListenToGlobalTranspose(true);
    // The global transpose may have changed while nobody listened, and adding the listener alone
    // does not read it.
    UpdateTotalTranspose();
    if (EngineProduct* product = GetProduct())
        product->PerformanceActivated(this);
}

// Undoes Activate, beginning with the tracks, while the modulators and the shared block are still
// in place. A second call finds the idle state and returns, so callers need not keep count.
void Performance::Deactivate()
{
    if (GetSstState() == SstStateIdle)
        return;
    DeactivateTracks();
    mBuses.RemoveListener(this);
    if (PerformanceAudioRateParams* block = GetPerformanceAudioRateParams())
    {
        block->subBlocksInUse = 0;
        for (int i = 0; i < std::min(mAudioInputs.GetNumChildObjects(), 2); ++i)
            mAudioInputs.GetChannel(i)->Deactivate();
        for (int i = 0; i < std::min(mAudioOutputs.GetNumChildObjects(), 2); ++i)
            mAudioOutputs.GetChannel(i)->Deactivate(&block->subBlocks[i]);
    }
    GetMutableModulators().Deactivate();
    // Frees the overhead only if Activate booked it, so the engine's total stays balanced.
    if (Engine* engine = Engine::GetInstance(); engine != nullptr && mOverheadAllocated)
        engine->GetSystemCost().FreeFixedCost(kOverheadCost, kOverheadCostName);
    mOverheadAllocated = false;
    ClearLoadStatusListener();
    EnterSstStateIdle();
    ListenToGlobalTranspose(false);
}

void Performance::Reactivate()
{
    // Returns to the active state without the set-up of Activate: the slot, the echo word, the
    // channel values and the booked cost stay as they are. It therefore suits a performance that
    // has not been deactivated, since Deactivate gives these up.
    EnterSstStateActive();
    mMixerChannelListDirty = true;
    if (EngineProduct* product = GetProduct())
        product->PerformanceActivated(this);
}

int Performance::GetClockTempo() const
{
    // Routes make the clock follow the modulated tempo.
    if (mTempo.GetNumChildObjectsUnlocked() == 0)
        return mTempo.GetInt();
    // The result is in hundredths of a BPM like the plain value: 12000 is 196608000 in Q14 and
    // comes back as 12000.
    return Q14ToInt(mTempo.GetValueWithModulationsQ14(&mChannelValues));
}

void Performance::ProcessSubRate()
{
    PerformanceAudioRateParams* block = GetPerformanceAudioRateParams();
    // Without a block there is nowhere to write, so the whole pass is skipped, tracks included.
    if (block == nullptr)
        return;
    // May be null for some passes after Activate, until the echo word comes back; the outputs are
    // then processed without EQ status.
    const PerformanceAudioRateStatus* status = GetPerformanceAudioRateStatus();
    mSoloActive = false;
    // Channel values come first and modulators next, because the effect LFOs and the clock tempo
    // below read their modulation through mChannelValues. Moved later, they would leave those one
    // pass behind.
    mChannelValues.GetMutableChannelValues().DoProcessSubRate();
    GetMutableModulators().ProcessSubRate();
    for (int i = 0; i < kNumCommonFxLfos; ++i)
        mCommonFxLfos.GetChild(i).ProcessSubRate(&mChannelValues, &block->commonFxLfos[i]);
    if (MidiSyncManager* sync = MidiSyncManager::GetInstance())
        sync->UpdatePerfClock(static_cast<unsigned>(mSlotIndex), static_cast<float>(GetClockTempo() / 100.0));
    ProcessTracksSubRate();
    // Both bus lists are built and locked in the constructor and unlocked
    // only in the destructor: their children stay while the performance
    // lives, so they are read without the child-list guard.
    const int numInputs = std::min(mAudioInputs.GetNumChildObjectsUnlocked(), 2);
    for (int i = 0; i < numInputs; ++i)
        static_cast<AudioInputChannel*>(mAudioInputs.GetChildObjectUnlocked(i))->ProcessSubRate();
    const int numOutputs = std::min(mAudioOutputs.GetNumChildObjectsUnlocked(), 2);
    for (int i = 0; i < numOutputs; ++i)
    {
        const ThreeBandEQAudioRateStatus* eq = nullptr;
        // The offset counts from the start of the status block, and 4 is taken off to index body:
        // output 0 reads at body + 2 and output 1 at body + 20.
        if (status != nullptr)
            eq = reinterpret_cast<const ThreeBandEQAudioRateStatus*>(status->body + kOutputStatusOffset - 4 +
                                                                     i * kOutputStatusSize);
        static_cast<AudioOutputChannel*>(mAudioOutputs.GetChildObjectUnlocked(i))
            ->ProcessSubRate(&block->subBlocks[i], eq);
    }
    // Tested before the state machine runs, so that a change to the hold state already counts in
    // this pass and in the level below.
    if (GetSstState() == SstStateDyingSustain && CanEnterDyingHoldState())
        StartDyingHold();
    SstStateMachine::ProcessSubRate();
    const int64_t level = GetLevel();
    // The squared level is formed in 64 bits and limited to the int32_t range. A level of 2^29
    // gives 2^29; 2^30 would give 2^31 and is cut to 0x7FFFFFFF. Halving the level thus quarters
    // the value.
    block->level = static_cast<int32_t>(std::min<int64_t>((level * level) >> 29, 0x7FFFFFFF));
    // Only ever set here; the next Activate clears it.
    if (IsStolen())
        block->stolen = 1;
}

void Performance::SignalsAdded(int /*index*/, int /*count*/)
{
    // Where the change happened does not matter, since the flag covers the whole list.
    mMixerChannelListDirty = true;
}

void Performance::SignalsRemoved(int /*index*/, int /*count*/)
{
    mMixerChannelListDirty = true;
}

void Performance::SignalsRearranged(const std::vector<int32_t>& /*newOrder*/)
{
    mMixerChannelListDirty = true;
}
} // namespace Quorvane

namespace Quorvane
{
// Takes one of two ways back to the stored version. An object in the pool is loaded again in
// place; one outside it is replaced in the product by a fresh object from the pool.
void Performance::StartBackgroundRevertToSaved()
{
    if (IsInPool())
    {
        // Only an edited, loaded copy is read again from its record.
        if (GetStatus() != StatusLoaded || !mUndoManager.IsDirty())
            return;
        mUndoManager.ClearUndoHistory();
        // Besides asking for the load, this makes a second call return above until the load is
        // done.
        SetStatus(StatusNotLoaded);
        if (PoolLoader* loader = PoolLoader::GetInstance())
            loader->AddLoadRequest(this, PoolLoader::LoadPriority0);
        return;
    }
    DynamicObjectPoolBase* pool = GetPool();
    // Without a pool or a row id there is no stored version to go back to.
    if (pool == nullptr || GetPoolObjectId() == 0)
        return;
    PoolObject* fresh = pool->GetPoolObject(GetPoolObjectId(), PoolLoader::LoadPriority0, nullptr);
    if (fresh == nullptr)
        return;
    if (EngineProduct* product = GetProduct())
        product->ReplaceLockedPoolObject(this, dynamic_cast<Performance*>(fresh));
    // Gives up the reference held here since GetPoolObject; the product has had its chance to take
    // over the object by then.
    fresh->ReleaseReference(false);
}

PoolObject::Status Performance::DoBackgroundLoad(bool* /*cancel*/)
{
    // A row of another kind holds no performance, whatever its file says.
    SoundLibraryBase* library = SoundLibraryBase::GetEngineSoundLibrary();
    SoundDatabase* database = library != nullptr ? library->GetSoundDatabase() : nullptr;
    int64_t dataType = 0;
    try
    {
        // The order matters: the null test guards the query, and dataType is compared only after
        // the query has found the row. A missing database, a missing row and a wrong type all end
        // as a failed load.
        if (database == nullptr ||
            !database->QuerySingleFieldWithKey(
                TavuProtocolMessage::SoundDatabase::COLUMN_ID, GetPoolObjectId(),
                TavuProtocolMessage::SoundDatabase::COLUMN_DATA_TYPE, dataType) ||
            dataType != kPerformanceTypes[0])
            return StatusLoadFailed;
    }
    catch (const Poco::Exception&)
    {
        // A database error becomes a status, so it does not escape into the code that runs the
        // load.
        return StatusLoadFailed;
    }
    return LoadFromDatabase(GetPoolObjectId(), true) ? StatusLoaded : StatusLoadFailed;
}

void Performance::HandleDatabaseIdChanged(std::int64_t oldRowId, std::int64_t newRowId)
{
    // This object leaves its old row before the pool is offered that row. After a change from 12
    // to 40 it stands for 40, and the pool may load 12 separately. An old id of 0 means there was
    // no stored version.
    ChangePoolObjectId(newRowId);
    // The unchanged stored performance may be wanted again.
    if (oldRowId != 0)
        if (DynamicObjectPoolBase* pool = GetPool())
            pool->Suggest(oldRowId);
}

void Performance::UpdateManagedObjectInfo(TavuProtocolMessage::ObjectInfo& info)
{
    // The layout and voice-model tags are the performance's to give.
    std::set<std::string> modelTags;
    if (VoiceModelManager* registry = VoiceModelManager::GetInstance())
        modelTags.insert(registry->GetVoiceModelTags().begin(), registry->GetVoiceModelTags().end());
    auto* tags = info.mutable_tag();
    // Runs backwards because a deletion moves the later tags down. Going forwards over Single,
    // Layer, removing the first would move Layer to index 0 and the loop would miss it.
    for (int i = tags->size() - 1; i >= 0; --i)
    {
        const std::string& tag = tags->Get(i);
        if (tag == "Single" || tag == "Layer" || tag == "Split" || modelTags.count(tag) != 0)
            tags->DeleteSubrange(i, 1);
    }
    // A set, so two tracks with the same voice model add its tag once.
    std::set<std::string> used;
    int instruments = 0;
    bool narrowZone = false;
    for (int i = 0; i < mTracks.GetNumChildObjects(); ++i)
    {
        DynamicTrack* slot = mTracks.GetChild(i);
        auto* track = slot != nullptr && slot->GetType() == TrackTypeInstrument
                          ? dynamic_cast<InstrumentTrack*>(slot->GetTrack())
                          : nullptr;
        if (track == nullptr)
            continue;
        ++instruments;
        if (const std::shared_ptr<Program> program = track->GetProgram())
            program->AddVoiceModelTags(used);
        const DiscreteRange& zone = track->GetKeyZone();
        // A zone is narrow if it leaves out any key from 0 to 127.
        if (zone.GetBottom() > 0 || zone.GetTop() < 127)
            narrowZone = true;
    }
    // Two instruments on 0 to 59 and 60 to 127 make a Split, two on the full range a Layer. One
    // instrument is Single even with a narrow zone, and none gets no layout tag.
    if (instruments == 1)
        tags->Add("Single");
    else if (instruments > 1)
        tags->Add(narrowZone ? "Split" : "Layer");
    for (const std::string& tag : used)
        tags->Add()->assign(tag);
}

void Performance::LoadOriginalProgram(std::vector<std::string>* namesBefore,
                                      std::vector<std::string>* namesAfter)
{
    EngineProduct* product = GetProduct();
    for (int i = 0; i < mTracks.GetNumChildObjects(); ++i)
    {
        DynamicTrack* slot = mTracks.GetChild(i);
        auto* track = slot != nullptr && slot->GetType() == TrackTypeInstrument
                          ? dynamic_cast<InstrumentTrack*>(slot->GetTrack())
                          : nullptr;
        if (track == nullptr)
            continue;
        // The shared pointer keeps the old program alive while the track is changing to another.
        const std::shared_ptr<Program> program = track->GetProgram();
        if (program == nullptr)
            continue;
        // A program's own row comes first; the row it was copied from serves only when it has
        // none.
        std::int64_t row = program->GetDatabaseRowId();
        if (row == 0)
            row = program->GetCopiedFromDatabaseRowId();
        const ParameterValue name = program->GetNameParameter().GetValue();
        // Every track with a program adds one entry to each list it is given, so the two lists
        // stay parallel.
        if (namesBefore != nullptr)
            namesBefore->push_back(name.IsString() ? name.GetString() : std::string());
        if (row == 0)
        {
            if (namesAfter != nullptr)
            {
                const Poco::UUID uuid = program->GetDatabaseRowId() != 0
                                            ? program->GetDatabaseUuid()
                                            : program->GetCopiedFromDatabaseUuid();
                namesAfter->push_back("(!!! missing in database !!! UUID: " + uuid.toString() + ")");
            }
            continue;
        }
        // Must come before the program change, while the program that is about to go can still be
        // looked at.
        if (product != nullptr)
            product->OriginalProgramAboutToLoad(this, i, program.get());
        // The reload arrives later, on the sub-rate thread: the product's
        // restore goes to the program that replaces this one, not to this.
        std::function<void(Program*)> loaded;
        // The track index is captured by value, as the loop will have moved on. The product and
        // this performance are captured as plain pointers and must still exist when the reload
        // arrives. Without a product the function stays empty.
        if (product != nullptr)
            loaded = [product, performance = this, i](Program* reloaded)
            { product->OriginalProgramLoaded(performance, i, reloaded); };
        track->DoSstProgramChange(row, std::move(loaded));
        if (namesAfter != nullptr)
        {
            const ParameterValue after = track->GetProgram()->GetNameParameter().GetValue();
            namesAfter->push_back(after.IsString() ? after.GetString() : std::string());
        }
    }
}
} // namespace Quorvane
