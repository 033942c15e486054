#pragma once

#include "Bank/PCM/MultiSampleSet.h"
#include "Storage/StorableServerObject.h"
#include "SubRate/Components/VldDamperNoiseOsc/VldDamperNoiseOsc.pb.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
class ModulationSourceData;

// The two damper noises' records in the piano patch's block.
struct VldDamperNoiseOscAudioRateParams
{
    struct DamperNoise
    {
        int32_t sampleAddress; // byte offset into the PCM pool, -1 none
        int32_t framesAvailable;
        int32_t levelQ30; // Q15 normalization factor times a Q15 level
        // Set to start the noise; mirrors the DSP's playing state after.
        uint8_t play;
        uint8_t reserved13;
        int16_t muLawCoefficients[2][2]; // channel 0, channel 1
        uint8_t reserved22[2];
    };
    enum Which : int
    {
        DamperDown = 0,
        DamperUp = 1
    };

    DamperNoise noises[2];
};
static_assert(sizeof(VldDamperNoiseOscAudioRateParams::DamperNoise) == 24);
static_assert(offsetof(VldDamperNoiseOscAudioRateParams::DamperNoise, play) == 12);
static_assert(offsetof(VldDamperNoiseOscAudioRateParams::DamperNoise, muLawCoefficients) == 14);
static_assert(sizeof(VldDamperNoiseOscAudioRateParams) == 48);

struct VldDamperNoiseOscAudioRateStatus
{
    static constexpr int32_t kPlaying = 2;
    int32_t states[2]; // damper-down noise first
};

// The piano type's damper noises: pressing the pedal past 79 starts the
// damper-down noise, letting it up the damper-up noise, each chosen by how
// far the pedal moved in one tick. Its pedal state is the patch's, not a
// voice's.
class VldDamperNoiseOsc
    : public StorableServerObject<TavuProtocolMessage::VldDamperNoiseOsc, ServerObject, false>
{
  public:
    static constexpr int kDownThreshold = 79; // above: down
    static constexpr int kNoiseNote = 64;

    explicit VldDamperNoiseOsc(const char* name);
    ~VldDamperNoiseOsc() override;

    void Store(TavuProtocolMessage::VldDamperNoiseOsc& message) const override;
    void Recall(const TavuProtocolMessage::VldDamperNoiseOsc& message) override;

    void Initialize(const ModulationSourceData* data, VldDamperNoiseOscAudioRateParams* params);
    // Keeps the pedal state current without starting a noise.
    void UpdateDamperWasDownState(const ModulationSourceData* data, VldDamperNoiseOscAudioRateParams* params);
    // Levels are the patch's Q30 gains.
    void ProcessSubRate(const ModulationSourceData* data, VldDamperNoiseOscAudioRateParams* params,
                        const VldDamperNoiseOscAudioRateStatus* status, int32_t downLevelQ30,
                        int32_t upLevelQ30);
    // True when a noise sample was set up in the record.
    bool TriggerDamperNoise(int which, int speed, const ModulationSourceData* data,
                            VldDamperNoiseOscAudioRateParams::DamperNoise* noise, int32_t levelQ30) const;

    MultiSampleSet& GetMultiSampleSetOn() { return mOn; }
    MultiSampleSet& GetMultiSampleSetOff() { return mOff; }
    bool GetDamperWasDown() const { return mDamperWasDown; }
    uint8_t GetLastDamperValue() const { return mLastDamperValue; }

  private:
    MultiSampleSet mOn;
    MultiSampleSet mOff;
    bool mDamperWasDown = false;
    uint8_t mLastDamperValue = 0;
};
} // namespace Quorvane
