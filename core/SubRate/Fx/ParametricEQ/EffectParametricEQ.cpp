/*
 * Implements a four-band parametric equaliser with an input trim. On a tick the trim goes out
 * through the parameter table, then each band turns its enable, type, frequency, Q and gain into
 * one biquad section of the block. A band caches the part of the calculation that depends on
 * frequency and Q and redoes only the gain part while those stand still. The outer bands can be
 * shelves or peaks, the inner two only peaks. Bands are stored as a list, so their order in mBands
 * is also that of the block and of the message.
 */
#include "SubRate/Fx/ParametricEQ/EffectParametricEQ.h"

#include "Parameter/Descriptors/EffectParameterDescriptors.h"
#include "Parameter/Descriptors/GainParameterDescriptors.h"
#include "Parameter/ScaledValueParameterDescriptor.h"

#include <algorithm>
#include <cmath>

namespace Quorvane
{
namespace EffectParametricEQImpl
{
// Built on first use and shared by every instance.
struct ParametricEQDescriptors
{
    ShelvingTypeParameterDescriptor lowType{"Low Shelving",
                                            TavuProtocolMessage::ParametricEQEffect::Band::LOW_SHELVING};
    ShelvingTypeParameterDescriptor highType{"High Shelving",
                                             TavuProtocolMessage::ParametricEQEffect::Band::HIGH_SHELVING};
    LinearFrequencyParameterDescriptor<1> frequency{"Parametric EQ Freq", 20.0f, 20000.0f, true};
};
// The local static is built by the first caller and lives until the program ends, so the
// parameters of all instances can point at the same descriptors.
ParametricEQDescriptors* GetParametricEQDescriptors()
{
    static ParametricEQDescriptors descriptors;
    return &descriptors;
}

constexpr int kShelvingType = 1;
// Q is held in tenths, so this is a Q of 1.0.
constexpr int kDefaultQ = 10;

BiquadFilterCoeffs PassThroughSection()
{
    BiquadFilterCoeffs section{};
    // b0 is 0.5 in Q31 and the shift of 1 doubles it to 1.0; with the other coefficients at 0 the
    // input comes out unchanged.
    section.shift = 1;
    section.b0 = 0x40000000;
    return section;
}

// The first-order shelf in the biquad's place: its feedback where a1 goes.
BiquadFilterCoeffs ShelfSection(const FirstOrderFilterCoeffs& shelf)
{
    // Starts from zeros, so b2 and minusA2 stay 0 and the biquad behaves as a first-order filter.
    BiquadFilterCoeffs section{};
    section.shift = shelf.shift;
    section.b0 = shelf.b0;
    section.b1 = shelf.b1;
    section.minusA1 = shelf.minusA1;
    return section;
}

// The value with its modulation is a fixed-point number with 14 fraction bits, so 1000 Hz arrives
// as 16384000.
float HertzOfQ14(int32_t frequencyQ14)
{
    return static_cast<float>(frequencyQ14) / 16384.0f;
}

// Sets the value and removes the parameter's children, which include its modulation routes; a
// route left behind would go on moving the parameter away from the reset value.
void ResetParameter(ParameterBase& parameter, int value)
{
    parameter.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
    parameter.DeleteChildObjects(0, parameter.GetNumChildObjects(), Object::ChangeTypeInternal);
}

constexpr int kTrimOffset = offsetof(ParametricEQAudioRateParams, inputTrim);
} // namespace EffectParametricEQImpl

// The base class is built before mStorageConverter, so its constructor gets the address of a
// member that does not exist yet and may keep it but not use it.
ShelvingTypeParameterDescriptor::ShelvingTypeParameterDescriptor(
    const char* shelvingText, TavuProtocolMessage::ParametricEQEffect_Band_Type shelving)
    : BasicParameterDescriptor("Parametric EQ Shelving Type", 0, 1, nullptr, TypeNumericInt,
                               &mStorageConverter, true),
      mShelvingText(shelvingText), mStorageConverter(shelving)
{
}

// A value that is not an integer reads as Peaking, like 0. The shelf's text depends on the band,
// and a number above 1 gives an empty text.
std::string ShelvingTypeParameterDescriptor::ConvertValueToText(const ParameterValue& value) const
{
    if (value.GetType() != ParameterValue::TypeInt32 || value.GetInt32() == 0)
        return "Peaking";
    return value.GetInt32() == EffectParametricEQImpl::kShelvingType ? mShelvingText : "";
}

// --- bands ---------------------------------------------------------------

EffectParametricEQ::BandBase::BandBase(const char* name,
                                       const ShelvingTypeParameterDescriptor* typeDescriptor,
                                       float defaultFrequency, int defaultType)
    : ServerObject(name), mHasType(typeDescriptor != nullptr),
      mDefaultFrequency(static_cast<int>(std::lround(defaultFrequency))), mDefaultType(defaultType)
{
    RegisterParameter(mEnable, "Enable", &BoolParameterDescriptor::ModulatableInstance.Get(),
                      ParameterValue(1), Enabled);
    // A band without a type descriptor leaves mType unregistered, which is why the other methods
    // ask mHasType before they touch it.
    if (mHasType)
        RegisterParameter(mType, "Type", typeDescriptor, ParameterValue(mDefaultType), Enabled);
    RegisterParameter(mFrequency, "Frequency",
                      &EffectParametricEQImpl::GetParametricEQDescriptors()->frequency,
                      ParameterValue(mDefaultFrequency), Enabled);
    RegisterParameter(mQ, "Q", &EQMajorParameterDescriptors::QInstance.Get(),
                      ParameterValue(EffectParametricEQImpl::kDefaultQ), Enabled);
    RegisterParameter(mGain, "Gain", &EQMajorParameterDescriptors::GainInstance.Get(), ParameterValue(0),
                      Enabled);
    // All parameters were registered as enabled, but a band that starts as a shelf must have its Q
    // disabled from the outset.
    UpdateParameterEnables();
}

// Only Enable and Type decide which of the other parameters are usable, so changes to frequency, Q
// or gain skip the update.
void EffectParametricEQ::BandBase::HandleChildValueChanged(Object* child, ChangeType changeType)
{
    ServerObject::HandleChildValueChanged(child, changeType);
    if (child == &mEnable || (mHasType && child == &mType))
        UpdateParameterEnables();
}

// Works from the set values, without modulation, whereas CalculateCoeffs follows the routes.
// Enable itself is left usable so that the band can be turned on again, and Q is off for a shelf,
// which has no use for it.
void EffectParametricEQ::BandBase::UpdateParameterEnables()
{
    const bool on = mEnable.GetInt() == 1;
    const bool shelving = mHasType && mType.GetInt() == EffectParametricEQImpl::kShelvingType;
    if (mHasType)
        mType.SetEnabled(on);
    mFrequency.SetEnabled(on);
    mGain.SetEnabled(on);
    mQ.SetEnabled(on && !shelving);
}

// Asks for Enable first and for the type second, both with modulation, so a route can switch the
// band off or change its shape from one tick to the next. A band that is off leaves its cache as
// it was.
BiquadFilterCoeffs EffectParametricEQ::BandBase::CalculateCoeffs(const ModulationSourceData* data)
{
    const bool on = mEnable.GetValueWithModulations(data) != 0;
    if (!on)
        return EffectParametricEQImpl::PassThroughSection();
    if (mHasType && mType.GetValueWithModulations(data) == EffectParametricEQImpl::kShelvingType)
        return CalculateShelvingCoeffs(data);
    return CalculatePeakingCoeffs(data);
}

// Splits the work in two: the terms from frequency and Q are kept between ticks, the gain is
// applied anew on each call.
BiquadFilterCoeffs EffectParametricEQ::BandBase::CalculatePeakingCoeffs(const ModulationSourceData* data)
{
    const int32_t frequency = mFrequency.GetValueWithModulationsQ14(data);
    const int32_t q = mQ.GetValueWithModulationsQ14(data);
    const int32_t gain = mGain.GetValueWithModulationsQ14(data);
    // The kind is part of the key, because peaks and shelves share the cached frequency and Q. The
    // comparison is on the Q14 integers, so a small modulation of either also counts as a change.
    if (!mCacheValid || mCacheKind != Peaking || frequency != mCacheFrequencyQ14 || q != mCacheQQ14)
    {
        mCacheValid = true;
        mCacheKind = Peaking;
        mCacheFrequencyQ14 = frequency;
        mCacheQQ14 = q;
        // Dividing by 163840 removes the 14 fraction bits and the tenths together: a Q of 35
        // arrives as 573440 and becomes 3.5.
        mPeakingInfo = EQUtil::PeakingEQ::CalculateFrequencyInfo(
            EffectParametricEQImpl::HertzOfQ14(frequency), static_cast<float>(q) / 163840.0f);
        ++mFrequencyTermComputations;
    }
    return EQUtil::PeakingEQ::CalculateCoeffs(mPeakingInfo,
                                              GainDecibelParameterDescriptor::CalculateLinearGain(gain));
}

// Returns true when the frequency has changed or the cache held a peak. It marks the cache as
// filled before mShelvingInfo is computed, so the caller must compute that at once. Low and high
// shelves are not told apart here, which works because a band uses only one of them.
bool EffectParametricEQ::BandBase::RefillShelvingCache(int32_t frequencyQ14)
{
    if (mCacheValid && mCacheKind == Shelving && frequencyQ14 == mCacheFrequencyQ14 && mCacheQQ14 == 0)
        return false;
    mCacheValid = true;
    mCacheKind = Shelving;
    mCacheFrequencyQ14 = frequencyQ14;
    mCacheQQ14 = 0;
    ++mFrequencyTermComputations;
    return true;
}

// Recomputes the frequency terms only when the cache asks for it, then applies the gain and puts
// the first-order result into a biquad. The high shelf below does the same with its own formulas.
BiquadFilterCoeffs EffectParametricEQ::BandBase::CalculateLowShelvingCoeffs(const ModulationSourceData* data)
{
    const int32_t frequency = mFrequency.GetValueWithModulationsQ14(data);
    const int32_t gain = mGain.GetValueWithModulationsQ14(data);
    if (RefillShelvingCache(frequency))
        mShelvingInfo = EQUtil::OrfanidisLowShelvingEQ::CalculateFrequencyInfo(
            EffectParametricEQImpl::HertzOfQ14(frequency));
    return EffectParametricEQImpl::ShelfSection(EQUtil::OrfanidisLowShelvingEQ::CalculateCoeffs(
        mShelvingInfo, GainDecibelParameterDescriptor::CalculateLinearGain(gain)));
}

BiquadFilterCoeffs EffectParametricEQ::BandBase::CalculateHighShelvingCoeffs(const ModulationSourceData* data)
{
    const int32_t frequency = mFrequency.GetValueWithModulationsQ14(data);
    const int32_t gain = mGain.GetValueWithModulationsQ14(data);
    if (RefillShelvingCache(frequency))
        mShelvingInfo = EQUtil::OrfanidisHighShelvingEQ::CalculateFrequencyInfo(
            EffectParametricEQImpl::HertzOfQ14(frequency));
    return EffectParametricEQImpl::ShelfSection(EQUtil::OrfanidisHighShelvingEQ::CalculateCoeffs(
        mShelvingInfo, GainDecibelParameterDescriptor::CalculateLinearGain(gain)));
}

// For a band without a type the message's type field is left unset, and Recall ignores it under
// the same condition.
void EffectParametricEQ::BandBase::Store(TavuProtocolMessage::ParametricEQEffect::Band& message) const
{
    mEnable.StoreParameter(message.mutable_enable());
    if (mHasType)
        mType.StoreParameter(message.mutable_type());
    mFrequency.StoreParameter(message.mutable_frequency_hz());
    mQ.StoreParameter(message.mutable_q());
    mGain.StoreParameter(message.mutable_gain_db());
}

void EffectParametricEQ::BandBase::Recall(const TavuProtocolMessage::ParametricEQEffect::Band& message)
{
    mEnable.RecallParameter(message.enable());
    if (mHasType)
        mType.RecallParameter(message.type());
    mFrequency.RecallParameter(message.frequency_hz());
    mQ.RecallParameter(message.q());
    mGain.RecallParameter(message.gain_db());
}

// Used for bands a recalled message does not contain. Enable at 0 makes CalculateCoeffs return the
// pass-through section, and the other values go to their defaults, so the band starts from there
// when it is turned on again.
void EffectParametricEQ::BandBase::ResetAsPassThrough()
{
    EffectParametricEQImpl::ResetParameter(mEnable, 0);
    if (mHasType)
        EffectParametricEQImpl::ResetParameter(mType, mDefaultType);
    EffectParametricEQImpl::ResetParameter(mFrequency, mDefaultFrequency);
    EffectParametricEQImpl::ResetParameter(mQ, EffectParametricEQImpl::kDefaultQ);
    EffectParametricEQImpl::ResetParameter(mGain, 0);
}

// Starts as a shelf: the default type is 1, and the descriptor supplies the low shelf's text and
// stored number.
EffectParametricEQ::LowShelvingOrPeakingBand::LowShelvingOrPeakingBand(const char* name,
                                                                       float defaultFrequency)
    : BandBase(name, &EffectParametricEQImpl::GetParametricEQDescriptors()->lowType, defaultFrequency,
               EffectParametricEQImpl::kShelvingType)
{
}

BiquadFilterCoeffs
EffectParametricEQ::LowShelvingOrPeakingBand::CalculateShelvingCoeffs(const ModulationSourceData* data)
{
    return CalculateLowShelvingCoeffs(data);
}

// The null descriptor means no Type parameter, so CalculateCoeffs goes straight to the peaking
// branch whenever the band is on.
EffectParametricEQ::PeakingBand::PeakingBand(const char* name, float defaultFrequency)
    : BandBase(name, nullptr, defaultFrequency, 0)
{
}

// A band without "Type" never asks for a shelf.
BiquadFilterCoeffs EffectParametricEQ::PeakingBand::CalculateShelvingCoeffs(const ModulationSourceData*)
{
    return EffectParametricEQImpl::PassThroughSection();
}

EffectParametricEQ::HighShelvingOrPeakingBand::HighShelvingOrPeakingBand(const char* name,
                                                                         float defaultFrequency)
    : BandBase(name, &EffectParametricEQImpl::GetParametricEQDescriptors()->highType, defaultFrequency,
               EffectParametricEQImpl::kShelvingType)
{
}

BiquadFilterCoeffs
EffectParametricEQ::HighShelvingOrPeakingBand::CalculateShelvingCoeffs(const ModulationSourceData* data)
{
    return CalculateHighShelvingCoeffs(data);
}

// --- effect --------------------------------------------------------------

// {member, name, descriptor, default, stored field, block offset, conversion}
const EffectParameterRow EffectParametricEQ::kRows[] = {
    {EffectMember<&EffectParametricEQ::mInputTrim>, "Input Trim", EQMajorParameterDescriptors::TrimInstance,
     0, Stored(2), EffectParametricEQImpl::kTrimOffset, &EffectWord::LevelQ31},
};
const EffectParameterTable EffectParametricEQ::kParameters{kRows};

EffectParametricEQ::EffectParametricEQ(const EffectSlotConfiguration& configuration,
                                       const Algorithm& algorithm)
    : ParameterTableEffect(configuration, algorithm, WetDryUnipolar, 100, FeatureAll),
      mBand1("Band 1", 80.0f), mBand2("Band 2", 1000.0f), mBand3("Band 3", 6300.0f),
      mBand4("Band 4", 10000.0f), mBands{&mBand1, &mBand2, &mBand3, &mBand4}
{
    // The trim is registered before the bands are added, so it comes ahead of them among the
    // children.
    RegisterParameters();
    for (BandBase* band : mBands)
        AddChildObject(band);
}

// Looks up the index for each band afresh, as removing one child shifts those behind it.
EffectParametricEQ::~EffectParametricEQ()
{
    // The bands are members: they leave the child list before they go.
    for (BandBase* band : mBands)
        RemoveChildObject(GetIndexOfChildObject(band), 1, false);
}

void EffectParametricEQ::DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block)
{
    auto* p = reinterpret_cast<ParametricEQAudioRateParams*>(block);
    // Writes the input trim; the bands are no rows of the table and fill their sections in the
    // loop below, disabled ones included.
    WriteParameterWords(data, block);
    for (int i = 0; i < kNumBands; ++i)
        p->band[i] = mBands[i]->CalculateCoeffs(data);
}

void EffectParametricEQ::Store(TavuProtocolMessage::ParametricEQEffect& message) const
{
    StoreParameters(message);
    // The bands are appended to a repeated field, so a message used a second time would otherwise
    // end up with eight entries in place of four.
    message.clear_band();
    for (const BandBase* band : mBands)
        band->Store(*message.add_band());
}

void EffectParametricEQ::Recall(const TavuProtocolMessage::ParametricEQEffect& message)
{
    RecallParameters(message);
    // Entries beyond the fourth are ignored. With only two stored, bands 3 and 4 are reset, so
    // they do not keep the settings from before the recall.
    const int stored = std::min(message.band_size(), kNumBands);
    for (int i = 0; i < kNumBands; ++i)
    {
        if (i < stored)
            mBands[i]->Recall(message.band(i));
        else
            mBands[i]->ResetAsPassThrough();
    }
}
} // namespace Quorvane
