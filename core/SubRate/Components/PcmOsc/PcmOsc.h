#pragma once

#include "Bank/PCM/MultiSampleSet.h"
#include "Engine/PoolObject.h"
#include "Parameter/ParameterBase.h"
#include "Storage/StorableServerObject.h"
#include "SubRate/Components/PcmOsc/PcmOsc.pb.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
class ModulationSourceData;
class ParameterDescriptor;
class SampleDataSourceBase;
class StreamingBuffer;
struct VoicePitchModSubRateParams;

// A voice's PCM oscillator state, in its sub-rate block.
struct PcmOscSubRateParams
{
    // The voice's pitch output {pitch, fast part}; set by the voice model.
    const VoicePitchModSubRateParams* pitch;
    int32_t lastPitch;
    int32_t tuneOffset;   // Q16 semitones: the key zone's sample tuning
    int32_t rate;         // Q26, from the pitch alone
    uint8_t velocityZone; // set by the voice model
    uint8_t velocity;     // set by the voice model
    int32_t stereo;
    StreamingBuffer* streamingBuffer;
    SampleDataSourceBase* dataSource;
    int32_t startOffset;
    bool alternateStart;
    int32_t lastConsumedPosition;
    int32_t loopPasses;
    int8_t originalKey;
    bool fixedPitch;
    bool unaCorda;      // set by the voice model
    int32_t zoneDetune; // Q16 semitones
};

// The oscillator's slice of the voice's audio-rate block.
struct PcmOscAudioRateParams
{
    enum Flags : uint8_t
    {
        FlagStreaming = 1 << 0,
        FlagFastTransition = 1 << 1,
        FlagBufferShortLoop = 1 << 2,
        FlagMuLaw = 1 << 3,
        FlagStereo = 1 << 4,
    };
    static constexpr int32_t kSilent = -1;

    int16_t muLawCoefficients[2][2]; // per channel slot
    int16_t muLawStartState[2][2];   // per channel slot
    int32_t sampleAddress;           // byte offset into the PCM pool, -1 silent
    int32_t framesAvailable;
    int32_t loopStart; // from the start frame
    int32_t sampleLength;
    int32_t loopLength; // 0 for a one-shot
    int32_t rate;       // Q26, 1.0 = 0x04000000
    int32_t noteOnRate;
    uint16_t framesPerLoopPass;
    int16_t loopTuneQ14;
    int16_t levelLeftQ15;
    int16_t levelRightQ15;
    uint8_t sampleSizeBytes;
    uint8_t channelSelect; // 0 both or mono, 1 or 2 one channel
    uint8_t streamingBuffer;
    uint8_t flags;
};
static_assert(sizeof(PcmOscAudioRateParams) == 56);
static_assert(offsetof(PcmOscAudioRateParams, muLawStartState) == 8);
static_assert(offsetof(PcmOscAudioRateParams, sampleAddress) == 16);
static_assert(offsetof(PcmOscAudioRateParams, rate) == 36);
static_assert(offsetof(PcmOscAudioRateParams, framesPerLoopPass) == 44);
static_assert(offsetof(PcmOscAudioRateParams, levelLeftQ15) == 48);
static_assert(offsetof(PcmOscAudioRateParams, sampleSizeBytes) == 52);
static_assert(offsetof(PcmOscAudioRateParams, flags) == 55);

// Written by the DSP.
struct PcmOscAudioRateStatus
{
    uint32_t playPosition; // frames from the start frame
};

// Plays one multisample per voice: picks the velocity zone, key zone and
// sample at note-on, pins the start data, streams the rest when it does not
// fit, and keeps the rate following the voice's pitch.
class PcmOsc : public StorableServerObject<TavuProtocolMessage::PcmOsc, ServerObject, false>
{
  public:
    // Rates above 16.0 are held here (Q24).
    static constexpr uint32_t kMaxRateQ24 = 0x0FFFFFFF;

    explicit PcmOsc(const char* name);
    ~PcmOsc() override;

    void Store(TavuProtocolMessage::PcmOsc& message) const override;
    void Recall(const TavuProtocolMessage::PcmOsc& message) override;
    virtual void ActivatePcm(PoolObject::LoadStatusListener* listener, bool reselect);
    virtual void DeactivatePcm();
    virtual MultiSampleSetVelocityZone* GetSelectedVelocityZone(const PcmOscSubRateParams& params) const;

    // zonePitch (Q16 against note 69) only chooses the key zone; level is
    // a Q15 gain. False, silent, when the note cannot play.
    bool Initialize(const ModulationSourceData* data, PcmOscSubRateParams* params,
                    PcmOscAudioRateParams* audio, int32_t zonePitch, int16_t level) const;
    // For an oscillator a note does not use: silent, holds nothing.
    static void CancelInitialize(PcmOscSubRateParams* params, PcmOscAudioRateParams* audio);
    // False when silent or a one-shot has played out.
    bool ProcessSubRate(const ModulationSourceData* data, PcmOscSubRateParams* params,
                        PcmOscAudioRateParams* audio, const PcmOscAudioRateStatus* status) const;
    static void Free(PcmOscSubRateParams* params);
    static bool IsOneShotVoiceComplete(const PcmOscAudioRateParams* audio,
                                       const PcmOscAudioRateStatus* status);
    // Q14 rate ratio of a loop tune in tenths of a cent.
    static int16_t GetLoopTuneCoeff(int tenthsOfCents);

    // "PM-1 Freq Offset": -10.0..+10.0 Hz in tenths.
    static const ParameterDescriptor& FrequencyOffsetDescriptor();

    MultiSampleSet& GetMultiSampleSet() { return mMultiSampleSet; }
    const MultiSampleSet& GetMultiSampleSet() const { return mMultiSampleSet; }
    IntParameter& GetFrequencyOffset() { return mFrequencyOffset; }
    BoolParameter& GetUseAlternateOffset() { return mUseAlternateOffset; }

  protected:
    // The Q26 rate from the pitch record; the fast-transition indicator out.
    static int32_t CalculateRate(const PcmOscSubRateParams* params, int note, int32_t& fastTransition);
    int32_t ApplyFrequencyOffset(const ModulationSourceData* data, const PcmOscSubRateParams* params,
                                 int32_t rate) const;

  private:
    MultiSampleSet mMultiSampleSet;
    IntParameter mFrequencyOffset;
    BoolParameter mUseAlternateOffset;
};

// The piano's oscillator: a second set plays while the soft pedal is down.
class VldOsc : public PcmOsc
{
  public:
    explicit VldOsc(const char* name);
    ~VldOsc() override;

    void Store(TavuProtocolMessage::PcmOsc& message) const override;
    void Recall(const TavuProtocolMessage::PcmOsc& message) override;
    void ActivatePcm(PoolObject::LoadStatusListener* listener, bool reselect) override;
    void DeactivatePcm() override;
    MultiSampleSetVelocityZone* GetSelectedVelocityZone(const PcmOscSubRateParams& params) const override;

    MultiSampleSet& GetUnaCordaMultiSampleSet() { return mUnaCorda; }

  private:
    MultiSampleSet mUnaCorda;
};
} // namespace Quorvane
