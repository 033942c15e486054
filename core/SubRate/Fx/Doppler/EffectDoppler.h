#pragma once

#include "Parameter/ParameterDescriptor.h"
#include "Parameter/ParameterStorageConverter.h"
#include "Parameter/StringListParameterDescriptor.h"
#include "SubRate/Components/EffectOwnLfo/EffectLfoAudioRateParams.h"
#include "SubRate/Components/EffectOwnLfo/EffectOwnLfo.h"
#include "SubRate/Fx/Doppler/DopplerEffect.pb.h"
#include "SubRate/Fx/ParameterTableEffect.h"
#include "SubRate/Modulation/ModulationSourceSelector.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
enum DopplerMode
{
    DopplerModeLoop = 0,
    DopplerMode1Shot = 1,
};

// Any other stored number reads as "Loop".
inline constexpr StringListTable<TavuProtocolMessage::DopplerEffect::Mode, DopplerMode, 2> kDopplerModeList{{
    {DopplerModeLoop, "Loop", TavuProtocolMessage::DopplerEffect::MODE_LOOP},
    {DopplerMode1Shot, "1-Shot", TavuProtocolMessage::DopplerEffect::MODE_1SHOT},
}};
using DopplerModeParameterDescriptor = StringListParameterDescriptor<kDopplerModeList>;

struct DopplerAudioRateParams
{
    int32_t wetGain;
    int32_t dryGain;
    int32_t fixed8;  // 0xF0000000, on reset ticks only, as 12 and 24 to 36
    int32_t fixed12; // 0x23FFFF00
    int32_t pitchDepth;
    int32_t panDepth; // Q31 (1 - pan) / 2
    int32_t fixed24;  // 0x7FFFFFFF
    int32_t fixed28;  // 0x27FF0000
    int32_t fixed32;  // 0x7FF80000
    int32_t fixed36;  // 0x7F000000
    int32_t mode;     // Q30, 0x40000000 for "1-Shot"
    int32_t trigger;  // 0x7FFFFFFF while the source is above the threshold
    EffectLfoBaseAudioRateParams lfo;
    uint8_t commonLfo;  // 1 while the LFO follows a common effect LFO
    uint8_t padding[3]; // never written
};
static_assert(sizeof(DopplerAudioRateParams) == 72);
static_assert(offsetof(DopplerAudioRateParams, pitchDepth) == 16);
static_assert(offsetof(DopplerAudioRateParams, panDepth) == 20);
static_assert(offsetof(DopplerAudioRateParams, fixed36) == 36);
static_assert(offsetof(DopplerAudioRateParams, mode) == 40);
static_assert(offsetof(DopplerAudioRateParams, trigger) == 44);
static_assert(offsetof(DopplerAudioRateParams, lfo) == 48);
static_assert(offsetof(DopplerAudioRateParams, commonLfo) == 68);

// A moving sound source: the DSP shifts pitch and pan by the effect's LFO,
// looping or, on a trigger gate, once.
class EffectDoppler : public ParameterTableEffect<EffectDoppler, TavuProtocolMessage::DopplerEffect>,
                      private Object::Listener
{
  public:
    static constexpr EffectAlgorithmType kType = 18;

    EffectDoppler(const EffectSlotConfiguration& configuration, const Algorithm& algorithm);
    ~EffectDoppler() override;

    void DoEnable() override;
    using ParameterTableEffect::DoProcessSubRate;
    void DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block) override;
    void Store(TavuProtocolMessage::DopplerEffect& message) const override;
    void Recall(const TavuProtocolMessage::DopplerEffect& message) override;
    void HandleChildValueChanged(Object* child, ChangeType changeType) override;

    static const EffectParameterTable kParameters;

    EffectLfoBase& GetLfo() { return mLfo; }

  private:
    // The LFO reports no change of its own children: the effect listens to
    // its "Sync to Common FX LFO" itself.
    void ObjectValueChanged(Object* object) override;
    void ChangeModeEnabled();

    IntParameter mPitchDepth;
    IntParameter mPanDepth;
    IntParameter mMode;
    ModulationSourceSelector mTriggerSource;
    IntParameter mThreshold;
    EffectLfoBase mLfo;
    // Set by every enabling; the next tick writes the fixed words.
    bool mResetPending = false;

    static const EffectParameterRow kRows[];
};
} // namespace Quorvane
