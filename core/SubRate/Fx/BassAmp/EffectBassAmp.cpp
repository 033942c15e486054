/*
 * Turns the bass amp's parameters into the coefficient block that the audio DSP reads. Each
 * sub-rate pass first writes the table-driven words, then uses the amp model number to pick
 * constants, the tone path and the fixed bands. Models 0 to 7 blend shelves and a middle band
 * through WriteShelfTone, while 8 and 9 use WriteOwnTone. The model data are constant tables
 * shared by all instances, as are the shelf frequency terms, which are built once. A change of the
 * amp type also switches which controls are enabled.
 */
#include "SubRate/Fx/BassAmp/EffectBassAmp.h"

#include "Parameter/Descriptors/GainParameterDescriptors.h"
#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "Parameter/ScaledValueParameterDescriptor.h"
#include "SubRate/Fx/Util/EffectFixedPoint.h"
#include "Util/FixedPoint.h"

#include <algorithm>
#include <cmath>

namespace Quorvane
{
namespace EffectBassAmpImpl
{
// Built on first use and shared by every instance.
struct BassAmpDescriptors
{
    BassAmpParameterDescriptor ampType;
    BassAmpParameterDescriptor2 cabinetType;
    ScaledValueParameterDescriptor<1> midRangeType{"Bass amp mid range type", 0.0f, 4.0f, nullptr, true};
};
BassAmpDescriptors* GetBassAmpDescriptors()
{
    static BassAmpDescriptors descriptors;
    return &descriptors;
}
// The wrapper holds only a function and is initialized at compile time, so the parameter rows can
// refer to it during static initialization. The descriptor itself is built when the function first
// runs.
constinit const SharedInstance<BassAmpParameterDescriptor> kAmpTypeDescriptor{
    [] { return &GetBassAmpDescriptors()->ampType; }};
constinit const SharedInstance<BassAmpParameterDescriptor2> kCabinetTypeDescriptor{
    [] { return &GetBassAmpDescriptors()->cabinetType; }};
constinit const SharedInstance<ScaledValueParameterDescriptor<1>> kMidRangeTypeDescriptor{
    [] { return &GetBassAmpDescriptors()->midRangeType; }};

constexpr float kInputHighPassHz = 80.0f;
// Models up to 6 have no drive; 7, 8 and 9 do.
constexpr int kLastModelWithoutDrive = static_cast<int>(AmpType::Classic);

// Full-scale b0 with all other terms 0 lets the signal through unchanged, apart from Q31 full
// scale being one step below 1.
FirstOrderFilterCoeffs PassThroughRecord()
{
    FirstOrderFilterCoeffs record{};
    record.b0 = kQ31Max;
    return record;
}

// 10^(dB/20) of a table gain, through the gain descriptor's table.
float TableGain(float gainDb)
{
    return GainDecibelParameterDescriptor::CalculateLinearGain(
        SaturatingFloatToInt32(gainDb * 10.0f * 16384.0f));
}

// |2x - 1|: how far a control sits from its flat middle.
int32_t DistanceFromMiddleQ31(float x)
{
    return FloatToQ31(std::fabs(2.0f * x - 1.0f));
}

constexpr int kVolumeOffset = offsetof(BassAmpAudioRateParams, volume);
} // namespace EffectBassAmpImpl

constinit const BassAmpParameterDescriptor::StorageConverter BassAmpParameterDescriptor::sStorageConverter{
    kNames};

BassAmpParameterDescriptor::BassAmpParameterDescriptor()
    : FixedStringListParameterDescriptor("Amp Type", kNames, kNumBassAmpTypes, &sStorageConverter)
{
}

constinit const BassAmpParameterDescriptor2::StorageConverter BassAmpParameterDescriptor2::sStorageConverter{
    kNames};

BassAmpParameterDescriptor2::BassAmpParameterDescriptor2()
    : FixedStringListParameterDescriptor("Cabinet Type", kNames, kNumCabinets, &sStorageConverter)
{
}

// The tables go into the block as listed: they are a contract with the DSP.
const EffectBassAmp::Model EffectBassAmp::kModels[kNumBassAmpTypes] = {
#include "SubRate/Fx/BassAmp/BassAmpModels.inc"
};
// Indexed by the model number less kNumShelfModels, so entry 0 belongs to model 8.
const EffectBassAmp::ToneStack EffectBassAmp::kToneStacks[kNumBassAmpTypes - kNumShelfModels] = {
#include "SubRate/Fx/BassAmp/BassAmpToneStacks.inc"
};
// Indexed by model, then by the half of the middle control (0 below 50 %, 1 from 50 %), then by
// mid range type.
const BassAmpPeqBand EffectBassAmp::kMiddleBands[kNumShelfModels][2][kNumMidRangeTypes] = {
#include "SubRate/Fx/BassAmp/BassAmpMiddleBands.inc"
};
const BassAmpPeqBand EffectBassAmp::kFixedBands[kNumBassAmpTypes][kNumFixedBands] = {
#include "SubRate/Fx/BassAmp/BassAmpFixedBands.inc"
};
// Replaces fixed band 0 of the Classic model, the one fixed band that follows the mid range type.
const BassAmpPeqBand EffectBassAmp::kModel6Band1[kNumMidRangeTypes] = {
#include "SubRate/Fx/BassAmp/BassAmpModel6Band1.inc"
};
const int32_t EffectBassAmp::kCabinetLevels[BassAmpParameterDescriptor2::kNumCabinets] = {
#include "SubRate/Fx/BassAmp/BassAmpCabinetLevels.inc"
};

// The frequency terms depend only on the constant corner frequencies in kModels, so they are
// computed on the first call and shared. Only the gain part of a shelf is left for each pass.
const EffectBassAmp::ShelfTerms& EffectBassAmp::GetShelfTerms()
{
    struct Terms
    {
        ShelfTerms terms;
        Terms()
        {
            for (int m = 0; m < kNumShelfModels; ++m)
            {
                terms.low[m] = EQUtil::OrfanidisLowShelvingEQ::CalculateFrequencyInfo(kModels[m].lowShelfHz);
                terms.high[m] =
                    EQUtil::OrfanidisHighShelvingEQ::CalculateFrequencyInfo(kModels[m].highShelfHz);
            }
        }
    };
    static const Terms built;
    return built.terms;
}

// {member, name, descriptor, default, stored field, block offset, conversion}
const EffectParameterRow EffectBassAmp::kRows[] = {
    {EffectMember<&EffectBassAmp::mAmpType>, "Amp Type", EffectBassAmpImpl::kAmpTypeDescriptor,
     static_cast<int>(AmpType::Valve2), Stored(2)},
    {EffectMember<&EffectBassAmp::mDrive>, "Drive", PercentParameterDescriptor::UnsignedInstance, 50,
     Stored(11)},
    {EffectMember<&EffectBassAmp::mVolume>, "Volume", VolumeParameterDescriptor::Instance, -91, Stored(10),
     EffectBassAmpImpl::kVolumeOffset, &EffectWord::LevelQ31},
    {EffectMember<&EffectBassAmp::mBass>, "Bass", PercentParameterDescriptor::UnsignedInstance, 60,
     Stored(3)},
    {EffectMember<&EffectBassAmp::mMiddle>, "Middle", PercentParameterDescriptor::UnsignedInstance, 50,
     Stored(4)},
    {EffectMember<&EffectBassAmp::mMidRangeType>, "Mid Range Type",
     EffectBassAmpImpl::kMidRangeTypeDescriptor, 2, Stored(5)},
    {EffectMember<&EffectBassAmp::mTreble>, "Treble", PercentParameterDescriptor::UnsignedInstance, 70,
     Stored(6)},
    {EffectMember<&EffectBassAmp::mPresence>, "Presence", PercentParameterDescriptor::UnsignedInstance, 80,
     Stored(7)},
    {EffectMember<&EffectBassAmp::mCabinetSwitch>, "Cabinet Switch",
     BoolParameterDescriptor::ModulatableInstance, 1, Stored(8)},
    {EffectMember<&EffectBassAmp::mCabinetType>, "Cabinet Type", EffectBassAmpImpl::kCabinetTypeDescriptor,
     BassAmpAudioRateParams::Studio1x15, Stored(9)},
};
// Only the Volume row carries a block offset and a conversion. The other rows give a name, a
// default and a stored field; DoProcessSubRate reads their values and derives the words itself.
const EffectParameterTable EffectBassAmp::kParameters{kRows};

EffectBassAmp::EffectBassAmp(const EffectSlotConfiguration& configuration, const Algorithm& algorithm)
    : ParameterTableEffect(configuration, algorithm, WetDryUnipolar, 100, FeatureAll),
      mShelfTerms(GetShelfTerms())
{
    RegisterParameters();
    // The default model, Valve 2, has no drive, so the enablement must be set once here and not
    // wait for the first change of the amp type.
    ChangeEnabled();
}

void EffectBassAmp::HandleChildValueChanged(Object* child, ChangeType /*changeType*/)
{
    if (child == &mAmpType)
        ChangeEnabled();
}

// Drive and the mid range choice exclude each other: Classic (6) enables the mid range, Studio
// Combo (7) enables Drive.
void EffectBassAmp::ChangeEnabled()
{
    const bool drive = mAmpType.GetInt() > EffectBassAmpImpl::kLastModelWithoutDrive;
    mDrive.SetEnabled(drive);
    mMidRangeType.SetEnabled(!drive);
}

int EffectBassAmp::GetMidRangeType(const ModulationSourceData* data) const
{
    // Modulation can push the value past the ends, and the result indexes the band tables, so it
    // is kept to 0..4.
    return std::clamp(mMidRangeType.GetValueWithModulations(data), 0, kNumMidRangeTypes - 1);
}

void EffectBassAmp::DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block)
{
    using namespace EffectBassAmpImpl;
    auto* p = reinterpret_cast<BassAmpAudioRateParams*>(block);
    WriteParameterWords(data, block);

    // Both numbers index the constant tables below, so they are clamped before use. They are read
    // without modulation.
    const int m = std::clamp(mAmpType.GetInt(), 0, kNumBassAmpTypes - 1);
    const int k = std::clamp(mCabinetType.GetInt(), 0, BassAmpParameterDescriptor2::kNumCabinets - 1);
    const Model& model = kModels[m];
    const bool ownToneStack = m >= kNumShelfModels;

    p->modelWord8 = model.word8;
    p->cabinetType = static_cast<uint8_t>(k);
    p->modelWord64 = m <= kLastModelWithoutDrive ? 2 : 0;

    // Models 8 and 9 get the 80 Hz high-pass. The others get a neutral filter as well as a cleared
    // switch, so no coefficients from an earlier model stay in the block.
    p->inputHighPass = ownToneStack ? ToneHpfCoeffs(kInputHighPassHz) : PassThroughRecord();
    p->inputHighPassOn = ownToneStack ? 1 : 0;

    const float d = PercentFraction(mDrive.GetValueWithModulationsQ14(data));
    // The control is squared, which gives finer steps at the low end. At 50 % with a factor of 1
    // the gain is 64 x 0.25 = 16, stored as exponent 5 and mantissa 2^30. At 0 % both words are 0.
    const DriveWords drive = CalcDriveWords(static_cast<float>(64 * model.driveFactor) * d * d);
    p->driveExponent = drive.exponent;
    p->driveMantissa = drive.mantissa;
    // The drive words are written for every model; this flag tells the models that have a drive
    // stage from those that don't.
    p->driveStage = m > kLastModelWithoutDrive ? 1 : 0;

    const float presence = PercentFraction(mPresence.GetValueWithModulationsQ14(data));
    // Squared like the drive: 80 % gives 0.64.
    p->presenceAmount = FloatToQ31(presence * presence);

    // Both paths fill the same fields: the three filters, their amounts and the middle level. A
    // field added to one must be added to the other, or it keeps its value from the model used
    // before.
    if (ownToneStack)
        WriteOwnTone(data, p, m);
    else
        WriteShelfTone(data, p, m);

    const int midRangeType = GetMidRangeType(data);
    for (int band = 0; band < kNumFixedBands; ++band)
    {
        const BassAmpPeqBand& b = m == static_cast<int>(AmpType::Classic) && band == 0
                                      ? kModel6Band1[midRangeType]
                                      : kFixedBands[m][band];
        p->fixedBands[band] = CalcBassAmpPeqCoeffs(b.hz, b.width, b.gainDb);
    }

    p->modelWord24 = model.word24;
    // The cabinet's type and level are written even when the cabinet is switched off.
    p->cabinetLevel = kCabinetLevels[k];
    p->cabinetOn = mCabinetSwitch.GetValueWithModulations(data) != 0 ? 1 : 0;
}

