/*
 * Runs the mixer's per-bus input and output channels, each listening to one MIDI channel whose
 * controller state also feeds modulation. Initialize wires up parameters and racks and comes
 * before the rest; Activate then resets the controller state and starts the effects. On each tick
 * an output channel advances its channel values, then fills the shared parameter block in signal
 * order: pre-fader effect slots, EQ, one gain word, post-fader effect slots. Deactivate stops the
 * effects and blanks their slots in that block. Store and Recall move the settings to and from
 * protobuf messages.
 */
#include "Bank/AudioChannels.h"
#include "Bank/AudioOutputChannel.pb.h"
#include "Bank/TrackEffectRack.pb.h"

#include "Engine/AudioRateParams.h"
#include "MIDI/MidiMessage.h"
#include "Parameter/Descriptors/GainParameterDescriptors.h"
#include "Parameter/MidiValueParameterDescriptors.h"
#include "Parameter/ParameterBase.h"
#include "SubRate/Mixer/AudioBus.h"
#include "Util/FixedPoint.h"

#include <algorithm>
#include <cstring>

namespace Quorvane
{
namespace
{

// ProcessSubRate hands the raw eq field to the EQ through a reinterpret_cast, so a size mismatch
// would let it write past the field or leave part of it stale.
static_assert(sizeof(PerformanceSubBlockAudioRateParams::eq) == sizeof(ThreeBandEQAudioRateParams));

// The output volume reaches +6.0 dB, above the tracks' shared volume.
const MinusInfinityGainDecibelParameterDescriptor& OutputVolumeDescriptor()
{
    static const MinusInfinityGainDecibelParameterDescriptor descriptor("Volume", 6.0f, true);
    return descriptor;
}
} // namespace

// ---- bus channels ----

AudioBusChannel::AudioBusChannel() : ServerObject("") {}

AudioBusChannel::~AudioBusChannel()
{
    // Detaches the children without deleting them, since what is registered here is a member and
    // not a heap object.
    RemoveChildObject(0, GetNumChildObjects(), false);
}

void AudioBusChannel::Initialize(Performance* performance, const AudioBus* bus)
{
    mPerformance = performance;
    mBus = bus;
    if (bus != nullptr)
        SetName(bus->GetName().c_str());
    RegisterParameter(mMidiChannel, "MIDI Channel", &*MidiChannelParameterDescriptor::Instance,
                      ParameterValue(0), Enabled);
}

void AudioBusChannel::HandleMidiMessage(const MidiInputDevice* device, const MidiMessage& message)
{
    const uint8_t status = message.GetStatusByte();
    // The low four bits carry the channel of a channel message: 0x93 gives 3. A system status such
    // as 0xF8 gives -1, which matches none of the channels 0 to 15. A byte below 0x80 is no status
    // byte and is dropped by the next test.
    const int channel = status >= 0xF0 ? -1 : status & 0x0F;
    if (status >= 0x80 && channel == mMidiChannel.GetInt())
        GetMutableChannelValues().HandleMidiMessage(device, message);
}

void AudioBusChannel::ResetToDefaults()
{
    SetWithoutModulations(mMidiChannel, ParameterValue(0));
}

void AudioBusChannel::ResetChannelValues()
{
    // Copies a shared prototype over the current values, so controllers received before a reset or
    // activation do not linger.
    GetMutableChannelValues().InitializeFromSourceChannelValues(ChannelValuesPrototype::Get());
}

void AudioInputChannel::Activate(int /*performanceSlot*/)
{
    ResetChannelValues();
}

void AudioInputChannel::Store(TavuProtocolMessage::AudioInputChannel& message) const
{
    message.set_target_port_name(GetName());
    message.set_midi_channel(mMidiChannel.GetInt());
}

// Takes back the MIDI channel alone. The stored port name is not applied, as the channel's name
// comes from its bus in Initialize.
void AudioInputChannel::Recall(const TavuProtocolMessage::AudioInputChannel& message)
{
    mMidiChannel.SetValue(ParameterValue(message.midi_channel()), ChangeTypeInternal, false);
}

// ---- output channel racks ----

AudioOutputChannel::AudioOutputEffectRack::AudioOutputEffectRack(const char* name)
    : StorableServerObject(name), mInsertEffects("Insert Effects", nullptr, kMixerSignalLocation)
{
}

AudioOutputChannel::AudioOutputEffectRack::~AudioOutputEffectRack()
{
    // The effects stop while they are still attached to the rack; only then are the children
    // detached.
    mInsertEffects.Deactivate();
    RemoveChildObject(0, GetNumChildObjects(), false);
}

AudioOutputChannel::PreFaderEffectRack::PreFaderEffectRack()
    : AudioOutputEffectRack("Pre-Fader Effects"),
      mEQ("EQ", false, nullptr, true, true, 80.0f, 3200.0f, 10000.0f, 18.0f)
{
}

void AudioOutputChannel::PreFaderEffectRack::Store(TavuProtocolMessage::TrackEffectRack& message) const
{
    mInsertEffects.Store(message.mutable_effect());
    mEQ.Store(*message.mutable_eq());
}

void AudioOutputChannel::PreFaderEffectRack::Recall(const TavuProtocolMessage::TrackEffectRack& message)
{
    mInsertEffects.Recall(message.effect());
    mEQ.Recall(message.eq());
}

AudioOutputChannel::PostFaderEffectRack::PostFaderEffectRack() : AudioOutputEffectRack("Post-Fader Effects")
{
}

void AudioOutputChannel::PostFaderEffectRack::Store(TavuProtocolMessage::TrackEffectRack& message) const
{
    mInsertEffects.Store(message.mutable_effect());
}

void AudioOutputChannel::PostFaderEffectRack::Recall(const TavuProtocolMessage::TrackEffectRack& message)
{
    mInsertEffects.Recall(message.effect());
}

// ---- output channel ----

AudioOutputChannel::AudioOutputChannel() : mMixerMidiControl("Mixer MIDI Control", false, false) {}

// The base destructor also detaches children, but by then the racks, the volume and the MIDI
// control are already destroyed as members of this class. They have to be detached here, while
// they still exist.
AudioOutputChannel::~AudioOutputChannel()
{
    RemoveChildObject(0, GetNumChildObjects(), false);
}

// Each call adds the children again, so an object is initialized once. Both insert groups learn
// their performance before they join the tree. The volume is registered between the two racks,
// which keeps the order of the signal path.
void AudioOutputChannel::Initialize(Performance* performance, const AudioBus* bus)
{
    AudioBusChannel::Initialize(performance, bus);
    mPreFader.GetInsertEffects().SetPerformance(performance);
    mPostFader.GetInsertEffects().SetPerformance(performance);
    mPreFader.AddChildObject(&mPreFader.GetInsertEffects());
    mPreFader.AddChildObject(&mPreFader.GetEQ());
    mPostFader.AddChildObject(&mPostFader.GetInsertEffects());
    AddChildObject(&mMixerMidiControl);
    AddChildObject(&mPreFader);
    RegisterParameter(mVolume, "Volume", &OutputVolumeDescriptor(), ParameterValue(0), Enabled);
    AddChildObject(&mPostFader);
}

void AudioOutputChannel::ResetToDefaults()
{
    AudioBusChannel::ResetToDefaults();
    SetWithoutModulations(mVolume, ParameterValue(0));
    InsertEffectGroup& pre = mPreFader.GetInsertEffects();
    InsertEffectGroup& post = mPostFader.GetInsertEffects();
    // Insert effects are created on demand, so a reset deletes them instead of only detaching
    // them. The EQ and the MIDI control are fixed members and go back to their own defaults.
    pre.DeleteChildObjects(0, pre.GetNumChildObjects(), ChangeTypeInternal);
    post.DeleteChildObjects(0, post.GetNumChildObjects(), ChangeTypeInternal);
    mPreFader.GetEQ().ResetToDefaults();
    mMixerMidiControl.ResetToDefaults();
}

void AudioOutputChannel::Activate(PerformanceSubBlockAudioRateParams* /*params*/, int performanceSlot)
{
    ResetChannelValues();
    mPreFader.GetInsertEffects().Activate(performanceSlot);
    mPreFader.GetEQ().Activate();
    mPostFader.GetInsertEffects().Activate(performanceSlot);
}

// Each slot table is overwritten with 0xFF bytes after its effects have stopped, so the block no
// longer names them. With null params the effects are still deactivated and the block is left
// alone.
void AudioOutputChannel::Deactivate(PerformanceSubBlockAudioRateParams* params)
{
    mPreFader.GetInsertEffects().Deactivate();
    if (params != nullptr)
        std::memset(params->effectSlots, 0xFF, sizeof params->effectSlots);
    mPreFader.GetEQ().Deactivate();
    mPostFader.GetInsertEffects().Deactivate();
    if (params != nullptr)
        std::memset(params->moreEffectSlots, 0xFF, sizeof params->moreEffectSlots);
}

// Maps 0 to 127 onto 0 to 16384 in two straight pieces that meet at 64, then squares the result.
// So 64 gives 8192, or 0.5, and a gain of 0.25; 127 gives 126 * 16384 / 126 = 16384 and a gain of
// exactly 1. With v * 128 alone, 127 would reach only 16256 and full volume would fall short of
// unity. Values outside the range are clamped.
float AudioOutputChannel::ControllerGain(int value)
{
    const int v = value < 0 ? 0 : (value > 127 ? 127 : value);
    const int q = v <= 64 ? v * 128 : ((v - 1) * 16384) / 126;
    const float x = static_cast<float>(q) / 16384.0f;
    return x * x;
}

void AudioOutputChannel::ProcessSubRate(PerformanceSubBlockAudioRateParams* params,
                                        const ThreeBandEQAudioRateStatus* eqStatus)
{
    // Comes first because the controller values and modulation sums read below depend on it. It
    // also runs when params is null, so the channel state keeps moving without a block to fill.
    GetMutableChannelValues().DoProcessSubRate();
    if (params == nullptr)
        return;
    // Output channels seldom hold inserts: most ticks only name the slots.
    if (InsertEffectGroup& pre = mPreFader.GetInsertEffects(); !pre.NameKeptSlots(params->effectSlots))
        pre.ProcessSubRate(this, params->effectSlots);
    mPreFader.GetEQ().ProcessSubRate(this, reinterpret_cast<ThreeBandEQAudioRateParams*>(params->eq),
                                     eqStatus);

    const int volume = mVolume.GetInt();
    // The sum is read on every tick because modulation can move the gain while the volume
    // parameter itself stays put.
    const long long sum = mVolume.GetModulationsSumNormalizedQ30(this);
    // Clamped as the gain law clamps them, so -1 is no controller value.
    const int cc7 = mMixerMidiControl.IsCc7Enabled()
                        ? std::clamp(GetMutableChannelValues().GetControllerValue(7), 0, 127)
                        : -1;
    const int cc11 = mMixerMidiControl.IsCc11Enabled()
                         ? std::clamp(GetMutableChannelValues().GetControllerValue(11), 0, 127)
                         : -1;
    GainWord& kept = mGainWord;
    // The gain is worked out again only when one of its four inputs differs from the kept ones;
    // otherwise the old word is written again. A new input to the formula must also join this
    // comparison, or its changes would go unheard.
    if (!kept.valid || volume != kept.volume || sum != kept.sum || cc7 != kept.cc7 || cc11 != kept.cc11)
    {
        float gain = OutputVolumeDescriptor().GetLevelWithModulationsFloat(volume, sum);
        if (cc7 >= 0)
            gain *= ControllerGain(cc7);
        if (cc11 >= 0)
            gain *= ControllerGain(cc11);
        // In Q14, 1.0 is 16384. A volume of 0 dB with controller 7 at 64 and controller 11 at 127
        // gives 1 * 0.25 * 1, stored as 4096. The top of +6 dB is about 1.995, or 32690, just
        // under the int16 limit of 32767; anything larger saturates instead of wrapping to a
        // negative gain.
        kept = {true, volume, sum, cc7, cc11, SaturateToInt16(FloatToQ14(gain))};
    }
    params->gain = kept.word;

    if (InsertEffectGroup& post = mPostFader.GetInsertEffects(); !post.NameKeptSlots(params->moreEffectSlots))
        post.ProcessSubRate(this, params->moreEffectSlots);
}

void AudioOutputChannel::Store(TavuProtocolMessage::AudioOutputChannel& message) const
{
    message.set_target_port_name(GetName());
    message.set_midi_channel(mMidiChannel.GetInt());
    mVolume.StoreParameter(message.mutable_volume_db());
    mPreFader.Store(*message.mutable_pre_fader_effect_rack());
    mPostFader.Store(*message.mutable_post_fader_effect_rack());
    mMixerMidiControl.Store(*message.mutable_mixer_midi_control());
}

// A part absent from the message reads as its protobuf default instance, so the racks and the MIDI
// control are recalled in any case, and no presence check is needed.
void AudioOutputChannel::Recall(const TavuProtocolMessage::AudioOutputChannel& message)
{
    mMidiChannel.SetValue(ParameterValue(message.midi_channel()), ChangeTypeInternal, false);
    mVolume.RecallParameter(message.volume_db());
    mPreFader.Recall(message.pre_fader_effect_rack());
    mPostFader.Recall(message.post_fader_effect_rack());
    mMixerMidiControl.Recall(message.mixer_midi_control());
}
} // namespace Quorvane
