#pragma once

#include "Bank/AudioInputChannel.pb.h"
#include "Bank/MixerMidiControl.h"
#include "Bank/TrackEffectRack.h"
#include "MIDI/ChannelValues.h"
#include "Parameter/ParameterBase.h"
#include "SubRate/Modulation/ChannelModulationSources.h"

// Declared only: the generated header of a message that holds others
// pulls in all of theirs.
namespace TavuProtocolMessage
{
class AudioOutputChannel;
class TrackEffectRack;
} // namespace TavuProtocolMessage

namespace Quorvane
{
class AudioBus;
class MidiInputDevice;
class MidiMessage;
class Performance;
struct PerformanceSubBlockAudioRateParams;

// A performance's channel of one physical audio bus: the MIDI channel whose
// state is the modulation context of its effects.
class AudioBusChannel : public ServerObject, public ChannelValuesModulationSourceData
{
  public:
    AudioBusChannel();
    ~AudioBusChannel() override;

    Performance* GetPerformance() const override { return mPerformance; }
    const AudioBus* GetBus() const { return mBus; }
    IntParameter& GetMidiChannel() { return mMidiChannel; }

    // Takes the message when its channel is "MIDI Channel"; system messages
    // reach no channel.
    void HandleMidiMessage(const MidiInputDevice* device, const MidiMessage& message);
    virtual void ResetToDefaults();

  protected:
    // Names the channel after the bus and registers "MIDI Channel".
    void Initialize(Performance* performance, const AudioBus* bus);
    void ResetChannelValues();

    IntParameter mMidiChannel;

  private:
    Performance* mPerformance = nullptr;
    const AudioBus* mBus = nullptr;
};

class AudioInputChannel : public AudioBusChannel
{
  public:
    void Initialize(Performance* performance, const AudioBus* bus)
    {
        AudioBusChannel::Initialize(performance, bus);
    }

    void Activate(int performanceSlot);
    void Deactivate() {}
    void ProcessSubRate() { GetMutableChannelValues().DoProcessSubRate(); }

    void Store(TavuProtocolMessage::AudioInputChannel& message) const;
    void Recall(const TavuProtocolMessage::AudioInputChannel& message);
};

// A performance's channel of a physical output: volume with MIDI volume and
// expression, pre-fader effects and EQ, post-fader effects.
class AudioOutputChannel : public AudioBusChannel
{
  public:
    // Side-chain selectors of effects in these racks read buses at signal time 0.
    static constexpr int kMixerSignalLocation = 3;

    class AudioOutputEffectRack
        : public StorableServerObject<TavuProtocolMessage::TrackEffectRack, ServerObject, true>
    {
      public:
        explicit AudioOutputEffectRack(const char* name);
        ~AudioOutputEffectRack() override;
        InsertEffectGroup& GetInsertEffects() { return mInsertEffects; }

      protected:
        InsertEffectGroup mInsertEffects;
    };

    class PreFaderEffectRack : public AudioOutputEffectRack
    {
      public:
        PreFaderEffectRack();
        void Store(TavuProtocolMessage::TrackEffectRack& message) const override;
        void Recall(const TavuProtocolMessage::TrackEffectRack& message) override;
        EffectRackThreeBandEQ& GetEQ() { return mEQ; }

      private:
        EffectRackThreeBandEQ mEQ;
    };

    // Holds no EQ, and stores none.
    class PostFaderEffectRack : public AudioOutputEffectRack
    {
      public:
        PostFaderEffectRack();
        void Store(TavuProtocolMessage::TrackEffectRack& message) const override;
        void Recall(const TavuProtocolMessage::TrackEffectRack& message) override;
    };

    AudioOutputChannel();
    ~AudioOutputChannel() override;

    void Initialize(Performance* performance, const AudioBus* bus);
    void ResetToDefaults() override;

    void Activate(PerformanceSubBlockAudioRateParams* params, int performanceSlot);
    void Deactivate(PerformanceSubBlockAudioRateParams* params);
    void ProcessSubRate(PerformanceSubBlockAudioRateParams* params,
                        const ThreeBandEQAudioRateStatus* eqStatus);

    void Store(TavuProtocolMessage::AudioOutputChannel& message) const;
    void Recall(const TavuProtocolMessage::AudioOutputChannel& message);

    // The square-law factor of a MIDI volume or expression value, Q14 mapped.
    static float ControllerGain(int value);

    MixerMidiControl& GetMixerMidiControl() { return mMixerMidiControl; }
    PreFaderEffectRack& GetPreFaderEffects() { return mPreFader; }
    PostFaderEffectRack& GetPostFaderEffects() { return mPostFader; }
    IntParameter& GetVolume() { return mVolume; }

  private:
    MixerMidiControl mMixerMidiControl;
    PreFaderEffectRack mPreFader;
    IntParameter mVolume;
    PostFaderEffectRack mPostFader;
    // The gain word is a function of these alone; a control that does not
    // apply reads -1.
    struct GainWord
    {
        bool valid = false;
        int volume = 0;
        long long sum = 0;
        int cc7 = -1;
        int cc11 = -1;
        int16_t word = 0;
    } mGainWord;
};
} // namespace Quorvane
