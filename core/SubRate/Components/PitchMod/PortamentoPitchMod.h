#pragma once

#include "Parameter/ParameterControlTaper.h"
#include "Parameter/ParameterDescriptor.h"
#include "SubRate/Components/Modulator/MultiplicativelyModulatedQuantizedTimeParameterDescriptor.h"
#include "SubRate/Components/PitchMod/PitchMod.h"

#include <atomic>
#include <cstdint>

namespace Quorvane
{
struct VoicePortamentoPitchModSubRateParams
{
    VoicePitchModSubRateParams pitch;
    int32_t slopeOffset;  // Q16
    int32_t constantTime; // 1 when the glide was set up with "Constant Time"
    int32_t glideTime;    // ticks: the time the increment was computed for
    int32_t glidePitch;   // Q16
    int32_t increment;    // Q16 per tick
    int32_t glideLength;  // ticks
    int32_t elapsed;      // ticks
};
static_assert(sizeof(VoicePortamentoPitchModSubRateParams) == 52);

// "Portamento Time": ticks of the model's rate, stored in seconds; seconds
// per octave, or for the whole glide while the type is "Constant Time".
class PortamentoTimeParameterDescriptor : public MultiplicativelyModulatedQuantizedTimeParameterDescriptor
{
  public:
    // Fine control over the short times: 1/8 s at a quarter of the travel,
    // 1/2 s at 0.6, 1 s at 0.85, 5 s at 0.95.
    class ControlTaper : public PiecewiseLinearParameterControlTaper
    {
      public:
        ControlTaper(float ticksPerSecond, int minimum, int maximum);
    };

    explicit PortamentoTimeParameterDescriptor(int subRateDivider);
    const ParameterControlTaper* GetControlTaper() const override { return &mTaper; }
    std::string GetUnitText() const override { return mConstantTime.load() ? "secs" : "secs/octave"; }
    void SetConstantTime(bool constantTime);
    int GetDefaultTicks() const { return mDefaultTicks; }

  private:
    std::atomic<bool> mConstantTime{false};
    int mDefaultTicks;
    ControlTaper mTaper;
};

// "Constant Rate" (0) or "Constant Time" (1), stored as Portamento.Type.
class ParameterDescriptorPortamentoType : public FixedStringListParameterDescriptor
{
  public:
    ParameterDescriptorPortamentoType();
};

// Glides from the previously played pitch to each new note: at a constant
// rate (time per octave) or in a constant time.
class VoicePortamentoPitchMod : public VoicePitchMod
{
  public:
    static constexpr int kConstantRate = 0;
    static constexpr int kConstantTime = 1;

    VoicePortamentoPitchMod(ModulationContext* context, int subRateDivider, int32_t maxPitch,
                            const char* name);
    ~VoicePortamentoPitchMod() override;

    static const ParameterDescriptor& TypeDescriptor();

    int32_t CalculateInitialKeyTrackPitchPlusPortamento(Voice* voice) override;
    void Store(TavuProtocolMessage::Pitch& message) const override;
    void Recall(const TavuProtocolMessage::Pitch& message) override;

    void TriggerVoice(const Voice* voice, VoicePortamentoPitchModSubRateParams* params);
    void TriggerLegatoVoice(const Voice* voice, VoicePortamentoPitchModSubRateParams* params);
    // lastVoice: the patch's newest voice, whose pitch the next glide starts
    // from.
    void ProcessSubRate(Voice* voice, VoicePortamentoPitchModSubRateParams* params, const Voice* lastVoice);
    // One voice of a list whose words are worked out already.
    void ProcessSubRate(Voice* voice, const VoicePitchListWords& words,
                        VoicePortamentoPitchModSubRateParams* params, const Voice* lastVoice);

    void InitializePortamento(const Voice* voice, VoicePortamentoPitchModSubRateParams* params, bool legato);
    void UpdatePortamentoIncrement(const Voice* voice, VoicePortamentoPitchModSubRateParams* params) const;
    static void UpdatePortamentoIncrement(int remainingTicks, int type,
                                          VoicePortamentoPitchModSubRateParams* params);
    bool CheckFingeredPortamento(const Voice* voice) const;
    int GetTimeTicks(const Voice* voice) const;

    BoolParameter& GetPortamento() { return mPortamento; }
    BoolParameter& GetFingered() { return mFingered; }
    IntParameter& GetType() { return mType; }
    IntParameter& GetTime() { return mTime; }
    int32_t GetLastPitch() const { return mLastPitch; }
    bool IsLastPitchValid() const { return mLastPitchValid; }
    // The next glide starts from the new note: note 60 until a note sounds.
    void ResetLastPitch()
    {
        mLastPitch = -9 * PitchQ16::kSemitone;
        mLastPitchValid = false;
    }
    const PortamentoTimeParameterDescriptor& GetTimeDescriptor() const { return mTimeDescriptor; }

  protected:
    void HandleChildValueChanged(Object* child, ChangeType changeType) override;

  private:
    bool IsOn(const Voice* voice) const;
    void UpdateEnables();

    PortamentoTimeParameterDescriptor mTimeDescriptor;
    BoolParameter mPortamento;
    BoolParameter mFingered;
    IntParameter mType;
    IntParameter mTime;
    // Sub-rate thread only.
    int32_t mLastPitch = -9 * PitchQ16::kSemitone;
    bool mLastPitchValid = false;
};
} // namespace Quorvane
