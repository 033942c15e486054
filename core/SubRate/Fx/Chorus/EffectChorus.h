#pragma once

#include "SubRate/Components/EffectOwnLfo/EffectLfoAudioRateParams.h"
#include "SubRate/Components/EffectOwnLfo/EffectOwnLfo.h"
#include "SubRate/Fx/Chorus/ChorusEffect.pb.h"
#include "SubRate/Fx/ParameterTableEffect.h"
#include "SubRate/Fx/Util/EQUtil.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Quorvane
{
// The chorus's block behind the wet/dry header.
struct ChorusAudioRateParams
{
    int32_t wetGain;
    int32_t dryGain;
    int32_t inputTrim;  // Q31 linear gain
    int32_t delayLeft;  // samples at 48 kHz, plus one
    int32_t delayRight; // samples at 48 kHz, plus one
    int32_t depth;      // depth coefficient
    FirstOrderFilterCoeffs lowShelf;
    FirstOrderFilterCoeffs highShelf;
    EffectStereoLfoAudioRateParams lfo;
};
static_assert(sizeof(ChorusAudioRateParams) == 96);
static_assert(offsetof(ChorusAudioRateParams, inputTrim) == 8);
static_assert(offsetof(ChorusAudioRateParams, delayLeft) == 12);
static_assert(offsetof(ChorusAudioRateParams, delayRight) == 16);
static_assert(offsetof(ChorusAudioRateParams, depth) == 20);
static_assert(offsetof(ChorusAudioRateParams, lowShelf) == 24);
static_assert(offsetof(ChorusAudioRateParams, highShelf) == 40);
static_assert(offsetof(ChorusAudioRateParams, lfo) == 56);

// The stereo chorus: input trim, a two-band pre-EQ, two delays, a depth and
// a stereo LFO. The pattern the chorus family follows.
class EffectChorus : public ParameterTableEffect<EffectChorus, TavuProtocolMessage::ChorusEffect>
{
  public:
    static constexpr EffectAlgorithmType kType = 13;

    EffectChorus(const EffectSlotConfiguration& configuration, const Algorithm& algorithm);
    ~EffectChorus() override;

    using ParameterTableEffect::DoProcessSubRate;
    void DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block) override;
    void Store(TavuProtocolMessage::ChorusEffect& message) const override;
    void Recall(const TavuProtocolMessage::ChorusEffect& message) override;

    static const EffectParameterTable kParameters;

    // Samples plus one of a delay read as Q14 of tenths of a millisecond.
    static int32_t DelayWord(int32_t delayQ14);

    // The LFO block as every tick starts it, for the choruses that preset
    // theirs the same way.
    static const EffectStereoLfoAudioRateParams& InitialLfoBlock();
    // Bytes 8 onward of a block from the words every tick starts with; the
    // wet and dry words are the framework's.
    template <class Block> static void PresetBlock(EffectBaseAudioRateParams* block, const Block& initial)
    {
        std::memcpy(reinterpret_cast<uint8_t*>(block) + 8, reinterpret_cast<const uint8_t*>(&initial) + 8,
                    sizeof(Block) - 8);
    }

    EffectStereoLfo& GetLfo() { return mLfo; }

  private:
    IntParameter mInputTrim;
    IntParameter mLowEQGain;
    IntParameter mHighEQGain;
    IntParameter mLowEQFreq;
    IntParameter mHighEQFreq;
    IntParameter mDelayLeft;
    IntParameter mDelayRight;
    IntParameter mDepth;
    EffectStereoLfo mLfo;

    static const EffectParameterRow kRows[];
};
} // namespace Quorvane
