/*
 * Declares the vibratos of two combo organ models and the records they fill. Each model has a
 * sub-rate struct, whose depth the tone generator reads, and an audio-rate struct of fixed layout
 * with the wave location, on flag and speed. Initialize prepares both records and ProcessSubRate
 * refreshes them at each sub-rate step, so a caller keeps the same pair across calls. The compact
 * vibrato holds its switch states itself, while the JexBelvontaine one takes its state from the
 * caller.
 */
#pragma once

#include "Parameter/ParameterBase.h"
#include "Parameter/ParameterDescriptor.h"
#include "Storage/StorableServerObject.h"
#include "SubRate/Components/ComboOrganToneGenerator/ComboOrganModelData.h"
#include "SubRate/Components/ComboOrganVibrato/ComboCompactVibrato.pb.h"
#include "SubRate/Components/ComboOrganVibrato/JexBelvontaineVibrato.pb.h"
#include "SubRate/Modulation/SwitchAndExpressionModulation.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
// A forward declaration is enough, since the methods here take it by pointer.
class ModulationSourceData;

// The vibrato depth the tone generator reads, semitones Q16.
struct ComboCompactVibratoSubRateParams
{
    // 100 % intensity gives 13107, which is 0.2 semitone; the upper end of 200 % gives 26214.
    int32_t depth;
};

// Field order and sizes are a fixed layout, held by the assertions below.
struct ComboCompactVibratoAudioRateParams
{
    int32_t waveOffset; // of the vibrato wave in the PCM pool, -1 for none
    // 0 when there is no wave. The count is narrowed to 16 bits, so a wave may have at most 65535
    // frames.
    uint16_t waveFrames;
    // Spelled-out padding that puts the flag at byte 8; the three bytes after the flag bring rate
    // to byte 12.
    uint8_t unused6[2];
    uint8_t on;
    uint8_t unused9[3];
    // The parameter's upper limit of 9 Hz comes to about 805306, far inside the signed range.
    int32_t rate; // per sample at 48 kHz, 2^32 one cycle
};
// A new or resized field stops the build here instead of silently shifting what follows it. Change
// these numbers only together with the code that reads the record.
static_assert(sizeof(ComboCompactVibratoAudioRateParams) == 16);
static_assert(offsetof(ComboCompactVibratoAudioRateParams, waveFrames) == 4);
static_assert(offsetof(ComboCompactVibratoAudioRateParams, on) == 8);
static_assert(offsetof(ComboCompactVibratoAudioRateParams, rate) == 12);

// Byte 0 and 4 of a vibrato record: the model's wave, or -1 and 0.
void DescribeComboOrganVibratoWave(ComboOrganModel model, int32_t& offset, uint16_t& frames);

// The ZR-1 organ's vibrato: on/off, two set speeds and two set depths.
class ComboCompactVibrato
    : public StorableServerObject<TavuProtocolMessage::ComboCompactVibrato, ServerObject, false>
{
  public:
    // Speeds are in thousandths of a hertz, so these are 5.34 and 6.52 Hz; the intensities below
    // are whole percent.
    static constexpr int kDefaultSlowSpeed = 5340;
    static constexpr int kDefaultFastSpeed = 6520;
    static constexpr int kDefaultLightIntensity = 50;
    static constexpr int kDefaultHeavyIntensity = 100;

    // A type of its own, so that the name list and its mapping to the message's enum are set up in
    // one constructor.
    class SpeedSwitchParameterDescriptor : public FixedStringListParameterDescriptor
    {
      public:
        SpeedSwitchParameterDescriptor();
    };
    class IntensitySwitchParameterDescriptor : public FixedStringListParameterDescriptor
    {
      public:
        IntensitySwitchParameterDescriptor();
    };

    explicit ComboCompactVibrato(const char* name);
    ~ComboCompactVibrato() override;

    void Store(TavuProtocolMessage::ComboCompactVibrato& message) const override;
    void Recall(const TavuProtocolMessage::ComboCompactVibrato& message) override;

    // Not const, unlike the JexBelvontaine counterpart: the switch states it resets are members of
    // this object. One instance therefore supports one running state.
    void Initialize(const ModulationSourceData* data, ComboCompactVibratoSubRateParams* state,
                    ComboCompactVibratoAudioRateParams* block);
    void ProcessSubRate(const ModulationSourceData* data, ComboCompactVibratoSubRateParams* state,
                        ComboCompactVibratoAudioRateParams* block);
    void UpdateSpeed(const ModulationSourceData* data, ComboCompactVibratoAudioRateParams* block);
    // Also called by Initialize, so that the depth is valid before the first sub-rate step.
    void UpdateIntensity(const ModulationSourceData* data, ComboCompactVibratoSubRateParams* state);

    SwitchParameterWithModulationMode& GetEnable() { return mEnable; }
    SwitchParameterWithModulationMode& GetSpeed() { return mSpeed; }
    SwitchParameterWithModulationMode& GetIntensity() { return mIntensity; }
    IntParameter& GetSlowSpeed() { return mSlowSpeed; }
    IntParameter& GetFastSpeed() { return mFastSpeed; }
    IntParameter& GetLightIntensity() { return mLightIntensity; }
    IntParameter& GetHeavyIntensity() { return mHeavyIntensity; }

  private:
    // Each mode stands before the switch that is given its address. Members are constructed in
    // this order, so the mode already exists when the switch's constructor runs.
    IntParameter mEnableMode;
    SwitchParameterWithModulationMode mEnable;
    IntParameter mSpeedMode;
    SwitchParameterWithModulationMode mSpeed;
    IntParameter mIntensityMode;
    SwitchParameterWithModulationMode mIntensity;
    IntParameter mSlowSpeed;
    IntParameter mFastSpeed;
    IntParameter mLightIntensity;
    IntParameter mHeavyIntensity;
    // One per switch; the patch owns the vibrato, so they are the patch's.
    SwitchModulationSubRateParams mEnableState;
    SwitchModulationSubRateParams mSpeedState;
    SwitchModulationSubRateParams mIntensityState;
};

