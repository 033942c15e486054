/*
 * Computes the parameter block of a guitar amplifier with tone controls, a four-band parametric
 * equaliser and a cabinet with air taps. Model and cabinet numbers select rows of constant tables,
 * and the controls, read with their modulation, scale or shape those values on every tick. The
 * plain parameters live in a table, while the four bands are child objects with their own
 * processing and storage, and the tone mode is a shown text derived from the amp type. Value
 * changes of three parameters update what is enabled or shown; they write nothing to the block.
 */
#include "SubRate/Fx/GuitarAmp/EffectGuitarAmp.h"

#include "Parameter/Descriptors/GainParameterDescriptors.h"
#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "Parameter/ScaledValueParameterDescriptor.h"
#include "SubRate/Fx/BassAmp/BassAmpCoeffs.h"
#include "SubRate/Fx/Util/EffectFixedPoint.h"
#include "Util/FixedPoint.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Quorvane
{
namespace EffectGuitarAmpImpl
{
// Built on first use and shared by every instance.
struct GuitarAmpDescriptors
{
    GuitarAmpParameterDescriptor ampType;
    MinusInfinityGainDecibelParameterDescriptor volume{"GuitarAmp Volume", 12.0f, true};
    StringParameterDescriptor toneMode{"GuitarAmp Tone Mode", 9};
    LinearFrequencyParameterDescriptor<1> band1{"Guitar Amp EQ Band1", 20.0f, 1000.0f, true};
    LinearFrequencyParameterDescriptor<1> band2{"Guitar Amp EQ Band2", 50.0f, 10000.0f, true};
    LinearFrequencyParameterDescriptor<1> band3{"Guitar Amp EQ Band3", 300.0f, 10000.0f, true};
    LinearFrequencyParameterDescriptor<1> band4{"Guitar Amp EQ Band4", 500.0f, 20000.0f, true};
};
// The descriptors are built together on the first call; the effect's constructor takes the tone
// mode and band descriptors from here directly.
GuitarAmpDescriptors* GetGuitarAmpDescriptors()
{
    static GuitarAmpDescriptors descriptors;
    return &descriptors;
}
constinit const SharedInstance<GuitarAmpParameterDescriptor> kAmpTypeDescriptor{
    [] { return &GetGuitarAmpDescriptors()->ampType; }};
constinit const SharedInstance<MinusInfinityGainDecibelParameterDescriptor> kVolumeDescriptor{
    [] { return &GetGuitarAmpDescriptors()->volume; }};

constexpr const char* kCutText = "Cut";
constexpr const char* kPresenceText = "Presence";
// With 23 fraction bits a length of 127 becomes 1065353216, well inside the 32-bit word.
constexpr float kMaxAirTapLength = 127.0f;
constexpr int kLengthFractionBits = 23;

// The first-order high-pass (1 + p) / 2 x (1 - z^-1) / (1 - p z^-1) with
// its shift fixed at 0.
FirstOrderFilterCoeffs LowCutRecord(float pole)
{
    // Zeroes the whole record first, which also sets the shift to 0.
    FirstOrderFilterCoeffs record{};
    record.b0 = FloatToQ31((1.0f + pole) / 2.0f);
    // The exact negative of b0, so the two cancel for a constant input and no offset gets through.
    // With a pole of 0.9 the words stand for 0.95, -0.95 and 0.9, and the gain at the top of the
    // band is 1.
    record.b1 = -record.b0;
    // Holds the pole with its own sign, as the field is the negated feedback coefficient.
    record.minusA1 = FloatToQ31(pole);
    return record;
}

// Conversion named by the Volume row. The range reaches +12 dB, a gain of about 3.98, so the word
// uses 29 fraction bits, which hold values up to just under 4; Q31 would stop at 1.
int32_t VolumeQ29(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    return EffectFixedPoint::FloatToFixed(EffectWord::Level(parameter, data), 29);
}

// Reads a percentage with its modulation as a fraction, so 75 gives 0.75.
float Fraction(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    return PercentFraction(parameter.GetValueWithModulationsQ14(data));
}

// The message has four separate band fields and no list, so the index is mapped by hand. Asking
// for a mutable band also marks it as present in the message. An index other than 0 to 2 lands on
// band 4.
TavuProtocolMessage::GuitarAmpEffect::GuitarAmpPeq* MutableBand(TavuProtocolMessage::GuitarAmpEffect& message,
                                                                int band)
{
    switch (band)
    {
    case 0:
        return message.mutable_eq_band1();
    case 1:
        return message.mutable_eq_band2();
    case 2:
        return message.mutable_eq_band3();
    default:
        return message.mutable_eq_band4();
    }
}

// Reading counterpart of the function above. An absent band comes back as protobuf's default
// message, so the caller needs no check.
const TavuProtocolMessage::GuitarAmpEffect::GuitarAmpPeq&
BandOf(const TavuProtocolMessage::GuitarAmpEffect& message, int band)
{
    switch (band)
    {
    case 0:
        return message.eq_band1();
    case 1:
        return message.eq_band2();
    case 2:
        return message.eq_band3();
    default:
        return message.eq_band4();
    }
}

constexpr int kVolumeOffset = offsetof(GuitarAmpAudioRateParams, volume);
// Rows before "Tone Mode", before the bands and after them.
constexpr int kRowsBeforeToneMode = 6;
// The three counts must add up to the rows of the table, 6 + 2 + 3 = 11. A new row needs the count
// of its group raised, or the later groups start at the wrong row.
constexpr int kRowsBeforeBands = 2;
constexpr int kRowsAfterBands = 3;
} // namespace EffectGuitarAmpImpl

// Built from the names in their order, so an inserted name would shift the stored number of those
// after it.
constinit const GuitarAmpParameterDescriptor::StorageConverter
    GuitarAmpParameterDescriptor::sStorageConverter{kNames};

GuitarAmpParameterDescriptor::GuitarAmpParameterDescriptor()
    : FixedStringListParameterDescriptor("GuitarAmp Type", kNames, kNumTypes, &sStorageConverter)
{
}

constinit const StereoGuitarCabinetParameterDescriptor::StorageConverter
    StereoGuitarCabinetParameterDescriptor::sStorageConverter{kNames};

StereoGuitarCabinetParameterDescriptor::StereoGuitarCabinetParameterDescriptor()
    : FixedStringListParameterDescriptor("StereoGuitarCabinet Type", kNames, kNumTypes, &sStorageConverter)
{
}

constinit const SharedInstance<StereoGuitarCabinetParameterDescriptor>
    StereoGuitarCabinetParameterDescriptor::Instance{
        []
        {
            static StereoGuitarCabinetParameterDescriptor descriptor;
            return &descriptor;
        }};

// The tables go into the block as listed: they are a contract with the DSP.
const EffectGuitarAmp::Model EffectGuitarAmp::kModels[kNumTypes] = {
#include "SubRate/Fx/GuitarAmp/GuitarAmpModels.inc"
};
// A model names its curve by row number; the points across a row run with the bass control.
const float EffectGuitarAmp::kBassCurves[kNumBassCurves][kToneCurvePoints] = {
#include "SubRate/Fx/GuitarAmp/GuitarAmpBassCurves.inc"
};
// Indexed by the cabinet type value, so the rows must follow the order of the cabinet names.
const GuitarCabinetModel EffectGuitarAmp::kCabinets[kNumCabinets] = {
#include "SubRate/Fx/GuitarAmp/GuitarAmpCabinets.inc"
};

// Scales the two taps of a cabinet by the air amount plus one half. At 50 percent the factor is 1
// and the table values apply as listed; at 100 percent it is 1.5.
GuitarCabinetAirWords EffectGuitarAmp::CalcAirWords(int cabinet, float air)
{
    using namespace EffectGuitarAmpImpl;
    // Zero is a case of its own: the factor would still be 0.5 there and the taps would be heard.
    // Just above 0 the gains therefore begin at half their table values.
    if (air == 0.0f)
        return {0, 0, 0, 0};
    const GuitarCabinetModel& c = kCabinets[std::clamp(cabinet, 0, kNumCabinets - 1)];
    const float s = air + 0.5f;
    // Gains and lengths grow by the same factor, and the lengths are capped before conversion: a
    // listed length of 100 at full air would be 150 and becomes 127.
    return {FloatToQ31(s * c.tap1Gain), FloatToQ31(s * c.tap2Gain),
            EffectFixedPoint::FloatToUnsignedFixed(std::min(kMaxAirTapLength, s * c.tap1Length),
                                                   kLengthFractionBits),
            EffectFixedPoint::FloatToUnsignedFixed(std::min(kMaxAirTapLength, s * c.tap2Length),
                                                   kLengthFractionBits)};
}

// --- bands ---------------------------------------------------------------

EffectGuitarAmp::PeqParameters::PeqParameters(const char* name,
                                              const ParameterDescriptor* frequencyDescriptor, float defaultHz,
                                              float defaultQ, float defaultGainDb)
    : ServerObject(name)
{
    // Frequencies are held as whole hertz, while Q and gain below are held in tenths, so a Q of
    // 2.5 becomes 25 and -13 dB becomes -130.
    RegisterParameter(mFrequency, "Frequency", frequencyDescriptor,
                      ParameterValue(static_cast<int32_t>(std::lround(defaultHz))), Enabled);
    RegisterParameter(mQ, "Q", &EQMajorParameterDescriptors::QInstance.Get(),
                      ParameterValue(static_cast<int32_t>(std::lround(defaultQ * 10.0f))), Enabled);
    RegisterParameter(mGain, "Gain", &EQMajorParameterDescriptors::GainInstance.Get(),
                      ParameterValue(static_cast<int32_t>(std::lround(defaultGainDb * 10.0f))), Enabled);
}

// Turns one band's three controls into a biquad record in the block. The band number must be 0 to
// 3, as it indexes the block's array unchecked.
void EffectGuitarAmp::PeqParameters::Process(int band, const ModulationSourceData* data,
                                             EffectBaseAudioRateParams* block) const
{
    const float hz = static_cast<float>(mFrequency.GetValueWithModulationsQ14(data)) / 16384.0f;
    // The divisor is 16384 x 10, for the Q14 scale and the tenths together: a held value of 5
    // arrives as 81920 and gives a Q of 0.5.
    const float q = static_cast<float>(mQ.GetValueWithModulationsQ14(data)) / 163840.0f;
    const float gain =
        GainDecibelParameterDescriptor::CalculateLinearGain(mGain.GetValueWithModulationsQ14(data));
    // Frequency and Q can both be modulated, so the frequency terms are computed on each call and
    // not kept.
    const BiquadFilterCoeffs section =
        EQUtil::PeakingEQ::CalculateCoeffs(EQUtil::PeakingEQ::CalculateFrequencyInfo(hz, q), gain);
    reinterpret_cast<GuitarAmpAudioRateParams*>(block)->eqBands[band] = section;
}

// Affects just the enabled state of the controls; the band is still processed while they are
// disabled.
void EffectGuitarAmp::PeqParameters::SetChildrenEnabled(bool enabled)
{
    mFrequency.SetEnabled(enabled);
    mQ.SetEnabled(enabled);
    mGain.SetEnabled(enabled);
}

void EffectGuitarAmp::PeqParameters::Store(TavuProtocolMessage::GuitarAmpEffect::GuitarAmpPeq& message) const
{
    mFrequency.StoreParameter(message.mutable_eq_fc_hz());
    mQ.StoreParameter(message.mutable_eq_q());
    mGain.StoreParameter(message.mutable_eq_gain_db());
}

// Reads the same three fields as the store above; a field added to one belongs in the other.
void EffectGuitarAmp::PeqParameters::Recall(const TavuProtocolMessage::GuitarAmpEffect::GuitarAmpPeq& message)
{
    mFrequency.RecallParameter(message.eq_fc_hz());
    mQ.RecallParameter(message.eq_q());
    mGain.RecallParameter(message.eq_gain_db());
}

// --- effect --------------------------------------------------------------

// {member, name, descriptor, default, stored field, block offset, conversion}
const EffectParameterRow EffectGuitarAmp::kRows[] = {
    {EffectMember<&EffectGuitarAmp::mAmpType>, "Amp Type", EffectGuitarAmpImpl::kAmpTypeDescriptor,
     GuitarAmpAudioRateParams::Rm30Tb, Stored(2)},
    {EffectMember<&EffectGuitarAmp::mDrive>, "Drive", PercentParameterDescriptor::UnsignedInstance, 75,
     Stored(3)},
    {EffectMember<&EffectGuitarAmp::mVolume>, "Volume", EffectGuitarAmpImpl::kVolumeDescriptor, -24,
     Stored(12), EffectGuitarAmpImpl::kVolumeOffset, &EffectGuitarAmpImpl::VolumeQ29},
    {EffectMember<&EffectGuitarAmp::mToneBass>, "Tone Bass", PercentParameterDescriptor::UnsignedInstance, 70,
     Stored(4)},
    {EffectMember<&EffectGuitarAmp::mToneMiddle>, "Tone Middle", PercentParameterDescriptor::UnsignedInstance,
     80, Stored(5)},
    {EffectMember<&EffectGuitarAmp::mToneTreble>, "Tone Treble", PercentParameterDescriptor::UnsignedInstance,
     50, Stored(6)},
    // "Tone Mode", a shown text, and then:
    {EffectMember<&EffectGuitarAmp::mToneCutPresence>, "Tone Cut/Presence",
     PercentParameterDescriptor::UnsignedInstance, 40, Stored(7)},
    {EffectMember<&EffectGuitarAmp::mPeqSwitch>, "Parametric EQ On/Off",
     BoolParameterDescriptor::NonModulatableInstance, 0, Stored(13)},
    // the four bands, and then:
    {EffectMember<&EffectGuitarAmp::mCabinetSwitch>, "Cabinet On/Off",
     BoolParameterDescriptor::NonModulatableInstance, 1, Stored(14)},
    {EffectMember<&EffectGuitarAmp::mCabinetType>, "Cabinet Type",
     StereoGuitarCabinetParameterDescriptor::Instance, GuitarAmpAudioRateParams::CabRm30, Stored(15, 1)},
    {EffectMember<&EffectGuitarAmp::mAir>, "Air", PercentParameterDescriptor::UnsignedInstance, 50,
     Stored(15, 2)},
};
// Covers the table rows alone: the tone mode and the four bands are registered separately by the
// constructor.
const EffectParameterTable EffectGuitarAmp::kParameters{kRows};

EffectGuitarAmp::EffectGuitarAmp(const EffectSlotConfiguration& configuration, const Algorithm& algorithm)
    : ParameterTableEffect(configuration, algorithm, WetDryUnipolar, 100, FeatureAll),
      mBand1("EQ Band 1", &EffectGuitarAmpImpl::GetGuitarAmpDescriptors()->band1, 40.0f, 0.5f, 12.0f),
      mBand2("EQ Band 2", &EffectGuitarAmpImpl::GetGuitarAmpDescriptors()->band2, 1000.0f, 2.5f, 0.0f),
      mBand3("EQ Band 3", &EffectGuitarAmpImpl::GetGuitarAmpDescriptors()->band3, 3400.0f, 1.0f, 3.0f),
      mBand4("EQ Band 4", &EffectGuitarAmpImpl::GetGuitarAmpDescriptors()->band4, 11000.0f, 5.0f, -13.0f),
      mBands{&mBand1, &mBand2, &mBand3, &mBand4}
{
    using namespace EffectGuitarAmpImpl;
    // The rows go in as three groups, starting at rows 0, 6 and 8, so that the tone mode and the
    // bands take their places between them in the child list.
    RegisterParameterRows(0, kRowsBeforeToneMode);
    // Starts as Cut and disabled, since it is there to be read; the amp type sets its text.
    RegisterParameter(mToneMode, "Tone Mode", &GetGuitarAmpDescriptors()->toneMode, ParameterValue(kCutText),
                      Disabled);
    RegisterParameterRows(kRowsBeforeToneMode, kRowsBeforeBands);
    for (PeqParameters* band : mBands)
        AddChildObject(band);
    RegisterParameterRows(kRowsBeforeToneMode + kRowsBeforeBands, kRowsAfterBands);
    // These three calls bring the text and the enabled states into line with the defaults: the
    // equaliser starts off, so its bands are disabled, and the cabinet starts on.
    ChangeAmpTypeEnabled();
    ChangeP4EQEnabled();
    ChangeCabinetEnabled();
}

// The index is looked up anew for each band, because taking one out moves those behind it.
EffectGuitarAmp::~EffectGuitarAmp()
{
    // The bands are members: they leave the child list before they go.
    for (PeqParameters* band : mBands)
        RemoveChildObject(GetIndexOfChildObject(band), 1, false);
}

// Handles just the parameters that other controls depend on. Changes to the rest need nothing
// here, as the next tick reads them.
void EffectGuitarAmp::HandleChildValueChanged(Object* child, ChangeType /*changeType*/)
{
    if (child == &mPeqSwitch)
        ChangeP4EQEnabled();
    else if (child == &mCabinetSwitch)
        ChangeCabinetEnabled();
    else if (child == &mAmpType)
        ChangeAmpTypeEnabled();
}

void EffectGuitarAmp::ChangeP4EQEnabled()
{
    // The test is for exactly 1, the same as on the tick, so the shown state and the block's
    // switch agree.
    for (PeqParameters* band : mBands)
        band->SetChildrenEnabled(mPeqSwitch.GetInt() == 1);
}

void EffectGuitarAmp::ChangeCabinetEnabled()
{
    const bool on = mCabinetSwitch.GetInt() == 1;
    // Type and air mean something only with a cabinet in the path, so they follow its switch.
    mCabinetType.SetEnabled(on);
    mAir.SetEnabled(on);
}

// The text the tone mode shows: an internal change, no undo step.
void EffectGuitarAmp::ChangeAmpTypeEnabled()
{
    using namespace EffectGuitarAmpImpl;
    // Uses the same clamp as the tick, so the text matches the model that is actually processed.
    const bool presence = kModels[std::clamp(mAmpType.GetInt(), 0, kNumTypes - 1)].presence;
    mToneMode.SetValue(ParameterValue(presence ? kPresenceText : kCutText), ChangeTypeInternal, false);
}

void EffectGuitarAmp::DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block)
{
    using namespace EffectGuitarAmpImpl;
    auto* p = reinterpret_cast<GuitarAmpAudioRateParams*>(block);
    // Volume is the one row with a block offset; the words below need more than one value or a
    // model's table row.
    WriteParameterWords(data, block);

    // Both numbers are clamped once and then used for the table lookups as well as the block, so
    // the tables and the block describe the same model and cabinet.
    const int m = std::clamp(mAmpType.GetInt(), 0, kNumTypes - 1);
    const int k = std::clamp(mCabinetType.GetInt(), 0, kNumCabinets - 1);
    const Model& model = kModels[m];

    p->ampType = static_cast<uint8_t>(m);
    p->modelLevelWord = model.levelWord;
    p->modelFlag = model.flag;

    const float d = Fraction(mDrive, data);
    // The squared control is scaled by a power of two from the model: 75 percent gives 0.5625, and
    // an exponent of 4 would make that 9. The product is then split into an exponent and a
    // mantissa word.
    const DriveWords drive = CalcDriveWords(d * d * std::ldexp(1.0f, model.driveExponent));
    p->driveExponent = drive.exponent;
    p->driveMantissa = drive.mantissa;

    // The bass control moves along the model's curve to a frequency in hertz. That becomes the
    // pole of a high-pass, so bass is set by how much low end is cut.
    const float bassHz = InterpolateToneCurve(kBassCurves[std::clamp(model.bassCurve, 0, kNumBassCurves - 1)],
                                              Fraction(mToneBass, data));
    p->bassHighPass = LowCutRecord(CalcToneFilterCoefA(bassHz));

    p->modelMiddleWord = model.middleWord;
    // The middle filter takes one minus the pole, not the pole itself as the high-passes do.
    p->middleFilterTerm = FloatToQ31(1.0f - CalcToneFilterCoefA(model.middleHz));
    const float middle = Fraction(mToneMiddle, data);
    // The model chooses the feel of the knob: the default of 80 percent gives 0.8 when linear and
    // 0.64 when squared.
    p->middleAmount = FloatToQ31(model.middleSquared ? middle * middle : middle);

    const float treble = Fraction(mToneTreble, data);
    // Same choice for treble, with its own flag: 50 percent gives 0.5 or 0.25.
    p->trebleAmount = FloatToQ31(model.trebleSquared ? treble * treble : treble);

    // A cut control rises fast from 0, a presence control slowly.
    const float cut = Fraction(mToneCutPresence, data);
    // Both curves run from 0 to 1. At the default of 40 percent presence gives 0.16 and cut gives
    // 0.8 - 0.16 = 0.64.
    p->cutPresenceAmount = FloatToQ31(model.presence ? cut * cut : 2.0f * cut - cut * cut);

    p->peqOn = mPeqSwitch.GetInt() == 1 ? 1 : 0;
    // Every band every tick, on or off: switching on needs no catching up.
    for (int band = 0; band < kNumBands; ++band)
        mBands[band]->Process(band, data, block);

    // The cabinet words below are written whether or not it is on, as with the bands.
    p->cabinetOn = mCabinetSwitch.GetInt() == 1 ? 1 : 0;
    p->cabinetType = static_cast<uint8_t>(k);
    p->cabinetLevelWord = kCabinets[k].levelWord;

    // Uses the clamped cabinet number, so the taps belong to the same cabinet as the level and the
    // low cut.
    const GuitarCabinetAirWords air = CalcAirWords(k, Fraction(mAir, data));
    p->airTap1Gain = air.tap1Gain;
    p->airTap2Gain = air.tap2Gain;
    p->airTap1Length = air.tap1Length;
    p->airTap2Length = air.tap2Length;

    // Same high-pass form as the bass control, but at a fixed frequency for the cabinet.
    p->cabinetLowCut = LowCutRecord(CalcToneFilterCoefA(kCabinets[k].lowCutHz));
}

// The table writes its own rows, and the bands then fill their separate fields. The tone mode is
// not stored, since it follows from the amp type.
void EffectGuitarAmp::Store(TavuProtocolMessage::GuitarAmpEffect& message) const
{
    StoreParameters(message);
    for (int band = 0; band < kNumBands; ++band)
        mBands[band]->Store(*EffectGuitarAmpImpl::MutableBand(message, band));
}

// Mirrors the store. Bands are recalled whether or not the equaliser is on, so their settings
// survive while it is off.
void EffectGuitarAmp::Recall(const TavuProtocolMessage::GuitarAmpEffect& message)
{
    RecallParameters(message);
    for (int band = 0; band < kNumBands; ++band)
        mBands[band]->Recall(EffectGuitarAmpImpl::BandOf(message, band));
}
} // namespace Quorvane
