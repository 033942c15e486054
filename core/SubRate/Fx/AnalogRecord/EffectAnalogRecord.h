#pragma once

#include "Parameter/ParameterDescriptor.h"
#include "Parameter/ParameterStorageConverter.h"
#include "Parameter/StringListParameterDescriptor.h"
#include "SubRate/Fx/AnalogRecord/AnalogRecordEffect.pb.h"
#include "SubRate/Fx/ParameterTableEffect.h"
#include "SubRate/Fx/Util/EQUtil.h"
#include "Util/KeptResult.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
struct AnalogRecordAudioRateParams
{
    int32_t wetGain;
    int32_t dryGain;
    int32_t noiseDensity;    // Q31, 1.0 down to 0.75
    int32_t noiseTone;       // Q31, 1.0 down to 0
    int32_t noiseLevel;      // Q31
    uint32_t phaseIncrement; // the record's turn per sample, 2^32 a turn
    int32_t flutter;         // Q31, depth / 2
    int32_t fixed28;         // 0x7FFE0000
    int32_t fixed32;         // 0x5F7F0000
    int32_t clickLevel;      // Q31
    int32_t trim;            // Q31
    BiquadFilterCoeffs preEq;
    int32_t flutterDry; // Q31
    int32_t flutterWet; // Q31
};
static_assert(sizeof(AnalogRecordAudioRateParams) == 76);
static_assert(offsetof(AnalogRecordAudioRateParams, noiseDensity) == 8);
static_assert(offsetof(AnalogRecordAudioRateParams, phaseIncrement) == 20);
static_assert(offsetof(AnalogRecordAudioRateParams, fixed28) == 28);
static_assert(offsetof(AnalogRecordAudioRateParams, clickLevel) == 36);
static_assert(offsetof(AnalogRecordAudioRateParams, trim) == 40);
static_assert(offsetof(AnalogRecordAudioRateParams, preEq) == 44);
static_assert(offsetof(AnalogRecordAudioRateParams, flutterDry) == 68);
static_assert(offsetof(AnalogRecordAudioRateParams, flutterWet) == 72);

enum AnalogRecordSpeed
{
    AnalogRecordSpeed33 = 0,
    AnalogRecordSpeed45 = 1,
    AnalogRecordSpeed78 = 2,
};

// "Analog Record Speed": the three turntable speeds.
inline constexpr StringListTable<TavuProtocolMessage::AnalogRecordEffect_Speed, AnalogRecordSpeed, 3,
                                 AnalogRecordSpeed33>
    kAnalogRecordSpeedList{{
        {AnalogRecordSpeed33, "33 1/3", TavuProtocolMessage::AnalogRecordEffect::SPEED_33},
        {AnalogRecordSpeed45, "45", TavuProtocolMessage::AnalogRecordEffect::SPEED_45},
        {AnalogRecordSpeed78, "78", TavuProtocolMessage::AnalogRecordEffect::SPEED_78},
    }};

class AnalogRecordSpeedParameterDescriptor : public StringListParameterDescriptor<kAnalogRecordSpeedList>
{
  public:
    AnalogRecordSpeedParameterDescriptor() : StringListParameterDescriptor("Analog Record Speed") {}
};

// A played record: pre-EQ with trim, turntable speed and flutter, surface
// noise and clicks. The DSP renders them; this gives gains, rates and the EQ.
class EffectAnalogRecord
    : public ParameterTableEffect<EffectAnalogRecord, TavuProtocolMessage::AnalogRecordEffect>
{
  public:
    static constexpr EffectAlgorithmType kType = 3;

    EffectAnalogRecord(const EffectSlotConfiguration& configuration, const Algorithm& algorithm);
    ~EffectAnalogRecord() override;

    using ParameterTableEffect::DoProcessSubRate;
    void DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block) override;

    static const EffectParameterTable kParameters;
    static constexpr bool kWordsFollowValues = true;

    // The record's turn per sample at a speed (2^32 a turn); above 2 the entry of 2.
    static uint32_t PhaseIncrement(int speed);
    // The {wet, dry} pair of the flutter mix for a flutter word in Q31.
    static std::pair<int32_t, int32_t> FlutterMix(int32_t flutterQ31);
    unsigned GetFlutterMixCount() const { return mFlutterMix.GetCount(); }

  private:
    IntParameter mInputTrim;
    IntParameter mPreEqFrequency;
    IntParameter mPreEqQ;
    IntParameter mPreEqGain;
    IntParameter mSpeed;
    IntParameter mFlutter;
    IntParameter mNoiseLevel;
    IntParameter mNoiseDensity;
    IntParameter mNoiseTone;
    IntParameter mClickLevel;
    KeptResult<int32_t, std::pair<int32_t, int32_t>> mFlutterMix;
    // The pre-EQ's coefficients are functions of these alone: while they
    // stay, the last ones stand.
    struct PreEq
    {
        bool valid = false;
        int frequencyQ14 = 0;
        int qQ14 = 0;
        int gainQ14 = 0;
        BiquadFilterCoeffs coefficients{};
    } mPreEq;

    static const EffectParameterRow kRows[];
    static const uint8_t kRecallOrder[];
};
} // namespace Quorvane
