/*
 * Computes the four gains of a two-by-two channel matrix: each Channel turns its trim, invert and
 * pan into one gain to the left output and one to the right. The effect's own table is empty, so
 * these block words come straight from its two channels, which it ticks, stores and recalls in
 * turn. Each Channel is a child object with a parameter table of its own.
 */
#include "SubRate/Fx/ChannelMixer/EffectChannelMixer.h"

#include <algorithm>

#include "Parameter/Descriptors/GainParameterDescriptors.h"
#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "SubRate/Fx/Util/EffectFixedPoint.h"
#include "Util/FixedPoint.h"

namespace Quorvane
{
using ChannelMixerChannel = EffectChannelMixer::Channel;

// {member, name, descriptor, default, stored field}
const EffectObjectParameterRow<ChannelMixerChannel> ChannelMixerChannel::kRows[] = {
    {QUORVANE_OBJECT_MEMBER(&ChannelMixerChannel::mInputTrim), "Input Trim",
     VolumeParameterDescriptor::Instance, 0, Stored(1)},
    {QUORVANE_OBJECT_MEMBER(&ChannelMixerChannel::mInvert), "Invert",
     BoolParameterDescriptor::ModulatableInstance, 0, Stored(2)},
    {QUORVANE_OBJECT_MEMBER(&ChannelMixerChannel::mPan), "Pan", PanParameterDescriptor::Instance, 0,
     Stored(3)},
};
const EffectObjectParameterTable<ChannelMixerChannel> ChannelMixerChannel::kParameters{kRows};

ChannelMixerChannel::Channel(const char* name, float trimDb, bool invert, int pan) : ServerObject(name)
{
    kParameters.Register(*this);
    // These calls follow Register so that the constructor's arguments override the defaults of the
    // rows. The trim counts tenths of a decibel, hence the factor 10.
    mInputTrim.SetValue(ParameterValue(SaturatingFloatToInt32(trimDb * 10.0f)), ChangeTypeInternal, false);
    mInvert.SetValue(ParameterValue(invert ? 1 : 0), ChangeTypeInternal, false);
    mPan.SetValue(ParameterValue(pan), ChangeTypeInternal, false);
}

ChannelMixerChannel::~Channel() = default;

// p is Q31, negative to the left. At p = 0 both outputs get the full gain; at p = 0x40000000 left
// is 0x3FFFFFFF, about half, and right stays at 0x7FFFFFFF. Inverting flips the sign of both gains
// and leaves the balance as it is.
void ChannelMixerChannel::Gains(float g, int32_t p, bool invert, int& toLeft, int& toRight)
{
    // Panning to one side keeps that side whole and lowers the other.
    const int32_t left = kQ31Max - std::max(p, 0);
    const int32_t right = kQ31Max + std::min(p, 0);
    const float gain = (invert ? -1.0f : 1.0f) * g;
    // As a float, 0x7FFFFFFF rounds up to 2^31, one more than an int32 can hold, so even a gain of
    // 1.0 needs the saturating conversion.
    toLeft = SaturatingFloatToInt32(gain * static_cast<float>(left));
    toRight = SaturatingFloatToInt32(gain * static_cast<float>(right));
}

void ChannelMixerChannel::DoProcessSubRate(const ModulationSourceData* data, int& toLeft, int& toRight)
{
    // The cast is unchecked and relies on the trim's row keeping a descriptor of this type.
    const auto* trim =
        static_cast<const MinusInfinityGainDecibelParameterDescriptor*>(mInputTrim.GetParameterDescriptor());
    const float g = trim->GetLevelWithModulationsFloat(mInputTrim.GetInt(),
                                                       mInputTrim.GetModulationsSumNormalizedQ30(data));
    // Gains measures the pan against kQ31Max, so the Q30 reading is converted first.
    const int32_t p = Q30ToQ31(mPan.GetValueWithModulationsNormalizedQ30(data));
    Gains(g, p, mInvert.GetValueWithModulations(data) != 0, toLeft, toRight);
}

void ChannelMixerChannel::Store(TavuProtocolMessage::ChannelMixerEffect_ChannelParams& message) const
{
    kParameters.Store(*this, message);
}

void ChannelMixerChannel::Recall(const TavuProtocolMessage::ChannelMixerEffect_ChannelParams& message)
{
    kParameters.Recall(*this, message);
}

const EffectParameterTable EffectChannelMixer::kParameters{};

EffectChannelMixer::EffectChannelMixer(const EffectSlotConfiguration& configuration,
                                       const Algorithm& algorithm)
    : ParameterTableEffect(configuration, algorithm, WetDryUnipolar, 100, FeatureAll),
      mLeft("Left Channel", 0.0f, false, 0), mRight("Right Channel", 0.0f, false, 0)
{
    RegisterParameters();
    AddChildObject(&mLeft);
    AddChildObject(&mRight);
}

EffectChannelMixer::~EffectChannelMixer()
{
    // The channels are members: they leave the child list before they go.
    RemoveChildObject(GetIndexOfChildObject(&mRight), 1, false);
    RemoveChildObject(GetIndexOfChildObject(&mLeft), 1, false);
}

void EffectChannelMixer::DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block)
{
    auto* p = reinterpret_cast<ChannelMixerAudioRateParams*>(block);
    // Each channel writes its own pair of words, so the order of the two calls does not matter to
    // the block.
    mLeft.DoProcessSubRate(data, p->leftToLeft, p->leftToRight);
    mRight.DoProcessSubRate(data, p->rightToLeft, p->rightToRight);
}

void EffectChannelMixer::Store(TavuProtocolMessage::ChannelMixerEffect& message) const
{
    StoreParameters(message);
    mLeft.Store(*message.mutable_left_params());
    mRight.Store(*message.mutable_right_params());
}

void EffectChannelMixer::Recall(const TavuProtocolMessage::ChannelMixerEffect& message)
{
    RecallParameters(message);
    // A missing sub-message reads as protobuf's default instance, so the channel is still
    // recalled, from empty fields.
    mLeft.Recall(message.left_params());
    mRight.Recall(message.right_params());
}
} // namespace Quorvane
