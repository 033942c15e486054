#include "Bank/Performance.h"

#include "CostProfile/SystemCost.h"
#include "Engine/AudioRateParams.h"
#include "Engine/DspSharedMemHostInterface.h"
#include "Engine/Engine.h"
#include "Engine/SystemPreferences.h"
#include "MIDI/MidiMessage.h"
#include "MIDI/MidiSyncManager.h"
#include "Parameter/Descriptors/TempoTimeParameterDescriptors.h"
#include "Parameter/ScaledValueParameterDescriptor.h"

#include <algorithm>
#include <cstring>

namespace Quorvane
{
const Cost Performance::kOverheadCost{50000, 65000};

namespace
{
constexpr int kPerformanceTypes[] = {5, 0};
// Within a slot's status block.
constexpr int kInputStatusOffset = 4;
constexpr int kOutputStatusOffset = 6;
constexpr int kOutputStatusSize = 18;

// Built at start-up, before any performance exists.
const BasicParameterDescriptor gOctaveShiftDescriptor("Keyboard Octave Shift", -2, 2, nullptr);
const BasicParameterDescriptor gTransposeDescriptor("Keyboard Transpose", -12, 12, nullptr);
const CentsParameterDescriptorTemplate<10> gRandomPitchDescriptor("Performance Random Pitch", 0.0f, 50.0f,
                                                                  false);

int CountOwnedEffectSlots(const Performance& performance)
{
    return const_cast<Performance&>(performance).GetNumOwnedEffectSlots();
}

template <class Message> const Message& OrDefault(bool present, const Message& message)
{
    return present ? message : Message::default_instance();
}
} // namespace

Performance::Performance(const char* name)
    : StorableServerObject(name), mBuses(this),
      mAudioInputs(this, "Audio Inputs", Mixer::GetInstance()->GetInputs()),
      mAudioOutputs(this, "Audio Outputs", Mixer::GetInstance()->GetOutputs()),
      mCommonFxLfos("Common Effect LFO"), mChannelValues(*this)
{
    InsertEffectGroup::SetOwnedEffectSlotCounter(&CountOwnedEffectSlots);
    RegisterParameter(mName, "Name", &NameStringParameterDescriptor::Instance, ParameterValue(std::string()),
                      Enabled);
    AddChildObject(&mBuses, -1);
    AddChildObject(&mAudioInputs, -1);
    AddChildObject(&mAudioOutputs, -1);
    AddChildObject(&mCommonFxLfos, -1);
    for (int i = 0; i < kNumCommonFxLfos; ++i)
        mCommonFxLfos.GetChild(i).InitializeWithSlotIndex(i, nullptr);
    RegisterParameter(mTempo, "Tempo", &BPMParameterDescriptors::BPMInstance, ParameterValue(kDefaultTempo),
                      Enabled);
    RegisterParameter(mOctaveShift, "Octave Shift", &gOctaveShiftDescriptor, ParameterValue(0), Enabled);
    RegisterParameter(mTranspose, "Transpose", &gTransposeDescriptor, ParameterValue(0), Enabled);
    RegisterParameter(mRandomPitchRange, "Random Pitch Range", &gRandomPitchDescriptor, ParameterValue(0),
                      Enabled);
    AddChildObject(&mVortelleController, -1);
    RegisterParameter(mUseScaleSelector, "Use Performance Scale",
                      &BoolParameterDescriptor::NonModulatableInstance, ParameterValue(0), Enabled);
    mChannelValues.GetMutableChannelValues().InitializeFromSourceChannelValues(ChannelValuesPrototype::Get());
    UpdateTotalTranspose();
}

Performance::~Performance()
{
    if (GetSstState() != SstStateIdle)
        Deactivate();
    ListenToGlobalTranspose(false);
    mBuses.SetOwningPerformance(nullptr);
    RemoveChildObject(0, GetNumChildObjects(), false);
}

const int* Performance::GetAssociatedDatabaseTypes() const
{
    return kPerformanceTypes;
}

Performance* Performance::GetOwningPerformance(const Object* object)
{
    for (Object* o = object != nullptr ? object->GetParent() : nullptr; o != nullptr; o = o->GetParent())
        if (auto* performance = dynamic_cast<Performance*>(o))
            return performance;
    return nullptr;
}

void Performance::Store(TavuProtocolMessage::Performance& message) const
{
    message.set_name(mName.GetValue().GetString());
    mBuses.Store(message.mutable_bus());
    mAudioInputs.Store(message.mutable_audio_input_channel());
    mAudioOutputs.Store(message.mutable_audio_output_channel());
    mCommonFxLfos.Store(message.mutable_common_fx_lfo());
    mTempo.StoreParameter(message.mutable_tempo());
    mOctaveShift.StoreParameter(message.mutable_octave_shift());
    mTranspose.StoreParameter(message.mutable_transpose());
    mRandomPitchRange.StoreParameter(message.mutable_random_pitch_range());
    mVortelleController.Store(*message.mutable_vortelle_settings());
    mUseScaleSelector.StoreParameter(message.mutable_use_scale_selector());
    *message.mutable_scale_selection() = mScaleSelection;
    for (const auto& entry : mScaleList)
        *message.add_scale_and_key() = entry;
}

void Performance::Recall(const TavuProtocolMessage::Performance& message)
{
    const bool wasActive = GetSstState() == SstStateActive;
    const int slot = mSlotIndex;
    if (GetSstState() != SstStateIdle)
        Deactivate();
    mBuses.DeleteChildObjects(0, mBuses.GetNumChildObjects(), ChangeTypeInternal);

    mName.SetValueFromStorage(ParameterValue(message.name()), false);
    // Extra buses are ignored.
    const int buses = std::min(message.bus_size(), BusList::kNumPhysicalBuses);
    const int created = mBuses.CreateChildObjectsAt(-1, buses, ChangeTypeInternal);
    for (int i = 0; i < created; ++i)
        if (Bus* bus = mBuses.GetChild(i))
            bus->Recall(message.bus(i));
    mAudioInputs.Recall(message.audio_input_channel());
    mAudioOutputs.Recall(message.audio_output_channel());
    mCommonFxLfos.Recall(message.common_fx_lfo());

    // An absent tempo is the parameter's default, not the message's 0 BPM.
    if (message.has_tempo())
        mTempo.RecallParameter(message.tempo());
    else
        mTempo.SetValue(ParameterValue(kDefaultTempo), ChangeTypeInternal, false);
    mOctaveShift.RecallParameter(OrDefault(message.has_octave_shift(), message.octave_shift()));
    mTranspose.RecallParameter(OrDefault(message.has_transpose(), message.transpose()));
    mRandomPitchRange.RecallParameter(
        OrDefault(message.has_random_pitch_range(), message.random_pitch_range()));
    mVortelleController.Recall(message.vortelle_settings());
    mUseScaleSelector.RecallParameter(
        OrDefault(message.has_use_scale_selector(), message.use_scale_selector()));
    mScaleList.assign(message.scale_and_key().begin(), message.scale_and_key().end());
    mScaleSelection = message.scale_selection();
    UpdateScaleEnabled();
    UpdateTotalTranspose();

    if (wasActive && slot >= 0)
        Activate(slot, false);
}

void Performance::HandleChildValueChanged(Object* child, ChangeType changeType)
{
    if (child == &mOctaveShift || child == &mTranspose)
        UpdateTotalTranspose();
    else if (child == &mUseScaleSelector)
        UpdateScaleEnabled();
    StorableServerObject::HandleChildValueChanged(child, changeType);
}

void Performance::ObjectValueChanged(Object* /*object*/)
{
    // Only the global transpose is listened to.
    UpdateTotalTranspose();
}

void Performance::UpdateScaleEnabled()
{
    mScaleListEnabled = mUseScaleSelector.GetInt() == 1;
}

int Performance::GetGlobalTranspose() const
{
    Engine* engine = Engine::GetInstance();
    SystemPreferences* preferences = engine != nullptr ? engine->GetSystemPreferences() : nullptr;
    return preferences != nullptr ? preferences->GetTranspose().GetInt() : 0;
}

void Performance::UpdateTotalTranspose()
{
    mTotalTranspose = mTranspose.GetInt() + 12 * mOctaveShift.GetInt() + GetGlobalTranspose();
}

void Performance::ListenToGlobalTranspose(bool listen)
{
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
    Cost total = kOverheadCost;
    for (int i = 0; i < mAudioOutputs.GetNumChildObjects(); ++i)
        if (AudioOutputChannel* channel = mAudioOutputs.GetChannel(i))
        {
            total += channel->GetPreFaderEffects().GetInsertEffects().GetTotalFixedCost(projected);
            total += channel->GetPostFaderEffects().GetInsertEffects().GetTotalFixedCost(projected);
        }
    return total;
}

int Performance::GetNumAllocatedAndReservedEffectSlots()
{
    int n = 0;
    for (int i = 0; i < mAudioOutputs.GetNumChildObjects(); ++i)
        if (AudioOutputChannel* channel = mAudioOutputs.GetChannel(i))
            n += channel->GetPreFaderEffects().GetInsertEffects().GetNumAllocatedAndReservedEffectSlots() +
                 channel->GetPostFaderEffects().GetInsertEffects().GetNumAllocatedAndReservedEffectSlots();
    return n;
}

int Performance::GetNumOwnedEffectSlots()
{
    int n = 0;
    for (int i = 0; i < mAudioOutputs.GetNumChildObjects(); ++i)
        if (AudioOutputChannel* channel = mAudioOutputs.GetChannel(i))
            n += channel->GetPreFaderEffects().GetInsertEffects().GetNumChildObjects() +
                 channel->GetPostFaderEffects().GetInsertEffects().GetNumChildObjects();
    return n;
}

PerformanceAudioRateParams* Performance::GetPerformanceAudioRateParams() const
{
    DspSharedMemHostInterface* host = DspSharedMemHostInterface::GetInstance();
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
    return block.echoWord == params->echoWord ? &block : nullptr;
}

void Performance::Activate(int slot, bool /*firstActivation*/)
{
    EnterSstStateActive();
    if (slot < 0 || slot >= kNumPerformanceSlots)
        return;
    if (MidiSyncManager* sync = MidiSyncManager::GetInstance())
        sync->EnableActivePerfClock(static_cast<unsigned>(slot), static_cast<float>(mTempo.GetInt() / 100.0));
    mSlotIndex = static_cast<int8_t>(slot);
    // Bookkeeping only: a performance sounds whatever the budget.
    if (Engine* engine = Engine::GetInstance(); engine != nullptr && !mOverheadAllocated)
    {
        engine->GetSystemCost().AllocateFixedCost(kOverheadCost, false, kOverheadCostName);
        mOverheadAllocated = true;
    }
    mChannelValues.GetMutableChannelValues().InitializeFromSourceChannelValues(ChannelValuesPrototype::Get());
    mPlayedNotes = false;

    if (PerformanceAudioRateParams* block = GetPerformanceAudioRateParams())
    {
        block->subBlocksInUse = 1;
        block->echoWord += 1;
        block->stolen = 0;
        const int inputs = std::min(mAudioInputs.GetNumChildObjects(), 2);
        const int outputs = std::min(mAudioOutputs.GetNumChildObjects(), 2);
        block->inputChannelCount = static_cast<uint8_t>(inputs);
        block->subBlockCount = static_cast<int8_t>(outputs);
        for (int i = 0; i < inputs; ++i)
            mAudioInputs.GetChannel(i)->Activate(slot);
        for (int i = 0; i < outputs; ++i)
            mAudioOutputs.GetChannel(i)->Activate(&block->subBlocks[i], slot);
    }
    mBuses.AddListener(this);
    mMixerChannelListDirty = true;
    ListenToGlobalTranspose(true);
    UpdateTotalTranspose();
}

void Performance::Deactivate()
{
    if (GetSstState() == SstStateIdle)
        return;
    mBuses.RemoveListener(this);
    if (PerformanceAudioRateParams* block = GetPerformanceAudioRateParams())
    {
        block->subBlocksInUse = 0;
        for (int i = 0; i < std::min(mAudioInputs.GetNumChildObjects(), 2); ++i)
            mAudioInputs.GetChannel(i)->Deactivate();
        for (int i = 0; i < std::min(mAudioOutputs.GetNumChildObjects(), 2); ++i)
            mAudioOutputs.GetChannel(i)->Deactivate(&block->subBlocks[i]);
    }
    if (Engine* engine = Engine::GetInstance(); engine != nullptr && mOverheadAllocated)
        engine->GetSystemCost().FreeFixedCost(kOverheadCost, kOverheadCostName);
    mOverheadAllocated = false;
    EnterSstStateIdle();
    ListenToGlobalTranspose(false);
}

void Performance::Reactivate()
{
    EnterSstStateActive();
    mMixerChannelListDirty = true;
}

void Performance::ProcessSubRate()
{
    PerformanceAudioRateParams* block = GetPerformanceAudioRateParams();
    if (block == nullptr)
        return;
    const PerformanceAudioRateStatus* status = GetPerformanceAudioRateStatus();
    mSoloActive = false;
    mChannelValues.GetMutableChannelValues().DoProcessSubRate();
    for (int i = 0; i < kNumCommonFxLfos; ++i)
        mCommonFxLfos.GetChild(i).ProcessSubRate(&mChannelValues, &block->commonFxLfos[i]);
    if (MidiSyncManager* sync = MidiSyncManager::GetInstance())
        sync->UpdatePerfClock(static_cast<unsigned>(mSlotIndex), static_cast<float>(mTempo.GetInt() / 100.0));
    for (int i = 0; i < std::min(mAudioInputs.GetNumChildObjects(), 2); ++i)
        mAudioInputs.GetChannel(i)->ProcessSubRate();
    for (int i = 0; i < std::min(mAudioOutputs.GetNumChildObjects(), 2); ++i)
    {
        const ThreeBandEQAudioRateStatus* eq = nullptr;
        if (status != nullptr)
            eq = reinterpret_cast<const ThreeBandEQAudioRateStatus*>(status->body + kOutputStatusOffset - 4 +
                                                                     i * kOutputStatusSize);
        mAudioOutputs.GetChannel(i)->ProcessSubRate(&block->subBlocks[i], eq);
    }
    if (GetSstState() == SstStateDyingSustain && CanEnterDyingHoldState())
        StartDyingHold();
    SstStateMachine::ProcessSubRate();
    const int64_t level = GetLevel();
    block->level = static_cast<int32_t>(std::min<int64_t>((level * level) >> 29, 0x7FFFFFFF));
    if (IsStolen())
        block->stolen = 1;
}

void Performance::HandleMidiMessage(const MidiMessageContext& context, const SubRateMidiMessage& raw)
{
    if (raw.size == 0 || raw.bytes == nullptr || raw.bytes[0] >= 0xF0)
        return;
    const MidiMessage message(raw.bytes, static_cast<int>(raw.size));
    if (GetSstState() != SstStateActive && !message.ShouldHandleWhenDying())
        return;
    mChannelValues.GetMutableChannelValues().HandleMidiMessage(context.device, message);
    for (int i = 0; i < mAudioInputs.GetNumChildObjects(); ++i)
        mAudioInputs.GetChannel(i)->HandleMidiMessage(context.device, message);
    for (int i = 0; i < mAudioOutputs.GetNumChildObjects(); ++i)
        mAudioOutputs.GetChannel(i)->HandleMidiMessage(context.device, message);
    if (GetSstState() == SstStateDyingSustain && CanEnterDyingHoldState())
        StartDyingHold();
}

void Performance::SignalsAdded(int /*index*/, int /*count*/)
{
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
