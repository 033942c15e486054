#pragma once

#include "Object/RetirableObject.h"
#include "Parameter/ParameterBase.h"
#include "Storage/StorableServerObject.h"
#include "SubRate/Components/RQ1Preamp/RQ1Preamp.pb.h"
#include "SubRate/Fx/Util/EQUtil.h"
#include "SubRate/Modulation/SwitchAndExpressionModulation.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
class ModulationSourceData;

// In the patch's sub-rate state: the vibrato switch's modulation state.
struct RQ1PreampSubRateParams
{
    SwitchModulationSubRateParams vibratoSwitch;
};
static_assert(sizeof(RQ1PreampSubRateParams) == 16);

// The preamp's slice of the patch block, read by the DSP. Bytes 2-3 and
// 46-51 are never written.
struct RQ1PreampAudioRateParams
{
    int16_t volume; // Q15
    uint8_t unwritten2[2];
    FirstOrderFilterCoeffs treble;
    FirstOrderFilterCoeffs bass;
    uint32_t vibratoIncrement; // LFO phase per sample, 2^32 a cycle at 48 kHz
    uint16_t vibratoA;         // Q15
    uint16_t vibratoB;         // Q15
    uint16_t vibratoC;         // Q15
    uint8_t unwritten46[6];
};
static_assert(sizeof(RQ1PreampAudioRateParams) == 52);
static_assert(offsetof(RQ1PreampAudioRateParams, treble) == 4);
static_assert(offsetof(RQ1PreampAudioRateParams, bass) == 20);
static_assert(offsetof(RQ1PreampAudioRateParams, vibratoIncrement) == 36);
static_assert(offsetof(RQ1PreampAudioRateParams, vibratoA) == 40);
static_assert(offsetof(RQ1PreampAudioRateParams, vibratoB) == 42);
static_assert(offsetof(RQ1PreampAudioRateParams, vibratoC) == 44);

// The electric piano's preamp, the patch's child "Preamp". It owns every
// knob either kind uses; each kind registers (makes children of) its own,
// and stores and recalls only those.
// Retirable: the bend lever may be writing its vibrato switch when a model
// change replaces it.
class RQ1PreampBase : public StorableServerObject<TavuProtocolMessage::RQ1Preamp, ServerObject, false>,
                      public RetirableObject
{
  public:
    ~RQ1PreampBase() override;

    void Store(TavuProtocolMessage::RQ1Preamp& message) const override;
    void Recall(const TavuProtocolMessage::RQ1Preamp& message) override;
    // When the patch's sub-rate processing starts.
    void Initialize(const ModulationSourceData* data, RQ1PreampSubRateParams* state) const;
    // Once per tick, sub-rate thread.
    virtual void ProcessSubRate(const ModulationSourceData* data, RQ1PreampSubRateParams* state,
                                RQ1PreampAudioRateParams* slice) const = 0;

    IntParameter& GetVolume() { return mVolume; }
    IntParameter& GetTreble() { return mTreble; }
    IntParameter& GetBass() { return mBass; }
    SwitchParameterWithModulationMode& GetVibratoOnOff() { return mVibratoOnOff; }
    IntParameter& GetVibratoOnOffModulationMode() { return mVibratoOnOffModulationMode; }
    IntParameter& GetVibratoIntensity() { return mVibratoIntensity; }
    IntParameter& GetVibratoSpeed() { return mVibratoSpeed; }

  protected:
    RQ1PreampBase();

    bool IsRegistered(const ParameterBase& parameter) const { return parameter.GetParent() == this; }
    void WriteVolume(const ModulationSourceData* data, RQ1PreampAudioRateParams* slice) const;
    // Q30 of a knob's displayed value / 10 with its modulations, as a float.
    static float Normalized(const IntParameter& knob, const ModulationSourceData* data);
    static uint32_t VibratoIncrement(float frequency);

    IntParameter mVolume;
    IntParameter mTreble;
    IntParameter mBass;
    IntParameter mVibratoOnOffModulationMode;
    SwitchParameterWithModulationMode mVibratoOnOff;
    IntParameter mVibratoIntensity;
    IntParameter mVibratoSpeed;
};

// Volume, treble (600 Hz high shelf) and bass (200 Hz low shelf) of +-24 dB,
// and a vibrato that can be switched.
class RQ1TinePreamp : public RQ1PreampBase
{
  public:
    RQ1TinePreamp();
    void ProcessSubRate(const ModulationSourceData* data, RQ1PreampSubRateParams* state,
                        RQ1PreampAudioRateParams* slice) const override;

    // The shelf gain 2^(3.98631 s) = 10^(24 s / 20) of a signed knob at Q30 v.
    static float ShelfGain(int32_t normalizedQ30);
};

// Volume and an always-present vibrato; the shelves stay flat.
class RQ1ReedPreamp : public RQ1PreampBase
{
  public:
    RQ1ReedPreamp();
    void ProcessSubRate(const ModulationSourceData* data, RQ1PreampSubRateParams* state,
                        RQ1PreampAudioRateParams* slice) const override;
};
} // namespace Quorvane
