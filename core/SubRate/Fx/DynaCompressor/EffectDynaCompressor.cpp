/*
 * Turns the compressor's settings into its audio-rate block. Each pass first resets the block,
 * then writes the meter echo, the side-chain source, the detector mode, the sensitivity and attack
 * words, the words driven by the row table, and last the two shelves. The reset has to lead
 * because it also puts placeholders in words that later steps replace. Storing and recalling go
 * through the same table, except for the envelope source, which handles its own message field.
 */
#include "SubRate/Fx/DynaCompressor/EffectDynaCompressor.h"

#include "Parameter/Descriptors/EffectParameterDescriptors.h"
#include "Parameter/Descriptors/GainParameterDescriptors.h"
#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "Parameter/Descriptors/TempoTimeParameterDescriptors.h"
#include "SubRate/Fx/EffectDynamicsWord.h"
#include "SubRate/Fx/Util/EffectEnvelopeFollowerUtil.h"
#include "SubRate/Fx/Util/EffectFixedPoint.h"
#include "SubRate/Fx/Util/EffectTwoAlgorithmEQUtil.h"
#include "Util/FixedPoint.h"

namespace Quorvane
{
// Named, as in every effect source: the effects compile in batches.
namespace EffectDynaCompressorImpl
{
// Groups the descriptors that belong to this effect alone, so that they are built together and in
// a fixed order.
struct DynaCompressorDescriptors
{
    // In the order the effect's file builds them.
    EnvelopeTypeParameterDescriptor envelopeSelect{"DynaCompressor Envelope Select"};
    PercentParameterDescriptor sensitivity{"DynaCompressor Sensitivity", 1.0f, 100.0f, true};
    EnvelopeAttackParameterDescriptor attack{"DynaCompressor Attack", 1.0f, 25.0f};
};

// The static is built on the first call, which makes the descriptors usable however early another
// static object asks for them.
DynaCompressorDescriptors* GetDynaCompressorDescriptors()
{
    static DynaCompressorDescriptors descriptors;
    return &descriptors;
}

// constinit guarantees that the holder needs no run-time initialisation. It carries a function
// instead of a descriptor, so the row table can refer to it before the descriptor exists.
constinit const SharedInstance<EnvelopeTypeParameterDescriptor> kEnvelopeSelect{
    [] { return &GetDynaCompressorDescriptors()->envelopeSelect; }};
constinit const SharedInstance<PercentParameterDescriptor> kSensitivity{
    [] { return &GetDynaCompressorDescriptors()->sensitivity; }};
constinit const SharedInstance<EnvelopeAttackParameterDescriptor> kAttack{
    [] { return &GetDynaCompressorDescriptors()->attack; }};

// The detector lags 28 samples.
constexpr int kDetectorLagSamples = 28;

// The shift and the three words: the spare bytes are not the record's.
void WriteShelf(FirstOrderFilterCoeffs& to, const FirstOrderFilterCoeffs& from)
{
    // Copying member by member leaves the three bytes after the shift untouched, which a
    // whole-struct assignment need not do.
    to.shift = from.shift;
    to.b0 = from.b0;
    to.b1 = from.b1;
    to.minusA1 = from.minusA1;
}

// Gives the block a defined state before the real values arrive. The words fixed44 and fixed56 get
// their value here and nowhere else in this source. The shelf shifts are not set here, so
// WriteShelf has to run afterwards in the same pass.
void ResetBlock(DynaCompressorAudioRateParams* p)
{
    p->preEqTrim = kQ31Max;
    p->lowShelf.b0 = 0x00400000;
    p->lowShelf.b1 = 0;
    p->lowShelf.minusA1 = 0;
    p->highShelf.b0 = 0x00100000;
    p->highShelf.b1 = 0;
    p->highShelf.minusA1 = 0;
    p->fixed44 = kQ31Max;
    p->dualMono = kQ31Max;
    p->mix = 0;
    p->fixed56 = 0x7FF80000;
    p->attack = 0x00001000;
    p->sensitivityLevel = 0x01470000;
    p->outputLevel = 0x006DFFFF;
    p->sensitivityGain = kQ31Max;
    p->sideChainSource[0] = 0;
    p->sideChainSource[1] = 0;
    p->sideChainSource[2] = 0;
    p->meter.left.acknowledgement = 0;
    p->meter.right.acknowledgement = 0;
}

// These offsets let the row table write the two level words directly, without a line for each in
// DoProcessSubRate.
constexpr int kTrimOffset = offsetof(DynaCompressorAudioRateParams, preEqTrim);
constexpr int kOutputOffset = offsetof(DynaCompressorAudioRateParams, outputLevel);
} // namespace EffectDynaCompressorImpl

// {member, name, descriptor, default, stored field, block offset, conversion}
const EffectParameterRow EffectDynaCompressor::kRows[] = {
    {EffectMember<&EffectDynaCompressor::mEnvelopeSource>, "Envelope Source", {}, 0},
    {EffectMember<&EffectDynaCompressor::mEnvelopeSelect>, "Envelope Select",
     EffectDynaCompressorImpl::kEnvelopeSelect, EnvelopeTypeMix, Stored(2)},
    {EffectMember<&EffectDynaCompressor::mPreEqTrim>, "Pre EQ Trim",
     EQMajorParameterDescriptors::TrimInstance, 0, Stored(5), EffectDynaCompressorImpl::kTrimOffset,
     &EffectWord::LevelQ31},
    {EffectMember<&EffectDynaCompressor::mLowEqFreq>, "Low EQ Freq",
     TwoAlgorithmEQParameterDescriptors::LEQFcInstance, 0, Stored(8)},
    {EffectMember<&EffectDynaCompressor::mLowEqGain>, "Low EQ Gain",
     TwoAlgorithmEQParameterDescriptors::GainInstance, 0, Stored(6)},
    {EffectMember<&EffectDynaCompressor::mHighEqFreq>, "High EQ Freq",
     TwoAlgorithmEQParameterDescriptors::HEQFcInstance, 0, Stored(9)},
    {EffectMember<&EffectDynaCompressor::mHighEqGain>, "High EQ Gain",
     TwoAlgorithmEQParameterDescriptors::GainInstance, 0, Stored(7)},
    {EffectMember<&EffectDynaCompressor::mSensitivity>, "Sensitivity", EffectDynaCompressorImpl::kSensitivity,
     50, Stored(3)},
    {EffectMember<&EffectDynaCompressor::mAttack>, "Attack", EffectDynaCompressorImpl::kAttack, 200,
     Stored(4)},
    {EffectMember<&EffectDynaCompressor::mOutputLevel>, "Output Level", VolumeParameterDescriptor::Instance,
     -90, Stored(10), EffectDynaCompressorImpl::kOutputOffset, &EffectWord::LevelQ31},
};
// Fields 2 to 10, then the selector, which is recalled on its own.
constexpr uint8_t kDynaCompressorRecallOrder[] = {1, 7, 8, 2, 4, 6, 3, 5, 9, 0};
// The recall order holds indices into kRows, not field numbers: row 1 is field 2, row 7 is field
// 3, row 8 is field 4, and so on to row 0, the selector. Inserting or moving a row means
// renumbering this list.
const EffectParameterTable EffectDynaCompressor::kParameters{kRows, kDynaCompressorRecallOrder};

EffectDynaCompressor::EffectDynaCompressor(const EffectSlotConfiguration& configuration,
                                           const Algorithm& algorithm)
    : ParameterTableEffect(configuration, algorithm, WetDryUnipolar, 100, FeatureAll),
      mEnvelopeSource(EffectSignalSource::Make("Envelope Source", configuration)),
      mMeter("Gain Reduction Meter", -84)
{
    // The parameters are registered before the meter is added, which places the meter last in the
    // child list.
    RegisterParameters();
    AddChildObject(&mMeter);
}

// Members are destroyed after this body but before the base class, whose child list would
// otherwise still refer to them.
EffectDynaCompressor::~EffectDynaCompressor()
{
    // Every child is a member: unlink them while they exist.
    RemoveChildObject(0, GetNumChildObjects(), false);
}

// Computes (110 - s) / 1000 in Q31, so a higher sensitivity gives a lower level. For example, 1
// gives 0.109, 60 gives 0.05 and 100 gives 0.01, which is 0x0147AE14.
int32_t EffectDynaCompressor::SensitivityLevelWord(double s)
{
    return EffectFixedPoint::DoubleToInt32((110.0 - s) * 2147483648.0 / 1000.0);
}

// Three straight lines that steepen towards the top and meet at the joints: at 60 both neighbours
// give 0.2, and at 90 both give 0.5. Changing one line without the other would make the gain jump
// as the control moves.
int32_t EffectDynaCompressor::SensitivityGainWord(double s)
{
    double g;
    if (s < 60.0)
        g = (2.0 * s + 80.0) / 1000.0;
    else if (s < 90.0)
        g = (s - 40.0) / 100.0;
    else
        g = (5.0 * s - 400.0) / 100.0;
    // 1.0 at the top: saturated, never a raw cast.
    return EffectFixedPoint::DoubleToInt32(g * 2147483648.0);
}

void EffectDynaCompressor::DoProcessSubRate(const ModulationSourceData* data,
                                            EffectBaseAudioRateParams* block,
                                            const EffectBaseAudioRateStatus* status)
{
    auto* p = reinterpret_cast<DynaCompressorAudioRateParams*>(block);
    EffectDynaCompressorImpl::ResetBlock(p);
    // Must follow ResetBlock, which clears the acknowledgements that the meter writes.
    mMeter.Follow(p->meter, status);
    EffectDynamicsWord::WriteSignalIdentifier(p->sideChainSource,
                                              mEnvelopeSource->GetMixerSignalIdentifier());
    // The two words are opposed selectors. Any value other than the mix counts as dual mono, so
    // exactly one of them is on.
    const bool dualMono = mEnvelopeSelect.GetInt() != EnvelopeTypeMix;
    p->dualMono = EffectFixedPoint::SelectorWord(dualMono);
    p->mix = EffectFixedPoint::SelectorWord(!dualMono);

    // Dividing by 16384 undoes the Q14 scale and keeps the fraction that modulation adds between
    // whole steps.
    const float s = static_cast<float>(mSensitivity.GetValueWithModulationsQ14(data)) / 16384.0f;
    p->sensitivityLevel = SensitivityLevelWord(s);
    p->sensitivityGain = SensitivityGainWord(s);
    // The detector's 28-sample lag goes into the coefficient as a correction, so the attack
    // accounts for it.
    const float c = EffectEnvelopeFollowerUtil::CalculateCoefficientUtil(
        mAttack.GetValueWithModulationsQ14(data), 100,
        EffectEnvelopeFollowerUtil::CalculateFilterLagUtil(EffectDynaCompressorImpl::kDetectorLagSamples),
        24);
    // The block takes the complement of the coefficient. A slower attack gives a smaller word:
    // about 0.109 for a setting of 100 and 0.033 for 200.
    p->attack = FloatToQ31(1.0f - c);
    // Writes the rows that have a block offset, among them the trim and the output level. Run
    // before ResetBlock, it would have those two words overwritten.
    WriteParameterWords(data, block);

    // The shelf gains follow modulation. The frequencies below are read with GetInt as list
    // positions, so modulation does not move them.
    const float high =
        GainDecibelParameterDescriptor::CalculateLinearGain(mHighEqGain.GetValueWithModulationsQ14(data));
    const float low =
        GainDecibelParameterDescriptor::CalculateLinearGain(mLowEqGain.GetValueWithModulationsQ14(data));
    EffectDynaCompressorImpl::WriteShelf(
        p->highShelf, EffectTwoAlgorithmEQUtil::UpdateHEQCoeffs(mHighEqFreq.GetInt(), high));
    EffectDynaCompressorImpl::WriteShelf(p->lowShelf,
                                         EffectTwoAlgorithmEQUtil::UpdateLEQCoeffs(mLowEqFreq.GetInt(), low));
}

// The envelope source row names no stored field, so the table cannot save it and the selector
// writes its own message part.
void EffectDynaCompressor::Store(TavuProtocolMessage::DynaCompressorEffect& message) const
{
    StoreParameters(message);
    mEnvelopeSource->Store(*message.mutable_envelope_source_signal());
}

// Mirrors Store. The selector is recalled after the table's fields, in keeping with its last place
// in the recall order.
void EffectDynaCompressor::Recall(const TavuProtocolMessage::DynaCompressorEffect& message)
{
    RecallParameters(message);
    mEnvelopeSource->Recall(message.envelope_source_signal());
}
} // namespace Quorvane
