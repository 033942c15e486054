/*
 * Runs the control side of an acoustic piano patch: it registers the parameters, turns a note-on
 * into voice states, stores and recalls settings, and keeps the piano type and pan in step with
 * their selectors. A note-on enters DoAppendRequiredVoiceInfo, which picks sample layers from
 * biased velocity and pedals, appends a state for the struck key and may call
 * AppendResonanceVoiceInfo for other keys that ring along. Parameter edits arrive in
 * HandleChildValueChanged, edits to the piano type or output in the listener methods;
 * mCopyingPianoType keeps a type copy from looping between them. A mutex-guarded list of live
 * patches carries the class-wide edit switch.
 */
#include "SubRate/VoiceModels/VLD1/ProgramPatchVLD1.h"

#include "Bank/Program.h"
#include "Bank/SoundingInstrumentTrackData.h"
#include "Bank/VoiceAssignmentSettings.h"
#include "MIDI/ChannelValues.h"
#include "MIDI/MidiMessage.h"
#include "Parameter/Descriptors/DatabaseSelectorParameterDescriptors.h"
#include "Parameter/Descriptors/GainParameterDescriptors.h"
#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "SubRate/Modulation/SharedModulationSources.h"
#include "SubRate/VoiceModels/VLD1/VldResonance.h"
#include "SubRate/VoiceModels/VLD1/VoiceModelVLD1.h"
#include "SubRate/VoiceModels/VldVoiceInitialState.h"
#include "SubRate/VoiceModels/Voice.h"
#include "SubRate/VoiceModels/VoiceInitialState.h"
#include "SubRate/VoiceModels/VoiceModelPatchCommon.pb.h"
#include "Util/FixedPoint.h"

#include <Poco/UUID.h>

#include <algorithm>
#include <string>

