/*
 * Turns the valve drive's parameters into the block of audio-rate values for its DSP: four peaking
 * EQ bands, ten level words and a dry delay. A single depth moves nine level designs between their
 * own minimum and maximum, and the dry path's level is derived from the tube pre gain that
 * results. DoProcessSubRate does this on each run, and the levels must be computed before the dry
 * path word, which reads the published tube level. Levels, gains and Q are held as integer tenths
 * and become linear Q29 words or filter coefficients at the end. Store and Recall carry the same
 * parameters to and from a protobuf message.
 */
#include "SubRate/Fx/ValveDrive/EffectValveDrive.h"

#include "Parameter/Descriptors/EffectParameterDescriptors.h"
#include "Parameter/Descriptors/GainParameterDescriptors.h"
#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "Parameter/ScaledValueParameterDescriptor.h"
#include "SubRate/Fx/Util/EffectFixedPoint.h"
#include "Util/FixedPoint.h"

#include <algorithm>
#include <cmath>

namespace Quorvane
{
namespace EffectValveDriveImpl
{
// Built at program start and shared by every valve drive.
struct ValveDriveDescriptors
{
    LinearFrequencyParameterDescriptor<1> cutoff{"ValveDrive EQ Cutoff", 20.0f, 20000.0f, false};
    IntegerParameterDescriptor delay{"ValveDrive tube delay samples", 0, 511, false};
    MinusInfinityGainDecibelParameterDescriptor levels{"ValveDrive Levels", 12.0f, false};

