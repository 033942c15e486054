/*
 * Links the Depth and Control knobs to parameters of the insert effect on the section's aux track,
 * in both directions. A knob change arrives in SubHandleEffectParameterChanged and is driven on to
 * the target; after a recall or type change the target's value is read back into the knob, with
 * mReadingBackKnob set so that it does not echo to the target. The constructor loads one preset
 * per type, split into a rack and a modulator list under the same index. EffectSection adds a wah
 * sweep mode that follows the control pedal, and keeps the track enabled when the effect is
 * switched off.
 */
#include "M27350EffectSection.h"

#include "Bank/AuxTrack.h"
#include "Bank/Track.pb.h"
#include "Bank/TrackEffectRack.pb.h"
#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "Parameter/ParameterControlTaper.h"
#include "Storage/StorableObjectBase.h"
#include "SubRate/Components/Modulator/Modulator.pb.h"
#include "SubRate/Fx/EffectAlgorithmBase.h"
#include "application/Products/M27350/ServerObject/Components/Controllers/M27350Keyboard.h"

namespace Quorvane::M27350
{
namespace
{
const ParameterDescriptor* KnobPercentDescriptor()
{
    return &*PercentParameterDescriptor::UnsignedNonModulatableInstance;
}

const FixedStringListParameterDescriptor& EffectTypeDescriptor()
{
    static const FixedStringListParameterDescriptor descriptor(
        "M27350 Effect Type", EffectSection::kTypeNames, EffectSection::kNumTypes);
    return descriptor;
}

// UpdateWahSweepMode writes "Sweep Mode" for these two algorithms and leaves others alone.
constexpr int kVintageCustomWahAlgorithm = 82;
constexpr int kWahAutoWahAlgorithm = 86;
} // namespace

// Targets run from 0 to 10000 and the law is a straight line: position 0.25 gives 2500, and 7500
// read back gives 0.75.
const ParameterControlTaper& EffectSectionBase::GetKnobTaper()
{
    static const PiecewiseLinearParameterControlTaper taper = []
    {
        PiecewiseLinearParameterControlTaper t;
        t.AddBreakPoint(0.0f, ParameterValue(0));
        t.AddBreakPoint(0.5f, ParameterValue(5000));
        t.AddBreakPoint(1.0f, ParameterValue(10000));
        return t;
    }();
    return taper;
}

EffectSectionBase::EffectSectionBase(const std::string& presetFolder, int trackIndex, const char* name,
                                     const char* const* presetNames, int numPresets,
                                     const ParameterDescriptor* effectTypeDescriptor, int defaultEffectType,
                                     bool trackSwitch)
    : AuxSingleEffectSectionBase(presetFolder, trackIndex, name, presetNames, numPresets,
                                 effectTypeDescriptor, defaultEffectType, trackSwitch)
{
    RegisterParameter(mKnob.depth, "Depth", KnobPercentDescriptor(), ParameterValue(50), Enabled);
    RegisterParameter(mKnob.control, "Control", KnobPercentDescriptor(), ParameterValue(50), Enabled);
    // Runs last because it needs the preset count and folder held by the base. The qualified name
    // makes plain that no derived override can run during construction.
    EffectSectionBase::LoadEffectSettings(presetNames);
}

// The knobs are members of this object, so they leave the child list before they are destroyed.
// Each index is looked up just before its removal, as taking one child out may shift the other.
EffectSectionBase::~EffectSectionBase()
{
    StopMuteTimer();
    mPresetModulators.clear();
    mDepthList.targets.clear();
    mControlList.targets.clear();
    RemoveChildObject(GetIndexOfChildObject(&mKnob.control), 1, false);
    RemoveChildObject(GetIndexOfChildObject(&mKnob.depth), 1, false);
}

// Reads one file per type, such as "CHORUS.track" in the preset folder. A null name, a failed read
// or a track without an aux part still adds an empty rack and an empty list, so both vectors stay
// indexed by type.
void EffectSectionBase::LoadEffectSettings(const char* const* names)
{
    std::vector<std::unique_ptr<TavuProtocolMessage::TrackEffectRack>> presets;
    std::vector<std::unique_ptr<ModulatorList>> modulators;
    for (int i = 0; i < GetNumPresets(); ++i)
    {
        auto rack = std::make_unique<TavuProtocolMessage::TrackEffectRack>();
        auto list = std::make_unique<ModulatorList>();
        TavuProtocolMessage::Track track;
        if (names != nullptr && names[i] != nullptr &&
            StorableObjectBase::ReadFromFileStatic(GetPresetFolder() + "/" + names[i] + ".track", track,
                                                   "Track", 0, nullptr) &&
            track.has_aux_track())
        {
            *rack = track.aux_track().effect_rack();
            *list = track.aux_track().modulator();
        }
        presets.push_back(std::move(rack));
        modulators.push_back(std::move(list));
    }
    SetPresets(std::move(presets));
    mPresetModulators = std::move(modulators);
}

// Null for a type out of range. The list stays owned by mPresetModulators, so the pointer ends
// with the next LoadEffectSettings.
const EffectSectionBase::ModulatorList* EffectSectionBase::GetPresetModulators(int type) const
{
    if (type < 0 || type >= static_cast<int>(mPresetModulators.size()))
        return nullptr;
    return mPresetModulators[type].get();
}

// The target list is rebuilt only when the type differs from the one it was built for; the Connect
// call is what fills it. If the list has no entry at the index, the knob falls back to effect
// parameter 0 for depth or 1 for control.
Object* EffectSectionBase::GetKnobTarget(EffectParamList& list, int type, int index, bool depth)
{
    if (type != list.type)
    {
        list.targets.clear();
        if (depth)
            ConnectDepthParameters();
        else
            ConnectControlParameters();
        list.type = type;
    }
    if (index >= 0 && index < static_cast<int>(list.targets.size()))
        return list.targets[index];
    return GetEffectParameter(depth ? 0 : 1);
}

Object* EffectSectionBase::GetDepthParameter(int type, int index)
{
    return GetKnobTarget(mDepthList, type, index, true);
}

Object* EffectSectionBase::GetControlParameter(int type, int index)
{
    return GetKnobTarget(mControlList, type, index, false);
}

// Looks the name up inside the first insert effect. A name that is not found adds nothing, so
// later targets move down to a lower index.
void EffectSectionBase::AddKnobTarget(EffectParamList& list, const char* name)
{
    TrackEffectRack* rack = GetAuxTrackEffectRack();
    if (rack == nullptr || name == nullptr || rack->GetInsertEffects().GetNumChildObjects() == 0)
        return;
    const std::string path = std::string("|Object|") + name;
    if (Object* found = rack->GetInsertEffects().GetChild(0)->GetMutableChildObjectByPath(path.c_str()))
        list.targets.push_back(found);
}

void EffectSectionBase::AddDepthParameter(const char* name)
{
    AddKnobTarget(mDepthList, name);
}

void EffectSectionBase::AddControlParameter(const char* name)
{
    AddKnobTarget(mControlList, name);
}

// Knob and target have different ranges, so the value passes through a control position: the
// knob's descriptor gives it and the shared taper turns it into the target's value.
void EffectSectionBase::DriveKnobTarget(IntParameter& knob, Object* target)
{
    if (target == nullptr)
        return;
    const float p = knob.GetParameterDescriptor()->TransformValueToControlPosition(knob.GetValue());
    target->SetValue(GetKnobTaper().TransformControlPositionToValue(p), ChangeTypeUser, false);
}

void EffectSectionBase::RecallKnob(IntParameter& knob, Object* target)
{
    if (target == nullptr)
        return;
    // A target holding another kind of value leaves the knob where it was.
    const ParameterValue value = target->GetValue();
    if (value.GetType() != ParameterValue::TypeInt32)
        return;
    const float p = GetKnobTaper().TransformValueToControlPosition(value);
    SetKnobQuietly(knob, knob.GetParameterDescriptor()->TransformControlPositionToValue(p));
}

// The guard covers change notices delivered while SetValue runs. The earlier flag is restored
// rather than cleared, so a nested call does not end the quiet period of the outer one.
void EffectSectionBase::SetKnobQuietly(IntParameter& knob, const ParameterValue& value)
{
    const bool previous = mReadingBackKnob;
    mReadingBackKnob = true;
    knob.SetValue(value, ChangeTypeInternal, false);
    mReadingBackKnob = previous;
}

void EffectSectionBase::HandleDepthParameters()
{
    DriveKnobTarget(mKnob.depth, GetDepthParameter(0, 0));
}

void EffectSectionBase::HandleControlParameters()
{
    DriveKnobTarget(mKnob.control, GetControlParameter(0, 0));
}

void EffectSectionBase::RecallDepth()
{
    RecallKnob(mKnob.depth, GetDepthParameter(0, 0));
}

void EffectSectionBase::RecallControl()
{
    RecallKnob(mKnob.control, GetControlParameter(0, 0));
}

void EffectSectionBase::PreSettingsRecallEffectParameters()
{
    mTypeUpdate = 1;
}

// The flag is cleared before the knobs are read back, because an override of RecallDepth may treat
// recalled settings and a new type differently. UpdateEffectParameters sets it for the same
// reason.
void EffectSectionBase::RecallEffectParameters(int /*type*/)
{
    mTypeUpdate = 0;
    RecallDepth();
    RecallControl();
}

void EffectSectionBase::UpdateEffectParameters(int /*type*/)
{
    mTypeUpdate = 1;
    RecallDepth();
    RecallControl();
}

bool EffectSectionBase::SubHandleEffectParameterChanged(Object* object, ChangeType /*changeType*/)
{
    // A read-back counts as handled, otherwise the rounded knob value would be written over the
    // target it came from.
    if ((object == &mKnob.depth || object == &mKnob.control) && mReadingBackKnob)
        return true;
    if (object == &mKnob.depth)
    {
        HandleDepthParameters();
        return true;
    }
    if (object == &mKnob.control)
    {
        HandleControlParameters();
        return true;
    }
    return false;
}

// A preset without modulators leaves those of the track as they are.
void EffectSectionBase::PreSettingsUpdateEffectSettings(int type)
{
    const ModulatorList* modulators = GetPresetModulators(type);
    AuxTrack* track = GetTrack();
    if (modulators == nullptr || modulators->empty() || track == nullptr)
        return;
    track->GetTrackModulators().Recall(*modulators);
}

// The names are also the preset file names, so renaming a type changes which file is loaded.
const char* const EffectSection::kTypeNames[kNumTypes] = {"CHORUS", "PHASER", "FLANGER",
                                                          "COMP",   "DRIVE",  "WAH"};

EffectSection::EffectSection(const std::string& presetFolder)
    : EffectSectionBase(presetFolder, kTrackIndex, "Effect", kTypeNames, kNumTypes, &EffectTypeDescriptor(),
                        0, false)
{
}

EffectSection::~EffectSection()
{
    // The listeners are removed before this object goes, or the pedal parameters would notify a
    // destroyed section.
    StopMuteTimer();
    ReleasePedal();
}

void EffectSection::ReleasePedal()
{
    if (mPedalConnected != nullptr)
        mPedalConnected->RemoveListener(this);
    if (mPedalTarget != nullptr)
        mPedalTarget->RemoveListener(this);
    mPedalConnected = nullptr;
    mPedalTarget = nullptr;
}

void EffectSection::Initialize(Keyboard& keyboard)
{
    // A second call must first let go of the earlier keyboard's parameters, or this section would
    // stay registered with them.
    ReleasePedal();
    mPedalConnected = &keyboard.GetControlPedal().GetConnectedParameter();
    mPedalTarget = &keyboard.GetControlPedalTarget();
    mPedalConnected->AddListener(this);
    mPedalTarget->AddListener(this);
}

// Sweep is 1 only when the pedal is connected and its target is Auto; unplugging it or choosing
// another target gives 0, as does having no keyboard yet. Nothing is written unless the wah type
// is selected and its effect is loaded in the first slot.
void EffectSection::UpdateWahSweepMode()
{
    if (GetEffectType().GetInt() != kWahType)
        return;
    TrackEffectRack* rack = GetAuxTrackEffectRack();
    if (rack == nullptr || rack->GetInsertEffects().GetNumChildObjects() == 0)
        return;
    DynamicInsertEffect* slot = rack->GetInsertEffects().GetChild(0);
    EffectBase* effect = slot != nullptr ? slot->GetEffect() : nullptr;
    if (effect == nullptr || effect->GetEffectAlgorithm() == nullptr)
        return;
    const bool connected = mPedalConnected != nullptr &&
                           mPedalConnected->GetValue().GetType() == ParameterValue::TypeInt32 &&
                           mPedalConnected->GetValue().GetInt32() != 0;
    const bool autoTarget = mPedalTarget != nullptr &&
                            mPedalTarget->GetValue().GetType() == ParameterValue::TypeInt32 &&
                            mPedalTarget->GetValue().GetInt32() == Keyboard::ControlPedalTargetAuto;
    const int sweep = connected && autoTarget ? 1 : 0;
    const int algorithm = static_cast<int>(effect->GetEffectAlgorithm()->GetEffectAlgorithmType());
    if (algorithm != kVintageCustomWahAlgorithm && algorithm != kWahAutoWahAlgorithm)
        return;
    if (Object* mode = effect->GetMutableChildObject("Sweep Mode"))
        mode->SetValue(ParameterValue(sweep), ChangeTypeInternal, false);
}

// Controller 11 is expression in MIDI; its enable on the track's mixer is turned off here.
void EffectSection::SubUpdateTrack()
{
    if (AuxTrack* track = GetTrack())
        track->GetMixerMidiControl().GetEnableCc11().SetValue(ParameterValue(0), ChangeTypeInternal, false);
}

// The sweep mode is set before the base class reads the knobs back from the effect.
void EffectSection::UpdateEffectParameters(int type)
{
    UpdateWahSweepMode();
    EffectSectionBase::UpdateEffectParameters(type);
}

void EffectSection::UpdateTrackChild()
{
    // The base goes first, since the sweep mode is looked up through the track's rack.
    EffectSectionBase::UpdateTrackChild();
    UpdateWahSweepMode();
}

void EffectSection::ObjectValueChanged(Object* object)
{
    if (object != nullptr && (object == mPedalConnected || object == mPedalTarget))
        UpdateWahSweepMode();
    else
        EffectSectionBase::ObjectValueChanged(object);
    AuxTrack* track = GetTrack();
    BoolParameter* onOff = GetInsertEffectOnOff();
    if (track == nullptr || onOff == nullptr || object != &track->GetEnable() || onOff->GetInt() != 1)
        return;
    // The track cannot run or has just been turned off while the effect is on. The effect's switch
    // takes over the off state and the track is enabled again.
    if (!track->CanEnable() || track->GetEnable().GetInt() != 1)
    {
        // This must precede the write to the track's enable: that write can bring the handler back
        // here, and with the switch already at 0 it returns early.
        onOff->SetValue(ParameterValue(0), ChangeTypeInternal, false);
        track->GetEnable().SetValue(ParameterValue(1), ChangeTypeInternal, false);
    }
}

// The object is already going, so the pointer is just dropped; otherwise ReleasePedal would later
// call RemoveListener on a deleted object.
void EffectSection::ObjectDeleted(Object* object)
{
    if (object == mPedalConnected)
        mPedalConnected = nullptr;
    else if (object == mPedalTarget)
        mPedalTarget = nullptr;
    EffectSectionBase::ObjectDeleted(object);
}
} // namespace Quorvane::M27350