// Models 0..7: each control picks the cut or the boost filter by its half
// and blends it in by its distance from the middle.
void EffectBassAmp::WriteShelfTone(const ModulationSourceData* data, BassAmpAudioRateParams* p, int m) const
{
    using namespace EffectBassAmpImpl;
    const Model& model = kModels[m];

    const float bass = PercentFraction(mBass.GetValueWithModulationsQ14(data));
    // The filter changes between cut and boost at exactly 50 %, where the amount is 0, so the
    // change makes no jump. At 60 % the boost filter is used with an amount of |2 x 0.6 - 1| =
    // 0.2.
    p->bass = EQUtil::OrfanidisLowShelvingEQ::CalculateCoeffs(
        mShelfTerms.low[m], TableGain(model.lowShelfGainDb[bass < 0.5f ? 0 : 1]));
    p->bassAmount = DistanceFromMiddleQ31(bass);

    const float middle = PercentFraction(mMiddle.GetValueWithModulationsQ14(data));
    const BassAmpPeqBand& band = kMiddleBands[m][middle < 0.5f ? 0 : 1][GetMidRangeType(data)];
    p->middle = CalcBassAmpPeqCoeffs(band.hz, band.width, band.gainDb);
    p->middleAmount = DistanceFromMiddleQ31(middle);
    // Here the control acts through middleAmount, so the level stays at full scale. WriteOwnTone
    // uses these two fields the other way round.
    p->middleLevel = kQ31Max;

    const float treble = PercentFraction(mTreble.GetValueWithModulationsQ14(data));
    p->treble = EQUtil::OrfanidisHighShelvingEQ::CalculateCoeffs(
        mShelfTerms.high[m], TableGain(model.highShelfGainDb[treble < 0.5f ? 0 : 1]));
    p->trebleAmount = DistanceFromMiddleQ31(treble);
}

