#include "ProductBase/SectionElements/Sections/AuxSingleEffectSectionBase.h"

#include "Bank/AuxTrack.h"
#include "Bank/DynamicTrack.h"
#include "Bank/TrackEffectRack.h"
#include "Bank/TrackEffectRack.pb.h"
#include "Object/ListenerRoom.h"
#include "Storage/StorableObjectBase.h"
#include "SubRate/Components/Modulator/DynamicModulator.h"
#include "SubRate/Fx/Effect.pb.h"
#include "SubRate/Fx/EffectCommon.pb.h"
#include "SubRate/Fx/EffectStorageUtil.h"
#include "SubRate/Fx/EffectTypeTable.h"

namespace Quorvane::ProductSectionElements
{
namespace
{
void SetAuxSectionValue(Object& object, int value, Object::ChangeType changeType)
{
    object.SetValue(ParameterValue(value), changeType, false);
}

DynamicInsertEffect* AuxSectionSlot(InsertEffectGroup& slots, int index)
{
    return index >= 0 && index < slots.GetNumChildObjects() ? slots.GetChild(index) : nullptr;
}
} // namespace

void AuxSingleEffectSectionBase::TemporaryTrackMuteTimer::StartTrackMute()
{
    // Not waiting: a callback in progress may itself wait for this thread.
    ++mGeneration;
    StopTimerInternal(false);
    mSection.SetTrackMute(1);
    StartTimer(kMuteDuringLoadMs);
}

void AuxSingleEffectSectionBase::TemporaryTrackMuteTimer::TimerCallback()
{
    const unsigned armed = mGeneration.load();
    StopTimerInternal(false);
    // The track is changed and deleted on the sub-rate thread only.
    RunOnSubRate(
        [this, armed]
        {
            if (mGeneration.load() == armed)
                mSection.SetTrackMute(0);
        });
}

AuxSingleEffectSectionBase::AuxSingleEffectSectionBase(const std::string& presetFolder, int trackIndex,
                                                       const char* name, const char* const* presetNames,
                                                       int numPresets,
                                                       const ParameterDescriptor* effectTypeDescriptor,
                                                       int defaultEffectType, bool trackSwitch)
    : SectionListenTrackChangeBase(trackIndex, name, true), mPresetFolder(presetFolder),
      mNumPresets(numPresets < 0 ? 0 : numPresets),
      mPresetNames(presetNames), mEffect{trackIndex, trackSwitch, {}, {}}
{
    if (!trackSwitch)
        RegisterParameter(mInsertEffectOnOff, "Insert Effect On/Off",
                          &BoolParameterDescriptor::NonModulatableInstance, ParameterValue(1), Enabled);
    RegisterParameter(mEffect.effectType, "Effect Type", effectTypeDescriptor,
                      ParameterValue(defaultEffectType), Enabled);
    GetSectionVolume().SetEnabled(false);
    AuxSingleEffectSectionBase::LoadEffectSettings(presetNames);
    mInsertsPreparation.Start();
}

AuxSingleEffectSectionBase::~AuxSingleEffectSectionBase()
{
    StopMuteTimer();
    UnbindInsertEffects();
    mEffect.presets.clear();
    if (!mEffect.trackSwitch)
        RemoveChildObject(GetIndexOfChildObject(&mInsertEffectOnOff), 1, false);
    RemoveChildObject(GetIndexOfChildObject(&mEffect.effectType), 1, false);
}

void AuxSingleEffectSectionBase::LoadEffectSettings(const char* const* names)
{
    std::vector<std::unique_ptr<TavuProtocolMessage::TrackEffectRack>> presets;
    for (int i = 0; i < mNumPresets; ++i)
    {
        auto preset = std::make_unique<TavuProtocolMessage::TrackEffectRack>();
        if (names != nullptr && names[i] != nullptr)
        {
            const std::string path = mPresetFolder + "/" + names[i] + ".trackeffectrack";
            if (!StorableObjectBase::ReadFromFileStatic(path, *preset, "TrackEffectRack", 0, nullptr))
                preset->Clear();
        }
        presets.push_back(std::move(preset));
    }
    SetPresets(std::move(presets));
}

void AuxSingleEffectSectionBase::SetPresets(
    std::vector<std::unique_ptr<TavuProtocolMessage::TrackEffectRack>> presets)
{
    presets.resize(static_cast<std::size_t>(mNumPresets));
    for (auto& preset : presets)
        if (!preset)
            preset = std::make_unique<TavuProtocolMessage::TrackEffectRack>();
    mEffect.presets = std::move(presets);
}

void AuxSingleEffectSectionBase::PrepareInsertsBinding(Performance& performance, ListenerRoom& room) const
{
    if (auto* track = dynamic_cast<AuxTrack*>(TrackAt(performance, GetTrackIndex())))
        room.Add(&track->GetEffectRack().GetInsertEffects(), kBindingRoom);
}

AuxTrack* AuxSingleEffectSectionBase::GetTrack() const
{
    if (GetTrackType() != TrackTypeAux)
        return nullptr;
    return dynamic_cast<AuxTrack*>(GetCurrentTrack());
}

TrackEffectRack* AuxSingleEffectSectionBase::GetAuxTrackEffectRack() const
{
    AuxTrack* track = GetTrack();
    return track != nullptr ? &track->GetEffectRack() : nullptr;
}

Object* AuxSingleEffectSectionBase::GetEffectParameter(int index) const
{
    return GetEffectParameter(GetTrack(), index);
}

Object* AuxSingleEffectSectionBase::GetEffectParameter(AuxTrack* auxTrack, int index)
{
    if (auxTrack == nullptr)
        return nullptr;
    const CommonModulatorList& list = auxTrack->GetModulators();
    if (index < 0 || index >= list.GetNumChildObjects())
        return nullptr;
    DynamicModulator* slot = list.GetModulator(index);
    if (slot == nullptr || slot->GetType() != ModulatorTypeNumberGenerator || slot->GetModulator() == nullptr)
        return nullptr;
    return slot->GetModulator()->GetMutableChildObject("Value");
}

int AuxSingleEffectSectionBase::GetCurrentEffectTypeByName(TrackEffectRack* rack) const
{
    if (rack == nullptr)
        return -1;
    DynamicInsertEffect* slot = AuxSectionSlot(rack->GetInsertEffects(), 0);
    if (slot == nullptr)
        return -1;
    const ParameterValue value = slot->GetNameParameter().GetValue();
    const std::string name = value.IsString() ? value.GetString() : std::string();
    for (int i = 0; i < static_cast<int>(mEffect.presets.size()); ++i)
    {
        const TavuProtocolMessage::TrackEffectRack& preset = *mEffect.presets[i];
        if (preset.effect_size() > 0 && preset.effect(0).name() == name)
            return i;
    }
    return -1;
}

int AuxSingleEffectSectionBase::GetCurrentEffectTypeByType(TrackEffectRack* rack) const
{
    if (rack == nullptr)
        return -1;
    DynamicInsertEffect* slot = AuxSectionSlot(rack->GetInsertEffects(), 0);
    if (slot == nullptr)
        return -1;
    const ParameterValue stored = slot->GetTypeParameter().GetValueForStorage();
    if (stored.GetType() != ParameterValue::TypeInt32)
        return -1;
    for (int i = 0; i < static_cast<int>(mEffect.presets.size()); ++i)
    {
        const TavuProtocolMessage::TrackEffectRack& preset = *mEffect.presets[i];
        if (preset.effect_size() > 0 &&
            static_cast<int>(preset.effect(0).effect_type_case()) == stored.GetInt32())
            return i;
    }
    return -1;
}

void AuxSingleEffectSectionBase::SetInsertEffectEnable(TavuProtocolMessage::TrackEffectRack& rack, bool on)
{
    rack.mutable_eq()->mutable_enable()->set_value(on);
    for (TavuProtocolMessage::Effect& effect : *rack.mutable_effect())
    {
        const int number = static_cast<int>(effect.effect_type_case());
        if (number == 0 || number == EffectTypeTable::kBypassFieldNumber)
            continue;
        const google::protobuf::FieldDescriptor* field =
            TavuProtocolMessage::Effect::descriptor()->FindFieldByNumber(number);
        if (field == nullptr || field->type() != google::protobuf::FieldDescriptor::TYPE_MESSAGE)
            continue;
        google::protobuf::Message* sub = effect.GetReflection()->MutableMessage(&effect, field);
        if (const google::protobuf::FieldDescriptor* f =
                EffectStorageUtil::FindEffectCommonField(sub->GetDescriptor()))
            if (auto* common = dynamic_cast<TavuProtocolMessage::EffectCommon*>(
                    sub->GetReflection()->MutableMessage(sub, f)))
                common->mutable_enable()->set_value(on);
    }
}

void AuxSingleEffectSectionBase::UpdateInsertEffectEnable(TrackEffectRack* rack)
{
    if (rack == nullptr)
        return;
    DynamicInsertEffect* slot = AuxSectionSlot(rack->GetInsertEffects(), 0);
    EffectBase* effect = slot != nullptr ? slot->GetEffect() : nullptr;
    if (effect == nullptr || !effect->HasEnableParameter())
        return;
    const bool on = mEffect.trackSwitch ? true : JudgeEffectEnable();
    SetAuxSectionValue(effect->GetEnableParameter(), on ? 1 : 0, ChangeTypeUser);
}

bool AuxSingleEffectSectionBase::JudgeEffectEnable() const
{
    AuxTrack* track = GetTrack();
    if (track == nullptr)
        return false;
    const bool trackOn = mEffect.trackSwitch && track->CanEnable() && track->GetEnable().GetInt() == 1;
    InsertEffectGroup& slots = track->GetEffectRack().GetInsertEffects();
    if (slots.GetNumChildObjects() == 0)
        return trackOn;
    DynamicInsertEffect* slot = AuxSectionSlot(slots, 0);
    EffectBase* effect = slot != nullptr ? slot->GetEffect() : nullptr;
    if (effect == nullptr)
        return false;
    return mEffect.trackSwitch ? trackOn : effect->IsEffectEnabled();
}

bool AuxSingleEffectSectionBase::SubJudgeSectionEnable()
{
    return mEffect.trackSwitch ? JudgeEffectEnable() : true;
}

void AuxSingleEffectSectionBase::SetSectionEnable()
{
    if (AuxTrack* track = GetTrack())
        SetAuxSectionValue(track->GetEnable(), 1, ChangeTypeUser);
    SubSetTrackEnable(true);
}

void AuxSingleEffectSectionBase::SetSectionDisable()
{
    if (AuxTrack* track = GetTrack())
        SetAuxSectionValue(track->GetEnable(), 0, ChangeTypeUser);
    SubSetTrackEnable(false);
}

void AuxSingleEffectSectionBase::RecallEffect()
{
    RunOnSubRate([this] { RecallEffectOnSubRate(); });
}

void AuxSingleEffectSectionBase::RecallEffectOnSubRate()
{
    TrackEffectRack* rack = GetAuxTrackEffectRack();
    if (rack == nullptr)
        return;
    DynamicInsertEffect* slot = AuxSectionSlot(rack->GetInsertEffects(), 0);
    EffectBase* effect = slot != nullptr ? slot->GetEffect() : nullptr;
    if (effect == nullptr)
        return;
    PreSettingsRecallEffectParameters();
    const int type = GetCurrentEffectType(rack);
    if (type < 0)
        return;
    if (!mEffect.trackSwitch && effect->HasEnableParameter())
        SetAuxSectionValue(mInsertEffectOnOff, effect->GetEnableParameter().GetInt(), ChangeTypeInternal);
    SetAuxSectionValue(mEffect.effectType, type, ChangeTypeInternal);
    RecallEffectParameters(type);
}

void AuxSingleEffectSectionBase::UpdateTrackChild()
{
    BindInsertEffects();
    RecallEffectOnSubRate();
}

void AuxSingleEffectSectionBase::BindInsertEffects()
{
    TrackEffectRack* rack = GetAuxTrackEffectRack();
    InsertEffectGroup* list = rack != nullptr ? &rack->GetInsertEffects() : nullptr;
    if (list == mInsertEffects)
        return;
    UnbindInsertEffects();
    mInsertEffects = list;
    if (mInsertEffects != nullptr)
        mInsertEffects->AddListener(this);
}

void AuxSingleEffectSectionBase::UnbindInsertEffects()
{
    if (mInsertEffects != nullptr)
        mInsertEffects->RemoveListener(this);
    mInsertEffects = nullptr;
}

void AuxSingleEffectSectionBase::UpdateEffect()
{
    RunOnSubRate([this] { LoadPreset(GetAuxTrackEffectRack()); });
}

void AuxSingleEffectSectionBase::UpdateEffect(TrackEffectRack* rack)
{
    // One sub-rate task: the performance cannot go while its track loads.
    RunOnSubRate([this, rack] { LoadPreset(rack); });
}

void AuxSingleEffectSectionBase::LoadPreset(TrackEffectRack* rack)
{
    if (GetTrack() == nullptr || rack == nullptr || rack != GetAuxTrackEffectRack())
        return;
    if (mEffect.trackSwitch)
        mMuteTimer.StartTrackMute();
    const int type = mEffect.effectType.GetInt();
    PreSettingsUpdateEffectSettings(type);

    TavuProtocolMessage::TrackEffectRack preset;
    if (type >= 0 && type < static_cast<int>(mEffect.presets.size()))
        preset = *mEffect.presets[type];
    InsertEffectGroup& slots = rack->GetInsertEffects();
    const int numSlots = slots.GetNumChildObjects();
    for (int i = 0; i < numSlots; ++i)
    {
        DynamicInsertEffect* slot = AuxSectionSlot(slots, i);
        if (slot == nullptr)
            continue;
        auto& typeParameter = slot->GetTypeParameter();
        if (i >= preset.effect_size())
        {
            SetAuxSectionValue(typeParameter, 0, ChangeTypeUser);
            continue;
        }
        const TavuProtocolMessage::Effect& effect = preset.effect(i);
        const ParameterValue converted = typeParameter.GetParameterDescriptor()->ConvertValueFromStorage(
            ParameterValue(static_cast<int32_t>(effect.effect_type_case())));
        if (converted.GetType() == ParameterValue::TypeInt32)
            SetAuxSectionValue(typeParameter, converted.GetInt32(), ChangeTypeUser);
        slot->Recall(effect);
    }
    rack->GetEQ().Recall(preset.has_eq() ? preset.eq()
                                         : TavuProtocolMessage::ThreeBandEQ::default_instance());

    if (type >= 0)
    {
        SetAuxSectionValue(mEffect.effectType, type, ChangeTypeInternal);
        UpdateEffectParameters(type);
    }
    if (!mEffect.trackSwitch)
    {
        if (AuxTrack* track = GetTrack())
            SetAuxSectionValue(track->GetEnable(), 1, ChangeTypeInternal);
    }
    else
    {
        mMuteTimer.StartTimer(kMuteAfterLoadMs);
    }
}

void AuxSingleEffectSectionBase::SetAllInsertEffectsEnable(bool on)
{
    TrackEffectRack* rack = GetAuxTrackEffectRack();
    if (rack == nullptr)
        return;
    InsertEffectGroup& slots = rack->GetInsertEffects();
    const int numSlots = slots.GetNumChildObjects();
    for (int i = 0; i < numSlots; ++i)
    {
        DynamicInsertEffect* slot = AuxSectionSlot(slots, i);
        EffectBase* effect = slot != nullptr ? slot->GetEffect() : nullptr;
        if (effect != nullptr && effect->HasEnableParameter())
            SetAuxSectionValue(effect->GetEnableParameter(), on ? 1 : 0, ChangeTypeUser);
    }
}

bool AuxSingleEffectSectionBase::HandleEffectParameterChanged(Object* object, ChangeType changeType)
{
    bool handled = false;
    RunOnSubRate([&] { handled = ReactToEffectParameter(object, changeType); });
    return handled;
}

bool AuxSingleEffectSectionBase::ReactToEffectParameter(Object* object, ChangeType changeType)
{
    if (GetTrack() == nullptr)
        return false;
    const bool typeChanged = object == &mEffect.effectType;
    if (!mEffect.trackSwitch)
    {
        if (object == &mInsertEffectOnOff)
            SetAllInsertEffectsEnable(mInsertEffectOnOff.GetInt() == 1);
        else if (typeChanged)
        {
            LoadPreset(GetAuxTrackEffectRack());
            SetAllInsertEffectsEnable(mInsertEffectOnOff.GetInt() == 1);
        }
    }
    else if (typeChanged)
    {
        LoadPreset(GetAuxTrackEffectRack());
    }
    const bool handled = SubHandleEffectParameterChanged(object, changeType);
    return typeChanged || handled;
}

void AuxSingleEffectSectionBase::SubObjectValueChanged(Object* object)
{
    HandleEffectParameterChanged(object, ChangeTypeInternal);
}

void AuxSingleEffectSectionBase::SubHandleChildValueChanged(Object* child, ChangeType changeType)
{
    HandleEffectParameterChanged(child, changeType);
}

void AuxSingleEffectSectionBase::SetTrackMute(int mute)
{
    if (AuxTrack* track = GetTrack())
        SetAuxSectionValue(track->GetMute(), mute, ChangeTypeInternal);
}

void AuxSingleEffectSectionBase::ObjectDeleted(Object* object)
{
    if (object == mInsertEffects)
        mInsertEffects = nullptr;
    SectionListenTrackChangeBase::ObjectDeleted(object);
}

void AuxSingleEffectSectionBase::ChildChanged(Object* object, int index, Object* oldChild)
{
    if (object != nullptr && object == mInsertEffects)
        RecallEffect();
    else
        SectionListenTrackChangeBase::ChildChanged(object, index, oldChild);
}

void AuxSingleEffectSectionBase::ChildAdded(Object* object, int index, int count)
{
    if (object != nullptr && object == mInsertEffects)
        RecallEffect();
    else
        SectionListenTrackChangeBase::ChildAdded(object, index, count);
}

void AuxSingleEffectSectionBase::ChildRemoved(Object* object, int index, int count)
{
    if (object != nullptr && object == mInsertEffects)
        RecallEffect();
    else
        SectionListenTrackChangeBase::ChildRemoved(object, index, count);
}

void AuxSingleEffectSectionBase::ChildRearranged(Object* object, const std::vector<int>& newPositions)
{
    if (object != nullptr && object == mInsertEffects)
        RecallEffect();
    else
        SectionListenTrackChangeBase::ChildRearranged(object, newPositions);
}
} // namespace Quorvane::ProductSectionElements
