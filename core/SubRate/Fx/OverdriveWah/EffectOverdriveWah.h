/*
 * Declares a drive effect with a pedal wah, a low and two mid EQ bands, and the 216-byte block it
 * fills for the audio side. On a sub-rate tick the parameter values, with their modulation routes
 * applied, become words of that block. The bands are child objects with parameters and stored
 * fields of their own. The wah switch and the pedal carry state between ticks, which DoEnable
 * resets. The asserts pin the layout, since the block is addressed by byte offset.
 */
#pragma once

#include "Object/ServerObject.h"
#include "Parameter/ParameterDescriptor.h"
#include "Parameter/ParameterStorageConverter.h"
#include "Parameter/StringListParameterDescriptor.h"
#include "SubRate/Fx/ExpressionPedal/EffectExpressionPedal.h"
#include "SubRate/Fx/OverdriveWah/OverdriveWahEffect.pb.h"
#include "SubRate/Fx/ParameterTableEffect.h"
#include "SubRate/Fx/Util/EQUtil.h"
#include "SubRate/Modulation/SwitchAndExpressionModulation.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
template <int N> class LinearFrequencyParameterDescriptor;

// The numbers are the positions in the list below and the integers the parameter holds; the
// message has its own numbering, so storing goes through the table.
enum class DriverType : int
{
    Overdrive1 = 0,
    Overdrive2 = 1,
    HiGain = 2,
    HyperGain = 3,
};

// Stored by the message's own numbering; a stored number outside it reads as
// "Overdrive 1".
inline constexpr StringListTable<TavuProtocolMessage::OverdriveWahEffect_driverType, DriverType, 4>
    kOverdriveWahDriverTypeList{{
        {DriverType::Overdrive1, "Overdrive 1", TavuProtocolMessage::OverdriveWahEffect::OVER_DRIVE_1},
        {DriverType::Overdrive2, "Overdrive 2", TavuProtocolMessage::OverdriveWahEffect::OVER_DRIVE_2},
        {DriverType::HiGain, "Hi Gain", TavuProtocolMessage::OverdriveWahEffect::HI_GAIN},
        {DriverType::HyperGain, "Hyper Gain", TavuProtocolMessage::OverdriveWahEffect::HYPER_GAIN},
    }};

class OverdriveWahParameterDescriptor : public StringListParameterDescriptor<kOverdriveWahDriverTypeList>
{
  public:
    explicit OverdriveWahParameterDescriptor(const char* name) : StringListParameterDescriptor(name, true) {}
};

struct OverdriveWahAudioRateParams
{
    int32_t wetGain;
    int32_t dryGain;
    int32_t driveType;      // Q31 constant of the drive type
    int32_t preLowCut;      // Q31
    int32_t drive;          // Q31
    int32_t wahOn;          // 0x7FFFFFFF on
    int32_t wahPosition;    // Q31, 0 to 0x7FFFFFFF
    // Full scale or 0, with one of the first pair and one of the second pair on: Hi Gain gives {0,
    // 0x7FFFFFFF, 0x7FFFFFFF, 0}.
    int32_t stages[4];      // overdrive, high gain, first voicing, second voicing
    uint8_t speakerSim;     // 1 on
    // Fills out the single speakerSim byte so that directMix starts on a whole word: 44 + 1 + 3 =
    // 48.
    uint8_t unwritten45[3]; // never written
    int32_t directMix;      // Q31
    int32_t level;          // Q31 linear gain
    FirstOrderFilterCoeffs lowEq;
    BiquadFilterCoeffs midEq[2];
    // The drive type chooses the last two: both overdrives take records 2 and 4 of
    // GetVoicingRecord, Hi Gain and Hyper Gain records 3 and 5.
    BiquadFilterCoeffs voicing[4]; // S1, S2, then S3 or S4, S5 or S6
};
static_assert(sizeof(OverdriveWahAudioRateParams) == 216);
static_assert(offsetof(OverdriveWahAudioRateParams, driveType) == 8);
static_assert(offsetof(OverdriveWahAudioRateParams, wahPosition) == 24);
static_assert(offsetof(OverdriveWahAudioRateParams, stages) == 28);
static_assert(offsetof(OverdriveWahAudioRateParams, speakerSim) == 44);
static_assert(offsetof(OverdriveWahAudioRateParams, directMix) == 48);
static_assert(offsetof(OverdriveWahAudioRateParams, lowEq) == 56);
static_assert(offsetof(OverdriveWahAudioRateParams, midEq) == 72);
static_assert(offsetof(OverdriveWahAudioRateParams, voicing) == 120);

