/*
 * Prepares the DSP's parameter block for a multi-mode filter with a step LFO and a drive stage. A
 * row table covers the words that come from one parameter each, and the tick adds the filter type
 * flags, the LFO words, the LFO depth and the two remaining drive words. The order within the tick
 * matters, since the LFO part of the block is first preset and then overwritten by the LFO itself.
 * The drive switch also decides which drive parameters are enabled.
 */
#include "SubRate/Fx/MultiModeFilter/EffectMultiModeFilter.h"

#include "Parameter/Descriptors/EffectParameterDescriptors.h"
#include "Parameter/Descriptors/GainParameterDescriptors.h"
#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "SubRate/Fx/Util/EffectFixedPoint.h"
#include "SubRate/Fx/Util/EffectUtil.h"
#include "Util/FixedPoint.h"

#include <algorithm>

namespace Quorvane
{
namespace EffectMultiModeFilterImpl
{
// Built on first use and shared by every instance.
struct MultiModeFilterDescriptors
{
    FilterTypeParameterDescriptor type;
    GainDecibelParameterDescriptor driveGain{"MultiModeFilter Drive Gain", 0.0f, 18.0f, true};
};
MultiModeFilterDescriptors* GetMultiModeFilterDescriptors()
{
    static MultiModeFilterDescriptors descriptors;
    return &descriptors;
}
constinit const SharedInstance<FilterTypeParameterDescriptor> kType{
    [] { return &GetMultiModeFilterDescriptors()->type; }};
constinit const SharedInstance<GainDecibelParameterDescriptor> kDriveGain{
    [] { return &GetMultiModeFilterDescriptors()->driveGain; }};

// Full resonance stays just below self-oscillation: 0.998.
constexpr int32_t kResonanceScale = 0x7FBE76C8;

int32_t ResonanceWord(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    // The percentage scales this maximum, so 75 percent gives about 0.7485 and 100 percent 0.998.
    return parameter.GetValueWithModulationsScaled(data, kResonanceScale);
}

int32_t DriveGainWord(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    // Q28 holds values below 8. The descriptor's maximum of 18 dB is a gain of about 7.94 and just
    // fits, so a wider range would need another format here.
    return EffectFixedPoint::FloatToFixed(
        GainDecibelParameterDescriptor::CalculateLinearGain(parameter.GetValueWithModulationsQ14(data)), 28);
}

int32_t DriveLevelWord(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    const float gain =
        GainDecibelParameterDescriptor::CalculateLinearGain(parameter.GetValueWithModulationsQ14(data));
    // The level falls as the gain rises: a gain of 1 gives about 0.433, and from 3.6 (about 11 dB)
    // on it would turn negative, so it is held at 0.
    return FloatToQ31(std::max(0.6f - gain / 6.0f, 0.0f));
}

int32_t LowBoostWord(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    // The product stays at or below 0.99 of full scale; 40 percent gives about 0.396.
    const int32_t q31 = Q30ToQ31(parameter.GetValueWithModulationsNormalizedQ30(data));
    return SaturatingFloatToInt32(static_cast<float>(q31) * 0.99f);
}

// The step LFO's words as every tick starts them.
EffectStereoStepLfoAudioRateParams InitialLfoBlock()
{
    // The empty braces zero every field that is not set below.
    EffectStereoStepLfoAudioRateParams lfo{};
    lfo.stereo.mono.base.rate = 0x00900000;
    lfo.stereo.mono.base.individual = kQ31Max;
    lfo.stereo.mono.triangle = kQ31Max;
    lfo.stepRate = 0x08000000;
    lfo.stepIndividual = kQ31Max;
    return lfo;
}
const EffectStereoStepLfoAudioRateParams kInitialLfoBlock = InitialLfoBlock();

using Block = MultiModeFilterAudioRateParams;
// Block positions for the table rows. The LFO depth, drive switch and drive level are absent
// because the tick writes them itself.
constexpr int kTrimOffset = offsetof(Block, inputTrim);
constexpr int kCutoffOffset = offsetof(Block, cutoff);
constexpr int kResonanceOffset = offsetof(Block, resonance);
constexpr int kDriveGainOffset = offsetof(Block, driveGain);
constexpr int kDriveBoostOffset = offsetof(Block, driveBoost);
constexpr int kDriveOutputOffset = offsetof(Block, driveOutput);
// The message's field order.
constexpr uint8_t kRecallOrder[] = {1, 0, 2, 3, 4, 5, 7, 6, 8};
} // namespace EffectMultiModeFilterImpl

// {member, name, descriptor, default, stored field, block offset, conversion};
// the "LFO" child follows "LFO Depth".
const EffectParameterRow EffectMultiModeFilter::kRows[] = {
    {EffectMember<&EffectMultiModeFilter::mInputTrim>, "Input Trim", VolumeParameterDescriptor::Instance, 0,
     Stored(3), EffectMultiModeFilterImpl::kTrimOffset, &EffectWord::LevelQ31},
    {EffectMember<&EffectMultiModeFilter::mFilterType>, "Filter Type", EffectMultiModeFilterImpl::kType,
     MultiModeFilterLPF, Stored(2)},
    {EffectMember<&EffectMultiModeFilter::mFrequency>, "Filter Frequency",
     PercentParameterDescriptor::UnsignedInstance, 5, Stored(4), EffectMultiModeFilterImpl::kCutoffOffset,
     &EffectWord::Q31},
    {EffectMember<&EffectMultiModeFilter::mResonance>, "Filter Resonance",
     PercentParameterDescriptor::UnsignedInstance, 75, Stored(5), EffectMultiModeFilterImpl::kResonanceOffset,
     &EffectMultiModeFilterImpl::ResonanceWord},
    {EffectMember<&EffectMultiModeFilter::mLfoDepth>, "LFO Depth",
     PercentParameterDescriptor::UnsignedInstance, 40, Stored(6)},
    {EffectMember<&EffectMultiModeFilter::mDriveSwitch>, "Drive SW",
     BoolParameterDescriptor::ModulatableInstance, 0, Stored(7)},
    {EffectMember<&EffectMultiModeFilter::mDriveLowBoost>, "Drive Low Boost",
     PercentParameterDescriptor::UnsignedInstance, 40, Stored(9),
     EffectMultiModeFilterImpl::kDriveBoostOffset, &EffectMultiModeFilterImpl::LowBoostWord},
    {EffectMember<&EffectMultiModeFilter::mDriveGain>, "Drive Gain", EffectMultiModeFilterImpl::kDriveGain,
     50, Stored(8), EffectMultiModeFilterImpl::kDriveGainOffset, &EffectMultiModeFilterImpl::DriveGainWord},
    {EffectMember<&EffectMultiModeFilter::mDriveOutput>, "Drive Output", VolumeParameterDescriptor::Instance,
     0, Stored(10), EffectMultiModeFilterImpl::kDriveOutputOffset, &EffectWord::LevelQ31},
};
// The order lists row positions, not field numbers: rows 1 and 0, and 7 and 6, are swapped because
// their stored fields run 2, 3 and 8, 9. A new row needs its position added there.
const EffectParameterTable EffectMultiModeFilter::kParameters{kRows, EffectMultiModeFilterImpl::kRecallOrder};

EffectMultiModeFilter::EffectMultiModeFilter(const EffectSlotConfiguration& configuration,
                                             const Algorithm& algorithm)
    : ParameterTableEffect(configuration, algorithm, WetDryBipolar, 100, FeatureAll),
      mLfo("LFO", 0.5f, 0, 50, 180, 0)
{
    RegisterParameters();
    // LFO Depth must already be registered for the lookup to find it; the + 1 puts the LFO right
    // behind it.
    AddChildObject(&mLfo, GetIndexOfChildObject(&mLfoDepth) + 1);
    // The drive is off by default, while the table starts its parameters enabled.
    ChangeEnabled();
}

// Members are destroyed before the base class, so the base must no longer list the LFO by then.
EffectMultiModeFilter::~EffectMultiModeFilter()
{
    RemoveChildObject(GetIndexOfChildObject(&mLfo), 1, false);
}

// Follows the switch as set, without modulation. Drive Output is not governed by it and stays as
// it is.
void EffectMultiModeFilter::ChangeEnabled()
{
    const bool on = mDriveSwitch.GetInt() == 1;
    mDriveGain.SetEnabled(on);
    mDriveLowBoost.SetEnabled(on);
}

void EffectMultiModeFilter::HandleChildValueChanged(Object* child, ChangeType changeType)
{
    // The base class sees every change first; the drive switch is an addition to its handling.
    ParameterTableEffect::HandleChildValueChanged(child, changeType);
    if (child == &mDriveSwitch)
        ChangeEnabled();
}

void EffectMultiModeFilter::DoProcessSubRate(const ModulationSourceData* data,
                                             EffectBaseAudioRateParams* block)
{
    auto* p = reinterpret_cast<EffectMultiModeFilterImpl::Block*>(block);
    // Has to come before ProcessSubRate, whose words would otherwise be lost. Copying the whole
    // block each tick also keeps values of an earlier waveform from lingering.
    p->lfo = EffectMultiModeFilterImpl::kInitialLfoBlock;
    EffectUtil::JudgeFilterType(mFilterType.GetInt(), &p->lowPass, &p->highPass, &p->bandPass,
                                &p->bandReject);
    WriteParameterWords(data, block);
    mLfo.ProcessSubRate(data, &p->lfo);

    // Depends on the waveform because the two groups use different depth curves: the smooth ones
    // scale linearly up to full scale.
    switch (mLfo.GetWaveformParameter().GetInt())
    {
    case EffectOwnLfoParameterDescriptors::Triangle:
    case EffectOwnLfoParameterDescriptors::Sine:
        p->lfoDepth = mLfoDepth.GetValueWithModulationsScaled(data, kQ31Max);
        break;
    case EffectOwnLfoParameterDescriptors::StepTriangle:
    case EffectOwnLfoParameterDescriptors::StepSine:
    case EffectOwnLfoParameterDescriptors::Random:
        // Stepped sweeps jump: the depth rises slowly at first.
        p->lfoDepth = EffectUtil::CalcDepthCoefFromValueQ14Ver2(mLfoDepth.GetValueWithModulationsQ14(data));
        break;
    default:
        // Any other waveform gets no sweep.
        p->lfoDepth = 0;
        break;
    }

    // The drive words go every tick; the switch tells the DSP to use them.
    p->driveSwitch = mDriveSwitch.GetValueWithModulations(data) != 0 ? 1 : 0;
    // Drive Gain feeds two words. Its table row has room for one offset and conversion, so the
    // second word is written here.
    p->driveLevel = EffectMultiModeFilterImpl::DriveLevelWord(mDriveGain, data);
}

void EffectMultiModeFilter::Store(TavuProtocolMessage::MultiModeFilterEffect& message) const
{
    StoreParameters(message);
    // Goes into the step LFO's own submessage, which this call creates if it is not there yet.
    mLfo.Store(*message.mutable_effect_own_step_lfo());
}

void EffectMultiModeFilter::Recall(const TavuProtocolMessage::MultiModeFilterEffect& message)
{
    RecallParameters(message);
    // If the submessage is absent, protobuf returns its default instance, so the LFO is recalled
    // from defaults.
    mLfo.Recall(message.effect_own_step_lfo());
}
} // namespace Quorvane
