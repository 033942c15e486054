/*
 * Turns a layout choice, seven band gains and an input trim into the coefficient block of a
 * seven-band equaliser. The layout picks a row of centre frequencies, whose filter terms are
 * computed once for the whole program and shared by the instances. A tick writes the trim through
 * the parameter table, then combines the stored terms with the current gains into one biquad per
 * band. The same tick copies the centre frequencies into read-only parameters, so a layout change
 * becomes visible at the next tick and not before.
 */
#include "SubRate/Fx/GraphicEQ/EffectGraphicEQ.h"

#include "Parameter/Descriptors/GainParameterDescriptors.h"
#include "Parameter/ScaledValueParameterDescriptor.h"

#include <algorithm>

namespace Quorvane
{
namespace EffectGraphicEQImpl
{
// Built on first use and shared by every instance.
struct GraphicEQDescriptors
{
    GraphicEQTypeParameterDescriptor type;
    LinearFrequencyParameterDescriptor<1> frequency{"GraphicEQ Frequency", 20.0f, 20000.0f, false};
};
// A function-local static is built on the first call, and the language makes that safe when
// threads race for it.
GraphicEQDescriptors* GetGraphicEQDescriptors()
{
    static GraphicEQDescriptors descriptors;
    return &descriptors;
}
constinit const SharedInstance<GraphicEQTypeParameterDescriptor> kTypeDescriptor{
    [] { return &GetGraphicEQDescriptors()->type; }};
constinit const SharedInstance<LinearFrequencyParameterDescriptor<1>> kFrequencyDescriptor{
    [] { return &GetGraphicEQDescriptors()->frequency; }};

constexpr float kBandQ = 1.0f;
constexpr int kTrimOffset = offsetof(GraphicEQAudioRateParams, inputTrim);
} // namespace EffectGraphicEQImpl

// Takes its entries from the name list, so the order of the names also fixes the numbers that are
// stored.
constinit const GraphicEQTypeParameterDescriptor::StorageConverter
    GraphicEQTypeParameterDescriptor::sStorageConverter{kNames};

GraphicEQTypeParameterDescriptor::GraphicEQTypeParameterDescriptor()
    : FixedStringListParameterDescriptor("Graphic EQ Type", kNames, kNumTypes, &sStorageConverter)
{
}

// The row index is the type value, so the rows must keep the order of the type names. A new
// frequency must stay within the 20 to 20000 Hz of the descriptor that shows it.
const int EffectGraphicEQ::kBandFrequencies[kNumTypes][kNumBands] = {
    {80, 220, 500, 1000, 2500, 6300, 16000},        // Wide1
    {120, 320, 630, 1200, 3200, 8000, 18000},       // Wide2
    {63, 180, 550, 1200, 3200, 7500, 18000},        // Wide3
    {80, 120, 420, 1500, 3000, 6500, 10000},        // HalfWide1
    {160, 320, 750, 1500, 3000, 6000, 12000},       // HalfWide2
    {120, 250, 500, 1000, 2000, 4000, 8000},        // HalfWide3
    {80, 120, 160, 250, 320, 500, 630},             // Low
    {63, 120, 250, 500, 1000, 2000, 4000},          // WideLow
    {800, 1000, 1200, 1600, 2500, 3200, 4000},      // Mid
    {320, 500, 800, 1200, 2000, 3200, 5000},        // WideMid
    {5000, 6300, 8000, 10000, 12500, 16000, 18000}, // High
    {1000, 2000, 4000, 6300, 8000, 12500, 16000},   // WideHigh
};

const EffectGraphicEQ::FrequencyTerms& EffectGraphicEQ::GetFrequencyTerms()
{
    // The wrapper gives the array a constructor, so the loops run inside the one-time
    // initialisation of the static below.
    struct Terms
    {
        FrequencyTerms terms;
        Terms()
        {
            for (int t = 0; t < kNumTypes; ++t)
                for (int k = 0; k < kNumBands; ++k)
                    terms[t][k] = EQUtil::PeakingEQ::CalculateFrequencyInfo(
                        static_cast<float>(kBandFrequencies[t][k]), EffectGraphicEQImpl::kBandQ);
        }
    };
    static const Terms built;
    return built.terms;
}

// {member, name, descriptor, default, stored field, block offset, conversion,
// enablement}; bands in pairs, the frequency shown only.
#define QUORVANE_GRAPHIC_EQ_BAND(K, FREQUENCY, GAIN)                                                         \
    {kBandFrequency<K>,                                                                                      \
     FREQUENCY,                                                                                              \
     EffectGraphicEQImpl::kFrequencyDescriptor,                                                              \
     kBandFrequencies[0][K],                                                                                 \
     NotStored(),                                                                                            \
     EffectParameterRow::kNoWord,                                                                            \
     nullptr,                                                                                                \
     Object::Disabled},                                                                                      \
    {                                                                                                        \
        kBandGain<K>, GAIN, EQMajorParameterDescriptors::GainInstance, 0, StoredElement(4, K)                \
    }
// Row order is child order. After the three children of the base class come Type and Input Trim,
// then band K, counted from 0, with its frequency as child 5 + 2K and its gain as child 6 + 2K.
// The gains share the repeated field 4, with K as the element index, so moving a band would change
// what stored data means.
const EffectParameterRow EffectGraphicEQ::kRows[] = {
    {EffectMember<&EffectGraphicEQ::mType>, "Type", EffectGraphicEQImpl::kTypeDescriptor, 0, Stored(2)},
    {EffectMember<&EffectGraphicEQ::mInputTrim>, "Input Trim", EQMajorParameterDescriptors::TrimInstance, 0,
     Stored(3), EffectGraphicEQImpl::kTrimOffset, &EffectWord::LevelQ31},
    QUORVANE_GRAPHIC_EQ_BAND(0, "Band1 Frequency", "Band1 Gain"),
    QUORVANE_GRAPHIC_EQ_BAND(1, "Band2 Frequency", "Band2 Gain"),
    QUORVANE_GRAPHIC_EQ_BAND(2, "Band3 Frequency", "Band3 Gain"),
    QUORVANE_GRAPHIC_EQ_BAND(3, "Band4 Frequency", "Band4 Gain"),
    QUORVANE_GRAPHIC_EQ_BAND(4, "Band5 Frequency", "Band5 Gain"),
    QUORVANE_GRAPHIC_EQ_BAND(5, "Band6 Frequency", "Band6 Gain"),
    QUORVANE_GRAPHIC_EQ_BAND(6, "Band7 Frequency", "Band7 Gain"),
};
#undef QUORVANE_GRAPHIC_EQ_BAND
const EffectParameterTable EffectGraphicEQ::kParameters{kRows};

// Binding the reference here has the shared terms built by construction time at the latest, so a
// tick finds them ready.
EffectGraphicEQ::EffectGraphicEQ(const EffectSlotConfiguration& configuration, const Algorithm& algorithm)
    : ParameterTableEffect(configuration, algorithm, WetDryUnipolar, 100, FeatureAll),
      mFrequencyTerms(GetFrequencyTerms())
{
    RegisterParameters();
}

void EffectGraphicEQ::DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block)
{
    auto* p = reinterpret_cast<GraphicEQAudioRateParams*>(block);
    // Input Trim is the one row that names a block offset; the band coefficients are written
    // below.
    WriteParameterWords(data, block);
    // The clamp keeps the index inside both tables whatever value the parameter holds.
    const int type = std::clamp(mType.GetInt(), 0, kNumTypes - 1);
    for (int k = 0; k < kNumBands; ++k)
    {
        // Shown values change only with the layout: an idle tick publishes nothing.
        const int frequency = kBandFrequencies[type][k];
        // Going from Wide1 to High changes band 1 from 80 to 5000 once; on the next tick the
        // values agree and no change is sent. The change is marked internal because the parameter
        // refuses writes by a user.
        if (mBandFrequency[k].GetInt() != frequency)
            mBandFrequency[k].SetValue(ParameterValue(frequency), Object::ChangeTypeInternal, false);
        // The gain is read with its modulation, so it can differ on any tick and the coefficients
        // are worked out afresh, while the costlier frequency terms stay as stored.
        const float gain = GainDecibelParameterDescriptor::CalculateLinearGain(
            mBandGain[k].GetValueWithModulationsQ14(data));
        p->band[k] = EQUtil::PeakingEQ::CalculateCoeffs(mFrequencyTerms[type][k], gain);
    }
}
} // namespace Quorvane
