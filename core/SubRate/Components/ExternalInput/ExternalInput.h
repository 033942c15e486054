#pragma once

#include "Bank/MixerSignalSelector.h"
#include "Engine/Meters.h"
#include "Parameter/ParameterBase.h"
#include "Parameter/ParameterDescriptor.h"
#include "SubRate/Components/ExternalInput/ExternalInput.pb.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
class InstrumentTrack;
class ProgramPatchBase;
class SoundingInstrumentTrackData;

// In the patch's audio-rate block.
struct ExternalInputAudioRateParams
{
    enum MonoMixType : int
    {
        MonoMixSum = 0,
        MonoMixLeft = 1,
        MonoMixRight = 2,
    };

    uint8_t performanceSlot;
    uint8_t source[3]; // the source's mixer signal identifier
    uint8_t monoMix;
    uint8_t reserved;
    uint16_t echo; // of the status's first word
};
static_assert(offsetof(ExternalInputAudioRateParams, monoMix) == 4);
static_assert(offsetof(ExternalInputAudioRateParams, echo) == 6);
static_assert(sizeof(ExternalInputAudioRateParams) == 8);

// Written by the DSP.
struct ExternalInputAudioRateStatus
{
    uint16_t word;
    int16_t level; // an index into the peak-meter table; negative counts as 0
};
static_assert(sizeof(ExternalInputAudioRateStatus) == 4);

// A patch's external audio source, mixed to mono, with its level meter.
// Per patch, not per voice.
class ExternalInput : public ServerObject
{
  public:
    class MonoMixParameterDescriptor : public FixedStringListParameterDescriptor
    {
      public:
        MonoMixParameterDescriptor();
    };
    static const MonoMixParameterDescriptor& GetMonoMixDescriptor();

    ExternalInput(ProgramPatchBase* patch, const char* name);
    ~ExternalInput() override;

    void HandleAdoptionByTrack(InstrumentTrack* track);
    void Initialize(const SoundingInstrumentTrackData* trackData, ExternalInputAudioRateParams* audio) const;
    // status: null while the DSP has reported none. Nothing here is
    // modulated, so it needs no sounding data.
    void ProcessSubRate(ExternalInputAudioRateParams* audio, const ExternalInputAudioRateStatus* status);
    void Store(TavuProtocolMessage::ExternalInput& message) const;
    void Recall(const TavuProtocolMessage::ExternalInput& message);

    InputSignalSelector& GetSource() { return mSource; }
    IntParameter& GetMonoMix() { return mMonoMix; }
    TimedMeterValue& GetLevel() { return mLevel; }

  private:
    InputSignalSelector mSource;
    IntParameter mMonoMix;
    TimedMeterValue mLevel;
};
} // namespace Quorvane
