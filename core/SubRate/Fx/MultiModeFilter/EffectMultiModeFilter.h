/*
 * Declares a resonant filter effect with four modes and a drive stage, together with the parameter
 * block it fills for the audio-rate code. The sub-rate pass turns the effect's parameters into
 * fixed-point words in that block, and the byte offsets of those words are a contract pinned by
 * the assertions. The step LFO is a child with a region of its own at the end of the block. Store
 * and Recall carry the same settings to and from the protobuf message.
 */
#pragma once

#include "Parameter/ParameterDescriptor.h"
#include "Parameter/ParameterStorageConverter.h"
#include "Parameter/StringListParameterDescriptor.h"
#include "SubRate/Components/EffectOwnLfo/EffectLfoAudioRateParams.h"
#include "SubRate/Components/EffectOwnLfo/EffectOwnLfo.h"
#include "SubRate/Fx/MultiModeFilter/MultiModeFilterEffect.pb.h"
#include "SubRate/Fx/ParameterTableEffect.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
// Fields are found by byte offset, so neither their order nor their width can change freely. The
// one-byte switch and its three bytes of padding fill 52 to 55, which puts driveOutput on a
// four-byte boundary at 56.
struct MultiModeFilterAudioRateParams
{
    int32_t wetGain;
    int32_t dryGain;
    int32_t inputTrim;   // Q31 linear gain
    int32_t cutoff;      // Q31 normalised
    int32_t resonance;   // Q31, 0 .. 0.998
    int32_t lowPass;     // selector
    int32_t highPass;    // selector
    int32_t bandPass;    // selector
    int32_t bandReject;  // selector
    int32_t lfoDepth;    // Q31
    int32_t driveGain;   // Q28 linear gain
    int32_t driveLevel;  // Q31 level compensation
    int32_t driveBoost;  // Q31 low boost
    uint8_t driveSwitch; // 1 on, 0 off
    uint8_t padding53[3];
    int32_t driveOutput; // Q31 linear gain
    EffectStereoStepLfoAudioRateParams lfo;
};
// A total of 128 leaves the LFO region 68 bytes, from 60 to the end. A field inserted or widened
// before it moves the later offsets and stops the build here.
static_assert(sizeof(MultiModeFilterAudioRateParams) == 128);
static_assert(offsetof(MultiModeFilterAudioRateParams, inputTrim) == 8);
static_assert(offsetof(MultiModeFilterAudioRateParams, cutoff) == 12);
static_assert(offsetof(MultiModeFilterAudioRateParams, resonance) == 16);
static_assert(offsetof(MultiModeFilterAudioRateParams, lowPass) == 20);
static_assert(offsetof(MultiModeFilterAudioRateParams, bandReject) == 32);
static_assert(offsetof(MultiModeFilterAudioRateParams, lfoDepth) == 36);
static_assert(offsetof(MultiModeFilterAudioRateParams, driveGain) == 40);
static_assert(offsetof(MultiModeFilterAudioRateParams, driveLevel) == 44);
static_assert(offsetof(MultiModeFilterAudioRateParams, driveBoost) == 48);
static_assert(offsetof(MultiModeFilterAudioRateParams, driveSwitch) == 52);
static_assert(offsetof(MultiModeFilterAudioRateParams, driveOutput) == 56);
static_assert(offsetof(MultiModeFilterAudioRateParams, lfo) == 60);

// The value also picks the selector word: type n goes with the word at 20 + 4 * n, so BPF, 2, is
// at byte 28. Reordering the modes means moving the selector fields with them.
enum MultiModeFilterType
{
    MultiModeFilterLPF = 0,
    MultiModeFilterHPF = 1,
    MultiModeFilterBPF = 2,
    MultiModeFilterBRF = 3,
};

// "MultiModeFilter Type": the four modes, stored as the message's numbers.
inline constexpr StringListTable<TavuProtocolMessage::MultiModeFilterEffect_Type, MultiModeFilterType, 4,
                                 MultiModeFilterLPF>
    kMultiModeFilterTypeList{{
        {MultiModeFilterLPF, "LPF", TavuProtocolMessage::MultiModeFilterEffect::TYPE_LPF},
        {MultiModeFilterHPF, "HPF", TavuProtocolMessage::MultiModeFilterEffect::TYPE_HPF},
        {MultiModeFilterBPF, "BPF", TavuProtocolMessage::MultiModeFilterEffect::TYPE_BPF},
        {MultiModeFilterBRF, "BRF", TavuProtocolMessage::MultiModeFilterEffect::TYPE_BRF},
    }};

class FilterTypeParameterDescriptor : public StringListParameterDescriptor<kMultiModeFilterTypeList>
{
  public:
    FilterTypeParameterDescriptor() : StringListParameterDescriptor("MultiModeFilter Type") {}
};

// A resonant filter of four modes whose cutoff a step LFO sweeps, then a
// drive stage; the DSP maps cutoff and resonance to its own scale.
class EffectMultiModeFilter
    : public ParameterTableEffect<EffectMultiModeFilter, TavuProtocolMessage::MultiModeFilterEffect>
{
  public:
    static constexpr EffectAlgorithmType kType = 47;

    EffectMultiModeFilter(const EffectSlotConfiguration& configuration, const Algorithm& algorithm);
    ~EffectMultiModeFilter() override;

    using ParameterTableEffect::DoProcessSubRate;
    // An override hides base overloads of the same name that differ in signature; the
    // using-declaration above keeps them callable.
    void DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block) override;
    void Store(TavuProtocolMessage::MultiModeFilterEffect& message) const override;
    void Recall(const TavuProtocolMessage::MultiModeFilterEffect& message) override;
    void HandleChildValueChanged(Object* child, ChangeType changeType) override;

    static const EffectParameterTable kParameters;

    // Refers to a member, so the reference must not be used after the effect is destroyed.
    EffectStereoStepLfo& GetLfo() { return mLfo; }

  private:
    // "Drive Gain" and "Drive Low Boost" are shown only with "Drive SW" on.
    void ChangeEnabled();

    IntParameter mInputTrim;
    IntParameter mFilterType;
    IntParameter mFrequency;
    IntParameter mResonance;
    IntParameter mLfoDepth;
    BoolParameter mDriveSwitch;
    IntParameter mDriveLowBoost;
    IntParameter mDriveGain;
    IntParameter mDriveOutput;
    EffectStereoStepLfo mLfo;

    // Declared without a bound: the initialiser in the definition sets how many rows there are.
    static const EffectParameterRow kRows[];
};
} // namespace Quorvane
