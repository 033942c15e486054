#pragma once

#include "Parameter/ParameterDescriptor.h"
#include "Parameter/ParameterStorageConverter.h"
#include "Parameter/ScaledValueParameterDescriptor.h"
#include "Parameter/StringListParameterDescriptor.h"
#include "SubRate/Components/EffectOwnLfo/EffectLfoAudioRateParams.h"
#include "SubRate/Components/EffectOwnLfo/EffectOwnLfo.h"
#include "SubRate/Fx/ParameterTableEffect.h"
#include "SubRate/Fx/TalkingModulator/TalkingModulatorEffect.pb.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace Quorvane
{
enum class TalkingModulatorSweepMode : int
{
    Manual = 0,
    Lfo = 1,
};

// A stored number outside the table reads as "Manual".
inline constexpr StringListTable<TavuProtocolMessage::TalkingModulatorEffect_SweepMode,
                                 TalkingModulatorSweepMode, 2>
    kTalkingModulatorSweepModeList{{
        {TalkingModulatorSweepMode::Manual, "Manual",
         TavuProtocolMessage::TalkingModulatorEffect::SWEEP_MODE_MANUAL},
        {TalkingModulatorSweepMode::Lfo, "LFO", TavuProtocolMessage::TalkingModulatorEffect::SWEEP_MODE_Lfo},
    }};
using TalkingModulatorSweepModeParameterDescriptor =
    StringListParameterDescriptor<kTalkingModulatorSweepModeList>;

// A vowel 0 to 4, shown as "A", "I", "U", "E", "O".
class TalkingModulatorVoiceParameterDescriptor : public ScaledValueParameterDescriptor<1>
{
  public:
    explicit TalkingModulatorVoiceParameterDescriptor(const char* name);

    std::string ConvertValueToText(const ParameterValue& value) const override;

    static constexpr int kNumVowels = 5;
    static constexpr const char* kVowelNames[kNumVowels] = {"A", "I", "U", "E", "O"};
};

// 0 to 100 between the bottom, center and top voices, shown as the mix of
// the two neighbours ("Bottom 25:25 Center").
class ManualVoiceControlParameterDescriptor : public ScaledValueParameterDescriptor<1>
{
  public:
    explicit ManualVoiceControlParameterDescriptor(const char* name);

    std::string ConvertValueToText(const ParameterValue& value) const override;
};

// The formants of one vowel: frequency words, then level words.
struct TalkingModulatorVowelWords
{
    int32_t frequency[4];
    int32_t level[4];
};
static_assert(sizeof(TalkingModulatorVowelWords) == 32);

struct TalkingModulatorAudioRateParams
{
    int32_t wetGain;
    int32_t dryGain;
    TalkingModulatorVowelWords bottom;
    TalkingModulatorVowelWords center;
    TalkingModulatorVowelWords top;
    int32_t fixed104[4];   // 0x00400000
    int32_t voicePosition; // Q30, 0 to 0x3FFFFFFF
    int32_t fixed124;      // 0x7FFFFFFF
    int32_t fixed128;      // 0x7E800000
    int32_t lfoWeight;     // Q30, 0x40000000 unless "Manual"
    int32_t manualWeight;  // Q30, 0x40000000 in "Manual"
    EffectLfoBaseAudioRateParams lfo;

    // Bytes 8 to 159 as the DSP's format starts them.
    void Initialize();
};
static_assert(sizeof(TalkingModulatorAudioRateParams) == 160);
static_assert(offsetof(TalkingModulatorAudioRateParams, bottom) == 8);
static_assert(offsetof(TalkingModulatorAudioRateParams, center) == 40);
static_assert(offsetof(TalkingModulatorAudioRateParams, top) == 72);
static_assert(offsetof(TalkingModulatorAudioRateParams, fixed104) == 104);
static_assert(offsetof(TalkingModulatorAudioRateParams, voicePosition) == 120);
static_assert(offsetof(TalkingModulatorAudioRateParams, lfoWeight) == 132);
static_assert(offsetof(TalkingModulatorAudioRateParams, lfo) == 140);

// A formant filter moving between three vowels by hand or by its LFO.
class EffectTalkingModulator
    : public ParameterTableEffect<EffectTalkingModulator, TavuProtocolMessage::TalkingModulatorEffect>
{
  public:
    static constexpr EffectAlgorithmType kType = 75;

    EffectTalkingModulator(const EffectSlotConfiguration& configuration, const Algorithm& algorithm);
    ~EffectTalkingModulator() override;

    using ParameterTableEffect::DoProcessSubRate;
    void DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block) override;
    void Store(TavuProtocolMessage::TalkingModulatorEffect& message) const override;
    void Recall(const TavuProtocolMessage::TalkingModulatorEffect& message) override;
    void HandleChildValueChanged(Object* child, ChangeType changeType) override;

    static const EffectParameterTable kParameters;

    // The formant words at neutral settings, by vowel.
    static const TalkingModulatorVowelWords kVowels[TalkingModulatorVoiceParameterDescriptor::kNumVowels];

    // A vowel's words: the frequencies times M / 5000, the levels times R / 55.
    static void WriteVowel(TalkingModulatorVowelWords* words, int vowel, float frequencyFactor,
                           float levelFactor);

  private:
    void ChangeSweepModeEnabled();
    void EnableManualModParameters();
    void EnableLfoParameters();

    IntParameter mSweepMode;
    IntParameter mManualVoiceControl;
    IntParameter mVoiceTop;
    IntParameter mVoiceCenter;
    IntParameter mVoiceBottom;
    IntParameter mFormantShift;
    IntParameter mResonance;
    EffectLfoBase mLfo;

    static const EffectParameterRow kRows[];
};
using EffectAlgorithmTalkingModulator = EffectAlgorithm<EffectTalkingModulator>;
} // namespace Quorvane