// Models 8 and 9: a bass high-pass following its curve, a fixed middle
// low-pass and a treble high-pass, the controls as levels.
void EffectBassAmp::WriteOwnTone(const ModulationSourceData* data, BassAmpAudioRateParams* p, int m) const
{
    const ToneStack& stack = kToneStacks[m - kNumShelfModels];

    const float bass = PercentFraction(mBass.GetValueWithModulationsQ14(data));
    // The curve holds corner frequencies in Hz over 30 equal intervals, so 60 % reads point 18.
    // The control moves the corner only, which is why the amount stays at full scale.
    p->bass = ToneHpfCoeffs(InterpolateToneCurve(stack.bassCurve, bass));
    p->bassAmount = kQ31Max;

    // The one-pole low-pass in the biquad's place.
    const float pole = CalcToneFilterCoefA(stack.middleHz);
    // The factor 1 - pole makes the gain exactly 1 at 0 Hz.
    const FirstOrderFilterCoeffs lowPass = EQUtil::GenerateFixedCoeffs(1.0f - pole, 0.0f, pole);
    // Clearing the record first leaves the second-order terms at 0, so the biquad behaves as a
    // first-order filter. The shift has to be copied with the coefficients because they are scaled
    // by it.
    p->middle = BiquadFilterCoeffs{};
    p->middle.shift = lowPass.shift;
    p->middle.b0 = lowPass.b0;
    p->middle.b1 = lowPass.b1;
    p->middle.minusA1 = lowPass.minusA1;
    p->middleAmount = stack.middleWord;
    // The control is a plain level on the fixed low-pass, while middleAmount carries the model's
    // constant.
    p->middleLevel = FloatToQ31(PercentFraction(mMiddle.GetValueWithModulationsQ14(data)));

    const float treble = PercentFraction(mTreble.GetValueWithModulationsQ14(data));
    p->treble = ToneHpfCoeffs(stack.trebleHighPassHz);
    // The model chooses the control's taper: 70 % gives 0.49 when squared and 0.7 otherwise.
    p->trebleAmount = FloatToQ31(stack.trebleSquared ? treble * treble : treble);
}
} // namespace Quorvane
