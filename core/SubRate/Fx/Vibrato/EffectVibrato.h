/*
 * Declares the vibrato effect and the block of words it hands to the audio-rate side. The block is
 * a fixed 72-byte layout: ten 32-bit words followed by the LFO's own block, with the key offsets
 * asserted at compile time. The effect owns its parameters, trigger selector, LFO and fade helper
 * as members, and the helper works on the LFO beside it.
 */
#pragma once

#include "SubRate/Components/EffectOwnLfo/EffectLfoAudioRateParams.h"
#include "SubRate/Components/EffectOwnLfo/EffectOwnLfo.h"
#include "SubRate/Fx/AutoFadeModulation/EffectAutoFade.h"
#include "SubRate/Fx/ParameterTableEffect.h"
#include "SubRate/Fx/Vibrato/VibratoEffect.pb.h"
#include "SubRate/Modulation/ModulationSourceSelector.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
struct VibratoAudioRateParams
{
    int32_t wetGain;
    int32_t dryGain;
    int32_t fixed8;      // 0x7FFFFFFF
    int32_t depth;       // 0 to 240
    int32_t trigger;     // 0x3FFFFFFF while open
    // The default 500 ms is 24000 samples at 48 kHz, stored as 6144000.
    int32_t preFade;     // whole samples x 256
    // A signed difference of phase steps times 256: 4 Hz is a step of 357913, stored as 91625728.
    // It is zero while the fade is off.
    int32_t speedOffset; // rate-word units
    int32_t fadeRate;    // 16.16
    int32_t fixed32;     // 0x007FFFFF
    int32_t fixed36;     // 0x00040000
    EffectMonoralLfoAudioRateParams lfo;
};
// Ten words take 40 bytes and the LFO block the other 32. Table rows and tests address words by
// byte offset, so a moved field must fail here.
static_assert(sizeof(VibratoAudioRateParams) == 72);
static_assert(offsetof(VibratoAudioRateParams, depth) == 12);
static_assert(offsetof(VibratoAudioRateParams, trigger) == 16);
static_assert(offsetof(VibratoAudioRateParams, speedOffset) == 24);
static_assert(offsetof(VibratoAudioRateParams, fadeRate) == 28);
static_assert(offsetof(VibratoAudioRateParams, lfo) == 40);

// Pitch modulation by its own LFO, whose speed fades once a trigger crosses
// its threshold.
class EffectVibrato : public ParameterTableEffect<EffectVibrato, TavuProtocolMessage::VibratoEffect>
{
  public:
    static constexpr EffectAlgorithmType kType = 80;

    EffectVibrato(const EffectSlotConfiguration& configuration, const Algorithm& algorithm);
    ~EffectVibrato() override;

    using ParameterTableEffect::DoProcessSubRate;
    // The using-declaration keeps the base overloads visible, which this override would otherwise
    // hide.
    void DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block) override;
    void Store(TavuProtocolMessage::VibratoEffect& message) const override;
    void Recall(const TavuProtocolMessage::VibratoEffect& message) override;
    void HandleChildValueChanged(Object* child, ChangeType changeType) override;

    static const EffectParameterTable kParameters;

    ModulationSourceSelector& GetTriggerSource() { return mTriggerSource; }
    EffectMonoralLfo& GetLfo() { return mLfo; }

  private:
    void ChangeEnabled();

    BoolParameter mFadeOn;
    ModulationSourceSelector mTriggerSource;
    IntParameter mThreshold;
    IntParameter mRate;
    IntParameter mPreFade;
    IntParameter mFadeDepth;
    IntParameter mDepth;
    // Must stay declared before mFade, whose constructor receives it; members are constructed in
    // declaration order.
    EffectMonoralLfo mLfo;
    EffectAutoFade mFade;

    // A static member, so its initialiser may name the private parameters above.
    static const EffectParameterRow kRows[];
};
} // namespace Quorvane
