#pragma once

#include <atomic>
#include <cstdint>

#include "Object/ServerObject.h"
#include "Parameter/ParameterBase.h"
#include "Parameter/StampedIntParameter.h"
#include "SubRate/Components/EffectOwnLfo/EffectLfoAudioRateParams.h"
#include "Util/KeptResult.h"

namespace TavuProtocolMessage
{
class EffectLfoSpeedParams;
class EffectLfoBase;
class EffectMonoralLfo;
class EffectStereoLfo;
class EffectStereoStepLfo;
} // namespace TavuProtocolMessage

namespace Quorvane
{

class ModulationSourceData;

// An effect's low-frequency oscillator as the host sees it: a child object
// of the effect carrying the LFO's parameters, stored as one sub-message of
// the effect's message, writing an LFO block inside the effect's DSP block
// once per tick. The oscillator itself runs on the DSP and keeps its phase
// there, so the object holds none.
//
// It runs at its own rate ("Sync to Common FX LFO" "Off": a frequency, or a
// note length of the clock tempo or of its own "BPM") or follows one of the
// performance's two common effect LFOs, shifted by "Phase Offset".
// Enablement shows only the parameters that apply; disabled ones keep their
// values and are still read.
class EffectLfoBase : public ServerObject
{
  public:
    EffectLfoBase(const char* name, float frequencyHz);

    // Makes the parameters that apply visible.
    virtual void EnableLfo();
    // Disables the LFO's parameters while its effect does not use it.
    virtual void DisenableAll();

    void HandleChildValueChanged(Object* child, ChangeType changeType) override;

    void ProcessSubRate(const ModulationSourceData* data, EffectLfoBaseAudioRateParams* block);

    void Store(TavuProtocolMessage::EffectLfoBase& message) const;
    void Recall(const TavuProtocolMessage::EffectLfoBase& message);
    void StoreSpeedParams(TavuProtocolMessage::EffectLfoSpeedParams& message) const;
    void RecallSpeedParams(const TavuProtocolMessage::EffectLfoSpeedParams& message);

    // The enablement sets, also for the effects that combine them.
    void EnableIndividualLfoParameters();
    void EnableCommonFxLfoParameters();
    void EnableLfoSpeedParameters();
    void EnableLfoMidiParameters();
    void EnableLfoBPMParameters();
    // By "Tempo Sync": the frequency, system-tempo or BPM subset.
    void ChangeLfoBPMEnabled();
    // By "Sync to Common FX LFO": the individual or the common set.
    void ChangeLfoTypeEnebled();

    // The rate word of the last tick.
    int32_t GetRateWord() const { return mRateWord.load(std::memory_order_relaxed); }
    // How often the rate word was computed (the misses of its inputs).
    unsigned GetRateCount() const { return mRate.GetCount(); }

    IntParameter& GetFrequencyParameter() { return mFrequency; }
    IntParameter& GetTempoSyncParameter() { return mTempoSync; }
    IntParameter& GetBPMParameter() { return mBPM; }
    IntParameter& GetBaseNoteParameter() { return mBaseNote; }
    IntParameter& GetTimesParameter() { return mTimes; }
    IntParameter& GetTypeParameter() { return mType; }
    IntParameter& GetPhaseOffsetParameter() { return mPhaseOffset; }

  protected:
    // A signed parameter's normalised value with modulations as a Q31 word
    // (+1.0 = 0x7FFFFFFF, -1.0 = -0x7FFFFFFF).
    static int32_t PhaseWord(const IntParameter& parameter, const ModulationSourceData* data);
    // The clock tempo in whole hundredths of BPM.
    static int32_t ClockTempo(const ModulationSourceData* data);
    // Bytes 4, 8, 12 (or the step LFO's 52, 56, 60) from a type; a type
    // outside 0..2 leaves them as they are.
    static void WriteTypeWords(int type, int32_t* words);

    // Renewed whenever a value of the plain or stereo LFO's parameters is
    // stored or a route is added to one: see EffectStereoLfo's kept words.
    std::atomic<uint32_t> mStamp{0};
    StampedIntParameter mFrequency{mStamp};
    StampedIntParameter mTempoSync{mStamp};
    StampedIntParameter mBPM{mStamp};
    StampedIntParameter mBaseNote{mStamp};
    StampedIntParameter mTimes{mStamp};
    StampedIntParameter mType{mStamp};
    StampedIntParameter mPhaseOffset{mStamp};
    // Written by the sub-rate thread, read by any.
    std::atomic<int32_t> mRateWord{0};

