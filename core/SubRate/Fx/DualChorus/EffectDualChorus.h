/*
 * Describes the dual chorus's parameter block, 108 bytes of fixed layout, and declares the
 * sub-rate effect that fills it. On a tick DoProcessSubRate turns the parameters, modulation
 * included, into the words of that block, with a sub-block for either LFO. Store and Recall carry
 * the settings to and from the protobuf message. The stored routing and phase lock also decide
 * which parameters are enabled.
 */
#pragma once

#include "SubRate/Components/EffectOwnLfo/EffectLfoAudioRateParams.h"
#include "SubRate/Components/EffectOwnLfo/EffectOwnLfo.h"
#include "SubRate/Fx/DualChorus/DualChorusEffect.pb.h"
#include "SubRate/Fx/ParameterTableEffect.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
struct DualChorusAudioRateParams
{
    int32_t wetGain;
    int32_t dryGain;
    int32_t feedback1;      // Q31
    int32_t manual1;        // Q31
    int32_t invertedDepth1; // Q31 of 1 - depth
    // The second chorus has its depth before its manual, the reverse of the first, so one nested
    // struct cannot describe both groups.
    int32_t feedback2;      // Q31
    int32_t invertedDepth2; // Q31 of 1 - depth
    int32_t manual2;        // Q31
    int32_t phaseOffset;    // LFO 2's offset negated, 2^31 = 180 degrees
    // 0x7FFFFFFF when chosen, else 0. The pair is exclusive: freeRunning is 0 while locked is set,
    // and the other way round.
    int32_t locked;         // selector
    int32_t freeRunning;    // selector
    EffectLfoBaseAudioRateParams lfo1;
    EffectLfoBaseAudioRateParams lfo2;
    int32_t parallel;   // selector
    int32_t serial;     // selector
    int32_t oneToFirst; // Q31 output gains
    int32_t oneToSecond;
    int32_t twoToFirst;
    int32_t twoToSecond;
};
// Words are read by byte offset, so a moved field has to fail the build. Eleven words end at 44,
// two LFO blocks of 20 bytes end at 84, and six more words end at 108.
static_assert(sizeof(DualChorusAudioRateParams) == 108);
static_assert(offsetof(DualChorusAudioRateParams, feedback1) == 8);
static_assert(offsetof(DualChorusAudioRateParams, invertedDepth1) == 16);
static_assert(offsetof(DualChorusAudioRateParams, feedback2) == 20);
static_assert(offsetof(DualChorusAudioRateParams, manual2) == 28);
static_assert(offsetof(DualChorusAudioRateParams, phaseOffset) == 32);
static_assert(offsetof(DualChorusAudioRateParams, locked) == 36);
static_assert(offsetof(DualChorusAudioRateParams, freeRunning) == 40);
static_assert(offsetof(DualChorusAudioRateParams, lfo1) == 44);
static_assert(offsetof(DualChorusAudioRateParams, lfo2) == 64);
static_assert(offsetof(DualChorusAudioRateParams, parallel) == 84);
static_assert(offsetof(DualChorusAudioRateParams, oneToFirst) == 92);
static_assert(offsetof(DualChorusAudioRateParams, twoToSecond) == 104);

// Two choruses with an LFO each, side by side or in a chain; the second LFO
// may follow the first at a fixed offset.
class EffectDualChorus : public ParameterTableEffect<EffectDualChorus, TavuProtocolMessage::DualChorusEffect>
{
  public:
    static constexpr EffectAlgorithmType kType = 19;

    EffectDualChorus(const EffectSlotConfiguration& configuration, const Algorithm& algorithm);
    ~EffectDualChorus() override;

    using ParameterTableEffect::DoProcessSubRate;
    void DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block) override;
    void Store(TavuProtocolMessage::DualChorusEffect& message) const override;
    void Recall(const TavuProtocolMessage::DualChorusEffect& message) override;
    void HandleChildValueChanged(Object* child, ChangeType changeType) override;

    static const EffectParameterTable kParameters;

    EffectLfoBase& GetLfo1() { return mLfo1; }
    EffectLfoBase& GetLfo2() { return mLfo2; }

  private:
    // Goes by the stored switches; a modulated switch changes the block but not the enable states.
    void ChangeEnabled();

    IntParameter mRouting;
    IntParameter mManual1;
    IntParameter mDepth1;
    IntParameter mFeedback1;
    IntParameter mManual2;
    IntParameter mDepth2;
    IntParameter mFeedback2;
    BoolParameter mPhaseLock;
    IntParameter mPhaseOffset;
    IntParameter mOutputMode;
    IntParameter mLevel1;
    IntParameter mLevel2;
    EffectLfoBase mLfo1;
    EffectLfoBase mLfo2;

    static const EffectParameterRow kRows[];
};
} // namespace Quorvane
