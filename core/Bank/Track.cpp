/*
 * Turns a track's volume, pan, mute, solo, sends and MIDI controllers into the output words of its
 * mixer channel at sub-rate, and owns the data that sound for it. One SoundingTrackData is
 * current; others wait in a bounded dying list, oldest first, and are still processed there until
 * pruned or retired. MIDI enters at HandleMidiMessage, which updates the track's own channel
 * values before it passes the message to the data. ProcessSubRate steps the data first and writes
 * the mixer words last, from a kept copy while its inputs stand. Parameter and send-list handlers
 * bump a change counter that this copy is checked against. StoreCommon and RecallCommon carry the
 * settings to and from protobuf messages.
 */
#include "Bank/Track.h"

#include "Bank/DynamicTrack.h"
#include "Bank/MixerMidiControl.h"
#include "Bank/Performance.h"
#include "Bank/ReleasedOffTheSlice.h"
#include "Bank/SoundingInstrumentTrackData.h"
#include "Bank/SoundingTrackData.h"
#include "Engine/AudioRateParams.h"
#include "MIDI/ControlChangeDescriptorTable.h"
#include "MIDI/MidiMessage.h"
#include "Parameter/Descriptors/GainParameterDescriptors.h"
#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "Parameter/MidiValueParameterDescriptors.h"
#include "Storage/MessageOrDefault.h"
#include "SubRate/Mixer/Mixer.h"
#include "Util/FixedPoint.h"
#include "Util/PanUtil.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace Quorvane
{
const Cost Track::kTrackFixedCost{4000, 15000};

namespace
{
// Built at start-up, shared by every output and send path.
const MinusInfinityGainDecibelParameterDescriptor gTrackVolume("Track Volume", 6.0f, true);

constexpr int kUnityVolume = 0;

// The child objects of a parameter are its modulation routes; deleting them leaves the plain value
// as the whole result. SetInternal below keeps the routes.
void SetWithoutRoutes(ParameterBase& parameter, int value)
{
    parameter.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
    parameter.DeleteChildObjects(0, parameter.GetNumChildObjects(), Object::ChangeTypeInternal);
}

void SetInternal(ParameterBase& parameter, int value)
{
    parameter.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
}

// A modulated whole number: its Q14 value rounded half away from zero.

void WriteSignal(MixerChannelOutputPath& path, int code)
{
    // Low byte first, 24 bits in all: 0x012345 is written as 45, 23, 01. Bits above the 24th are
    // dropped.
    path.signal[0] = static_cast<uint8_t>(code & 0xFF);
    path.signal[1] = static_cast<uint8_t>((code >> 8) & 0xFF);
    path.signal[2] = static_cast<uint8_t>((code >> 16) & 0xFF);
}

int16_t LevelToQ14(float level)
{
    // 1.0 becomes 16384. The descriptor's top of 6 dB is a gain of about 1.995, some 32690, which
    // still fits; volume modulation or a sounding volume above 1 can go past 32767 and is held
    // there instead of wrapping negative.
    return SaturateToInt16(FloatToQ14(level));
}

// The values of the controllers the MIDI controls read (volume, pan,
// expression), switched on or not, as one word.
uint32_t ControllerWord(const ChannelValuesBase& values)
{
    // One byte each, so a single compare covers the three: volume 100, pan 64 and expression 127
    // give 0x7F4064. It needs values that fit a byte, or neighbours would overlap.
    return static_cast<uint32_t>(values.GetControllerValue(7)) |
           static_cast<uint32_t>(values.GetControllerValue(10)) << 8 |
           static_cast<uint32_t>(values.GetControllerValue(11)) << 16;
}

// Dying data are told what ends or bends notes already sounding: note-off, pitch bend, damper
// (64), sostenuto (66), all sound off (120) and all notes off (123). Note-ons and controllers such
// as volume stop at the current data. A reset (121) is not passed on itself, but HandleMidiMessage
// expands it into messages that include 64, 66 and a centred bend, and these do get through.
bool ReachesDyingData(const MidiMessage& message)
{
    const int kind = message.GetStatusByte() & 0xF0;
    if (message.IsNoteOff() || kind == 0xE0)
        return true;
    if (kind == 0xB0)
    {
        const int cc = message.GetControllerNumber();
        return cc == 64 || cc == 66 || cc == 120 || cc == 123;
    }
    return false;
}
} // namespace

const MinusInfinityGainDecibelParameterDescriptor& Track::GetTrackVolumeDescriptor()
{
    return gTrackVolume;
}

// --- TrackUtil ------------------------------------------------------------------

int32_t TrackUtil::ModulateTrackPanQ30WithCCValue(int32_t pan, int v)
{
    // Moves the pan part of the way from where it is to one side, so full travel lands exactly on
    // that side whatever the starting pan. 64 leaves the pan alone, 127 is hard right, and 0 and 1
    // are both hard left.
    v = std::clamp(v, 0, 127);
    // The scale below is centred on 64 with 63 steps each way. 0 would be step -64 and overshoot
    // the left end, so it is answered here.
    if (v == 0)
        return -PanUtil::kOne;
    // c is the share of the way in Q14: 127 gives 16384, 1 gives -16384, and 96 gives 32 * 16384 /
    // 63 = 8322, about 51% of the distance left to the right side. The products need 64 bits.
    const int64_t c = (static_cast<int64_t>(v) - 64) * 16384 / 63;
    if (c > 0)
        return static_cast<int32_t>(pan + (((int64_t{PanUtil::kOne} - pan) * c) >> 14));
    return static_cast<int32_t>(pan + (((-int64_t{PanUtil::kOne} - pan) * -c) >> 14));
}

float TrackUtil::ControllerGain(int value)
{
    const int v = std::clamp(value, 0, 127);
    // Two straight lines that meet at 64, so that the centre is exactly half and 127 exactly full:
    // 64 gives 8192 (0.5), 100 gives 99 * 16384 / 126 = 12873 (about 0.786), 127 gives 16384
    // (1.0). The callers square the result.
    const int q = v <= 64 ? v * 128 : ((v - 1) * 16384) / 126;
    return static_cast<float>(q) / 16384.0f;
}

// --- OutputPath -----------------------------------------------------------------

Track::OutputPath::OutputPath(const char* name, Track* track)
    : StorableServerObject(name), mTrack(track), mBus("Bus", nullptr, track)
{
    AddChildObject(&mBus);
    RegisterParameter(mVolume, "Volume", &gTrackVolume,
                      ParameterValue(MinusInfinityGainDecibelParameterDescriptor::kMinusInfinity), Enabled);
    RegisterParameter(mPan, "Pan", &PanParameterDescriptor::Instance, ParameterValue(0), Enabled);
}

Track::OutputPath::~OutputPath()
{
    // The bus is a member, not a heap object of its own, so the children are taken off the list
    // here, before the members are destroyed and the base destructor runs.
    RemoveChildObject(0, GetNumChildObjects(), false);
}

void Track::OutputPath::Store(TavuProtocolMessage::TrackCommon_OutputPath& message) const
{
    mBus.Store(*message.mutable_target_signal());
    mVolume.StoreParameter(message.mutable_volume_db());
    mPan.StoreParameter(message.mutable_pan());
}

void Track::OutputPath::Recall(const TavuProtocolMessage::TrackCommon_OutputPath& message,
                               bool missingTargetIsMainOut)
{
    // An absent message arrives as the shared default instance and is known by its address; its
    // fields are then not consulted. Without a target, the track's own output goes to the main
    // out, while a send recalls the default signal identifier, which is why RecallCommon passes
    // true for the one and false for the other.
    const bool isDefault = &message == &TavuProtocolMessage::TrackCommon_OutputPath::default_instance();
    if (!isDefault && message.has_target_signal())
        mBus.Recall(message.target_signal());
    else if (missingTargetIsMainOut)
        mBus.SetValueToMainOut();
    else
        mBus.Recall(TavuProtocolMessage::MixerSignalIdentifier::default_instance());
    mVolume.RecallParameter(MessageOrDefault(!isDefault && message.has_volume_db(), message.volume_db()));
    mPan.RecallParameter(MessageOrDefault(!isDefault && message.has_pan(), message.pan()));
}

// Works in three steps, each with a one-entry cache: the modulated volume as a level, that level
// and pan after the MIDI controls, and the stereo coefficients. It leaves its results in
// mOutputLevel and mCoefficients as well as in the block, because the sends and the kept mixer
// words are built from them.
void Track::OutputPath::ProcessChannelOutputSubRate(const ModulationSourceData* data,
                                                    MixerChannelAudioRateParams& block,
                                                    const SoundingTrackData& soundingData, bool mute)
{
    // Path 0 is the track's output; the sends follow from path 1.
    MixerChannelOutputPath& path = block.outputPaths[0];
    WriteSignal(path, mBus.GetMixerSignalIdentifier());
    float volumeLevel = 0.0f;
    float soundingVolume = 0.0f;
    // A muted track skips the volume work and goes on with zero levels. The cached volume level
    // stays for the tick the mute is lifted.
    if (!mute)
    {
        const int volume = mVolume.GetInt();
        const long long sum = mVolume.GetModulationsSumNormalizedQ30(data);
        // The conversion to a level depends on nothing but the value and the sum of its
        // modulations, so it is repeated when one of them moves.
        if (!mVolumeLevel.valid || volume != mVolumeLevel.volume || sum != mVolumeLevel.sum)
            mVolumeLevel = {true, volume, sum, gTrackVolume.GetLevelWithModulationsFloat(volume, sum)};
        volumeLevel = mVolumeLevel.level;
        soundingVolume = soundingData.GetSoundingTrackDataVolume();
    }
    const int32_t panIn = mPan.GetValueWithModulationsNormalizedQ30(data);
    const MidiControls controls = ReadMidiControls(soundingData);
    const int cc7 = controls.cc7;
    const int cc10 = controls.cc10;
    const int cc11 = controls.cc11;
    ControlledLevel& kept = mControlledLevel;
    // The floats are compared by their bits: a NaN then equals itself and does not force the work
    // each tick, and 0.0 and -0.0 count as different.
    if (!kept.valid || mute != kept.mute ||
        std::bit_cast<uint32_t>(volumeLevel) != std::bit_cast<uint32_t>(kept.volumeLevel) ||
        std::bit_cast<uint32_t>(soundingVolume) != std::bit_cast<uint32_t>(kept.soundingVolume) ||
        panIn != kept.panIn || !(controls == kept.controls))
    {
        float controlled = mute ? 0.0f : volumeLevel * soundingVolume;
        int32_t pan = panIn;
        // kNoControl marks a controller that takes no part, which is not the same as one at 0:
        // volume at 0 silences the track, kNoControl leaves the level as it is.
        if (cc7 != kNoControl)
        {
            const float g = TrackUtil::ControllerGain(cc7);
            // Squared for a steeper curve: controller 7 at 64 gives 0.5 and so a quarter of the
            // level. Controller 11 does the same on top, so both at 64 leave a sixteenth.
            controlled *= g * g;
        }
        // Applied to the pan after its modulation, so the controller shifts the modulated position
        // and does not replace it, save at the far ends.
        if (cc10 != kNoControl)
            pan = TrackUtil::ModulateTrackPanQ30WithCCValue(pan, cc10);
        if (cc11 != kNoControl)
        {
            const float g = TrackUtil::ControllerGain(cc11);
            controlled *= g * g;
        }
        kept = {true, mute, volumeLevel, soundingVolume, panIn, controls, controlled, pan};
    }
    const float level = kept.level;
    const int32_t pan = kept.pan;
    mOutputLevel = level;
    const int16_t levelQ14 = LevelToQ14(level);
    // The key is the rounded Q14 level, not the float, so a change of level too small to show in
    // the coefficients does not work them out again.
    if (!mPanLaw.valid || pan != mPanLaw.pan || levelQ14 != mPanLaw.levelQ14)
    {
        mPanLaw = {true, pan, levelQ14, StereoPanCoeffs{}};
        PanUtil::CalculateStereoPanCoeffsWithLevel(mPanLaw.coefficients, pan, levelQ14);
    }
    const StereoPanCoeffs coefficients = mPanLaw.coefficients;
    static_assert(sizeof(coefficients) == sizeof(path.panCoefficients));
    std::memcpy(path.panCoefficients, &coefficients, sizeof coefficients);
    // The caller reads this copy for the sends once this call returns.
    std::memcpy(mCoefficients, &coefficients, sizeof coefficients);
}

// Inline: the kept words' look reads them every tick.
[[gnu::always_inline]] inline Track::OutputPath::MidiControls
Track::OutputPath::ReadMidiControls(const MixerMidiControl* control, const ChannelValuesBase& values)
{
    MidiControls controls;
    // Without a control, or with a controller switched off, the field keeps its initial value and
    // the controller's current value is not looked at.
    if (control != nullptr)
    {
        if (control->IsCc7Enabled())
            controls.cc7 = values.GetControllerValue(7);
        if (control->IsCc10Enabled())
            controls.cc10 = values.GetControllerValue(10);
        if (control->IsCc11Enabled())
            controls.cc11 = values.GetControllerValue(11);
    }
    return controls;
}

Track::OutputPath::MidiControls Track::OutputPath::ReadMidiControls(const SoundingTrackData& soundingData)
{
    return ReadMidiControls(soundingData.GetMixerMidiControl(), soundingData.GetChannelValues());
}

// The track's mute, sounding volume and MIDI controls reach a send through the output coefficients
// alone, so the output must have been processed first for the same data. The send's own volume and
// pan are combined with them, and are worked out anew on each call.
void Track::OutputPath::ProcessChannelSendSubRate(const ModulationSourceData* data,
                                                  const StereoPanCoeffs& output, MixerChannelOutputPath& send)
{
    WriteSignal(send, mBus.GetMixerSignalIdentifier());
    const float level = gTrackVolume.GetLevelWithModulationsFloat(
        mVolume.GetInt(), mVolume.GetModulationsSumNormalizedQ30(data));
    StereoPanCoeffs own{};
    PanUtil::CalculateStereoPanCoeffsWithLevel(own, mPan.GetValueWithModulationsNormalizedQ30(data),
                                               LevelToQ14(level));
    const StereoPanCoeffs coefficients = PanUtil::ConcatenateStereoPanCoeffs(own, output, 14);
    std::memcpy(send.panCoefficients, &coefficients, sizeof coefficients);
}

void Track::OutputPath::HandleChildValueChanged(Object* child, ChangeType changeType)
{
    // Counted before the change is passed on, so the kept mixer words no longer match and the next
    // tick works them out again.
    if (mTrack != nullptr)
        mTrack->CountMixerInputChange();
    StorableServerObject::HandleChildValueChanged(child, changeType);
}

void Track::OutputPath::ReadCode(UnroutedInputs& inputs) const
{
    // The layout before the value and the value before the code: a change
    // meanwhile leaves a token that no longer matches.
    inputs.layout = MixerSignalSelector::GetLayoutGeneration();
    inputs.value = mBus.GetInt();
    inputs.code = mBus.GetMixerSignalIdentifier();
    // The word is the token for a later cheap compare, and its low 24 bits carry the code. If they
    // disagree with the code just read, something changed between the reads; 0 then says there is
    // no token. A code outside 24 bits cannot match and ends up at 0 too.
    inputs.word = mBus.GetKeptCodeWordOf(inputs.value);
    if (inputs.word != 0 && static_cast<int>(inputs.word & 0xFFFFFF) != inputs.code)
        inputs.word = 0;
}

// Answers by the code itself, not by the token. When the codes differ, kept is left untouched and
// the words have to be worked out again.
bool Track::OutputPath::CodeStands(UnroutedInputs& kept) const
{
    UnroutedInputs now;
    ReadCode(now);
    if (now.code != kept.code)
        return false;
    // The same code, read through a token that may have moved (the layout
    // changed, say): the new token stands for it from now on.
    kept = now;
    return true;
}

void Track::OutputPath::InitializeCommon(int volume)
{
    // Sets volume and pan and drops their routes; the bus is the caller's business. The two resets
    // below set it to 0 first.
    SetWithoutRoutes(mVolume, volume);
    SetWithoutRoutes(mPan, 0);
}

void Track::OutputPath::ResetToUnity()
{
    SetInternal(mBus, 0);
    InitializeCommon(kUnityVolume);
}

void Track::OutputPath::ResetToMute()
{
    SetInternal(mBus, 0);
    InitializeCommon(MinusInfinityGainDecibelParameterDescriptor::kMinusInfinity);
}

void Track::OutputPath::InitializeChannelOutput()
{
    // The constructor leaves the volume at minus infinity, so a path that serves as a track's
    // output has to be raised here before it can be heard. The pan is not touched.
    SetWithoutRoutes(mVolume, kUnityVolume);
    mBus.SetValueToMainOut();
}

void Track::OutputPath::InitializeChannelSend()
{
    // A new send starts silent, so adding one changes nothing in the sound until its volume is
    // raised or a recall fills it in.
    SetWithoutRoutes(mVolume, MinusInfinityGainDecibelParameterDescriptor::kMinusInfinity);
    CompleteChannelOutputInitialization();
}

void Track::OutputPath::CompleteChannelOutputInitialization()
{
    // A path without a track, or a track without an owner, gives a null performance. The bus is
    // touched only when its performance differs, so a repeated call does nothing.
    Performance* performance = mTrack != nullptr ? mTrack->GetPerformance() : nullptr;
    if (mBus.GetPerformance() != performance)
        mBus.SetPerformance(performance);
}

// --- SendList -------------------------------------------------------------------

Track::SendList::SendList(Track* track) : DynamicSizeObjectGroup("Sends"), mTrack(track) {}

Track::SendList::~SendList()
{
    // ConstructChildObject makes the sends with new, so they are deleted here, where the track's
    // member children are merely taken off their list.
    DeleteAllChildObjects();
}

void Track::SendList::HandleChildAdded(int index, int count)
{
    DynamicSizeObjectGroup::HandleChildAdded(index, count);
    // The kept mixer words also compare the number of sends, but one send removed and another
    // added leaves that number as it was. The counter catches the exchange.
    if (mTrack != nullptr)
        mTrack->CountMixerInputChange();
}

void Track::SendList::HandleChildRemoved(int index, int count)
{
    DynamicSizeObjectGroup::HandleChildRemoved(index, count);
    if (mTrack != nullptr)
        mTrack->CountMixerInputChange();
}

Object* Track::SendList::ConstructChildObject(int index)
{
    auto* send = new OutputPath(LiteralNumberStrings::Get(index), mTrack);
    send->InitializeChannelSend();
    return send;
}

// --- Track ----------------------------------------------------------------------

Track::Track(const char* name, DynamicTrack* owner)
    : ServerObject(name), mOwner(owner), mKeyZone("Key Zone"), mOutput("Output", this), mSends(this),
      mChannelValues(ChannelValuesPrototype::Get())
{
}

Track::~Track()
{
    // Data go first, while the track's parameters and children are still in place; the data hold a
    // pointer to this track.
    DeleteAllTrackData();
    RemoveChildObject(0, GetNumChildObjects(), false);
}

void Track::AddMixerParameters(bool withSolo)
{
    // The constructor registers none of these, so code that may run on a track without them has to
    // ask, as GetChannelValuesFilter does by the parent and others do with IsSoloRegistered. Mute
    // is the one switch here with a modulatable descriptor, hence the routed case in ShouldMute.
    // An input channel of -1 means none is set.
    mOutput.InitializeChannelOutput();
    AddChildObject(&mOutput);
    AddChildObject(&mSends);
    RegisterParameter(mEnable, "Enable", &BoolParameterDescriptor::NonModulatableInstance, ParameterValue(1),
                      Enabled);
    RegisterParameter(mMute, "Mute", &BoolParameterDescriptor::ModulatableInstance, ParameterValue(0),
                      Enabled);
    if (withSolo)
        RegisterParameter(mSolo, "Solo", &BoolParameterDescriptor::NonModulatableInstance, ParameterValue(0),
                          Enabled);
    RegisterParameter(mEnableKeyboard, "Enable Keyboard", &BoolParameterDescriptor::NonModulatableInstance,
                      ParameterValue(1), Enabled);
    RegisterParameter(mEnableDamper, "Enable Damper", &BoolParameterDescriptor::NonModulatableInstance,
                      ParameterValue(1), Enabled);
    RegisterParameter(mEnableOtherControllers, "Enable Other Controllers",
                      &BoolParameterDescriptor::NonModulatableInstance, ParameterValue(1), Enabled);
    mKeyZone.Initialize("Bottom Key", "Top Key",
                        &MidiKeyParameterDescriptor::NonModulatableStandardRangeInstance);
    AddChildObject(&mKeyZone);
    RegisterParameter(mMidiInputChannel, "MIDI Input Channel",
                      &MidiChannelParameterDescriptor::NullableInstance, ParameterValue(-1), Enabled);
}

Performance* Track::GetPerformance() const
{
    return mOwner != nullptr ? mOwner->GetPerformance() : nullptr;
}

bool Track::IsActive() const
{
    return mOwner != nullptr && mOwner->IsActive();
}

ChannelValuesBase::Filter Track::GetChannelValuesFilter() const
{
    ChannelValuesBase::Filter filter;
    // A switch that was never registered has another parent, or none, and counts as on; its value
    // is not read then.
    filter.handleDamper = mEnableDamper.GetParent() != this || mEnableDamper.GetInt() != 0;
    filter.handleControllers =
        mEnableOtherControllers.GetParent() != this || mEnableOtherControllers.GetInt() != 0;
    return filter;
}

Cost Track::GetTotalProjectedFixedCost()
{
    // A projection from the settings alone: an enabled track counts in full whether or not it has
    // sounding data at the moment.
    return CanEnable() && IsEnabledOn() ? kTrackFixedCost : Cost::Zero;
}

void Track::HandleChildValueChanged(Object* child, ChangeType changeType)
{
    // Counted for any child, even one the mixer words do not depend on: a needless count costs one
    // full calculation, a missed one would leave old words standing.
    CountMixerInputChange();
    if (child == &mEnableDamper || child == &mEnableOtherControllers)
        HandleChannelValuesFilterChange();
    ServerObject::HandleChildValueChanged(child, changeType);
}

void Track::PrepareChildValueChange(Object* child, const ParameterValue& newValue)
{
    // Runs before the value is set, so newValue is the future and IsEnabledOn still the present. A
    // value that is not an integer counts as off.
    const bool on = (newValue.GetType() == ParameterValue::TypeInt32 ||
                     newValue.GetType() == ParameterValue::TypeInt64) &&
                    newValue.ToInt64() != 0;
    // Only the step from off to on prepares data; setting an enabled track to 1 again must not
    // make a second set.
    if (child == &mEnable && on && CanEnable() && !IsEnabledOn())
        PrepareSoundingTrackData();
}

void Track::HandleChannelValuesFilterChange()
{
    // An inactive track passes nothing on. On an active one the current data are told from here;
    // the dying list is not walked.
    if (!IsActive())
        return;
    DoHandleChannelValuesFilterChange();
    if (mSoundingTrackData != nullptr)
        mSoundingTrackData->HandleChannelValuesFilterChange();
}

void Track::DisableTrackForInsufficientResources(const char* /*reason*/)
{
    mEnable.SetValue(ParameterValue(0), ChangeTypeInternal, false);
}

// --- MIDI -----------------------------------------------------------------------

void Track::HandleMidiMessage(const MidiInputDevice* device, const MidiMessage& message)
{
    const uint8_t status = message.GetStatusByte();
    if ((status & 0xF0) == 0xB0 && message.GetRawDataSize() >= 3)
    {
        const int cc = message.GetControllerNumber();
        const int channel = status >= 0xF0 ? 0 : (status & 0x0F);
        // Done here whether or not the track is active. The message then still takes the normal
        // way below, which includes the dying data.
        if (cc == 120)
        {
            if (mSoundingTrackData != nullptr)
                mSoundingTrackData->DoAllSoundOff();
            for (int i = 0; i < mNumDying; ++i)
                mDying[i]->DoAllSoundOff();
        }
        else if (cc == 121)
        {
            // A reset is played out as ordinary messages through this same method, so channel
            // values and data follow without a case of their own: 118 controllers at their table
            // defaults, a centred bend, zero channel pressure and zero poly pressure for 128
            // notes, 248 messages in all. Stopping at 119 keeps the recursion one level deep,
            // since 120 and up have branches of their own. Bank select, 0 and 32, is left out, so
            // the chosen bank survives.
            for (int n = 1; n <= 119; ++n)
            {
                if (n == 32)
                    continue;
                const uint8_t bytes[3] = {
                    static_cast<uint8_t>(0xB0 | channel), static_cast<uint8_t>(n),
                    static_cast<uint8_t>(ControlChangeDescriptorTable::GetDefault(n).defaultValue & 0x7F)};
                HandleMidiMessage(device, MidiMessage(bytes, 3));
            }
            // Data bytes 0 and 0x40 make 0x40 << 7 = 8192, the middle of the 14-bit bend range.
            const uint8_t bend[3] = {static_cast<uint8_t>(0xE0 | channel), 0, 0x40};
            HandleMidiMessage(device, MidiMessage(bend, 3));
            const uint8_t pressure[2] = {static_cast<uint8_t>(0xD0 | channel), 0};
            HandleMidiMessage(device, MidiMessage(pressure, 2));
            for (int note = 0; note < 128; ++note)
            {
                const uint8_t poly[3] = {static_cast<uint8_t>(0xA0 | channel), static_cast<uint8_t>(note), 0};
                HandleMidiMessage(device, MidiMessage(poly, 3));
            }
        }
        else if (cc >= 123)
        {
            // 123 is all notes off, and by the MIDI standard the mode messages 124 to 127 imply
            // it. The performance counts channels from 1, so status 0xB0 is passed as 1. A track
            // without an owner has no one to ask.
            if (Performance* performance = GetPerformance())
                performance->AllNoteOff(device, channel + 1);
        }
    }
    // Kept up even while the track is inactive, so that data made later can start from the
    // controllers as they are now. It comes before the delivery, so the track's own state is
    // already new when the data get the message.
    mChannelValues.HandleMidiMessage(device, message);
    if (IsActive())
        DoHandleMidiMessage(device, message);
}

void Track::DoHandleMidiMessage(const MidiInputDevice* device, const MidiMessage& message)
{
    SendMidiMessageToAllSoundingTrackData(device, message);
}

void Track::SendMidiMessageToAllSoundingTrackData(const MidiInputDevice* device, const MidiMessage& message)
{
    DoSendMidiMessageToMixerParameters(device, message);
    if (mSoundingTrackData != nullptr)
        mSoundingTrackData->HandleMidiMessage(device, message);
    if (!ReachesDyingData(message))
        return;
    for (int i = 0; i < mNumDying; ++i)
        mDying[i]->HandleMidiMessage(device, message);
}

// --- sub-rate -------------------------------------------------------------------

void Track::ProcessSubRate()
{
    // The mixer words come last, so they take up what the data's own steps changed in this tick,
    // such as a transition level.
    DoProcessSubRate();
    for (int i = 0; i < mNumDying; ++i)
        mDying[i]->ProcessSubRate();
    if (mSoundingTrackData != nullptr)
        mSoundingTrackData->ProcessSubRate();
    DoProcessMixerParameterSubRate();
}

bool Track::IsMutedBySolo() const
{
    const Performance* performance = GetPerformance();
    return IsSoloRegistered() && performance != nullptr && performance->IsSoloActive();
}

bool Track::ShouldMute(const ModulationSourceData* data) const
{
    // An active solo decides alone: a soloed track sounds even if its mute is on, and one that is
    // not soloed is silent even if its mute is off.
    if (IsMutedBySolo())
        return mSolo.GetInt() == 0;
    // A routed mute needs a modulation source; with null data the plain value decides.
    if (mMute.GetNumChildObjectsUnlocked() > 0 && data != nullptr)
        return Q14ToInt(mMute.GetValueWithModulationsQ14(data)) != 0;
    return mMute.GetInt() != 0;
}

// Inline in the common step: the words stand most ticks.
[[gnu::always_inline]] inline bool Track::WriteKeptMixerWords(SoundingTrackData& soundingData)
{
    // The cheap inputs first; the first one that moved ends the look.
    KeptMixerWords& kept = mKeptMixerWords;
    MixerWordInputs& in = kept.inputs;
    // Returns false at the first input that moved, and the caller then does the full work. A level
    // in transition moves from tick to tick, so fades take the long way, as does any track with a
    // routed mute.
    if (!kept.valid || in.data != &soundingData ||
        in.changes != mMixerInputChanges.load(std::memory_order_acquire) ||
        in.level != soundingData.GetLevel() || mMute.GetNumChildObjectsUnlocked() != 0 ||
        IsMutedBySolo() != in.soloActive)
        return false;
    const int sends = std::min(mSends.GetNumChildObjectsUnlocked(), kMaxSends);
    if (sends != in.sends || !mOutput.UnroutedInputsStand(in.paths[0]))
        return false;
    for (int i = 0; i < sends; ++i)
        if (!static_cast<const OutputPath*>(mSends.GetChildObjectUnlocked(i))
                 ->UnroutedInputsStand(in.paths[1 + i]))
            return false;
    // The change count covers the controllers' switches, the word their values. Both are needed,
    // as either can move alone.
    if (ControllerWord(*in.values) != in.controllers ||
        (in.control != nullptr && in.control->GetChangeCount() != in.controlChanges))
        return false;
    // Under a mute the sounding volume has no effect on the words, so it is not compared.
    // Otherwise the program volume is compared as a plain number where there is one, which spares
    // the virtual call.
    if (!in.mute)
    {
        if (in.programVolume != nullptr
                ? in.programVolume->GetInt() != in.programVolumeValue
                : in.soundingVolume != std::bit_cast<uint32_t>(soundingData.GetSoundingTrackDataVolume()))
            return false;
    }
    // The data's own channel: no type of data answers otherwise.
    if (Mixer::GetInstanceWithoutCreating() == nullptr ||
        DspSharedMemHostInterface::GetInstance() != in.host ||
        soundingData.SoundingTrackData::GetMixerChannel() != in.channel)
        return false;
    // The saved pointer may be used because the host and the channel were just found to be the
    // same as when it was taken.
    auto* block = const_cast<MixerChannelAudioRateParams*>(in.block);
    std::memcpy(block->outputPaths, kept.paths, sizeof kept.paths);
    block->transitionGain = kept.transitionGain;
    // Dying data run through the same mOutput and leave their own level and coefficients there, so
    // those of the current data have to be put back with the words.
    mOutput.mOutputLevel = kept.outputLevel;
    std::memcpy(mOutput.mCoefficients, kept.coefficients, sizeof kept.coefficients);
    // Being stolen is not among the kept inputs, so it is asked here again. Both ways set the flag
    // and neither clears it.
    if (soundingData.IsStolen())
        block->stolen = 1;
    return true;
}

void Track::ProcessMixerParameterSubRateCommon(const ModulationSourceData* data)
{
    // Only data that hold a channel have a block to write; the current data
    // may be missing in the middle of a program change. Kept words stand
    // only while the mute they were worked out with does.
    SoundingTrackData* current = mSoundingTrackData;
    // When the words stand, the mute they were made with is reused instead of asked for again;
    // when they do not, it comes fresh from ShouldMute. Either way the dying data below get the
    // same decision as the current ones.
    const bool mute = current != nullptr && current->HoldsMixerChannel() && WriteKeptMixerWords(*current)
                          ? mKeptMixerWords.inputs.mute
                          : WorkOutCurrentMixerWords(data);
    if (mNumDying != 0)
        WorkOutDyingMixerWords(data, mute);
    if (Mixer* mixer = Mixer::GetInstanceWithoutCreating())
        mixer->TouchAudioRateParamsTimeStamp();
}

bool Track::WorkOutCurrentMixerWords(const ModulationSourceData* data)
{
    // Worked out even when no current data hold a channel, because the dying data still need the
    // answer.
    const bool mute = ShouldMute(data);
    if (mSoundingTrackData != nullptr && mSoundingTrackData->HoldsMixerChannel())
        ProcessSoundingTrackDataMixerParameterSubRate(data != nullptr ? data : mSoundingTrackData,
                                                      *mSoundingTrackData, mute);
    return mute;
}

void Track::WorkOutDyingMixerWords(const ModulationSourceData* data, bool mute)
{
    // With null data each of the dying ones is its own modulation source. They share the one-entry
    // caches of mOutput, so data with different inputs push each other's entries out.
    for (int i = 0; i < mNumDying; ++i)
        if (mDying[i]->HoldsMixerChannel())
            ProcessSoundingTrackDataMixerParameterSubRate(data != nullptr ? data : mDying[i], *mDying[i],
                                                          mute);
}

bool Track::ReadMixerWordInputs(const SoundingTrackData& soundingData,
                                const MixerChannelAudioRateParams& block, int sends, bool mute,
                                MixerWordInputs& inputs) const
{
    // Read before everything else: a change that arrives during the reads has already moved the
    // counter past this value, and the next look fails. Read last, it would hide that change
    // behind words made from old inputs.
    inputs.changes = mMixerInputChanges.load(std::memory_order_acquire);
    // A routed mute moves with its sources.
    if (mMute.GetNumChildObjectsUnlocked() != 0 || !mOutput.ReadUnroutedInputs(inputs.paths[0]))
        return false;
    // A false return leaves inputs half filled, so they may be used only when the answer is true.
    for (int i = 0; i < sends; ++i)
        if (!static_cast<const OutputPath*>(mSends.GetChildObjectUnlocked(i))
                 ->ReadUnroutedInputs(inputs.paths[1 + i]))
            return false;
    inputs.data = &soundingData;
    inputs.block = &block;
    inputs.host = DspSharedMemHostInterface::GetInstance();
    inputs.channel = soundingData.GetMixerChannel();
    inputs.control = soundingData.GetMixerMidiControl();
    inputs.values = &soundingData.GetChannelValues();
    inputs.controlChanges = inputs.control != nullptr ? inputs.control->GetChangeCount() : 0;
    inputs.controllers = ControllerWord(*inputs.values);
    inputs.programVolume = nullptr;
    // Instrument data may offer the program volume as a parameter of its own; keeping the pointer
    // and its number makes the later look a plain compare.
    if (const auto* instrument = dynamic_cast<const SoundingInstrumentTrackData*>(&soundingData))
        inputs.programVolume = instrument->GetProgramVolume();
    inputs.programVolumeValue = inputs.programVolume != nullptr ? inputs.programVolume->GetInt() : 0;
    inputs.level = soundingData.GetLevel();
    inputs.soloActive = IsMutedBySolo();
    inputs.mute = mute;
    inputs.soundingVolume = mute ? 0u : std::bit_cast<uint32_t>(soundingData.GetSoundingTrackDataVolume());
    inputs.sends = sends;
    return true;
}

void Track::ProcessSoundingTrackDataMixerParameterSubRate(const ModulationSourceData* data,
                                                          SoundingTrackData& soundingData, bool mute)
{
    Mixer* mixer = Mixer::GetInstanceWithoutCreating();
    MixerChannelAudioRateParams* block =
        mixer != nullptr ? mixer->GetMixerChannelAudioRateParams(soundingData.GetMixerChannel()) : nullptr;
    // No mixer, or no block for this channel, means there is nowhere to write.
    if (block == nullptr)
        return;
    const int sends = std::min(mSends.GetNumChildObjectsUnlocked(), kMaxSends);
    static_assert(sizeof(KeptMixerWords::paths) == sizeof(block->outputPaths));
    KeptMixerWords& kept = mKeptMixerWords;
    // Only the current data: the dying ones would take turns with it.
    const bool current = &soundingData == mSoundingTrackData;
    MixerWordInputs inputs;
    // The inputs are read before the words are worked out, so a change in between shows up as a
    // mismatch on the next tick.
    const bool keepable = current && ReadMixerWordInputs(soundingData, *block, sends, mute, inputs);
    // Must come before the send loop, which builds on the coefficients this call leaves in
    // mOutput.
    mOutput.ProcessChannelOutputSubRate(data, *block, soundingData, mute);
    StereoPanCoeffs output{};
    std::memcpy(&output, mOutput.mCoefficients, sizeof output);
    for (int i = 0; i < sends; ++i)
        static_cast<OutputPath*>(mSends.GetChildObjectUnlocked(i))
            ->ProcessChannelSendSubRate(data, output, block->outputPaths[1 + i]);
    // Slots beyond the last send are cleared, or a send that was removed would stay in the block
    // and keep feeding its bus.
    if (sends < kMaxSends)
        std::memset(&block->outputPaths[1 + sends], 0, sizeof(MixerChannelOutputPath) * (kMaxSends - sends));
    const int64_t level = soundingData.GetLevel();
    // The gain is the square of the level. A level of 1 << 30 gives 1 << 31, one more than the
    // field holds, and is cut to 0x7FFFFFFF; half of it, 1 << 29, gives 1 << 29, a quarter of full
    // gain. The square needs 64 bits.
    block->transitionGain = static_cast<int32_t>(std::min<int64_t>((level * level) >> 29, 0x7FFFFFFF));
    if (soundingData.IsStolen())
        block->stolen = 1;
    // Current data whose inputs cannot be kept also drop the words from before; dying data leave
    // the record alone.
    if (current)
        kept.valid = keepable;
    if (keepable)
    {
        // Copied from the finished block, so the cleared send slots are part of the record and a
        // later copy clears them again.
        kept.inputs = inputs;
        std::memcpy(kept.paths, block->outputPaths, sizeof kept.paths);
        kept.transitionGain = block->transitionGain;
        kept.outputLevel = mOutput.mOutputLevel;
        std::memcpy(kept.coefficients, mOutput.mCoefficients, sizeof kept.coefficients);
    }
}

// --- activation and sound continuation --------------------------------------------

void Track::RetireTrackData(SoundingTrackData* data)
{
    if (data == nullptr)
        return;
    // On the served sub-rate thread the data first give up what belongs to the slice, and when
    // they agree the freeing is left to the background thread. If they answer false, or on another
    // thread, they are deleted on the spot; off the served thread EndInSlice is not called at all.
    if (IsOnServedSubRateThread() && data->EndInSlice())
        HandOverToBackgroundThread(*data);
    else
        delete data;
}

void Track::SetCurrentTrackData(SoundingTrackData* data)
{
    // Takes ownership of data, which may be null. The member changes before the old data are
    // retired, so it does not point at them while they end. Passing the data that are already
    // current would retire them while still in place.
    SoundingTrackData* old = mSoundingTrackData;
    mSoundingTrackData = data;
    // Data made later may take the old one's address.
    mKeptMixerWords.valid = false;
    RetireTrackData(old);
}

void Track::DeleteAllTrackData()
{
    // Entries are nulled one by one but the count falls only after the loop, and the current data
    // go last.
    for (int i = 0; i < mNumDying; ++i)
    {
        RetireTrackData(mDying[i]);
        mDying[i] = nullptr;
    }
    SetNumDying(0);
    SetCurrentTrackData(nullptr);
}

void Track::Activate(bool fadeIn)
{
    if (!CanEnable())
        return;
    // May give null, which is put in place all the same and leaves the track without current data.
    // Data from before are retired at once here; they do not pass through the dying list.
    SoundingTrackData* data = CreateSoundingTrackData(true);
    SetCurrentTrackData(data);
    // The hook runs with the new data in place but not yet activated.
    DoActivate();
    if (data != nullptr)
        data->Activate(fadeIn);
}

void Track::Deactivate()
{
    // The hook runs while the data still exist; after the next line none are left.
    DoDeactivate();
    DeleteAllTrackData();
}

void Track::Panic()
{
    // The channel values go back to the prototype even on an inactive track, so old controllers do
    // not carry over into data made later.
    mChannelValues.InitializeFromSourceChannelValues(ChannelValuesPrototype::Get());
    if (IsActive())
        DoPanic();
    if (mSoundingTrackData != nullptr)
        mSoundingTrackData->Panic();
    for (int i = 0; i < mNumDying; ++i)
        mDying[i]->Panic();
}

void Track::QuickRelease()
{
    if (mSoundingTrackData != nullptr)
        mSoundingTrackData->QuickRelease();
    for (int i = 0; i < mNumDying; ++i)
        mDying[i]->QuickRelease();
}

void Track::PruneDyingTrackData()
{
    // Closes the gaps in place and keeps the order, on which the rule that the oldest comes first
    // depends. With A dead, B, C dead and D, the list becomes B, D, the last two slots are nulled
    // and the count is 2.
    int kept = 0;
    for (int i = 0; i < mNumDying; ++i)
    {
        SoundingTrackData* data = mDying[i];
        const SstStateMachine::State state = data->GetSstState();
        if (state == SstStateMachine::SstStateIdle || state == SstStateMachine::SstStateDead)
            RetireTrackData(data);
        else
            mDying[kept++] = data;
    }
    for (int i = kept; i < mNumDying; ++i)
        mDying[i] = nullptr;
    SetNumDying(kept);
}

void Track::MoveActiveTrackDataToDyingTrackDataList()
{
    SoundingTrackData* data = mSoundingTrackData;
    if (data == nullptr)
        return;
    // Taken off the track before StartDying, so the data are never current and dying at once. The
    // kept words described them as current and must go too.
    mSoundingTrackData = nullptr;
    mKeptMixerWords.valid = false;
    data->StartDying();
    if (mNumDying == kMaxDyingTrackData)
    {
        // No room left: the oldest goes at once rather than the list growing
        // on the sub-rate thread.
        RetireTrackData(mDying[0]);
        // Shifts the rest down one place, so entry 0 is again the oldest. The count is lowered
        // before the new data are added, which keeps the index below inside the array.
        std::memmove(&mDying[0], &mDying[1], sizeof(mDying[0]) * (kMaxDyingTrackData - 1));
        SetNumDying(mNumDying - 1);
    }
    mDying[mNumDying] = data;
    SetNumDying(mNumDying + 1);
    QuickReleaseExcessDyingTrackData();
}

void Track::QuickReleaseExcessDyingTrackData()
{
    // Zero or less means the list is within its limit and neither loop runs. Otherwise two passes
    // from the oldest up pick what to cut short: first data already in a dying hold or fade, dead,
    // or able to enter the hold, then, if that was not enough, the others that are neither stolen
    // nor dead.
    int excess = mNumDying - kMaxFadingTrackData;
    for (int i = 0; i < mNumDying && excess > 0; ++i)
    {
        SoundingTrackData* data = mDying[i];
        const SstStateMachine::State state = data->GetSstState();
        if (data->IsQuickReleased())
            continue;
        if (state == SstStateMachine::SstStateDyingHold || state == SstStateMachine::SstStateDyingFade ||
            state == SstStateMachine::SstStateDead || data->CanEnterDyingHoldState())
        {
            data->QuickRelease();
            --excess;
        }
    }
    for (int i = 0; i < mNumDying && excess > 0; ++i)
    {
        SoundingTrackData* data = mDying[i];
        if (!data->IsQuickReleased() && !data->IsStolen() &&
            data->GetSstState() != SstStateMachine::SstStateDead)
        {
            data->QuickRelease();
            --excess;
        }
    }
}

bool Track::CanAllSoundingTrackDataEnterDyingHoldState()
{
    // One set of data that cannot makes the answer false; a track with no data at all answers
    // true.
    if (mSoundingTrackData != nullptr && !mSoundingTrackData->CanEnterDyingHoldState())
        return false;
    for (int i = 0; i < mNumDying; ++i)
        if (!mDying[i]->CanEnterDyingHoldState())
            return false;
    return true;
}

// --- storage --------------------------------------------------------------------

void Track::StoreCommon(TavuProtocolMessage::TrackCommon& message) const
{
    mOutput.Store(*message.mutable_output());
    // Sends are stored in list order, which is how the recall numbers them again.
    for (int i = 0; i < mSends.GetNumChildObjects(); ++i)
        if (const OutputPath* send = mSends.GetChild(i))
            send->Store(*message.add_send());
    mEnable.StoreParameter(message.mutable_enable_track());
    mMute.StoreParameter(message.mutable_mute());
    if (IsSoloRegistered())
        mSolo.StoreParameter(message.mutable_solo());
    mEnableKeyboard.StoreParameter(message.mutable_enable_keyboard());
    mEnableDamper.StoreParameter(message.mutable_enable_midi_damper());
    mEnableOtherControllers.StoreParameter(message.mutable_enable_midi_other_controllers());
    mKeyZone.Store(*message.mutable_key_zone());
    mMidiInputChannel.StoreParameter(message.mutable_midi_input_channel());
}

void Track::RecallCommon(const TavuProtocolMessage::TrackCommon& message)
{
    // The default instance stands for a message that is absent, so nothing is read from its fields
    // and the defaults below apply.
    const bool isDefault = &message == &TavuProtocolMessage::TrackCommon::default_instance();
    auto recallBool = [&](BoolParameter& parameter, bool present,
                          const TavuProtocolMessage::BoolParameter& field, int missing)
    {
        // A missing switch takes the value given here, not that of an empty message. The enables
        // pass 1, so a message without them brings the track back switched on.
        if (!isDefault && present)
            parameter.RecallParameter(field);
        else
            SetInternal(parameter, missing);
    };
    recallBool(mEnable, message.has_enable_track(), message.enable_track(), 1);
    mMute.RecallParameter(MessageOrDefault(!isDefault && message.has_mute(), message.mute()));
    if (IsSoloRegistered())
        mSolo.RecallParameter(MessageOrDefault(!isDefault && message.has_solo(), message.solo()));
    recallBool(mEnableKeyboard, message.has_enable_keyboard(), message.enable_keyboard(), 1);
    recallBool(mEnableDamper, message.has_enable_midi_damper(), message.enable_midi_damper(), 1);
    recallBool(mEnableOtherControllers, message.has_enable_midi_other_controllers(),
               message.enable_midi_other_controllers(), 1);
    if (!isDefault && message.has_key_zone())
        mKeyZone.Recall(message.key_zone());
    else
        mKeyZone.Reset();
    // A missing channel becomes -1, the same value AddMixerParameters registers.
    if (!isDefault && message.has_midi_input_channel())
        mMidiInputChannel.RecallParameter(message.midi_input_channel());
    else
        SetInternal(mMidiInputChannel, -1);
    mOutput.Recall(MessageOrDefault(!isDefault && message.has_output(), message.output()), true);

    // The sends are rebuilt, not matched up: the old ones go with their routes, and the stored
    // ones are made again up to kMaxSends. Any beyond that are dropped.
    mSends.DeleteChildObjects(0, mSends.GetNumChildObjects(), ChangeTypeInternal);
    const int sends = std::min(isDefault ? 0 : message.send_size(), kMaxSends);
    for (int i = 0; i < sends; ++i)
    {
        // -1 appends, so the new send is the last child, which is the one fetched below. When none
        // could be made, the loop ends with the sends it has.
        if (mSends.CreateChildObjectsAt(-1, 1, ChangeTypeInternal) != 1)
            break;
        if (OutputPath* send = mSends.GetChild(mSends.GetNumChildObjects() - 1))
            send->Recall(message.send(i), false);
    }
}
} // namespace Quorvane