  private:
    struct RateInputs
    {
        int32_t frequency;
        int sync;
        int32_t bpm;
        int baseNote;
        int32_t times;
        int32_t tempo;
        bool operator==(const RateInputs&) const = default;
    };
    KeptResult<RateInputs, int32_t> mRate;
};

// Adds "Waveform" (Triangle, Sine) and "Shape".
class EffectMonoralLfo : public EffectLfoBase
{
  public:
    EffectMonoralLfo(const char* name, float frequencyHz, int waveform, int shapePercent);

    void EnableLfo() override;
    void DisenableAll() override;

    void ProcessSubRate(const ModulationSourceData* data, EffectMonoralLfoAudioRateParams* block);

    void Store(TavuProtocolMessage::EffectMonoralLfo& message) const;
    void Recall(const TavuProtocolMessage::EffectMonoralLfo& message);

    IntParameter& GetWaveformParameter() { return mWaveform; }
    IntParameter& GetShapeParameter() { return mShape; }

  protected:
    StampedIntParameter mWaveform{mStamp};
    StampedIntParameter mShape{mStamp};
};

// Adds "Phase L" and "Phase R", the two channels' phases.
class EffectStereoLfo : public EffectMonoralLfo
{
  public:
    EffectStereoLfo(const char* name, float frequencyHz, int waveform, int shapePercent,
                    int phaseRightDegrees, int phaseLeftDegrees);

    void EnableLfo() override;
    void DisenableAll() override;

    void ProcessSubRate(const ModulationSourceData* data, EffectStereoLfoAudioRateParams* block);

    void Store(TavuProtocolMessage::EffectStereoLfo& message) const;
    void Recall(const TavuProtocolMessage::EffectStereoLfo& message);

    IntParameter& GetPhaseLeftParameter() { return mPhaseLeft; }
    IntParameter& GetPhaseRightParameter() { return mPhaseRight; }

    // How often the stereo words were worked out (the misses of the kept
    // words).
    unsigned GetStereoWordsCount() const { return mKeptCount; }

  protected:
    StampedIntParameter mPhaseLeft{mStamp};
    StampedIntParameter mPhaseRight{mStamp};

  private:
    // Any route makes the words follow the modulation sources, and the clock
    // mode the tempo: then none are kept.
    bool IsKeepable() const;

    // The words of the last tick and the stamp they were worked out at.
    bool mKeptValid = false;
    uint32_t mKeptStamp = 0;
    EffectStereoLfoAudioRateParams mKept{};
    unsigned mKeptCount = 0;
};

// Adds the stepped and random waveforms, whose steps run at a second rate
// with a source and phase of their own. "Waveform" stays the inherited
// child, given the longer list.
class EffectStereoStepLfo : public EffectStereoLfo
{
  public:
    EffectStereoStepLfo(const char* name, float frequencyHz, int waveform, int shapePercent,
                        int phaseRightDegrees, int phaseLeftDegrees);

    void EnableLfo() override;
    void DisenableAll() override;

    void HandleChildValueChanged(Object* child, ChangeType changeType) override;

    void ProcessSubRate(const ModulationSourceData* data, EffectStereoStepLfoAudioRateParams* block);

    void Store(TavuProtocolMessage::EffectStereoStepLfo& message) const;
    void Recall(const TavuProtocolMessage::EffectStereoStepLfo& message);

    void EnableLfoNormalParameters();
    void EnableLfoStepParameters();
    void EnableLfoRandomParameters();
    void EnableLfoStepSpeedParameters();
    void EnableLfoStepBPMParameters();
    void ChangeStepLfoBPMEnabled();
    void ChangeStepLfoTypeEnebled();
    void ChangeWaveformEnabled();

    IntParameter& GetStepFrequencyParameter() { return mStepFrequency; }
    IntParameter& GetStepBaseNoteParameter() { return mStepBaseNote; }
    IntParameter& GetStepTimesParameter() { return mStepTimes; }
    IntParameter& GetStepTypeParameter() { return mStepType; }
    IntParameter& GetStepPhaseOffsetParameter() { return mStepPhaseOffset; }

  private:
    // "Tempo Sync" and "BPM" while the main LFO follows a common LFO: shown
    // for an individual step rate, "BPM" only in "BPM" mode.
    void EnableTempoParametersForStepType();

    IntParameter mStepFrequency;
    IntParameter mStepBaseNote;
    IntParameter mStepTimes;
    IntParameter mStepType;
    IntParameter mStepPhaseOffset;
};

} // namespace Quorvane