namespace Quorvane
{
// A note-on's room holds one patch's states past its limit.
static_assert(1 + VldResonanceVoiceList::kMaxEntries <= kMaxStatesPerPatchNote);

namespace
{
constexpr int kMaxVelocity = 127;
constexpr int kUuidSize = 16;

// The on/off parameters share this modulatable descriptor, so a switch can have modulation routes;
// that is why the note-on code reads several of them through their modulated value.
const ParameterDescriptor* Switch()
{
    return &*BoolParameterDescriptor::ModulatableInstance;
}

// The zone with the lowest bottom velocity: the first below 127, then any
// strictly lower one; 0 for a set without zones.
int FindSoftestZone(MultiSampleSet& set)
{
    // Null zones are skipped, and on a tie the earlier zone stays because the comparison is
    // strict: bottoms of 40, 1 and 1 give index 1.
    int found = -1;
    int lowest = kMaxVelocity;
    for (int i = 0; i < set.GetNumVelocityZones(); ++i)
    {
        MultiSampleSetVelocityZone* zone = set.GetVelocityZone(i);
        if (zone == nullptr)
            continue;
        const int bottom = zone->GetVelocityZone().GetBottom();
        if (bottom < lowest)
        {
            lowest = bottom;
            found = i;
        }
    }
    // The fallback to 0 also covers a set whose zones all start at 127. Index 0 need not exist, so
    // the caller has to check it against the zone count, as ZoneTopVelocity does.
    return found < 0 ? 0 : found;
}

// Accepts an index past the end, which FindSoftestZone yields for an empty set, and answers 127
// for it and for a null zone.
int ZoneTopVelocity(MultiSampleSet& set, int index)
{
    MultiSampleSetVelocityZone* zone =
        index < set.GetNumVelocityZones() ? set.GetVelocityZone(index) : nullptr;
    return zone != nullptr ? zone->GetVelocityZone().GetTop() : kMaxVelocity;
}

MultiSampleSet& SetOf(VldOsc& osc, bool unaCorda)
{
    return unaCorda ? osc.GetUnaCordaMultiSampleSet() : osc.GetMultiSampleSet();
}
} // namespace

// --- the stereo perspective descriptor ---------------------------------------------------

constinit const ParameterDescriptorVLDStereoPerspective::StorageConverter
    ParameterDescriptorVLDStereoPerspective::sStorageConverter{{
        {Player, "Player", TavuProtocolMessage::VLD1Model::PLAYER},
        {Audience, "Audience", TavuProtocolMessage::VLD1Model::AUDIENCE},
    }};

// The names handed to the base come from the same table that maps the enum to its stored values,
// so a new perspective needs a table row as well as an enum entry.
ParameterDescriptorVLDStereoPerspective::ParameterDescriptorVLDStereoPerspective()
    : FixedStringListParameterDescriptor("VLD Stereo Perspective", sStorageConverter.GetNames(),
                                         NumPerspectives, &sStorageConverter, true)
{
}

QUORVANE_SHARED_INSTANCE(ParameterDescriptorVLDStereoPerspective, ParameterDescriptorVLDStereoPerspective,
                         Instance);

// --- class-wide state --------------------------------------------------------------------

std::vector<ProgramPatchVLD1*> ProgramPatchVLD1::mInstances;
// Guards both mInstances and mEnablePianoTypeEdit. It is not recursive, so code that holds it must
// not create or destroy a piano patch or call the two edit-switch functions.
std::mutex ProgramPatchVLD1::mInstancesMutex;
// Starts off. A new patch takes the value over at the end of its constructor; later changes are
// pushed to live patches by SetEnablePianoTypeEdit.
bool ProgramPatchVLD1::mEnablePianoTypeEdit = false;
// The four model-specific sources exist once for all piano patches;
// GetVoiceModelSpecificVoiceModulator hands out pointers to these objects, so nothing that belongs
// to one patch or voice can be kept in them.
const ModulationSourceVLD1AmpEG ProgramPatchVLD1::mModulationSourceAmpEG;
const ModulationSourceVLD1FilterFrequencyNoteTable
    ProgramPatchVLD1::mModulationSourceFilterFrequencyNoteTable;
const ModulationSourceVLD1PitchNoteTable ProgramPatchVLD1::mModulationSourcePitchNoteTable;
const ModulationSourceVLD1AmpLevelNoteTable ProgramPatchVLD1::mModulationSourceAmpLevelNoteTable;

const ParameterDescriptor& ProgramPatchVLD1::GetStereoPerspectiveDescriptor()
{
    return *ParameterDescriptorVLDStereoPerspective::Instance;
}

// Built on the first call and never deleted, so the reference stays valid for parameters that are
// torn down late at exit. The range runs from -48 to +6 dB.
const ParameterDescriptor& ProgramPatchVLD1::GetLevelDescriptor()
{
    static const auto& instance = *new GainDecibelParameterDescriptor("Level", -48.0f, 6.0f, true);
    return instance;
}

const ParameterDescriptor& ProgramPatchVLD1::GetVolumeDescriptor()
{
    static const auto& instance =
        *new MinusInfinityGainDecibelParameterDescriptor("PanOutput Level", 0.0f, false);
    return instance;
}

// The lock is held for the whole walk: a patch takes itself off the list under the same lock at
// the start of its destructor, so no pointer in the list can go stale here. Setting the value it
// already has touches no patch.
void ProgramPatchVLD1::SetEnablePianoTypeEdit(bool enable)
{
    std::lock_guard lock(mInstancesMutex);
    if (enable == mEnablePianoTypeEdit)
        return;
    mEnablePianoTypeEdit = enable;
    for (ProgramPatchVLD1* patch : mInstances)
        patch->mPianoType.SetEnabled(enable);
}

bool ProgramPatchVLD1::GetEnablePianoTypeEdit()
{
    std::lock_guard lock(mInstancesMutex);
    return mEnablePianoTypeEdit;
}

// --- construction ------------------------------------------------------------------------

ProgramPatchVLD1::ProgramPatchVLD1(Program* program) : StorableServerObject(program, false), mPianoType(this)
{
    ConstructorCommon();
    // The selector works with a database row id and starts at 0. The sound itself lives in
    // mPianoType, which is filled from the selected record when this parameter changes.
    RegisterParameter(mPianoTypeSelect, "Piano Type Select",
                      DatabaseSelectorParameterDescriptor::GetSingleTypeInstance(VldPianoType::kDatabaseType),
                      ParameterValue(0LL), Enabled);
    AddChildObject(&mPianoType);

    const ParameterDescriptor* level = &GetLevelDescriptor();
    const ParameterDescriptor* signedPercent = &*PercentParameterDescriptor::SignedInstance;
    RegisterParameter(mVolume, "Volume", &GetVolumeDescriptor(), ParameterValue(0), Enabled);
    RegisterParameter(mPan, "Pan", &*PanParameterDescriptor::NonModulatableInstance, ParameterValue(0),
                      Enabled);
    RegisterParameter(mStereoPerspective, "Stereo Perspective", &GetStereoPerspectiveDescriptor(),
                      ParameterValue(0), Enabled);
    RegisterParameter(mLidPosition, "Lid Position", &*PercentParameterDescriptor::UnsignedInstance,
                      ParameterValue(100), Enabled);
    RegisterParameter(mReleaseTime, "Release Time", signedPercent, ParameterValue(0), Enabled);
    RegisterParameter(mVelocityBias, "Velocity Bias", signedPercent, ParameterValue(0), Enabled);
    RegisterParameter(mVelocityIntensity, "Velocity Intensity", signedPercent, ParameterValue(0), Enabled);
    // Damper resonance and the three noise layers start on, while string resonance and una corda
    // start off, so a fresh patch asks for a single voice state per note.
    RegisterParameter(mDamperResonance, "Damper Resonance", Switch(), ParameterValue(1), Enabled);
    RegisterParameter(mDamperResonanceLevel, "Damper Resonance Level", level, ParameterValue(0), Enabled);
    RegisterParameter(mDamperNoise, "Damper Noise", Switch(), ParameterValue(1), Enabled);
    RegisterParameter(mDamperNoiseLevel, "Damper Noise Level", level, ParameterValue(0), Enabled);
    RegisterParameter(mMechanicalNoise, "Mechanical Noise", Switch(), ParameterValue(1), Enabled);
    RegisterParameter(mMechanicalNoiseLevel, "Mechanical Noise Level", level, ParameterValue(0), Enabled);
    RegisterParameter(mNoteRelease, "Note Release", Switch(), ParameterValue(1), Enabled);
    RegisterParameter(mNoteReleaseLevel, "Note Release Level", level, ParameterValue(0), Enabled);
    RegisterParameter(mStringResonance, "String Resonance", Switch(), ParameterValue(0), Enabled);
    RegisterParameter(mStringResonanceDepth, "String Resonance Depth", level, ParameterValue(0), Enabled);
    RegisterParameter(mUseUnaCorda, "Use Una Corda", Switch(), ParameterValue(0), Enabled);

    mFilterFrequencyNoteTable.SetName("Filter Frequency Note Table");
    mPitchNoteTable.SetName("Pitch Note Table");
    mAmpLevelNoteTable.SetName("Amp Level Table");
    AddChildObject(&mFilterFrequencyNoteTable);
    AddChildObject(&mPitchNoteTable);
    AddChildObject(&mAmpLevelNoteTable);

    // Each listener added here has its matching removal in the destructor; a new one must be added
    // in both places, or the object would go on notifying a destroyed patch.
    PanOutput& output = GetPanOutput();
    output.GetLevel().AddListener(this);
    output.GetPan().AddListener(this);
    mPianoType.AddListener(this);
    mPianoType.GetResonanceAttack().AddListener(this);
    mPianoType.GetResonanceRelease().AddListener(this);
    mPianoType.GetRepedalScale().AddListener(this);
    // The output goes last, where clients expect it; one place only.
    for (int i = 0; i < GetNumChildObjects(); ++i)
        if (GetMutableChildObject(i) == &output)
        {
            // The break must follow at once: the removal shifts the later children down, so the
            // index and the loop's position no longer fit the list.
            RemoveChildObject(i, 1, false);
            break;
        }
    AddChildObject(&output);

    SetParameterEnables();
    // Joining the list comes last, when the patch is fully built, because another thread may reach
    // it from then on. Reading the switch under the same lock means a concurrent change is either
    // already visible here or finds this patch in the list.
    std::lock_guard lock(mInstancesMutex);
    mInstances.push_back(this);
    mPianoType.SetEnabled(mEnablePianoTypeEdit);
}

// Leaves the instance list first, so the edit switch can no longer reach a patch that is being
// taken apart. The inner scope frees the mutex before the listeners are removed.
ProgramPatchVLD1::~ProgramPatchVLD1()
{
    {
        std::lock_guard lock(mInstancesMutex);
        mInstances.erase(std::remove(mInstances.begin(), mInstances.end(), this), mInstances.end());
    }
    PanOutput& output = GetPanOutput();
    output.GetLevel().RemoveListener(this);
    output.GetPan().RemoveListener(this);
    mPianoType.RemoveListener(this);
    mPianoType.GetResonanceAttack().RemoveListener(this);
    mPianoType.GetResonanceRelease().RemoveListener(this);
    mPianoType.GetRepedalScale().RemoveListener(this);
}

// Turns off editing of the two offset parameters on the piano, resonance, note release and
// mechanical noise oscillators; the damper noise oscillator is not touched. The casts give the
// braced list one element type, which the loop needs to deduce it.
void ProgramPatchVLD1::SetParameterEnables()
{
    for (PcmOsc* osc :
         {static_cast<PcmOsc*>(&mPianoType.GetPianoOsc()),
          static_cast<PcmOsc*>(&mPianoType.GetResonanceOsc()),
          static_cast<PcmOsc*>(&mPianoType.GetNoteReleaseOsc()), &mPianoType.GetMechanicalNoiseOsc()})
    {
        osc->GetFrequencyOffset().SetEnabled(false);
        osc->GetUseAlternateOffset().SetEnabled(false);
    }
}

// --- capabilities ------------------------------------------------------------------------

VoiceModelBase* ProgramPatchVLD1::GetVoiceModel() const
{
    return VoiceModelVLD1::GetInstance();
}

// Keys above the last one with a damper count as held. With a last damper note of 88, key 88
// answers false and key 89 true. The cast is there because the piano type's getter is not const.
bool ProgramPatchVLD1::ShouldHold(int note) const
{
    return note > const_cast<VldPianoType&>(mPianoType).GetLastNoteWithDamper().GetInt();
}

// Pitch in semitones from note 69, as Q16: note 81 gives 12 * 65536 = 786432 and note 60 gives -9
// * 65536 = -589824. No portamento is added, whatever the name suggests.
int32_t ProgramPatchVLD1::CalculateInitialKeyTrackPitchPlusPortamento(Voice* voice)
{
    return (voice->GetNoteNumber() - 69) * 65536;
}

// The level belongs to the output stage, so the answer is the same for each voice of the patch.
int32_t ProgramPatchVLD1::GetCurrentTotalPatchLevelQ15(Voice* /*voice*/) const
{
    return mPanOutputState.levelQ15;
}

// Any nonzero modulated value counts as on. Without modulation data, as when the patch has no
// sounding track, or without routes, the plain stored value decides.
bool ProgramPatchVLD1::IsUnaCordaSwitchOn(const ModulationSourceData* data) const
{
    if (data != nullptr && mUseUnaCorda.GetNumChildObjects() > 0)
        return mUseUnaCorda.GetValueWithModulations(data) != 0;
    return mUseUnaCorda.GetInt() != 0;
}

// Tells whether the patch permits una corda, not whether the soft pedal is down; the note-on code
// combines this switch with the pedal itself.
bool ProgramPatchVLD1::CanDoUnaCorda(const ChannelValuesBase* /*channelValues*/) const
{
    return IsUnaCordaSwitchOn(GetSoundingInstrumentTrackData());
}

// The mark is the resonanceVoice field that AppendResonanceVoiceInfo sets to 1 and the struck
// key's state sets to 0. A null voice is not a resonance voice.
bool ProgramPatchVLD1::IsSympatheticResonanceVoice(Voice* voice) const
{
    return voice != nullptr && VldVoiceInitialState::Read(voice->GetInitialState()).resonanceVoice != 0;
}

// Three oscillators give two sets each, una corda first, and the noises add three more: 3 * 2 + 3
// = 9. The size in the parameter is not checked by the language, so the caller must supply room
// for nine pointers.
void ProgramPatchVLD1::CollectPcmSets(MultiSampleSet* sets[9])
{
    int n = 0;
    for (VldOsc* osc :
         {&mPianoType.GetPianoOsc(), &mPianoType.GetResonanceOsc(), &mPianoType.GetNoteReleaseOsc()})
    {
        sets[n++] = &osc->GetUnaCordaMultiSampleSet();
        sets[n++] = &osc->GetMultiSampleSet();
    }
    sets[n++] = &mPianoType.GetMechanicalNoiseOsc().GetMultiSampleSet();
    sets[n++] = &mPianoType.GetDamperNoiseOsc().GetMultiSampleSetOn();
    sets[n] = &mPianoType.GetDamperNoiseOsc().GetMultiSampleSetOff();
}

// Activates the sets whatever the switches say, the una corda ones included, so pressing the soft
// pedal or turning on a noise layer needs no activation of its own.
void ProgramPatchVLD1::ActivatePcm(PoolObject::LoadStatusListener* listener, bool reselect)
{
    MultiSampleSet* sets[9];
    CollectPcmSets(sets);
    for (MultiSampleSet* set : sets)
        set->ActivatePcm(listener, reselect);
}

// Walks the same list as ActivatePcm, which keeps the two balanced: a set added to CollectPcmSets
// is covered by both.
void ProgramPatchVLD1::DeactivatePcm()
{
    MultiSampleSet* sets[9];
    CollectPcmSets(sets);
    for (MultiSampleSet* set : sets)
        set->DeactivatePcm();
}

// Adds the amp's cost and the sub-rate cost of the piano type's modulators to the base estimate.
// The qualified call names the VoiceModulators version directly, past any override in the piano
// type.
Cost ProgramPatchVLD1::GetVoiceCostEstimate() const
{
    Cost cost = ProgramPatchBase::GetVoiceCostEstimate();
    const Cost amp = const_cast<VldPianoType&>(mPianoType).GetAmp().GetVoiceCostEstimate();
    cost.audioRateCost += amp.audioRateCost;
    cost.subRateCost += amp.subRateCost + mPianoType.VoiceModulators::GetVoiceCostEstimate().subRateCost;
    return cost;
}

ModulationSource* ProgramPatchVLD1::GetVoiceModelSpecificVoiceModulator(int index) const
{
    const ModulationSource* sources[kNumModelVoiceSources] = {
        &mModulationSourceAmpEG, &mModulationSourceFilterFrequencyNoteTable, &mModulationSourcePitchNoteTable,
        &mModulationSourceAmpLevelNoteTable};
    // An index outside 0 to 3 gets the "off" source, so the caller does not receive null. The
    // order of the array above defines the indices.
    if (index < 0 || index >= kNumModelVoiceSources)
        return ModulationSourceOff::GetInstance();
    return const_cast<ModulationSource*>(sources[index]);
}

bool ProgramPatchVLD1::IsPatchActive() const
{
    const State state = GetActivationState();
    return state == Active || state == Deactivating;
}

// --- voice requests ----------------------------------------------------------------------

int ProgramPatchVLD1::FindPlayableVelocityZone(const MultiSampleSet& set, int velocity)
{
    // Where zones overlap, the lowest index wins; null zones are passed over.
    for (int i = 0; i < set.GetNumVelocityZones(); ++i)
    {
        const MultiSampleSetVelocityZone* zone = set.GetVelocityZone(i);
        if (zone != nullptr && zone->IsPlayableForVelocity(velocity))
            return i;
    }
    return -1;
}

// The top key stays at 108, so the keybed size moves the bottom alone: 108 - 21 + 1 = 88 keys, 108
// - 17 + 1 = 92 and 108 - 12 + 1 = 97. Any other setting value counts as 88 keys.
int ProgramPatchVLD1::GetLowestKey() const
{
    switch (const_cast<VldPianoType&>(mPianoType).GetKeybedSize().GetInt())
    {
    case 1:
        return kLowestKey92;
    case 2:
        return kLowestKey97;
    default:
        return kLowestKey88;
    }
}

// Bends velocity along y = (1 + b)x - bx², which keeps both ends, 0 and 127, in place. With b = 1,
// velocity 64 becomes 128 - 64 * 64 / 127 = 95.7, cut to 95; with b = -1 it becomes 64 * 64 / 127
// = 32.3, cut to 32.
uint8_t ProgramPatchVLD1::GetBiasedVelocity(int velocity, const ModulationSourceData* data) const
{
    const int32_t biasQ14 = static_cast<int32_t>(
        ShiftRightHalfAway(mVelocityBias.GetValueWithModulationsNormalizedQ30(data), 16));
    // Zero bias skips the floating-point curve, whose final cast drops the fraction and could turn
    // a value just under a whole number into one velocity less.
    if (biasQ14 == 0)
        return static_cast<uint8_t>(std::clamp(velocity, 0, kMaxVelocity));
    const double b = biasQ14 / 16384.0;
    const double x = velocity / 127.0;
    const double y = 127.0 * ((1.0 + b) * x - b * x * x);
    // The limits matter once b leaves -1 to 1: the curve then runs below 0 near the soft end or
    // above 127 near the loud end, and the cast to uint8_t needs a value in range.
    if (y < 0.0)
        return 0;
    if (y > 127.0)
        return kMaxVelocity;
    return static_cast<uint8_t>(y);
}

// Reads the volume without modulation. Saturating first keeps the narrowing cast from wrapping; a
// gain of 1.0 is 16384.
int16_t ProgramPatchVLD1::GetVolumeQ14() const
{
    return static_cast<int16_t>(SaturateToInt16(
        FloatToQ14(MinusInfinityGainDecibelParameterDescriptor::GetUnmodulatedLevelFloat(mVolume.GetInt()))));
}

// Appends the struck key's state first and resonance states after it. Nothing is appended when the
// key is out of range, no piano zone plays the velocity or the state pool is empty; none of these
// is reported to the caller.
void ProgramPatchVLD1::DoAppendRequiredVoiceInfo(const MidiMessage& noteMessage,
                                                 std::vector<VoiceInitialState*>& states)
{
    const int note = noteMessage.GetNoteNumber();
    if (!IsInPlayableRange(note))
        return;
    const SoundingInstrumentTrackData* track = GetSoundingInstrumentTrackData();
    const ModulationSourceData* data = track;
    // Without a sounding track both pedals read as 0, that is, up.
    const ChannelValuesBase* channel = track != nullptr ? &track->GetChannelValues() : nullptr;
    const int softPedal = channel != nullptr ? channel->GetControllerValue(kSoftPedalController) : 0;
    const int damper = channel != nullptr ? channel->GetControllerValue(kDamperController) : 0;

    // The bias is applied before the zone lookups, so it changes which sample layer plays and not
    // just the velocity kept in the record.
    const uint8_t velocity = GetBiasedVelocity(noteMessage.GetVelocity(true), data);
    const bool unaCorda = IsUnaCordaSwitchOn(data) && softPedal >= 64;
    // Looked up before a state is acquired, so a velocity without a zone leaves by the early
    // return with no pool state to give back.
    const int pianoZone = FindPlayableVelocityZone(SetOf(mPianoType.GetPianoOsc(), unaCorda), velocity);
    if (pianoZone < 0)
        return;

    VoiceInitialState* state = VoiceInitialStatePool::mInstance.Acquire(this, noteMessage);
    if (state == nullptr)
        return;
    // The record is a local copy: the edits below reach the state through Write, and fields not
    // assigned here keep what Read found.
    VldVoiceInitialState record = VldVoiceInitialState::Read(state);
    record.layerCount = 1;
    record.resonanceZone = VldVoiceInitialState::kNoZone;
    record.pianoZone = static_cast<uint8_t>(pianoZone);
    record.velocity = velocity;
    record.unaCorda = unaCorda ? 1 : 0;
    record.resonanceVoice = 0;
    // The second layer counts only when its zone exists too. Otherwise resonanceZone stays kNoZone
    // and layerCount 1, and the note still sounds with the piano layer alone.
    if (mDamperResonance.GetValueWithModulationsNormalizedQ30(data) != 0)
    {
        const int zone = FindPlayableVelocityZone(SetOf(mPianoType.GetResonanceOsc(), unaCorda), velocity);
        if (zone >= 0)
        {
            record.resonanceZone = static_cast<uint8_t>(zone);
            record.layerCount = 2;
        }
    }
    record.volumeQ14 = GetVolumeQ14();
    record.Write(state);
    states.push_back(state);

    // A patch without a program counts as not mono.
    const bool mono =
        GetProgram() != nullptr && GetProgram()->GetVoiceAssignmentSettings().GetVoiceAssignMode().GetInt() ==
                                       VoiceAssignModeDescriptor::ModeMono;
    // String resonance needs its switch on, a voice mode other than mono and a damper controller
    // of 79 or less; from 80 up, just the struck key's state is appended.
    if (mStringResonance.GetValueWithModulationsNormalizedQ30(data) != 0 && !mono && damper <= 79)
        AppendResonanceVoiceInfo(noteMessage, states);
}

// Collects the keys whose strings are free to ring, namely held keys and those without dampers,
// and appends one state for each entry the list keeps. The range check is repeated because the
// method is public and can be called without DoAppendRequiredVoiceInfo.
void ProgramPatchVLD1::AppendResonanceVoiceInfo(const MidiMessage& noteMessage,
                                                std::vector<VoiceInitialState*>& states)
{
    const int struck = noteMessage.GetNoteNumber();
    if (!IsInPlayableRange(struck))
        return;
    const SoundingInstrumentTrackData* track = GetSoundingInstrumentTrackData();
    const ModulationSourceData* data = track;
    const ChannelValuesBase* channel = track != nullptr ? &track->GetChannelValues() : nullptr;
    const int last = mPianoType.GetLastNoteWithDamper().GetInt();

    VldResonanceVoiceList list;
    if (channel != nullptr)
    {
        // A copy: the list must not change under the walk.
        const NoteNumberHistory held = channel->GetHeldNotes();
        for (int i = 0; i < held.GetNumNotes(); ++i)
        {
            const uint8_t value = held.GetNote(i);
            // An entry with its top bit set becomes key 127, which lies above kHighestKey, so the
            // range check below drops it.
            const int key = (value & 0x80) != 0 ? kMaxVelocity : value;
            // Keys above the last damper note are left to the next loop, which would otherwise
            // offer a held one a second time.
            if (IsInPlayableRange(key) && key != struck && key <= last)
                list.PrepareList(key, struck);
        }
    }
    // These keys are offered whether held or not. With a last damper note of 88 that is 89 to 108,
    // twenty keys; with 108 or more the loop does not run.
    for (int key = last + 1; key <= kHighestKey; ++key)
        list.PrepareList(key, struck);

    const int softPedal = channel != nullptr ? channel->GetControllerValue(kSoftPedalController) : 0;
    // The same test as the >= 64 for the struck key. Keep the two alike, or struck and resonating
    // strings would draw on different sample sets.
    const bool unaCorda = IsUnaCordaSwitchOn(data) && softPedal > 63;
    MultiSampleSet& set = SetOf(mPianoType.GetPianoOsc(), unaCorda);
    const int zone = FindSoftestZone(set);
    // All resonance voices share the softest layer at its top velocity, however hard the key was
    // struck: with zones 1 to 40 and 41 to 127, zone 0 and velocity 40.
    const uint8_t velocity = static_cast<uint8_t>(ZoneTopVelocity(set, zone));

    const int32_t depthQ14 = mStringResonanceDepth.GetValueWithModulationsQ14(data);
    // The depth goes from decibels to a linear Q14 gain. The 64-bit type leaves room for the
    // products in the loop below.
    const int64_t d = FloatToQ14(GainDecibelParameterDescriptor::CalculateLinearGain(depthQ14));
    const int16_t volume = GetVolumeQ14();
    for (int i = 0; i < list.GetCount(); ++i)
    {
        const VldResonanceEntry& entry = list.GetEntry(i);
        // Keys lie in the playable range, so the transposition lands on them.
        const MidiMessage message = noteMessage.Transposed(entry.key - struck);
        VoiceInitialState* state = VoiceInitialStatePool::mInstance.Acquire(this, message);
        // When the pool runs out partway, the states already appended stay valid and the remaining
        // entries are left out.
        if (state == nullptr)
            return;
        VldVoiceInitialState record = VldVoiceInitialState::Read(state);
        record.pianoZone = static_cast<uint8_t>(zone);
        record.resonanceVoice = 1;
        record.velocity = velocity;
        record.unaCorda = unaCorda ? 1 : 0;
        record.resonanceEntry = entry;
        // The level is chosen by position in the list, not by key, so the order in which
        // VldResonanceVoiceList keeps its entries affects loudness.
        const int64_t levelPercent = mPianoType.GetStringResonanceLevel(i).GetInt();
        const int64_t p = levelPercent * kQ14One / 100;
        // Multiplies three Q14 gains, shifting back after each product. An entry gain of 8192
        // (0.5), a depth of 16384 (1.0) and a level of 50 % (8192) give 8192, then 4096, or 0.25.
        const int64_t level = (((int64_t{entry.gainQ14} * d) >> 14) * p) >> 14;
        // A Q14 value in 16 bits ends just below 2.0; a louder product stops at 32767 and does not
        // wrap to a negative gain.
        record.resonanceLevelQ14 = SaturateToInt16(level);
        record.volumeQ14 = volume;
        record.Write(state);
        states.push_back(state);
    }
}

// --- storage -----------------------------------------------------------------------------

void ProgramPatchVLD1::Store(TavuProtocolMessage::VLD1Model& message) const
{
    StoreCommon(*message.mutable_common());
    // Sized up front because copyTo writes 16 raw bytes into it. A selection that yields no UUID
    // leaves the zero bytes, so the field still has the length Recall accepts.
    std::string uuid(kUuidSize, '\0');
    const ParameterValue stored = mPianoTypeSelect.GetValueForStorage();
    if (stored.GetType() == ParameterValue::TypeUuid)
        stored.GetUuid().copyTo(uuid.data());
    message.set_piano_type_uuid(uuid);
    // Each line from here on has its counterpart in Recall; a new parameter must be added to both,
    // or it is lost when the patch is saved and loaded.
    mUseUnaCorda.StoreParameter(message.mutable_use_una_corda());
    mDamperResonance.StoreParameter(message.mutable_damper_resonance_on());
    mDamperNoise.StoreParameter(message.mutable_damper_noise_on());
    mMechanicalNoise.StoreParameter(message.mutable_mechanical_noise_on());
    mNoteRelease.StoreParameter(message.mutable_note_release_on());
    mDamperResonanceLevel.StoreParameter(message.mutable_damper_resonance_level_db());
    mDamperNoiseLevel.StoreParameter(message.mutable_damper_noise_level_db());
    mMechanicalNoiseLevel.StoreParameter(message.mutable_mechanical_noise_level_db());
    mNoteReleaseLevel.StoreParameter(message.mutable_note_release_level_db());
    mStereoPerspective.StoreParameter(message.mutable_stereo_perspective());
    mReleaseTime.StoreParameter(message.mutable_release_time_percent());
    mVelocityBias.StoreParameter(message.mutable_velocity_bias_percent());
    mVelocityIntensity.StoreParameter(message.mutable_velocity_intensity_percent());
    mVolume.StoreParameter(message.mutable_volume_db());
    mPan.StoreParameter(message.mutable_pan()->mutable_pan_signed_percent());
    mLidPosition.StoreParameter(message.mutable_lid_position_percent());
    mStringResonance.StoreParameter(message.mutable_string_resonance_on());
    mStringResonanceDepth.StoreParameter(message.mutable_string_resonance_depth_db());
    mFilterFrequencyNoteTable.Store(*message.mutable_filter_frequency_note_table());
    mPitchNoteTable.Store(*message.mutable_pitch_note_table());
    mAmpLevelNoteTable.Store(*message.mutable_amp_level_note_table());
}

void ProgramPatchVLD1::Recall(const TavuProtocolMessage::VLD1Model& message)
{
    RecallCommon(message.common());
    // Anything but 16 bytes names no piano type.
    Poco::UUID uuid;
    if (message.piano_type_uuid().size() == kUuidSize)
        uuid.copyFrom(message.piano_type_uuid().data());
    mPianoTypeSelect.SetValueFromStorage(ParameterValue(uuid), false);
    // A field absent from the message reads as its protobuf default instance, so the call is made
    // for it as well and no presence test is needed.
    mUseUnaCorda.RecallParameter(message.use_una_corda());
    mDamperResonance.RecallParameter(message.damper_resonance_on());
    mDamperNoise.RecallParameter(message.damper_noise_on());
    mMechanicalNoise.RecallParameter(message.mechanical_noise_on());
    mNoteRelease.RecallParameter(message.note_release_on());
    mDamperResonanceLevel.RecallParameter(message.damper_resonance_level_db());
    mDamperNoiseLevel.RecallParameter(message.damper_noise_level_db());
    mMechanicalNoiseLevel.RecallParameter(message.mechanical_noise_level_db());
    mNoteReleaseLevel.RecallParameter(message.note_release_level_db());
    mStereoPerspective.RecallParameter(message.stereo_perspective());
    mReleaseTime.RecallParameter(message.release_time_percent());
    mVelocityBias.RecallParameter(message.velocity_bias_percent());
    mVelocityIntensity.RecallParameter(message.velocity_intensity_percent());
    mVolume.RecallParameter(message.volume_db());
    mPan.RecallParameter(message.pan().pan_signed_percent());
    mLidPosition.RecallParameter(message.lid_position_percent());
    mStringResonance.RecallParameter(message.string_resonance_on());
    mStringResonanceDepth.RecallParameter(message.string_resonance_depth_db());
    mFilterFrequencyNoteTable.Recall(message.filter_frequency_note_table());
    mPitchNoteTable.Recall(message.pitch_note_table());
    mAmpLevelNoteTable.Recall(message.amp_level_note_table());
}

// --- binding -----------------------------------------------------------------------------

void ProgramPatchVLD1::HandleChildValueChanged(Object* child, ChangeType changeType)
{
    if (child == &mPianoTypeSelect)
    {
        // Copying the type can raise ObjectDatabaseIdChanged, and writing the selection there can
        // lead back here; the flag, shared by both, cuts the circle in either direction.
        if (!mCopyingPianoType)
        {
            mCopyingPianoType = true;
            mPianoType.CopyFromDatabase(mPianoTypeSelect.GetNativeValue(), ChangeTypeInternal);
            mCopyingPianoType = false;
        }
        // Returns whether or not a copy took place, so the base class does not see changes of the
        // selector. The pan and damper resonance branches end the same way.
        return;
    }
    if (child == &mPan)
    {
        // The patch's pan and the output's pan mirror each other; ObjectValueChanged carries a
        // change in the opposite direction.
        GetPanOutput().GetPan().SetValue(mPan.GetValue(), ChangeTypeInternal, false);
        return;
    }
    if (child == &mDamperResonance)
    {
        UpdateResonanceLevel();
        return;
    }
    ProgramPatchBase::HandleChildValueChanged(child, changeType);
}

void ProgramPatchVLD1::ObjectDatabaseIdChanged(Object* object)
{
    // Reacts when the piano type takes on another database id by some route other than the
    // selector; the selector then follows it without starting a new copy.
    if (object != &mPianoType || mCopyingPianoType)
        return;
    mCopyingPianoType = true;
    mPianoTypeSelect.SetValue(ParameterValue(static_cast<long long>(mPianoType.GetAssociatedDatabaseRowId())),
                              ChangeTypeInternal, false);
    mCopyingPianoType = false;
}

void ProgramPatchVLD1::ObjectValueChanged(Object* object)
{
    PanOutput& output = GetPanOutput();
    if (object == &output.GetPan())
    {
        mPan.SetValue(output.GetPan().GetValue(), ChangeTypeInternal, false);
        return;
    }
    // These three piano-type values feed the patch's resonance coefficients, so a change has to be
    // written again while the patch is active or deactivating; in other states it is ignored here.
    if ((object == &mPianoType.GetResonanceAttack() || object == &mPianoType.GetResonanceRelease() ||
         object == &mPianoType.GetRepedalScale()) &&
        IsPatchActive())
        UpdateResonanceLevel();
}
} // namespace Quorvane
