#pragma once

#include "SubRate/Fx/Compressor/DynamicsSideChain.h"
#include "SubRate/Fx/Expander/ExpanderEffect.pb.h"

#include <string>

namespace Quorvane
{
// 1.0 : 1 to 10.0 : 1 in tenths, shown "2.5 : 1".
class ExpansionRatioParameterDescriptor : public ScaledValueParameterDescriptor<10>
{
  public:
    explicit ExpansionRatioParameterDescriptor(const char* name);

    const ParameterControlTaper* GetControlTaper() const override { return &mTaper; }
    std::string GetUnitText() const override { return std::string(); }

    // Text to value gives 0 for text with no number in front of a colon.
    static const SpecialValueTextConverter sTextConverter;
    // A float ratio; 10 and above (and NaN) read as 10.0.
    static const SpecialValueStorageConverter sStorageConverter;

  private:
    PiecewiseLinearParameterControlTaper mTaper;
};

// The stereo downward expander: the compressor's side chain with an
// expansion slope and make-up gain in Q19.
class EffectExpander : public SideChainDynamicsEffect<EffectExpander, TavuProtocolMessage::ExpanderEffect>
{
  public:
    static constexpr EffectAlgorithmType kType = 28;
    static constexpr int kMakeUpFractionBits = 19;

    EffectExpander(const EffectSlotConfiguration& configuration, const Algorithm& algorithm);

    // Words 56 to 72: knee width, upper and lower edge, knee factor, 1 - R.
    void WriteStaticCurve(const ModulationSourceData* data, CompressorAudioRateParams& p) const;

    static const EffectParameterTable kParameters;

  private:
    static const EffectParameterRow kRows[];
};

using ExpanderAudioRateParams = CompressorAudioRateParams;
using EffectAlgorithmExpander = EffectAlgorithm<EffectExpander>;
} // namespace Quorvane
