/*
 * Describes a wah as an audio-rate parameter block plus the effect class whose parameters fill it.
 * The sweep runs between two points, each a frequency and a resonance coefficient, stored as a
 * start and a signed span. Mode picks fixed or user end points, and Sweep Mode picks which of
 * three sources moves between them by giving that source the only non-zero weight. The static
 * functions do the conversions from percent and from mode, so they can be called without an
 * effect. The two mode tables link the parameter numbers to their stored enums.
 */
#pragma once

#include "Parameter/ParameterDescriptor.h"
#include "Parameter/ParameterStorageConverter.h"
#include "Parameter/StringListParameterDescriptor.h"
#include "SubRate/Components/EffectOwnLfo/EffectLfoAudioRateParams.h"
#include "SubRate/Components/EffectOwnLfo/EffectOwnLfo.h"
#include "SubRate/Fx/ExpressionPedal/EffectExpressionPedal.h"
#include "SubRate/Fx/ParameterTableEffect.h"
#include "SubRate/Fx/VintageCustomWah/VintageCustomWahEffect.pb.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
enum class VintageWahMode : int
{
    Preset = 0,
    Custom = 1,
};

// These numbers are the values held by the "Sweep Mode" parameter, so renumbering them changes
// what an existing setting means.
enum class VintageWahSweepMode : int
{
    Auto = 0,
    Manual = 1,
    Lfo = 2,
};

// A stored number outside the table reads as "Preset".
inline constexpr StringListTable<TavuProtocolMessage::VintageCustomWahEffect_Mode, VintageWahMode, 2>
    kVintageWahModeList{{
        {VintageWahMode::Preset, "Preset", TavuProtocolMessage::VintageCustomWahEffect::MODE_PRESET},
        {VintageWahMode::Custom, "Custom", TavuProtocolMessage::VintageCustomWahEffect::MODE_CUSTOM},
    }};
using VintageWahModeParameterDescriptor = StringListParameterDescriptor<kVintageWahModeList>;

// A stored number outside the table reads as "Auto".
inline constexpr StringListTable<TavuProtocolMessage::VintageCustomWahEffect_SweepMode, VintageWahSweepMode,
                                 3>
    kVintageWahSweepModeList{{
        {VintageWahSweepMode::Auto, "Auto", TavuProtocolMessage::VintageCustomWahEffect::SWEEP_MODE_AUTO},
        {VintageWahSweepMode::Manual, "Manual",
         TavuProtocolMessage::VintageCustomWahEffect::SWEEP_MODE_MANUAL},
        {VintageWahSweepMode::Lfo, "LFO", TavuProtocolMessage::VintageCustomWahEffect::SWEEP_MODE_LFO},
    }};
using VintageWahSweepModeParameterDescriptor = StringListParameterDescriptor<kVintageWahSweepModeList>;

// Twenty 32-bit words followed by the LFO's own 32 bytes. The numbers in the fixed names are byte
// offsets, as are the word numbers in the comments on depthManu and sweepModeChange.
struct VintageCustomWahAudioRateParams
{
    int32_t wetGain;
    int32_t dryGain;
    int32_t fixed8;         // 0x20000000
    int32_t level;          // Q31 linear gain
    int32_t frequencyStart; // Q31 coefficient at the sweep start
    int32_t resonanceStart; // Q31
    // Negative for an upward sweep, because the coefficient falls as the percentage rises: 7 %
    // gives about 0.9976 and 36 % gives 0.9352, a span of about -0.0624.
    int32_t frequencySpan;  // Q31 signed, end minus start
    int32_t resonanceSpan;  // Q31 signed
    // One of the three weights is 0x40000000 and the other two are 0, so changing the sweep mode
    // has to rewrite all three words.
    int32_t envelopeWeight; // Q30, 0x40000000 in "Auto"
    int32_t pedalWeight;    // in "Manual"
    int32_t lfoWeight;      // in "LFO"
    int32_t envelopeSens;   // Q31
    int32_t shape;          // Q31 signed
    int32_t response;       // Q31
    int32_t hold;           // Q31
    // Twice the normalized Q30 value of "Manual".
    int32_t pedalPosition;  // Q31
    int32_t fixed64;        // 0x7D3C3600
    int32_t fixed68;        // 0x7FA0F900
    int32_t fixed72;        // 0x3FFFFFFF
    int32_t fixed76;        // 0x7FFFFFFF
    EffectMonoralLfoAudioRateParams lfo;
};
// 20 words of 4 bytes are 80, and the LFO part brings the total to 112. A word inserted in the
// middle shifts everything behind it, and these checks then stop the build.
static_assert(sizeof(VintageCustomWahAudioRateParams) == 112);
static_assert(offsetof(VintageCustomWahAudioRateParams, level) == 12);
static_assert(offsetof(VintageCustomWahAudioRateParams, frequencyStart) == 16);
static_assert(offsetof(VintageCustomWahAudioRateParams, resonanceSpan) == 28);
static_assert(offsetof(VintageCustomWahAudioRateParams, envelopeWeight) == 32);
static_assert(offsetof(VintageCustomWahAudioRateParams, envelopeSens) == 44);
static_assert(offsetof(VintageCustomWahAudioRateParams, response) == 52);
static_assert(offsetof(VintageCustomWahAudioRateParams, pedalPosition) == 60);
static_assert(offsetof(VintageCustomWahAudioRateParams, fixed76) == 76);
static_assert(offsetof(VintageCustomWahAudioRateParams, lfo) == 80);

