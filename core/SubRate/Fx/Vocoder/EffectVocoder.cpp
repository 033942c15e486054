/*
 * Turns the vocoder's parameters into the 92-byte block that the DSP reads. A table pairs
 * parameters with descriptors, stored fields and, where one word follows from one parameter, a
 * block offset and a conversion. What does not fit that pattern, namely the twelve band gains, the
 * channel weights and the modulator's signal bytes, is filled in by DoProcessSubRate around the
 * table pass. The modulator source is an object of its own, so it is made before registration, and
 * Store and Recall handle it beside the table.
 */
#include "SubRate/Fx/Vocoder/EffectVocoder.h"

#include "Parameter/Descriptors/EffectParameterDescriptors.h"
#include "Parameter/Descriptors/GainParameterDescriptors.h"
#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "Parameter/EffectEnvelopeParameterEnum.pb.h"
#include "Parameter/ParameterStorageConverter.h"
#include "Parameter/ScaledValueParameterDescriptor.h"
#include "Parameter/StringListParameterDescriptor.h"
#include "SubRate/Fx/Util/EffectFixedPoint.h"
#include "Util/FixedPoint.h"

namespace Quorvane
{
// Named, as in every effect source: the effects compile in batches.
namespace EffectVocoderImpl
{
// The names stand in the order of VocoderModulatorType, whose values 0 to 2 select them.
constexpr StringListTable<TavuProtocolMessage::EnvelopeParameter_Type, VocoderModulatorType, 3>
    kModulatorTypeList{{"L/R Mix", "L Only", "R Only"}};

struct VocoderDescriptors
{
    // In the order the vocoder's file builds them.
    VocoderModulatorTypeParameterDescriptor modulatorSelect;
    ScaledValueParameterDescriptor<1> formantShift{"Vocoder Formant Shift", -2.0f, 2.0f, nullptr, true};
    GainDecibelParameterDescriptor gain{"Vocoder Gain", -12.0f, 12.0f, true};
};

// Builds the descriptors on the first call, so vocoders share one set and start-up order between
// source files does not matter.
VocoderDescriptors* GetVocoderDescriptors()
{
    static VocoderDescriptors descriptors;
    return &descriptors;
}

// constinit rules out start-up code here: the holder is given a function, and the descriptor is
// made when it is first asked for.
constinit const SharedInstance<FixedStringListParameterDescriptor> kModulatorSelect{[] {
    return static_cast<FixedStringListParameterDescriptor*>(&GetVocoderDescriptors()->modulatorSelect);
}};
constinit const SharedInstance<ScaledValueParameterDescriptor<1>> kFormantShift{
    [] { return &GetVocoderDescriptors()->formantShift; }};
constinit const SharedInstance<GainDecibelParameterDescriptor> kGain{
    [] { return &GetVocoderDescriptors()->gain; }};

// Unity is 0x40000000: the DSP doubles the carrier.
int32_t CarrierWord(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    return EffectFixedPoint::FloatToFixed(EffectWord::Level(parameter, data), 30);
}

int32_t FormantShiftWord(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    // Integer division truncates toward zero.
    return parameter.GetValueWithModulationsQ14(data) / kQ14One;
}

int32_t ResponseWordOf(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    return EffectVocoder::ResponseWord(parameter.GetValueWithModulationsQ14(data));
}

// The table writes through these byte offsets; taking them with offsetof keeps them in step with
// the struct when a field moves.
constexpr int kCarrierOffset = offsetof(VocoderAudioRateParams, carrierLevel);
constexpr int kNoiseOffset = offsetof(VocoderAudioRateParams, noiseLevel);
constexpr int kModulatorOffset = offsetof(VocoderAudioRateParams, modulatorLevel);
constexpr int kFormantOffset = offsetof(VocoderAudioRateParams, formantShift);
constexpr int kResponseOffset = offsetof(VocoderAudioRateParams, response);
constexpr int kHighMixOffset = offsetof(VocoderAudioRateParams, highMix);

// Bands 1 to 5 take 5/5 .. 1/5 of "Low Gain", band 6 none, bands 7 to 12
// 1/6 .. 6/6 of "High Gain".
constexpr int kLowBands = 5;
constexpr int kHighBands = 6;
// One half in Q31, so that the left and right weights of the mix add up to one.
constexpr int32_t kHalfWord = 0x40000000;
} // namespace EffectVocoderImpl

VocoderModulatorTypeParameterDescriptor::VocoderModulatorTypeParameterDescriptor()
    : FixedStringListParameterDescriptor("Vocoder Modulator Select",
                                         EffectVocoderImpl::kModulatorTypeList.GetNames(), 3,
                                         &EffectVocoderImpl::kModulatorTypeList, false)
{
}

// {member, name, descriptor, default, stored field, block offset, conversion}
const EffectParameterRow EffectVocoder::kRows[] = {
    {EffectMember<&EffectVocoder::mCarrierTrim>, "Carrier Trim", VolumeParameterDescriptor::Instance, 0,
     Stored(2), EffectVocoderImpl::kCarrierOffset, &EffectVocoderImpl::CarrierWord},
    {EffectMember<&EffectVocoder::mNoiseLevel>, "Noise Level", VolumeParameterDescriptor::Instance, -1000,
     Stored(3), EffectVocoderImpl::kNoiseOffset, &EffectWord::LevelQ31},
    {EffectMember<&EffectVocoder::mFormantShift>, "Formant Shift", EffectVocoderImpl::kFormantShift, 0,
     Stored(4), EffectVocoderImpl::kFormantOffset, &EffectVocoderImpl::FormantShiftWord},
    {EffectMember<&EffectVocoder::mResponse>, "Response", PercentParameterDescriptor::UnsignedInstance, 60,
     Stored(5), EffectVocoderImpl::kResponseOffset, &EffectVocoderImpl::ResponseWordOf},
    {EffectMember<&EffectVocoder::mLowGain>, "Low Gain", EffectVocoderImpl::kGain, 0, Stored(6)},
    {EffectMember<&EffectVocoder::mHighGain>, "High Gain", EffectVocoderImpl::kGain, 0, Stored(7)},
    {EffectMember<&EffectVocoder::mHighMix>, "Modulator High Mix",
     PercentParameterDescriptor::UnsignedInstance, 0, Stored(8), EffectVocoderImpl::kHighMixOffset,
     &EffectWord::Q31},
    {EffectMember<&EffectVocoder::mModulatorTrim>, "Modulator Trim", VolumeParameterDescriptor::Instance, 0,
     Stored(9), EffectVocoderImpl::kModulatorOffset, &EffectWord::LevelQ31},
    {EffectMember<&EffectVocoder::mModulatorSource>, "Modulator Source", {}, 0},
    {EffectMember<&EffectVocoder::mModulatorSelect>, "Modulator Select", EffectVocoderImpl::kModulatorSelect,
     VocoderModulatorLRMix, Stored(11)},
};
// Stands below kRows because statics in one source file are set up in order and this one is built
// from the rows. Low Gain, High Gain and Modulator Select carry no offset: DoProcessSubRate writes
// their words. Modulator Source has no descriptor or stored field in its row, being its own
// object.
const EffectParameterTable EffectVocoder::kParameters{kRows};

EffectVocoder::EffectVocoder(const EffectSlotConfiguration& configuration, const Algorithm& algorithm)
    : ParameterTableEffect(configuration, algorithm, WetDryUnipolar, 100, FeatureAll),
      mModulatorSource(EffectSignalSource::Make("Modulator Source", configuration))
{
    // mModulatorSource already exists at this point, which matters because the table has a row for
    // it.
    RegisterParameters();
}

EffectVocoder::~EffectVocoder()
{
    // Every child is a member: unlink them while they exist.
    RemoveChildObject(0, GetNumChildObjects(), false);
}

int32_t EffectVocoder::BandGainWord(int32_t levelQ14, bool negative)
{
    // 10^(dB / 20) through the shared 2^x table, in the gain descriptor's
    // fixed point (no shift of a negative value outside the kit).
    const float gain = 0.125f * GainDecibelParameterDescriptor::CalculateLinearGain(levelQ14);
    return FloatToQ31(negative ? -gain : gain);
}

int32_t EffectVocoder::ResponseWord(int32_t percentQ14)
{
    const double x = static_cast<double>(percentQ14) / 16384.0;
    // The two pieces meet at 10 %, where both give 14. Below that, 5 % gives 9; above it, 60 %
    // gives 50 * 50 / 70 + 14 = 49.71. The top, 100 %, gives 129.71, so the Q16 word stays far
    // inside 32 bits.
    const double r = x < 10.0 ? x + 4.0 : (x - 10.0) * (x - 10.0) / 70.0 + 14.0;
    return EffectFixedPoint::DoubleToInt32(r * 65536.0);
}

void EffectVocoder::DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block)
{
    namespace Impl = EffectVocoderImpl;
    auto* p = reinterpret_cast<VocoderAudioRateParams*>(block);
    // These weights are the L/R Mix result and stay unless the switch at the end finds L Only or R
    // Only.
    p->modulatorLeft = Impl::kHalfWord;
    p->modulatorRight = Impl::kHalfWord;
    p->modulatorSignal[0] = 0;
    p->modulatorSignal[1] = 0;
    p->modulatorSignal[2] = 0;

    WriteParameterWords(data, block);

    // The product first, then the division toward zero; 120 dB tenths x 6
    // in Q14 stays far inside 32 bits.
    const int32_t low = mLowGain.GetValueWithModulationsQ14(data);
    const int32_t high = mHighGain.GetValueWithModulationsQ14(data);
    // Index 0 is band 1 and takes the whole of Low Gain. With 3.7 dB, index 1 takes 4 * 3.7 / 5 =
    // 2.96 dB. Even indexes are negated, so neighbouring bands have opposite signs.
    for (int band = 0; band < Impl::kLowBands; ++band)
        p->bandGains[band] = BandGainWord((Impl::kLowBands - band) * low / Impl::kLowBands, band % 2 == 0);
    // The same word as 0 dB with a positive sign, whatever the two gains are.
    p->bandGains[Impl::kLowBands] = 0x10000000;
    // Step 1 lands on index 6, an even one, so here the odd steps are negated to keep the signs
    // alternating. Step 6 lands on index 11.
    for (int step = 1; step <= Impl::kHighBands; ++step)
        p->bandGains[Impl::kLowBands + step] = BandGainWord(step * high / Impl::kHighBands, step % 2 == 1);

    // The identifier is split low byte first: 0x020103, for example, gives 3, 1, 2.
    const int source = mModulatorSource->GetMixerSignalIdentifier();
    p->modulatorSignal[0] = static_cast<uint8_t>(source & 0xFF);
    p->modulatorSignal[1] = static_cast<uint8_t>((source >> 8) & 0xFF);
    p->modulatorSignal[2] = static_cast<uint8_t>((source >> 16) & 0xFF);

    // The select is read without modulation. Full weight is kQ31Max because 1.0 itself does not
    // fit in Q31.
    switch (mModulatorSelect.GetInt())
    {
    case VocoderModulatorLeftOnly:
        p->modulatorLeft = kQ31Max;
        p->modulatorRight = 0;
        break;
    case VocoderModulatorRightOnly:
        p->modulatorLeft = 0;
        p->modulatorRight = kQ31Max;
        break;
    default:
        break;
    }
}

void EffectVocoder::Store(TavuProtocolMessage::VocoderEffect& message) const
{
    StoreParameters(message);
    mModulatorSource->Store(*message.mutable_modulator_source_signal());
}

void EffectVocoder::Recall(const TavuProtocolMessage::VocoderEffect& message)
{
    RecallParameters(message);
    // An absent submessage reads as an empty one, which selects the effect input.
    mModulatorSource->Recall(message.modulator_source_signal());
}
} // namespace Quorvane
