/*
 * Declares the auto-pan effect together with the block it fills on a tick. The class keeps one
 * depth parameter and an LFO, and its table row finds the depth's place in the block by offset, so
 * struct and table have to agree.
 */
#pragma once

#include "SubRate/Components/EffectOwnLfo/EffectLfoAudioRateParams.h"
#include "SubRate/Components/EffectOwnLfo/EffectOwnLfo.h"
#include "SubRate/Fx/AutoPan/AutoPanEffect.pb.h"
#include "SubRate/Fx/ParameterTableEffect.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
struct AutoPanAudioRateParams
{
    int32_t wetGain;
    int32_t dryGain;
    int32_t depth;   // Q31
    int32_t fixed12; // 0x7FFFFFFF
    EffectStereoLfoAudioRateParams lfo;
};
// Four 32-bit words make 16 bytes, and the LFO's part adds 40. The asserts below stop the build if
// a field moves.
static_assert(sizeof(AutoPanAudioRateParams) == 56);
static_assert(offsetof(AutoPanAudioRateParams, depth) == 8);
static_assert(offsetof(AutoPanAudioRateParams, fixed12) == 12);
static_assert(offsetof(AutoPanAudioRateParams, lfo) == 16);

// Moves the signal between left and right with its own stereo LFO.
class EffectAutoPan : public ParameterTableEffect<EffectAutoPan, TavuProtocolMessage::AutoPanEffect>
{
  public:
    static constexpr EffectAlgorithmType kType = 5;

    EffectAutoPan(const EffectSlotConfiguration& configuration, const Algorithm& algorithm);
    ~EffectAutoPan() override;

    using ParameterTableEffect::DoProcessSubRate;
    void DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block) override;
    void Store(TavuProtocolMessage::AutoPanEffect& message) const override;
    void Recall(const TavuProtocolMessage::AutoPanEffect& message) override;

    static const EffectParameterTable kParameters;
    static constexpr bool kWordsFollowValues = true;

    // Hands out the effect's own LFO, not a copy, so changes made through it take effect here.
    EffectStereoLfo& GetLfo() { return mLfo; }

  private:
    IntParameter mDepth;
    EffectStereoLfo mLfo;

    static const EffectParameterRow kRows[];
};
} // namespace Quorvane