struct JexBelvontaineVibratoSubRateParams
{
    int32_t depth; // semitones Q16, read by the tone generator
    // Kept beside the depth for the caller to own; Initialize resets it and ProcessSubRate hands
    // it to the on/off switch.
    SwitchModulationSubRateParams enable;
};

// Unlike the compact record it also carries envelope timing, derived from the speed and therefore
// rewritten at each sub-rate step.
struct JexBelvontaineVibratoAudioRateParams
{
    int32_t waveOffset; // of the vibrato wave in the PCM pool, -1 for none
    uint16_t waveFrames;
    uint8_t unused6[2];
    uint8_t on;
    uint8_t unused9;
    // Between 37 and 75, for rise times of 0.05 to 0.1 s; slower vibrato rises longer.
    int16_t riseTicks;        // 750 per second
    // Set so that 1 % remains after 0.07 to 0.2 s, the longer times belonging to slower speeds.
    int32_t decayCoefficient; // Q31, one pole
    uint32_t phaseIncrement;  // per sample at 48 kHz
};
// The single unused byte after the flag aligns the 16-bit riseTicks at byte 10, which leaves no
// hidden padding before the 32-bit fields.
static_assert(sizeof(JexBelvontaineVibratoAudioRateParams) == 20);
static_assert(offsetof(JexBelvontaineVibratoAudioRateParams, on) == 8);
static_assert(offsetof(JexBelvontaineVibratoAudioRateParams, riseTicks) == 10);
static_assert(offsetof(JexBelvontaineVibratoAudioRateParams, decayCoefficient) == 12);
static_assert(offsetof(JexBelvontaineVibratoAudioRateParams, phaseIncrement) == 16);

// The JexBelvontaine organ's vibrato: on/off, a speed and a depth.
class JexBelvontaineVibrato
    : public StorableServerObject<TavuProtocolMessage::JexBelvontaineVibrato, ServerObject, false>
{
  public:
    // 6.8 Hz in thousandths, the same speed from which the rise and decay times are reckoned.
    static constexpr int kDefaultSpeed = 6800;
    static constexpr int kDefaultIntensity = 100;

    explicit JexBelvontaineVibrato(const char* name);
    ~JexBelvontaineVibrato() override;

    void Store(TavuProtocolMessage::JexBelvontaineVibrato& message) const override;
    void Recall(const TavuProtocolMessage::JexBelvontaineVibrato& message) override;

    void Initialize(const ModulationSourceData* data, JexBelvontaineVibratoSubRateParams* state,
                    JexBelvontaineVibratoAudioRateParams* block) const;
    void ProcessSubRate(const ModulationSourceData* data, JexBelvontaineVibratoSubRateParams* state,
                        JexBelvontaineVibratoAudioRateParams* block) const;
    void UpdateIntensity(const ModulationSourceData* data, JexBelvontaineVibratoSubRateParams* state) const;

    // Static, so range and unit can be asked for without a vibrato object; the constructor
    // registers these same descriptors.
    static const ParameterDescriptor& GetSpeedDescriptor();
    static const ParameterDescriptor& GetIntensityDescriptor();

    SwitchParameterWithModulationMode& GetEnable() { return mEnable; }
    IntParameter& GetSpeed() { return mSpeed; }
    IntParameter& GetIntensity() { return mIntensity; }

  private:
    // Declared ahead of the switch for the same reason as in the compact vibrato.
    IntParameter mEnableMode;
    SwitchParameterWithModulationMode mEnable;
    IntParameter mSpeed;
    IntParameter mIntensity;
};
} // namespace Quorvane