// A wah between two end points of frequency and resonance, fixed ("Preset")
// or the user's ("Custom"), swept by the envelope, the pedal or its LFO.
class EffectVintageCustomWah
    : public ParameterTableEffect<EffectVintageCustomWah, TavuProtocolMessage::VintageCustomWahEffect>
{
  public:
    static constexpr EffectAlgorithmType kType = 82;

    EffectVintageCustomWah(const EffectSlotConfiguration& configuration, const Algorithm& algorithm);
    ~EffectVintageCustomWah() override;

    void DoEnable() override;
    using ParameterTableEffect::DoProcessSubRate;
    // The using-declaration above keeps the base class's other overloads visible, which this
    // override would otherwise hide.
    void DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block) override;
    void Store(TavuProtocolMessage::VintageCustomWahEffect& message) const override;
    // A stored message without a manual modulation mode recalls as 2, whatever the parameter held
    // before. Numbers beyond a parameter's range end at its nearest limit, for example a shape of
    // -1e30 at -100.
    void Recall(const TavuProtocolMessage::VintageCustomWahEffect& message) override;
    void HandleChildValueChanged(Object* child, ChangeType changeType) override;

    static const EffectParameterTable kParameters;

    // Words 16 to 28 from the end points in percent.
    static void depthManu(VintageCustomWahAudioRateParams* block, int mode, bool invert,
                          float frequencyBottom, float frequencyTop, float resonanceBottom,
                          float resonanceTop);
    // Words 32 to 40.
    static void sweepModeChange(VintageCustomWahAudioRateParams* block, int sweepMode);
    // Response x in percent; the flag is set outside "Auto".
    static int32_t GetResponseCoef(float x, bool flag);
    // Flat for low responses: 0 and 49 both give 0x7FFD0000. Above that it falls with the square
    // of x - 49, so 100 gives about 0.99951.
    static int32_t GetHoldCoef(float x);

    const EffectExpressionPedal& GetPedal() const { return mPedal; }

  private:
    void ChangeEnabledMode();
    void EnableCustomParameters();
    void DisenableCustomParameters();
    void ChangeEnabledSweepMode();
    void EnableAutoParameters();
    void EnableDmodParameters();
    void EnableLFOParameters();

    // Declaration order is not child order: "LFO" is registered between "Envelope Sens" and "Sweep
    // Mode", although mLfo is declared near the end.
    IntParameter mMode;
    ExpressionParameter mManual;
    IntParameter mManualModulationMode;
    IntParameter mResponse;
    IntParameter mEnvelopeSens;
    IntParameter mSweepMode;
    IntParameter mFrequencyBottom;
    IntParameter mFrequencyTop;
    IntParameter mResonanceBottom;
    IntParameter mResonanceTop;
    IntParameter mShape;
    // Swaps the bottom and top of both frequency and resonance, in "Preset" as well as in
    // "Custom".
    IntParameter mInvert;
    // Counts tenths of a decibel: -120 is stored as -12.0 dB.
    IntParameter mOutputLevel;
    EffectMonoralLfo mLfo;
    EffectExpressionPedal mPedal;

    static const EffectParameterRow kRows[];
    static const uint8_t kRecallOrder[];
};
using EffectAlgorithmVintageCustomWah = EffectAlgorithm<EffectVintageCustomWah>;
} // namespace Quorvane
