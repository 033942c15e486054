/*
 * Lays out the block of audio-rate words for a two-phaser effect and declares the class that holds
 * the settings behind them. DoProcessSubRate receives the modulation data together with the block,
 * so one pass can turn modulated settings into fixed-point words. Store and Recall move the
 * settings to and from a protocol message, and the static row table describes the parameters to
 * the shared base class.
 */
#pragma once

#include "SubRate/Components/EffectOwnLfo/EffectLfoAudioRateParams.h"
#include "SubRate/Components/EffectOwnLfo/EffectOwnLfo.h"
#include "SubRate/Fx/DualPhaser/DualPhaserEffect.pb.h"
#include "SubRate/Fx/ParameterTableEffect.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
// The field order is a binary layout: twenty 4-byte words, then two 20-byte LFO blocks at 80 and
// 100, 120 bytes in all. Moving or inserting a field shifts the offsets that the assertions below
// pin.
struct DualPhaserAudioRateParams
{
    int32_t wetGain;
    int32_t dryGain;
    // The word carries the setting with its sign turned: 90 degrees is stored as 0xC0000000 and
    // -90 as 0x40000000.
    int32_t phaseOffset;    // LFO 2's offset, 2^31 = 180 degrees
    int32_t manual1;        // Q31
    int32_t manual2;        // Q31
    // Held as the complement, so full depth is 0, no depth is 0x7FFFFFFF and a depth of 40 % is
    // 0.6.
    int32_t invertedDepth1; // Q31 of 1 - depth
    int32_t invertedDepth2; // Q31 of 1 - depth
    int32_t fixed28;        // 0x92000000
    int32_t fixed32;        // 0x92000000
    // Selectors come in opposed pairs: one of parallel and serial is 0x7FFFFFFF while the other is
    // 0, and the same goes for locked and freeRunning.
    int32_t parallel;       // selector
    int32_t serial;         // selector
    int32_t locked;         // selector
    int32_t freeRunning;    // selector
    int32_t resonance1;     // Q31
    int32_t resonance2;     // Q31
    // Named source to destination. In parallel mono at full level each of the four is one half, so
    // two phasers summed into one output cannot exceed full scale.
    int32_t oneToFirst;     // Q31 output gains
    int32_t oneToSecond;
    int32_t twoToFirst;
    int32_t twoToSecond;
    int32_t outputMode; // 0 mono, 1 stereo
    EffectLfoBaseAudioRateParams lfo1;
    EffectLfoBaseAudioRateParams lfo2;
};
static_assert(sizeof(DualPhaserAudioRateParams) == 120);
static_assert(offsetof(DualPhaserAudioRateParams, phaseOffset) == 8);
static_assert(offsetof(DualPhaserAudioRateParams, invertedDepth1) == 20);
static_assert(offsetof(DualPhaserAudioRateParams, fixed28) == 28);
static_assert(offsetof(DualPhaserAudioRateParams, parallel) == 36);
static_assert(offsetof(DualPhaserAudioRateParams, locked) == 44);
static_assert(offsetof(DualPhaserAudioRateParams, resonance1) == 52);
static_assert(offsetof(DualPhaserAudioRateParams, oneToFirst) == 60);
static_assert(offsetof(DualPhaserAudioRateParams, twoToSecond) == 72);
static_assert(offsetof(DualPhaserAudioRateParams, outputMode) == 76);
static_assert(offsetof(DualPhaserAudioRateParams, lfo1) == 80);
static_assert(offsetof(DualPhaserAudioRateParams, lfo2) == 100);

// Two phasers with an LFO each, side by side or in a chain; the second LFO
// may follow the first at a fixed offset.
class EffectDualPhaser : public ParameterTableEffect<EffectDualPhaser, TavuProtocolMessage::DualPhaserEffect>
{
  public:
    static constexpr EffectAlgorithmType kType = 20;

    EffectDualPhaser(const EffectSlotConfiguration& configuration, const Algorithm& algorithm);
    ~EffectDualPhaser() override;

    using ParameterTableEffect::DoProcessSubRate;
    void DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block) override;
    void Store(TavuProtocolMessage::DualPhaserEffect& message) const override;
    void Recall(const TavuProtocolMessage::DualPhaserEffect& message) override;
    void HandleChildValueChanged(Object* child, ChangeType changeType) override;

    static const EffectParameterTable kParameters;

    EffectLfoBase& GetLfo1() { return mLfo1; }
    EffectLfoBase& GetLfo2() { return mLfo2; }

  private:
    void ChangeEnabled();

    IntParameter mRouting;
    IntParameter mManual1;
    IntParameter mDepth1;
    IntParameter mResonance1;
    IntParameter mManual2;
    IntParameter mDepth2;
    IntParameter mResonance2;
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