    // The local static is built on first use, so another static initializer may call this early
    // and still get a complete object.
    static const ValveDriveDescriptors& Get()
    {
        static const ValveDriveDescriptors descriptors;
        return descriptors;
    }
};
// Makes the first call happen during static initialization, so the descriptors are not first built
// in the middle of processing.
[[maybe_unused]] const ValveDriveDescriptors& gValveDriveDescriptors = ValveDriveDescriptors::Get();

// In tenths of a decibel: -849 is still converted to a gain, -850 counts as silence.
constexpr int kBelowMinusInfinity = -849; // a level below this is silent

// Rounds instead of truncating, since a float product can fall just short of the whole number;
// -5.0 dB gives -50.
int Tenths(float value)
{
    return static_cast<int>(std::lround(value * 10.0f));
}

// The descriptor takes tenths of a decibel in Q14. The product is formed in 64 bits and saturated
// because it leaves int from 131072 tenths upward.
float LinearOfTenths(int tenths)
{
    return GainDecibelParameterDescriptor::CalculateLinearGain(
        SaturateToInt32(static_cast<int64_t>(tenths) * 16384));
}

// Sets the value and also deletes whatever child objects hang on the parameter, so nothing
// attached to it survives a reset.
void ResetParameter(IntParameter& parameter, int value)
{
    parameter.SetValue(ParameterValue(value), Object::ChangeTypeInternal, false);
    parameter.DeleteChildObjects(0, parameter.GetNumChildObjects(), Object::ChangeTypeInternal);
}

// The level word of each design, in design order (word 2 is the dry path).
constexpr int kLevelWordOfDesign[EffectValveDrive::kNumLevelDesigns] = {0, 1, 4, 5, 6, 7, 8, 9, 3};
// With the nine entries above, words 0 to 9 are each written once. The wet path level is last in
// design order but goes to word 3, directly after the dry path.
constexpr int kDryPathWord = 2;

// Values in hertz, plain Q and decibels; the EqBand constructor converts them to the integer units
// of its parameters.
struct BandDefault
{
    const char* name;
    float frequency;
    float q;
    float gain;
};
// In band order, which is also the order of the coefficients in the audio-rate block and of the
// bands in a stored message.
constexpr BandDefault kBandDefaults[EffectValveDrive::kNumBands] = {
    {"PreEq1", 800.0f, 0.5f, 0.0f},
    {"PreEq2", 20.0f, 0.5f, -5.0f},
    {"PostEq1", 500.0f, 0.5f, 0.0f},
    {"PostEq2", 60.0f, 0.5f, 5.0f},
};
} // namespace EffectValveDriveImpl

using namespace EffectValveDriveImpl;

// --- bands and level designs ----------------------------------------------------

EffectValveDrive::EqBand::EqBand(const char* name, float frequencyHz, float q, float gainDb)
    : ServerObject(name)
{
    const ValveDriveDescriptors& d = ValveDriveDescriptors::Get();
    // The frequency is kept in whole hertz, but Q and gain in tenths: a Q of 0.5 is stored as 5
    // and -5 dB as -50. CalculateCoeffs has to undo exactly these scalings.
    RegisterParameter(mFrequency, "Frequency", &d.cutoff,
                      ParameterValue(static_cast<int>(std::lround(frequencyHz))), Enabled);
    RegisterParameter(mQ, "Q", &*EQMajorParameterDescriptors::NonModulatableQInstance,
                      ParameterValue(Tenths(q)), Enabled);
    RegisterParameter(mGain, "Gain", &*EQMajorParameterDescriptors::NonModulatableGainInstance,
                      ParameterValue(Tenths(gainDb)), Enabled);
}

EffectValveDrive::EqBand::~EqBand()
{
    // The children are members of this object, so they are detached here, before the members
    // themselves are destroyed.
    RemoveChildObject(0, GetNumChildObjects(), false);
}

// Sets a neutral band, 1000 Hz, Q 1.0 and 0 dB, which is not the band's entry in kBandDefaults. A
// peaking filter at 0 dB leaves the signal unchanged.
void EffectValveDrive::EqBand::Reset()
{
    ResetParameter(mFrequency, 1000);
    ResetParameter(mQ, 10);
    ResetParameter(mGain, 0);
}

BiquadFilterCoeffs EffectValveDrive::EqBand::CalculateCoeffs() const
{
    const float frequency = static_cast<float>(mFrequency.GetInt());
    const float q = static_cast<float>(mQ.GetInt()) / 10.0f;
    return EQUtil::PeakingEQ::CalculateCoeffs(EQUtil::PeakingEQ::CalculateFrequencyInfo(frequency, q),
                                              LinearOfTenths(mGain.GetInt()));
}

void EffectValveDrive::EqBand::Store(TavuProtocolMessage::ValveDriveEffect::EqBandParams& message) const
{
    mFrequency.StoreParameter(message.mutable_cutoff_hz());
    mQ.StoreParameter(message.mutable_q());
    mGain.StoreParameter(message.mutable_gain_db());
}

void EffectValveDrive::EqBand::Recall(const TavuProtocolMessage::ValveDriveEffect::EqBandParams& message)
{
    mFrequency.RecallParameter(message.cutoff_hz());
    mQ.RecallParameter(message.q());
    mGain.RecallParameter(message.gain_db());
}

EffectValveDrive::LevelDesign::LevelDesign(const char* name, float levelDb, float minDb, float maxDb)
    : ServerObject(name)
{
    const ParameterDescriptor* levels = &ValveDriveDescriptors::Get().levels;
    // Registered as disabled, unlike Min and Max, because the level is a result:
    // CalcOwnLevelDecibel overwrites it from the depth.
    RegisterParameter(mLevel, "Level", levels, ParameterValue(Tenths(levelDb)), Disabled);
    RegisterParameter(mMin, "Min", levels, ParameterValue(Tenths(minDb)), Enabled);
    RegisterParameter(mMax, "Max", levels, ParameterValue(Tenths(maxDb)), Enabled);
}

EffectValveDrive::LevelDesign::~LevelDesign()
{
    RemoveChildObject(0, GetNumChildObjects(), false);
}

// Interpolates in decibels between Min and Max and returns tenths; depth is expected in 0..1. Min
// may lie above Max, as in Output Gain, whose level falls from 0 to -4 dB as the depth rises.
int EffectValveDrive::LevelDesign::CalcOwnLevelDecibel(float depth)
{
    const float min = static_cast<float>(mMin.GetInt());
    const float max = static_cast<float>(mMax.GetInt());
    // The tube pre gain runs from -240 to 120, so depth 0.5 gives -60, or -6 dB. Fractions are cut
    // toward zero: the wet path at 0.25 is -80 + 50 * 0.25 = -67.5, stored as -67.
    const int level = SaturatingFloatToInt32(min + (max - min) * depth);
    // Published only on a change: an idle tick sends no notification.
    if (level != mLevel.GetInt())
        mLevel.SetValue(ParameterValue(level), ChangeTypeInternal, false);
    return level;
}

void EffectValveDrive::LevelDesign::Store(
    TavuProtocolMessage::ValveDriveEffect::LevelDesignParams& message) const
{
    mLevel.StoreParameter(message.mutable_level());
    mMin.StoreParameter(message.mutable_min());
    mMax.StoreParameter(message.mutable_max());
}

void EffectValveDrive::LevelDesign::Recall(
    const TavuProtocolMessage::ValveDriveEffect::LevelDesignParams& message)
{
    // A recalled level lasts until the next DoProcessSubRate, which computes it again from depth,
    // Min and Max.
    mLevel.RecallParameter(message.level());
    mMin.RecallParameter(message.min());
    mMax.RecallParameter(message.max());
}

// --- the effect -----------------------------------------------------------------

EffectValveDrive::EffectValveDrive(const EffectSlotConfiguration& configuration,
                                   const EffectAlgorithmValveDrive& algorithm)
    : StorableServerObject(configuration, WetDryUnipolar, 100, FeatureEnable), mAlgorithm(algorithm),
      mTubePreGain("Tube Pre Gain", -24.0f, -24.0f, 12.0f), mOutputGain("Output Gain", 0.0f, 0.0f, -4.0f),
      mPreEq1Trim("PreEQ1 Trim", 0.0f, 0.0f, 0.0f), mPreEq1Level("PreEQ1 Level", 0.0f, 0.0f, 0.0f),
      mPreEq2Level("PreEQ2 Level", 0.0f, 0.0f, 0.0f), mPostEq1Trim("PostEQ1 Trim", 0.0f, 0.0f, 0.0f),
      mPostEq1Level("PostEQ1 Level", 0.0f, 0.0f, 0.0f), mPostEq2Level("PostEQ2 Level", 0.0f, 0.0f, 0.0f),
      mWetPathLevel("WetPath Level", -8.0f, -8.0f, -3.0f), mLevelDesigns{
                                                               &mTubePreGain,  &mOutputGain,   &mPreEq1Trim,
                                                               &mPreEq1Level,  &mPreEq2Level,  &mPostEq1Trim,
                                                               &mPostEq1Level, &mPostEq2Level, &mWetPathLevel}
{
    const ValveDriveDescriptors& d = ValveDriveDescriptors::Get();
    RegisterParameter(mDepth, "ValveDrive Depth",
                      &*PercentHundredthsParameterDescriptor::UnsignedNonModulatableInstance,
                      ParameterValue(0), Enabled);
    // Bands live on the heap and are owned by mBands; AddChildObject gets a plain pointer, and the
    // destructor detaches it before the band is freed.
    for (int band = 0; band < kNumBands; ++band)
    {
        const BandDefault& b = kBandDefaults[band];
        mBands[band] = std::make_unique<EqBand>(b.name, b.frequency, b.q, b.gain);
        AddChildObject(mBands[band].get());
    }
    // The order of mLevelDesigns has to match kLevelWordOfDesign. Moving an entry in one without
    // the other sends a level to the wrong word.
    for (LevelDesign* design : mLevelDesigns)
        AddChildObject(design);
    RegisterParameter(mDryPathLevelAdjust, "DryPath Level Adjust", &d.levels, ParameterValue(0), Enabled);
    RegisterParameter(mDryDelaySamples, "Dry delay samples", &d.delay, ParameterValue(kDryDelaySamples),
                      Enabled);
    // Disabled, yet its value is still read in DoProcessSubRate. Store and Recall leave it out of
    // the message.
    mDryDelaySamples.SetEnabled(false);
}

EffectValveDrive::~EffectValveDrive()
{
    // Detaches the bands, level designs and parameters while they still exist; the members are
    // destroyed after this body has run.
    RemoveChildObject(0, GetNumChildObjects(), false);
}

const EffectAlgorithmValveDrive& EffectValveDrive::GetAlgorithmInstance()
{
    // The cast gives null both when nothing is registered for kType and when the entry is of
    // another class; either case leads to the local instance below.
    if (const auto* registered = dynamic_cast<const EffectAlgorithmValveDrive*>(
            EffectAlgorithmManager::GetInstance().GetEffectAlgorithm(kType)))
        return *registered;
    // Built at most once, on the first call that needs it, and kept until program exit, so the
    // returned reference stays valid for effects that hold it.
    static const EffectAlgorithmValveDrive own(
        EffectAlgorithmRow{kType, {25000, 8000}, 188, EffectBase::WetDryLaw::WetOnly, true});
    return own;
}

void EffectValveDrive::UpdateWetDryCoeffs(const ModulationSourceData*, EffectBaseAudioRateParams* block)
{
    // No dry share is computed here, since the dry signal has its own level word, filled in by
    // DoProcessSubRate.
    UpdateWetDryCoeffsWetOnly(block);
}

// Takes tenths of a decibel and returns a linear gain in Q29, where 0 dB is 0x20000000. Q29
// reaches just under 4.0, enough for the +12 dB limit of the level descriptor, a gain of about
// 3.98.
int32_t EffectValveDrive::LevelWord(int tenths)
{
    if (tenths < kBelowMinusInfinity)
        return 0;
    return EffectFixedPoint::FloatToFixed(LinearOfTenths(tenths), 29);
}

// The dry path gets what the tube path leaves over: 1 minus the linear gain of the tube level
// relative to its maximum, scaled by the adjust level. With the default range, depth 0 gives x =
// -240 - 120 = -360, or -36 dB, a gain of 0.016, leaving 0.984 for the dry path. At full depth x
// is 0 and the dry path is silent.
int32_t EffectValveDrive::DryPathWord(int tubeLevel, int tubeMax, int adjust)
{
    const int x = tubeLevel - tubeMax;
    // A level above the design's top would make the remainder negative: an
    // inverted dry path at up to +12 dB. Beyond the top the dry path is silent.
    const double remaining =
        x < kBelowMinusInfinity ? 1.0 : std::clamp(1.0 - static_cast<double>(LinearOfTenths(x)), 0.0, 1.0);
    // The adjust level has the same silence threshold as the other levels, so its lowest settings
    // mute the dry path completely.
    const double dry =
        adjust < kBelowMinusInfinity ? 0.0 : static_cast<double>(LinearOfTenths(adjust)) * remaining;
    return EffectFixedPoint::FloatToFixed(static_cast<float>(dry), 29);
}

void EffectValveDrive::DoProcessSubRate(const ModulationSourceData*, EffectBaseAudioRateParams* block)
{
    // The caller must pass a block that really is a ValveDriveAudioRateParams; the cast does not
    // check this.
    auto* p = reinterpret_cast<ValveDriveAudioRateParams*>(block);
    // The depth is in hundredths of a percent, so 10000 is 100 percent and becomes 1.0.
    const float depth = static_cast<float>(mDepth.GetInt()) / 10000.0f;
    for (int band = 0; band < kNumBands; ++band)
        p->bands[band] = mBands[band]->CalculateCoeffs();
    // Has to run before the dry path word: CalcOwnLevelDecibel also stores the new tube level,
    // which DryPathWord reads back below. In the other order the dry path would lag one run behind
    // the depth.
    for (int i = 0; i < kNumLevelDesigns; ++i)
        p->levels[kLevelWordOfDesign[i]] = LevelWord(mLevelDesigns[i]->CalcOwnLevelDecibel(depth));
    p->levels[kDryPathWord] = DryPathWord(mTubePreGain.GetLevel().GetInt(), mTubePreGain.GetMax().GetInt(),
                                          mDryPathLevelAdjust.GetInt());
    for (int32_t& exponent : p->exponents)
        exponent = 2;
    p->dryDelaySamples = mDryDelaySamples.GetInt();
}

void EffectValveDrive::Store(TavuProtocolMessage::ValveDriveEffect& message) const
{
    StoreCommon(*message.mutable_common());
    mDepth.StoreParameter(message.mutable_valve_drive_depth_percent());
    // add_eq_bands appends, so a message that already holds bands would keep them in front, and
    // Recall would read those first.
    for (const auto& band : mBands)
        band->Store(*message.add_eq_bands());
    mTubePreGain.Store(*message.mutable_tube_pre_gain());
    mOutputGain.Store(*message.mutable_output_gain());
    mPreEq1Trim.Store(*message.mutable_pre_eq_1_trim());
    mPreEq1Level.Store(*message.mutable_pre_eq_1_level());
    mPreEq2Level.Store(*message.mutable_pre_eq_2_level());
    mPostEq1Trim.Store(*message.mutable_post_eq_1_trim());
    mPostEq1Level.Store(*message.mutable_post_eq_1_level());
    mPostEq2Level.Store(*message.mutable_post_eq_2_level());
    mWetPathLevel.Store(*message.mutable_wet_path_level());
    mDryPathLevelAdjust.StoreParameter(message.mutable_dry_path_level_adjust());
}

void EffectValveDrive::Recall(const TavuProtocolMessage::ValveDriveEffect& message)
{
    RecallCommon(message.common());
    mDepth.RecallParameter(message.valve_drive_depth_percent());
    // Bands beyond kNumBands in the message are ignored, and a shorter list is allowed.
    const int stored = message.eq_bands_size() < kNumBands ? message.eq_bands_size() : kNumBands;
    for (int band = 0; band < stored; ++band)
        mBands[band]->Recall(message.eq_bands(band));
    // Bands that the message lacks get neutral values instead of keeping their old ones. With two
    // stored bands, PreEq1 and PreEq2 are recalled while PostEq1 and PostEq2 become flat at 1000
    // Hz.
    for (int band = stored; band < kNumBands; ++band)
        mBands[band]->Reset();
    // An unset submessage reads as protobuf's default instance, so each design is recalled even if
    // the message has no entry for it.
    mTubePreGain.Recall(message.tube_pre_gain());
    mOutputGain.Recall(message.output_gain());
    mPreEq1Trim.Recall(message.pre_eq_1_trim());
    mPreEq1Level.Recall(message.pre_eq_1_level());
    mPreEq2Level.Recall(message.pre_eq_2_level());
    mPostEq1Trim.Recall(message.post_eq_1_trim());
    mPostEq1Level.Recall(message.post_eq_1_level());
    mPostEq2Level.Recall(message.post_eq_2_level());
    mWetPathLevel.Recall(message.wet_path_level());
    mDryPathLevelAdjust.RecallParameter(message.dry_path_level_adjust());
}

// Returns false for a message of another type and leaves it unchanged.
bool EffectValveDrive::StoreEffectMessage(google::protobuf::Message& message) const
{
    auto* own = dynamic_cast<TavuProtocolMessage::ValveDriveEffect*>(&message);
    if (own == nullptr)
        return false;
    Store(*own);
    return true;
}

bool EffectValveDrive::RecallEffectMessage(const google::protobuf::Message& message)
{
    // The type is checked before anything is recalled, so a foreign message gives false and the
    // effect keeps its parameters.
    const auto* own = dynamic_cast<const TavuProtocolMessage::ValveDriveEffect*>(&message);
    if (own == nullptr)
        return false;
    Recall(*own);
    return true;
}
} // namespace Quorvane
