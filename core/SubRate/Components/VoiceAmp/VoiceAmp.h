#pragma once

#include "CostProfile/Cost.h"
#include "Parameter/ModulationValue.h"
#include "Parameter/ParameterBase.h"
#include "Storage/StorableServerObject.h"
#include "SubRate/Components/VoiceAmp/VoiceAmp.pb.h"
#include "SubRate/Modulation/BuiltInModulation.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
class ModulationContext;
class ModulationSourceData;
class Voice;

// A voice's amp state, in the voice's sub-rate block.
struct VoiceAmpSubRateParams
{
    // The amp envelope's output {value, fast part}, Q14; set up by the model.
    const ModulationValue<short>* envelopeOutput;
    int32_t modulo;
    int32_t restrikeSpeed; // modulo / 72 in Q32
    int32_t restrikeFloorQ30;
    int32_t restrikeLevelQ30;
    int32_t restrikeStepQ30;
    int32_t silentTick;
    int16_t zoneMultiplierQ14;
    int16_t velocityIntensityQ14;
    // The words of the last processing from a list's words, with what they
    // were worked out of: the next reuses them while that stays.
    struct LevelMemo
    {
        int32_t levelQ30;
        int32_t restrikeLevelQ30;
        int16_t envelope;
        int16_t envelopeFast;
        int16_t zoneMultiplierQ14;
        int16_t velocityIntensityQ14;
        int32_t velocity;
        int16_t levelQ15;
        uint8_t fastTransition;
        uint8_t held;
    } levelMemo;
};

// The amp's slice of the voice's audio-rate block.
struct VoiceAmpAudioRateParams
{
    int16_t levelQ15;
    int16_t startLevelQ15;
    uint8_t fastTransition;
    uint8_t reserved;
};
static_assert(sizeof(VoiceAmpAudioRateParams) == 6);
static_assert(offsetof(VoiceAmpAudioRateParams, fastTransition) == 4);

namespace VelocityAmountUtil
{
// The exponential velocity curve bent by intensity k (Q14): +1.0 follows it,
// 0 gives 1.0 for every velocity, negative values reverse it.
int16_t CalculateExpVelocityQ14(int velocity, int intensityQ14);
} // namespace VelocityAmountUtil

// The last gain stage of a voice: level with multiplicative routes, zone,
// restrike attenuation, velocity curve, the model's adjustment, key-track
// modulation, the amp envelope and the LFO modulation, written as a Q15 gain
// every processing.
// What the voice amp gives the voices of a processed voice list alike,
// worked out once per list: the level while it has no routes, and which
// built-in routes give no voice anything.
struct VoiceAmpListWords
{
    bool levelRouted = true;
    int32_t levelQ30 = 0;
    bool keyTrackSilent = false;
    bool lfoSilent = false;
};

class VoiceAmp : public StorableServerObject<TavuProtocolMessage::VoiceAmp, ServerObject, false>
{
  public:
    // "Level": each route multiplies the level by (1 + r).
    class VoiceAmpLevelParameter : public IntParameter
    {
      public:
        explicit VoiceAmpLevelParameter(int defaultPercent);
        int32_t GetValueTimesModulationsNormalizedQ30(const ModulationSourceData* data) const;
        // max(0, a + a x b / 2^30).
        static int32_t ApplyModulation(int32_t a, int32_t b);
        // The envelope e times (1 + LFO l), with the fast part the change the
        // fast parts of both cause.
        static ModulationValue<int> ApplyModulation(const ModulationValue<int>& e,
                                                    const ModulationValue<int>& l);
    };

    static constexpr int32_t kRestrikeSpeedPerModulo = 59652324;

    VoiceAmp(ModulationContext* context, const char* name, float defaultLevelPercent,
             bool hasVelocityIntensity);
    ~VoiceAmp() override;

    void Store(TavuProtocolMessage::VoiceAmp& message) const override;
    void Recall(const TavuProtocolMessage::VoiceAmp& message) override;
    // Its routes choose among the sources of the context it was built with.
    ModulationContext* GetModulationContext() const override { return mContext; }
    virtual int16_t CalculateTotalZoneMultiplierQ14(const Voice* voice) const;

    void TriggerVoice(const Voice* voice, VoiceAmpSubRateParams* params,
                      VoiceAmpAudioRateParams* audio) const;
    void ProcessSubRate(const ModulationSourceData* data, VoiceAmpSubRateParams* params,
                        VoiceAmpAudioRateParams* audio) const;
    // `data` stands in for the list's voices.
    void PrepareSubRate(const ModulationSourceData* data, VoiceAmpListWords* words) const;
    // One voice of a list whose words are worked out already.
    void ProcessSubRate(const ModulationSourceData* data, const VoiceAmpListWords& words,
                        VoiceAmpSubRateParams* params, VoiceAmpAudioRateParams* audio) const;
    // {level Q30, fast part Q30}; adjustmentQ14 is the model's.
    ModulationValue<int> GetTotalLevelQ30(const ModulationSourceData* data,
                                          const VoiceAmpSubRateParams* params, bool applyRestrike,
                                          int16_t adjustmentQ14) const;
    // A restrike of the sounding note at velocity v lowers the floor the
    // level glides down to.
    static void ApplyRestrikeLevelScaling(VoiceAmpSubRateParams* params, int velocity);
    Cost GetVoiceCostEstimate() const;

    bool HasVelocityIntensity() const { return mHasVelocityIntensity; }
    VoiceAmpLevelParameter& GetLevel() { return mLevel; }
    IntParameter& GetVelocityIntensity() { return mVelocityIntensity; }
    BuiltInModulation& GetLevelKeyTrackModulation() { return mKeyTrack; }
    BuiltInModulation& GetLevelLfoModulation() { return mLfo; }

  protected:
    void InitializeVoice(const Voice* voice, VoiceAmpSubRateParams* params,
                         VoiceAmpAudioRateParams* audio) const;
    static void StepRestrikeLevel(VoiceAmpSubRateParams* params);

  private:
    ModulationValue<int> TotalLevelQ30(const ModulationSourceData* data, const VoiceAmpListWords& words,
                                       const VoiceAmpSubRateParams* params, bool applyRestrike,
                                       int16_t adjustmentQ14) const;

    ModulationContext* const mContext;
    const bool mHasVelocityIntensity;
    VoiceAmpLevelParameter mLevel;
    IntParameter mVelocityIntensity;
    BuiltInModulation mKeyTrack;
    BuiltInModulation mLfo;
};

struct VldVoiceAmpSubRateParams
{
    VoiceAmpSubRateParams amp;
    int16_t startLevelQ15;
    int16_t levelQ15; // read by the piano model
};

// The acoustic piano's amp: the DSP gets only the restrike attenuation; the
// rest of the level goes to the piano model.
class VldVoiceAmp : public VoiceAmp
{
  public:
    using VoiceAmp::VoiceAmp;

    int16_t CalculateTotalZoneMultiplierQ14(const Voice* voice) const override;
    void TriggerVoiceWithAdjustment(const Voice* voice, VldVoiceAmpSubRateParams* params,
                                    VoiceAmpAudioRateParams* audio, int16_t adjustmentQ14) const;
    void ProcessSubRateWithAdjustment(const ModulationSourceData* data, VldVoiceAmpSubRateParams* params,
                                      VoiceAmpAudioRateParams* audio, int16_t adjustmentQ14) const;
};
} // namespace Quorvane
