/*
 * Turns the preamp's knobs into the words of its DSP slice, once per tick. The base class owns and
 * initialises the full set of knobs, and each kind's constructor registers the ones it uses, which
 * also decides what Store and Recall touch. ProcessSubRate reads the knobs with their modulations,
 * converts them to fixed point and rewrites the volume, both shelves and the four vibrato words.
 * The tine kind keeps its switch modulation in the sub-rate state, so Initialize has to run before
 * its first tick.
 */
#include "SubRate/Components/RQ1Preamp/RQ1Preamp.h"

#include "Parameter/MathUtil.h"
#include "Parameter/ParamUtil.h"
#include "SubRate/Components/RQ1Descriptors/RQ1VoiceModelParameterDescriptors.h"

namespace Quorvane
{
namespace RQ1PreampDetail
{
// The shelves' corner terms, prepared once at program start.
const EQUtil::OskuShelvingEQ::FrequencyInfo kTrebleCorner = []
{
    EQUtil::OskuShelvingEQ::FrequencyInfo info{};
    info.Calculate(600.0f);
    return info;
}();
const EQUtil::OskuShelvingEQ::FrequencyInfo kBassCorner = []
{
    EQUtil::OskuShelvingEQ::FrequencyInfo info{};
    info.Calculate(200.0f);
    return info;
}();

// Gain 1: shift 1, b0 = 1.0 (2^30), nothing else.
constexpr FirstOrderFilterCoeffs kFlatShelf{1, {0, 0, 0}, 1073741824, 0, 0};

// Truncated toward zero into the unsigned 16-bit coefficient.
uint16_t ToQ15(float fraction)
{
    // 1.0 becomes 32768, which fits the unsigned word but would not fit a signed one. The fraction
    // must be at least 0 and below 2; 0.15 x 32768 = 4915.2 gives 4915.
    return static_cast<uint16_t>(fraction * 32768.0f);
}
} // namespace RQ1PreampDetail

// Sets names, ranges and defaults but registers nothing, since the derived constructors choose the
// children. The switch is handed the address of its mode parameter, which the class declares
// first, so it is already constructed here.
RQ1PreampBase::RQ1PreampBase() : StorableServerObject("Preamp"), mVibratoOnOff(&mVibratoOnOffModulationMode)
{
    using Knobs = RQ1VoiceModelParameterDescriptors;
    // Stored values are tenths, so 80 is 8.0 and the 50s below are 5.0.
    mVolume.InitializeValue("Volume", &Knobs::UnsignedKnobInstance, ParameterValue(80), Enabled);
    mTreble.InitializeValue("Treble", &Knobs::SignedKnobInstance, ParameterValue(0), Enabled);
    mBass.InitializeValue("Bass", &Knobs::SignedKnobInstance, ParameterValue(0), Enabled);
    mVibratoOnOff.InitializeValue("Vibrato On/Off", &BoolParameterDescriptor::ModulatableInstance,
                                  ParameterValue(0), Enabled);
    mVibratoOnOffModulationMode.InitializeValue("Vibrato On/Off Modulation Mode",
                                                &SwitchModulationModeParameterDescriptor::Instance,
                                                ParameterValue(0), Enabled);
    mVibratoIntensity.InitializeValue("Vibrato Intensity", &Knobs::UnsignedKnobInstance, ParameterValue(50),
                                      Enabled);
    mVibratoSpeed.InitializeValue("Vibrato Speed", &Knobs::UnsignedKnobInstance, ParameterValue(50), Enabled);
}

RQ1PreampBase::~RQ1PreampBase()
{
    // The parameters are members: they leave the child list before they go.
    RemoveChildObject(0, GetNumChildObjects(), false);
}

// Calling a mutable_ accessor creates the field, so the parent test has to come first: a knob this
// kind doesn't use then stays absent from the message.
void RQ1PreampBase::Store(TavuProtocolMessage::RQ1Preamp& message) const
{
    if (IsRegistered(mVolume))
        mVolume.StoreParameter(message.mutable_volume());
    if (IsRegistered(mBass))
        mBass.StoreParameter(message.mutable_bass());
    if (IsRegistered(mTreble))
        mTreble.StoreParameter(message.mutable_treble());
    // The switch's modulation mode travels inside vibrato_enable, which is why it has no field of
    // its own here.
    if (IsRegistered(mVibratoOnOff))
        mVibratoOnOff.StoreCommon(message.mutable_vibrato_enable());
    if (IsRegistered(mVibratoIntensity))
        mVibratoIntensity.StoreParameter(message.mutable_vibrato_intensity());
    if (IsRegistered(mVibratoSpeed))
        mVibratoSpeed.StoreParameter(message.mutable_vibrato_speed());
}

// An absent field reads its default instance: value 0, no modulation.
void RQ1PreampBase::Recall(const TavuProtocolMessage::RQ1Preamp& message)
{
    if (IsRegistered(mVolume))
        mVolume.RecallParameter(message.volume());
    if (IsRegistered(mBass))
        mBass.RecallParameter(message.bass());
    if (IsRegistered(mTreble))
        mTreble.RecallParameter(message.treble());
    if (IsRegistered(mVibratoOnOff))
        mVibratoOnOff.RecallCommon(message.vibrato_enable());
    if (IsRegistered(mVibratoIntensity))
        mVibratoIntensity.RecallParameter(message.vibrato_intensity());
    if (IsRegistered(mVibratoSpeed))
        mVibratoSpeed.RecallParameter(message.vibrato_speed());
}

void RQ1PreampBase::Initialize(const ModulationSourceData* /*data*/, RQ1PreampSubRateParams* state) const
{
    // A null state is accepted and skipped.
    if (state != nullptr)
        *state = RQ1PreampSubRateParams{};
}

void RQ1PreampBase::WriteVolume(const ModulationSourceData* data, RQ1PreampAudioRateParams* slice) const
{
    // The default 8.0 gives 0.8 x 32768 = 26214; a full 10.0 would be 32768 and saturates to
    // 32767.
    slice->volume = static_cast<int16_t>(
        ParamUtil::ConvertNormalizedQ30ToQ15(mVolume.GetValueWithModulationsNormalizedQ30(data)));
}

float RQ1PreampBase::Normalized(const IntParameter& knob, const ModulationSourceData* data)
{
    return static_cast<float>(knob.GetValueWithModulationsNormalizedQ30(data)) * (1.0f / 1073741824.0f);
}

uint32_t RQ1PreampBase::VibratoIncrement(float frequency)
{
    // The fraction is dropped: 20 Hz gives 1789569.7, stored as 1789569, and 0.3 Hz gives 26843.
    return static_cast<uint32_t>(frequency * 4294967296.0f / 48000.0f);
}

RQ1TinePreamp::RQ1TinePreamp()
{
    // The order of this list is the order of the children. The casts give the braced list a single
    // element type, as the switch and the integer knobs are different classes.
    for (ParameterBase* knob :
         {static_cast<ParameterBase*>(&mVolume), static_cast<ParameterBase*>(&mTreble),
          static_cast<ParameterBase*>(&mBass), static_cast<ParameterBase*>(&mVibratoOnOff),
          static_cast<ParameterBase*>(&mVibratoOnOffModulationMode),
          static_cast<ParameterBase*>(&mVibratoIntensity), static_cast<ParameterBase*>(&mVibratoSpeed)})
        RegisterParameter(*knob);
}

float RQ1TinePreamp::ShelfGain(int32_t normalizedQ30)
{
    // 3.98631 x s in Q26: 2140135910 / 2^33 = 3.98631 / 2^4, and Q30 >> 4 is Q26.
    const int64_t exponentQ26 = (int64_t{normalizedQ30} * 2140135910) >> 33;
    // At full knob, 2^30, the exponent is 3.98631 and the gain about 15.85; at 0 it is exactly 1.
    // The product needs 64 bits, since it reaches about 2^61.
    return MathUtil::Exp2Fixed(exponentQ26, 26);
}

void RQ1TinePreamp::ProcessSubRate(const ModulationSourceData* data, RQ1PreampSubRateParams* state,
                                   RQ1PreampAudioRateParams* slice) const
{
    namespace Detail = RQ1PreampDetail;
    WriteVolume(data, slice);
    slice->treble = EQUtil::OskuShelvingEQ::CalculateCoeffs(
        Detail::kTrebleCorner, ShelfGain(mTreble.GetValueWithModulationsNormalizedQ30(data)), true);
    slice->bass = EQUtil::OskuShelvingEQ::CalculateCoeffs(
        Detail::kBassCorner, ShelfGain(mBass.GetValueWithModulationsNormalizedQ30(data)), false);

    const float u = Normalized(mVibratoSpeed, data);
    // The cube gives slow speeds more of the knob's travel: at 5.0, u is 0.5 and the frequency 0.3
    // + 19.7 x 0.125 = 2.76 Hz. It is written even with the vibrato off.
    slice->vibratoIncrement = VibratoIncrement(0.3f + 19.7f * u * u * u);

    // The switch reads and keeps its modulation in state, so the caller must pass the same state
    // on each tick.
    if (mVibratoOnOff.GetSwitchValueWithModulations(data, state->vibratoSwitch) != 0)
    {
        const float c = Normalized(mVibratoIntensity, data);
        const float fromFull = 1.0f - c;
        // A rises quickly at first and flattens towards full: c = 0 gives 0.15, c = 0.5 gives 0.15
        // + 0.85 x 0.75 = 0.7875, and c = 1 gives 1.0.
        slice->vibratoA = Detail::ToQ15(0.15f + 0.85f * (1.0f - fromFull * fromFull));
        // B falls in a straight line from 1.0 to 0.77, which is 25231 at full intensity.
        slice->vibratoB = Detail::ToQ15(1.0f - 0.23f * c);
    }
    else
    {
        // Off is A = 0 with B = 1.0, whatever the intensity knob holds.
        slice->vibratoA = 0;
        slice->vibratoB = 32768;
    }
    // Written on both paths, because the slice would otherwise keep whatever the word held before.
    slice->vibratoC = 0;
}

RQ1ReedPreamp::RQ1ReedPreamp()
{
    for (ParameterBase* knob :
         {static_cast<ParameterBase*>(&mVolume), static_cast<ParameterBase*>(&mVibratoIntensity),
          static_cast<ParameterBase*>(&mVibratoSpeed)})
        RegisterParameter(*knob);
}

void RQ1ReedPreamp::ProcessSubRate(const ModulationSourceData* data, RQ1PreampSubRateParams* /*state*/,
                                   RQ1PreampAudioRateParams* slice) const
{
    namespace Detail = RQ1PreampDetail;
    WriteVolume(data, slice);
    // The shelves are written although this kind has no tone knobs, so the slice never carries
    // another preamp's coefficients.
    slice->treble = Detail::kFlatShelf;
    slice->bass = Detail::kFlatShelf;

    // 0.3 to 6 Hz over the first half of the knob, 6 to 20 Hz over the second.
    const float u = Normalized(mVibratoSpeed, data);
    // The two lines meet at u = 0.5, where both give 6 Hz, so the speed doesn't jump there. A knob
    // at 2.5 gives 0.3 + 11.4 x 0.25 = 3.15 Hz.
    slice->vibratoIncrement = VibratoIncrement(u < 0.5f ? 0.3f + 11.4f * u : 6.0f + 28.0f * (u - 0.5f));

    const float d = Normalized(mVibratoIntensity, data);
    // Depth stops at 0.6: d = 0.4 gives 0.24, stored as 7864.
    slice->vibratoA = Detail::ToQ15(0.6f * d);
    slice->vibratoB = 32768;
    // C falls from 0.625 at d = 0 to 0.4 at d = 0.4 and then stays there; 13107 is 0.4 in Q15, so
    // the two parts join without a step.
    slice->vibratoC = d < 0.4f ? Detail::ToQ15(0.625f - 0.5625f * d) : 13107;
}
} // namespace Quorvane