// A drive with a switchable pedal wah, a low shelf and two peaking bands, a
// direct mix, a speaker simulation and a fixed voicing by drive type.
class EffectOverdriveWah
    : public ParameterTableEffect<EffectOverdriveWah, TavuProtocolMessage::OverdriveWahEffect>
{
  public:
    static constexpr EffectAlgorithmType kType = 53;
    // A block holds only four of the six at a time, so GetVoicingRecord is indexed 0 to 5 but
    // voicing 0 to 3.
    static constexpr int kNumVoicingRecords = 6;

    class LowEqBand : public ServerObject
    {
      public:
        LowEqBand(const char* name, float defaultFrequency, float defaultGainDb,
                  const LinearFrequencyParameterDescriptor<1>* frequencyDescriptor);
        virtual void DoProcessSubRate(const ModulationSourceData* data, OverdriveWahAudioRateParams* block);

        // Takes the whole effect message because the low band's values sit directly in it
        // (eq_low_freq_hz), while a mid band has a submessage to itself.
        void Store(TavuProtocolMessage::OverdriveWahEffect& message) const;
        void Recall(const TavuProtocolMessage::OverdriveWahEffect& message);

      private:
        IntParameter mFrequency;
        IntParameter mGain;
    };

    class MidEqBand : public ServerObject
    {
      public:
        MidEqBand(const char* name, float defaultFrequency, float defaultQ, float defaultGainDb,
                  const LinearFrequencyParameterDescriptor<1>* frequencyDescriptor);
        // bandIndex picks the entry of midEq, counted from 0: Mid Eq 1 lands in midEq[0].
        virtual void DoProcessSubRate(const ModulationSourceData* data, OverdriveWahAudioRateParams* block,
                                      int bandIndex);

        void Store(TavuProtocolMessage::OverdriveWahEffect::OneMidEqParams& message) const;
        void Recall(const TavuProtocolMessage::OverdriveWahEffect::OneMidEqParams& message);

      private:
        IntParameter mFrequency;
        IntParameter mQ;
        IntParameter mGain;
    };

    EffectOverdriveWah(const EffectSlotConfiguration& configuration, const Algorithm& algorithm);
    ~EffectOverdriveWah() override;

    void DoEnable() override;
    using ParameterTableEffect::DoProcessSubRate;
    // The using line above keeps the base's other overloads callable, which this override would
    // otherwise hide.
    void DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block) override;
    void Store(TavuProtocolMessage::OverdriveWahEffect& message) const override;
    void Recall(const TavuProtocolMessage::OverdriveWahEffect& message) override;

    static const EffectParameterTable kParameters;

    // S1 to S6, computed once at start-up.
    static const BiquadFilterCoeffs& GetVoicingRecord(int index);
    // The wah position (0 to 1) of a pedal C (0 to 1) and a range B (-1 to 1).
    static float WahPosition(float pedal, float range);

    const SwitchModulationSubRateParams& GetSwitchState() const { return mSwitchState; }
    const EffectExpressionPedal& GetPedal() const { return mPedal; }

  private:
    SwitchParameterWithModulationMode mWahOnOff;
    IntParameter mWahOnOffModulationMode;
    // Percent, turned into the range B of WahPosition. With Sweep Manual at 50, both -100 and 100
    // give 0.75, and a range of 0 holds the wah at 0.
    IntParameter mSweepRange;
    ExpressionParameter mSweepManual;
    IntParameter mSweepManualModulationMode;
    IntParameter mPreLowCut;
    IntParameter mDriverMode;
    IntParameter mDrive;
    IntParameter mDirectMix;
    IntParameter mSpeakerSimulation;
    IntParameter mDriveOutputLevel;
    LowEqBand mLowEq;
    MidEqBand mMidEq1;
    MidEqBand mMidEq2;
    // Kept per instance, because Toggle has to compare a route's value with that of the tick
    // before to notice a rise.
    SwitchModulationSubRateParams mSwitchState;
    EffectExpressionPedal mPedal;

    static const EffectParameterRow kRows[];
};
using EffectAlgorithmOverdriveWah = EffectAlgorithm<EffectOverdriveWah>;
} // namespace Quorvane
