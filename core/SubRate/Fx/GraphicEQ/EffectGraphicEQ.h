/*
 * Declares a seven-band equaliser, the block it fills for the audio side and the descriptor of its
 * layout choice. The parameter table reaches the band parameters through small accessor functions,
 * one instance per band number. Layout numbers tie the names, the frequency rows and the stored
 * type together, so these must change in step.
 */
#pragma once

#include "Parameter/Descriptors/EffectParameterDescriptors.h"
#include "Parameter/ParameterDescriptor.h"
#include "SubRate/Fx/GraphicEQ/GraphicEQEffect.pb.h"
#include "SubRate/Fx/ParameterTableEffect.h"
#include "SubRate/Fx/Util/EQUtil.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
struct GraphicEQAudioRateParams
{
    int32_t wetGain;
    int32_t dryGain;
    int32_t inputTrim; // Q31 linear gain
    BiquadFilterCoeffs band[7];
};
// Three words and seven records of 24 bytes: 12 + 168 = 180. A change in size or position stops
// the build here.
static_assert(sizeof(GraphicEQAudioRateParams) == 180);
static_assert(offsetof(GraphicEQAudioRateParams, inputTrim) == 8);
static_assert(offsetof(GraphicEQAudioRateParams, band) == 12);

// "Graphic EQ Type": the twelve band layouts, stored as the message's numbers.
class GraphicEQTypeParameterDescriptor : public FixedStringListParameterDescriptor
{
  public:
    static constexpr int kNumTypes = 12;
    using StorageConverter = StringListTable<TavuProtocolMessage::GraphicEQEffect_Type, int, kNumTypes>;

    GraphicEQTypeParameterDescriptor();

    // The position of a name is its type value and its row in the frequency table: High is 10 and
    // selects the row from 5000 to 18000 Hz.
    static constexpr const char* kNames[] = {"Wide1",     "Wide2",     "Wide3", "HalfWide1",
                                             "HalfWide2", "HalfWide3", "Low",   "WideLow",
                                             "Mid",       "WideMid",   "High",  "WideHigh"};
    static const StorageConverter sStorageConverter;
};

// Seven peaking bands at Q 1.0 whose centres come from one of twelve
// layouts; the user sets the band gains and an input trim.
class EffectGraphicEQ : public ParameterTableEffect<EffectGraphicEQ, TavuProtocolMessage::GraphicEQEffect>
{
  public:
    static constexpr EffectAlgorithmType kType = 33;
    static constexpr int kNumBands = 7;
    static constexpr int kNumTypes = GraphicEQTypeParameterDescriptor::kNumTypes;

    // Centre frequencies in Hz of each layout's bands.
    static const int kBandFrequencies[kNumTypes][kNumBands];
    // Their peaking terms at Q 1.0, computed once.
    using FrequencyTerms = EQUtil::PeakingEQ::FrequencyInfo[kNumTypes][kNumBands];
    static const FrequencyTerms& GetFrequencyTerms();

    EffectGraphicEQ(const EffectSlotConfiguration& configuration, const Algorithm& algorithm);

    using ParameterTableEffect::DoProcessSubRate;
    void DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block) override;

    static const EffectParameterTable kParameters;

  private:
    // A pointer to member cannot name one element of an array, so the table gets a plain function
    // for each index instead.
    template <int K> static ParameterBase& BandFrequency(EffectBase& effect)
    {
        return static_cast<EffectGraphicEQ&>(effect).mBandFrequency[K];
    }
    template <int K> static ParameterBase& BandGain(EffectBase& effect)
    {
        return static_cast<EffectGraphicEQ&>(effect).mBandGain[K];
    }
    template <int K> static ModulatableIntParameterBase* ModulatableBandGain(EffectBase& effect)
    {
        return &static_cast<EffectGraphicEQ&>(effect).mBandGain[K];
    }
    // The null result tells the table that a shown frequency has no modulation.
    static ModulatableIntParameterBase* NotModulatable(EffectBase&) { return nullptr; }
    template <int K>
    static constexpr EffectParameterMember kBandFrequency{&BandFrequency<K>, &NotModulatable};
    template <int K> static constexpr EffectParameterMember kBandGain{&BandGain<K>, &ModulatableBandGain<K>};

    // Refers to a static object that lives until the program ends, so the instance does not own
    // it.
    const FrequencyTerms& mFrequencyTerms;
    IntParameter mType;
    IntParameter mInputTrim;
    // Written by the effect itself on a tick; user writes are refused.
    ReadOnlyIntParameter mBandFrequency[kNumBands];
    IntParameter mBandGain[kNumBands];

    static const EffectParameterRow kRows[];
};
} // namespace Quorvane
