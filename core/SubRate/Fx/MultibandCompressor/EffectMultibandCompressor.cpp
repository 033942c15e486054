/*
 * Turns the settings of a four-band compressor into fixed-point words for the audio-rate code and
 * feeds the returned band status to the reduction meters. A row table covers the crossover, knee
 * and output gain parameters, while four band objects, held as members, each fill their own index
 * in the block's per-band arrays. A sub-rate pass writes the table's words, then the crossover
 * indices, then the bands. Solo links the bands: the effect listens to each solo parameter and
 * tells every band whether another one is soloed. Crossover frequencies live as grid indices but
 * are stored in hertz.
 */
#include "SubRate/Fx/MultibandCompressor/EffectMultibandCompressor.h"

#include "Parameter/Descriptors/EffectParameterDescriptors.h"
#include "Parameter/Descriptors/GainParameterDescriptors.h"
#include "Parameter/Descriptors/TempoTimeParameterDescriptors.h"
#include "SubRate/Fx/Util/EffectEnvelopeFollowerUtil.h"
#include "SubRate/Fx/Util/EffectFixedPoint.h"
#include "Util/FixedPoint.h"

#include <algorithm>
#include <cmath>

namespace Quorvane
{
// Named, as in every effect source: the effects compile in batches.
namespace EffectMultibandCompressorImpl
{
// Members are constructed in declaration order, so moving one changes the order in which the
// descriptors are built.
struct MultibandCompressorDescriptors
{
    // In the order the effect's file builds them.
    CrossoverFrequencyParameterDescriptor frequency12{"Multiband Compressor Frequency 1-2", 0};
    CrossoverFrequencyParameterDescriptor frequency23{"Multiband Compressor Frequency 2-3", 1};
    CrossoverFrequencyParameterDescriptor frequency34{"Multiband Compressor Frequency 3-4", 2};
    CrossoverSlopeParameterDescriptor slope{"Multiband Compressor Slope"};
    AdjustKneeParameterDescriptor knee{"Multiband Compressor Adjust Knee", 0.75f};
    GainDecibelParameterDescriptor gain{"Multiband Compressor Gain", -18.0f, 18.0f, true};
    GainDecibelParameterDescriptor threshold{"Multiband Compressor Threshold", -80.0f, 0.0f, true};
    GainDecibelParameterDescriptor range{"Multiband Compressor Range", -24.0f, 18.0f, true};
};

MultibandCompressorDescriptors* GetMultibandCompressorDescriptors()
{
    // Built on the first call, exactly once even with several threads, so no descriptor depends on
    // the initialisation order of other source files.
    static MultibandCompressorDescriptors descriptors;
    return &descriptors;
}

// Constant initialisation stores only the lambda here; the descriptor itself is built when the
// lambda is first called. The row table can therefore name these objects during static
// initialisation.
constinit const SharedInstance<CrossoverFrequencyParameterDescriptor> kFrequency12{
    [] { return &GetMultibandCompressorDescriptors()->frequency12; }};
constinit const SharedInstance<CrossoverFrequencyParameterDescriptor> kFrequency23{
    [] { return &GetMultibandCompressorDescriptors()->frequency23; }};
constinit const SharedInstance<CrossoverFrequencyParameterDescriptor> kFrequency34{
    [] { return &GetMultibandCompressorDescriptors()->frequency34; }};
constinit const SharedInstance<CrossoverSlopeParameterDescriptor> kSlope{
    [] { return &GetMultibandCompressorDescriptors()->slope; }};
constinit const SharedInstance<AdjustKneeParameterDescriptor> kKnee{
    [] { return &GetMultibandCompressorDescriptors()->knee; }};
constinit const SharedInstance<GainDecibelParameterDescriptor> kGain{
    [] { return &GetMultibandCompressorDescriptors()->gain; }};

// The detector's lag: 0.625 ms (30 samples) in Q14.
constexpr int kDetectorLagQ14 = 10240;
// The threshold word is taken 6.0 dB up.
constexpr int kThresholdRaiseQ14 = 60 * 16384;
constexpr int32_t kBandOffWord = 0x00200000;

// For parameters that count tenths: -27.0 dB becomes -270.
int Tenths(float userUnits)
{
    return ScaledValueParameterDescriptorSupport<10>::ConvertToParameterValue(userUnits);
}

// For parameters that count hundredths: an attack of 35 ms becomes 3500.
int Hundredths(float userUnits)
{
    return ScaledValueParameterDescriptorSupport<100>::ConvertToParameterValue(userUnits);
}

// A grid index with its modulations, kept inside its grid.
int32_t GridIndex(const IntParameter& parameter, const ModulationSourceData* data, int grid)
{
    // Modulation can push an index past either end: an index of 9 raised by 4 on grid 0 is held at
    // 10.
    return std::clamp(parameter.GetValueWithModulations(data), 0,
                      CrossoverFrequencyConversions::GetMaxIndex(grid));
}

// The scale is the number of parameter steps in a millisecond, 100 for attack and 10 for release.
// It has to match the parameter's own unit, or the time comes out wrong by a factor of ten.
int32_t OneMinusCoefficient(int32_t timeQ14, int scale)
{
    return FloatToQ31(
        1.0f - EffectEnvelopeFollowerUtil::CalculateCoefficientUtil(timeQ14, scale, kDetectorLagQ14, 24));
}

// The knee counts hundredths, so the default 50 becomes 0.5, half of Q31 scale.
int32_t KneeWord(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    return FloatToQ31(static_cast<float>(parameter.GetValueWithModulations(data)) / 100.0f);
}

int32_t OutputGainWord(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    // The Q14 value keeps the fraction that modulation adds between two tenths of a decibel. At 0
    // dB the gain of 1.0 becomes 2^21, or 2097152.
    return EffectFixedPoint::FloatToFixed(
        GainDecibelParameterDescriptor::CalculateLinearGain(parameter.GetValueWithModulationsQ14(data)), 21);
}

// Takes the data argument only to fit the row table's conversion signature; the slope ignores
// modulation.
int32_t SlopeWord(const ModulatableIntParameterBase& parameter, const ModulationSourceData*)
{
    return parameter.GetInt();
}

constexpr int kKneeOffset = offsetof(MultibandCompressorAudioRateParams, knee);
constexpr int kOutputGainOffset = offsetof(MultibandCompressorAudioRateParams, outputGain);
constexpr int kSlopeOffset = offsetof(MultibandCompressorAudioRateParams, slope);
// Rows 0 to 3 come before the bands, 4 and 5 after them.
constexpr int kRowsBeforeBands = 4;
} // namespace EffectMultibandCompressorImpl

// --- crossover grids -------------------------------------------------------

int CrossoverFrequencyConversions::GetMaxIndex(int grid)
{
    // The highest index of each grid, giving 240, 6000 and 16000 Hz. These must change together
    // with the formulas below, since the range check and the descriptors' maximum both rest on
    // them. An unknown grid gets 0.
    static constexpr int kMax[kNumGrids] = {10, 145, 220};
    return grid >= 0 && grid < kNumGrids ? kMax[grid] : 0;
}

// Returns 0 for a bad index or grid, a value that no valid index produces, as the lowest frequency
// is 40 Hz.
int CrossoverFrequencyConversions::IndexToFrequency(int grid, int index)
{
    if (index < 0 || index > GetMaxIndex(grid))
        return 0;
    switch (grid)
    {
    case 0:
        return 20 * index + 40;
    case 1:
        // Steps of 20 Hz change to 50 Hz at index 45, and the two formulas join without a gap: 44
        // gives 980 and 45 gives 1000.
        return index <= 44 ? 20 * index + 100 : 50 * index - 1250;
    case 2:
        // Steps of 50 Hz change to 100 Hz at 10 kHz: 159 gives 9950 and 160 gives 10000.
        return index <= 159 ? 50 * index + 2000 : 100 * index - 6000;
    default:
        return 0;
    }
}

// Inverse of IndexToFrequency for frequencies on the grid. Others drop to the step below: 110 Hz
// on grid 0 gives 110 / 20 - 2 = 3, which is 100 Hz. A frequency outside the grid gives index 0,
// the lowest step, not the nearest end.
int CrossoverFrequencyConversions::FrequencyToIndex(int grid, float hertz)
{
    // Never a raw cast of what a file held: NaN and the infinities first.
    if (!std::isfinite(hertz))
        return 0;
    // Called only after a range test has passed, because converting a float that does not fit an
    // int is undefined behaviour.
    const auto whole = [hertz] { return static_cast<int>(hertz); };
    switch (grid)
    {
    case 0:
        return hertz >= 40.0f && hertz <= 240.0f ? whole() / 20 - 2 : 0;
    case 1:
        // The split at 1000 Hz mirrors the step change: 999 Hz gives 49 - 5 = 44, and 1000 Hz
        // gives 20 + 25 = 45.
        if (hertz >= 100.0f && hertz < 1000.0f)
            return whole() / 20 - 5;
        return hertz >= 1000.0f && hertz <= 6000.0f ? whole() / 50 + 25 : 0;
    case 2:
        if (hertz >= 2000.0f && hertz < 10000.0f)
            return whole() / 50 - 40;
        return hertz >= 10000.0f && hertz <= 16000.0f ? whole() / 100 + 60 : 0;
    default:
        return 0;
    }
}

std::string CrossoverFrequencyParameterTextConverter::ConvertValueToText(int value) const
{
    return std::to_string(CrossoverFrequencyConversions::IndexToFrequency(mGrid, value));
}

int CrossoverFrequencyParameterTextConverter::ConvertTextToValue(const std::string&) const
{
    return 0;
}

// Storage holds hertz, so a stored setting does not depend on how the grid is numbered. A value
// that is not an int32 is treated as index 0.
ParameterValue
CrossoverFrequencyParameterStorageConverter::ConvertValueToStorage(const ParameterDescriptor&,
                                                                   const ParameterValue& value) const
{
    const int index = value.GetType() == ParameterValue::TypeInt32 ? value.GetInt32() : 0;
    return ParameterValue(static_cast<float>(CrossoverFrequencyConversions::IndexToFrequency(mGrid, index)));
}

// Anything but a float falls back to index 0 before GetFloat is called.
ParameterValue
CrossoverFrequencyParameterStorageConverter::ConvertValueFromStorage(const ParameterDescriptor&,
                                                                     const ParameterValue& stored) const
{
    if (stored.GetType() != ParameterValue::TypeFloat)
        return ParameterValue(0);
    return ParameterValue(CrossoverFrequencyConversions::FrequencyToIndex(mGrid, stored.GetFloat()));
}

CrossoverFrequencyParameterDescriptor::CrossoverFrequencyParameterDescriptor(const char* name, int grid)
    : BasicParameterDescriptor(name, 0, CrossoverFrequencyConversions::GetMaxIndex(grid), nullptr,
                               TypeNumericInt, nullptr, true),
      mGrid(grid), mTextConverter(grid), mStorageConverter(grid)
{
    // The converters are members and are constructed after the base class, so their addresses are
    // handed over here, once both exist.
    Initialize(&mTextConverter, &mStorageConverter);
}

ParameterValue CrossoverFrequencyParameterDescriptor::ConvertTextToValue(const std::string&) const
{
    return ParameterValue();
}

// The ends of the range read as words and the rest as decimals. With a maximum of 0.75, mHard is
// 75, so 75 and above show "Hard".
std::string AdjustKneeParameterDescriptor::TextConverter::ConvertValueToText(int value) const
{
    if (value <= 0)
        return "Soft";
    if (value >= mHard)
        return "Hard";
    return DecimalNumberParameterTextConverter::ConvertValueToText(value);
}

// Mirrors ConvertValueToText. The two words must match exactly, including case; other text goes to
// the decimal converter.
int AdjustKneeParameterDescriptor::TextConverter::ConvertTextToValue(const std::string& text) const
{
    if (text == "Soft")
        return 0;
    if (text == "Hard")
        return mHard;
    return DecimalNumberParameterTextConverter::ConvertTextToValue(text);
}

AdjustKneeParameterDescriptor::AdjustKneeParameterDescriptor(const char* name, float maximum)
    : ScaledValueParameterDescriptor<100>(name, 0.0f, maximum, nullptr, true),
      mTextConverter(EffectMultibandCompressorImpl::Hundredths(maximum))
{
    // Replaces only the text converter; storage keeps the one inherited from the scaled
    // descriptor.
    Initialize(&mTextConverter, GetStorageConverter());
}

// --- bands -----------------------------------------------------------------

EffectMultibandCompressor::CompressorBand::CompressorBand(const char* name, float thresholdDb, float gainDb,
                                                          float rangeDb, float attackMs, float releaseMs,
                                                          int index)
    : ServerObject(name), mIndex(index), mMeter("Multiband Compressor Band Reduction Meter", 18, -84)
{
    using namespace EffectMultibandCompressorImpl;
    // The constructor's arguments are in decibels and milliseconds, while parameters hold scaled
    // integers. Threshold, range, gain and release count tenths and attack counts hundredths, so
    // each default needs the matching helper.
    MultibandCompressorDescriptors& d = *GetMultibandCompressorDescriptors();
    RegisterParameter(mEnable, "Enable", &BoolParameterDescriptor::ModulatableInstance.Get(),
                      ParameterValue(1), Enabled);
    RegisterParameter(mSolo, "Solo", &BoolParameterDescriptor::ModulatableInstance.Get(), ParameterValue(0),
                      Enabled);
    RegisterParameter(mThreshold, "Threshold", &d.threshold, ParameterValue(Tenths(thresholdDb)), Enabled);
    RegisterParameter(mRange, "Range", &d.range, ParameterValue(Tenths(rangeDb)), Enabled);
    RegisterParameter(mAttack, "Attack", &EnvelopeAttackParameterDescriptor::Instance.Get(),
                      ParameterValue(Hundredths(attackMs)), Enabled);
    RegisterParameter(mRelease, "Release", &EnvelopeReleaseParameterDescriptor::Instance.Get(),
                      ParameterValue(Tenths(releaseMs)), Enabled);
    RegisterParameter(mGain, "Gain", &d.gain, ParameterValue(Tenths(gainDb)), Enabled);
    AddChildObject(&mMeter);
    // Runs last because it reads the enable and solo values registered above.
    ChangeEnabled();
}

EffectMultibandCompressor::CompressorBand::~CompressorBand()
{
    // Every child is a member: unlink them while they exist.
    RemoveChildObject(0, GetNumChildObjects(), false);
}

void EffectMultibandCompressor::CompressorBand::DoProcessSubRate(
    const ModulationSourceData* data, MultibandCompressorAudioRateParams* p,
    const MultibandCompressorAudioRateStatus* status)
{
    using namespace EffectMultibandCompressorImpl;
    const int i = mIndex;
    // Cleared before the branch, so a pass without status still leaves a defined value in the
    // block.
    p->meter[i].acknowledgement = 0;
    if (status != nullptr)
        mMeter.Update(p->meter[i], status->band[i]);
    else
        mMeter.NoStatus();
    p->solo[i] = mSolo.GetValueWithModulationsQ14(data) != 0 ? 1 : 0;
    p->bandOff[i] = mEnable.GetValueWithModulationsQ14(data) == 0 ? kBandOffWord : 0;
    // Q21 with an extra factor of ten that the output gain word does not have: 0 dB is 10 * 2^21 =
    // 20971520. At the parameter's top of 18 dB it is about 79.4 * 2^21, still well inside int32.
    p->gain[i] = EffectFixedPoint::FloatToFixed(
        10.0f * GainDecibelParameterDescriptor::CalculateLinearGain(mGain.GetValueWithModulationsQ14(data)),
        21);
    // Added in 64 bits, so a strongly modulated threshold saturates where an int32 sum could
    // overflow.
    const int32_t threshold =
        SaturateToInt32(int64_t{mThreshold.GetValueWithModulationsQ14(data)} + kThresholdRaiseQ14);
    // The reciprocal in units of 1/65536. A threshold of 0 dB is raised to 6 dB, a gain of about
    // 1.995, giving roughly 32846. Lower thresholds give larger words, hence the saturating
    // conversion.
    p->inverseThreshold[i] =
        SaturatingFloatToInt32(65536.0f / GainDecibelParameterDescriptor::CalculateLinearGain(threshold));
    // Stays in decibels and is not made linear: the default of -8.0 dB is -80 tenths and becomes
    // -8 * 2^21 = -16777216.
    p->range[i] =
        EffectFixedPoint::FloatToFixed(static_cast<float>(mRange.GetValueWithModulations(data)) / 10.0f, 21);
    const int32_t attack = OneMinusCoefficient(mAttack.GetValueWithModulationsQ14(data), 100);
    const int32_t release = OneMinusCoefficient(mRelease.GetValueWithModulationsQ14(data), 10);
    // A positive range swaps the two times: attack goes first when the range is above zero,
    // release goes first when it is zero or negative. The sign is taken from the modulated word,
    // so modulation can swap them while the effect runs.
    const bool expanding = p->range[i] > 0;
    p->firstTime[i] = expanding ? attack : release;
    p->secondTime[i] = expanding ? release : attack;
}

void EffectMultibandCompressor::CompressorBand::HandleChildValueChanged(Object* child, ChangeType changeType)
{
    // The base class handles the change first. A solo change also matters to the other bands,
    // which the effect updates through its own listener.
    ServerObject::HandleChildValueChanged(child, changeType);
    if (child == &mSolo || child == &mEnable)
        ChangeEnabled();
}

// The band's controls stay enabled while the band is on and not silenced by a solo elsewhere. With
// only Band 2 soloed, Band 1 is greyed out and Band 2 is not. This uses the unmodulated settings
// and does not affect the words written by DoProcessSubRate.
void EffectMultibandCompressor::CompressorBand::ChangeEnabled()
{
    const bool on = mEnable.GetInt() == 1 && (!mOtherSolo || mSolo.GetInt() == 1);
    mThreshold.SetEnabled(on);
    mGain.SetEnabled(on);
    mRange.SetEnabled(on);
    mAttack.SetEnabled(on);
    mRelease.SetEnabled(on);
}

// Values are stored whether or not their controls are enabled, so a band that is switched off
// keeps its settings.
void EffectMultibandCompressor::CompressorBand::Store(
    TavuProtocolMessage::MultibandCompressorEffect_OneBandParams& message) const
{
    mSolo.StoreParameter(message.mutable_solo());
    mEnable.StoreParameter(message.mutable_enable());
    mThreshold.StoreParameter(message.mutable_threshold_db());
    mGain.StoreParameter(message.mutable_gain_db());
    mRange.StoreParameter(message.mutable_range_db());
    mAttack.StoreParameter(message.mutable_attack_msec());
    mRelease.StoreParameter(message.mutable_release_msec());
}

// A field absent from the message arrives as protobuf's default instance, so these references are
// valid even for a partly filled band.
void EffectMultibandCompressor::CompressorBand::Recall(
    const TavuProtocolMessage::MultibandCompressorEffect_OneBandParams& message)
{
    mSolo.RecallParameter(message.solo());
    mEnable.RecallParameter(message.enable());
    mThreshold.RecallParameter(message.threshold_db());
    mGain.RecallParameter(message.gain_db());
    mRange.RecallParameter(message.range_db());
    mAttack.RecallParameter(message.attack_msec());
    mRelease.RecallParameter(message.release_msec());
}

// --- effect ----------------------------------------------------------------

// {member, name, descriptor, default, stored field, block offset, conversion}
const EffectParameterRow EffectMultibandCompressor::kRows[] = {
    {EffectMember<&EffectMultibandCompressor::mFrequency12>, "Frequency 1-2",
     EffectMultibandCompressorImpl::kFrequency12, 3, Stored(2, 2)},
    {EffectMember<&EffectMultibandCompressor::mFrequency23>, "Frequency 2-3",
     EffectMultibandCompressorImpl::kFrequency23, 105, Stored(2, 3)},
    {EffectMember<&EffectMultibandCompressor::mFrequency34>, "Frequency 3-4",
     EffectMultibandCompressorImpl::kFrequency34, 170, Stored(2, 4)},
    {EffectMember<&EffectMultibandCompressor::mSlope>, "Slope", EffectMultibandCompressorImpl::kSlope,
     CrossoverSlope12, Stored(2, 1), EffectMultibandCompressorImpl::kSlopeOffset,
     &EffectMultibandCompressorImpl::SlopeWord},
    {EffectMember<&EffectMultibandCompressor::mKnee>, "Knee", EffectMultibandCompressorImpl::kKnee, 50,
     Stored(3), EffectMultibandCompressorImpl::kKneeOffset, &EffectMultibandCompressorImpl::KneeWord},
    {EffectMember<&EffectMultibandCompressor::mOutputGain>, "Output Gain",
     EffectMultibandCompressorImpl::kGain, 0, Stored(4), EffectMultibandCompressorImpl::kOutputGainOffset,
     &EffectMultibandCompressorImpl::OutputGainWord},
};
// The slope first, then the three frequencies, the knee and the gain.
constexpr uint8_t kMultibandCompressorRecallOrder[] = {3, 0, 1, 2, 4, 5};
// The recall list holds row numbers, so 3 is the slope. Inserting or moving a row in kRows means
// renumbering this list, and kRowsBeforeBands if the row falls before the bands.
const EffectParameterTable EffectMultibandCompressor::kParameters{kRows, kMultibandCompressorRecallOrder};

// The last argument of each band is its index in the block's arrays and has to match its place in
// mBands. mBands only points at the members and owns nothing.
EffectMultibandCompressor::EffectMultibandCompressor(const EffectSlotConfiguration& configuration,
                                                     const Algorithm& algorithm)
    : ParameterTableEffect(configuration, algorithm, WetDryUnipolar, 100, FeatureAll),
      mBand1("Band 1", -27.0f, 0.0f, -8.0f, 35.0f, 40.0f, 0),
      mBand2("Band 2", -19.2f, 0.0f, -8.0f, 16.0f, 25.0f, 1),
      mBand3("Band 3", -30.1f, 0.0f, -8.0f, 5.0f, 10.0f, 2),
      mBand4("Band 4", -35.3f, 0.0f, -8.0f, 2.0f, 5.0f, 3), mBands{&mBand1, &mBand2, &mBand3, &mBand4}
{
    // Registration order is child order: three frequencies and the slope, then the four bands,
    // then the knee and output gain.
    const int before = EffectMultibandCompressorImpl::kRowsBeforeBands;
    RegisterParameterRows(0, before);
    for (CompressorBand* band : mBands)
        AddChildObject(band);
    RegisterParameterRows(before, kParameters.GetNumRows() - before);
    for (CompressorBand* band : mBands)
        band->GetSolo().AddListener(this);
}

EffectMultibandCompressor::~EffectMultibandCompressor()
{
    // Done while the bands still exist, so that no solo parameter is left holding a pointer to
    // this effect during its destruction.
    for (CompressorBand* band : mBands)
        band->GetSolo().RemoveListener(this);
    // Every child is a member: unlink them while they exist.
    RemoveChildObject(0, GetNumChildObjects(), false);
}

void EffectMultibandCompressor::DoProcessSubRate(const ModulationSourceData* data,
                                                 EffectBaseAudioRateParams* block,
                                                 const EffectBaseAudioRateStatus* status)
{
    using namespace EffectMultibandCompressorImpl;
    // The block passed in must be large enough for the compressor's whole parameter struct, as the
    // cast checks nothing.
    auto* p = reinterpret_cast<MultibandCompressorAudioRateParams*>(block);
    WriteParameterWords(data, block);
    // The frequency rows name no block offset or conversion, so their words are written here. The
    // grid number must be the one given to the matching descriptor.
    p->crossover[0] = GridIndex(mFrequency12, data, 0);
    p->crossover[1] = GridIndex(mFrequency23, data, 1);
    p->crossover[2] = GridIndex(mFrequency34, data, 2);
    // A null status stays null through the cast, and each band tests for it before touching its
    // meter.
    const auto* bands = reinterpret_cast<const MultibandCompressorAudioRateStatus*>(status);
    for (CompressorBand* band : mBands)
        band->DoProcessSubRate(data, p, bands);
}

// The table covers only the effect's own rows; each band writes its own sub-message, which the
// mutable accessor creates if needed.
void EffectMultibandCompressor::Store(TavuProtocolMessage::MultibandCompressorEffect& message) const
{
    StoreParameters(message);
    mBand1.Store(*message.mutable_band1());
    mBand2.Store(*message.mutable_band2());
    mBand3.Store(*message.mutable_band3());
    mBand4.Store(*message.mutable_band4());
}

// Uses the same band numbering as Store, so the two must change together.
void EffectMultibandCompressor::Recall(const TavuProtocolMessage::MultibandCompressorEffect& message)
{
    RecallParameters(message);
    mBand1.Recall(message.band1());
    mBand2.Recall(message.band2());
    mBand3.Recall(message.band3());
    mBand4.Recall(message.band4());
}

// Meters run only between this call and DoDisable, which reverses it for the same four bands.
void EffectMultibandCompressor::DoEnable()
{
    for (CompressorBand* band : mBands)
        band->GetMeter().Activate();
}

void EffectMultibandCompressor::DoDisable()
{
    for (CompressorBand* band : mBands)
        band->GetMeter().Deactivate();
}

// The solo parameters are recognised by address and other objects are ignored. One match is
// enough, since ChangeEnabled recalculates every band.
void EffectMultibandCompressor::ObjectValueChanged(Object* object)
{
    for (CompressorBand* band : mBands)
        if (object == &band->GetSolo())
        {
            ChangeEnabled();
            return;
        }
}

// Sets every band's flag before refreshing any controls. With only Band 2 soloed, the flags are
// true, false, true, true. With Bands 2 and 3 soloed, all four are true, and those two stay
// enabled through their own solo.
void EffectMultibandCompressor::ChangeEnabled()
{
    for (int i = 0; i < kNumBands; ++i)
    {
        bool other = false;
        for (int j = 0; j < kNumBands; ++j)
            if (j != i && mBands[j]->GetSolo().GetInt() == 1)
                other = true;
        mBands[i]->SetOtherSolo(other);
    }
    for (CompressorBand* band : mBands)
        band->ChangeEnabled();
}
} // namespace Quorvane
