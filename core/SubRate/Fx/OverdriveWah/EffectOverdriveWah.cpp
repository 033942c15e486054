/*
 * Computes the audio-rate block of an overdrive with a wah stage and three EQ bands, and stores
 * and recalls its settings. On each pass the parameter table writes the drive, direct mix and
 * level words; DoProcessSubRate then adds what needs more than one value or a lookup: wah switch
 * and position, drive type, voicing filters and speaker switch. The low and mid bands are child
 * objects that read their own parameters and write their own coefficients into the same block. The
 * voicing filters are fixed, so they are calculated once at start-up and copied by index. The wah
 * switch and the pedal carry state between passes, which DoEnable clears.
 */
#include "SubRate/Fx/OverdriveWah/EffectOverdriveWah.h"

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
namespace EffectOverdriveWahImpl
{
// One set shared by all effects of this class. It lives in a function-local static, so it is built
// on first use and the bands can keep using plain pointers to its members.
struct OverdriveWahDescriptors
{
    OverdriveWahParameterDescriptor driverMode{"Drive Mode"};
    // The range begins at 1 percent, so unlike the other percentages here the drive does not go
    // down to 0.
    PercentParameterDescriptor drive{"Overdrive Wah Drive", 1.0f, 100.0f, true};
    LinearFrequencyParameterDescriptor<1> lowCutoff{"Low Eq Cutoff", 20.0f, 1000.0f, true};
    LinearFrequencyParameterDescriptor<1> mid1Cutoff{"Mid Eq 1 Cutoff", 300.0f, 10000.0f, true};
    LinearFrequencyParameterDescriptor<1> mid2Cutoff{"Mid Eq 2 Cutoff", 500.0f, 20000.0f, true};
};
OverdriveWahDescriptors* GetOverdriveWahDescriptors()
{
    static OverdriveWahDescriptors descriptors;
    return &descriptors;
}
constinit const SharedInstance<OverdriveWahParameterDescriptor> kOverdriveWahDriverMode{
    [] { return &GetOverdriveWahDescriptors()->driverMode; }};
constinit const SharedInstance<PercentParameterDescriptor> kOverdriveWahDrive{
    [] { return &GetOverdriveWahDescriptors()->drive; }};

// The fixed voicing: {Hz, Q, dB} of S1 to S6.
struct OverdriveWahVoicingBand
{
    float frequency;
    float q;
    float gainDb;
};
// Bands 0 and 1 serve each drive type. Bands 2 and 3 share frequency and Q and differ only in
// gain, 6 against 9 dB, as do 4 and 5 with -12 against -10 dB; the drive type picks one of each
// pair.
constexpr OverdriveWahVoicingBand kOverdriveWahVoicingBands[EffectOverdriveWah::kNumVoicingRecords] = {
    {2000.0f, 3.2f, -7.0f}, {3200.0f, 3.9f, 12.0f},   {5000.0f, 2.2f, 6.0f},
    {5000.0f, 2.2f, 9.0f},  {11800.0f, 1.2f, -12.0f}, {11800.0f, 1.2f, -10.0f},
};

struct OverdriveWahVoicingRecords
{
    BiquadFilterCoeffs records[EffectOverdriveWah::kNumVoicingRecords];

    OverdriveWahVoicingRecords()
    {
        for (int i = 0; i < EffectOverdriveWah::kNumVoicingRecords; ++i)
        {
            const OverdriveWahVoicingBand& band = kOverdriveWahVoicingBands[i];
            // The filter takes a linear gain, so decibels are converted first: -7 dB becomes about
            // 0.447 and 12 dB about 3.98.
            records[i] = EQUtil::PeakingEQ::CalculateCoeffs(
                EQUtil::PeakingEQ::CalculateFrequencyInfo(band.frequency, band.q),
                std::pow(10.0f, band.gainDb / 20.0f));
        }
    }
};
// Written once during start-up, before any effect exists; only read after.
const OverdriveWahVoicingRecords kOverdriveWahVoicing;

// Word 8, the four stage words and the voicing records of a drive type.
struct OverdriveWahDriveTypeRow
{
    int32_t constant;
    // Each row sets exactly one of the first two and exactly one of the last two.
    bool stages[4];
    // Indices into the voicing records, from 0; the chosen records go to block slots 2 and 3.
    int voicing3;
    int voicing4;
};
// Indexed by drive type. Rows 0 and 1 share everything but the last two stage flags, and so do
// rows 2 and 3.
constexpr OverdriveWahDriveTypeRow kOverdriveWahDriveTypes[4] = {
    {0x1CCC0000, {true, false, true, false}, 2, 4},
    {0x1CCC0000, {true, false, false, true}, 2, 4},
    {0x2E140000, {false, true, true, false}, 3, 5},
    {0x2E140000, {false, true, false, true}, 3, 5},
};

// Byte offsets of the words that the table writes without help from DoProcessSubRate.
constexpr int kOverdriveWahDriveWord = offsetof(OverdriveWahAudioRateParams, drive);
constexpr int kOverdriveWahDirectMix = offsetof(OverdriveWahAudioRateParams, directMix);
constexpr int kOverdriveWahLevel = offsetof(OverdriveWahAudioRateParams, level);

float OverdriveWahHertzOfQ14(int32_t q14)
{
    // 100 Hz arrives as 1638400 and leaves as 100.0; fractions of a hertz produced by modulation
    // survive.
    return static_cast<float>(q14) / 16384.0f;
}

int OverdriveWahTenths(float value)
{
    // Rounded rather than cut off, so a product that lands just below a whole tenth does not lose
    // a step. 12 dB becomes 120 and -13 dB becomes -130.
    return static_cast<int>(std::lround(value * 10.0f));
}
} // namespace EffectOverdriveWahImpl

using namespace EffectOverdriveWahImpl;

// --- bands -------------------------------------------------------------------

EffectOverdriveWah::LowEqBand::LowEqBand(const char* name, float defaultFrequency, float defaultGainDb,
                                         const LinearFrequencyParameterDescriptor<1>* frequencyDescriptor)
    : ServerObject(name)
{
    // The units differ: frequency is registered in whole hertz, so 100.0f becomes 100, while gain
    // is registered in tenths of a decibel.
    RegisterParameter(mFrequency, "Frequency", frequencyDescriptor,
                      ParameterValue(static_cast<int>(std::lround(defaultFrequency))), Enabled);
    RegisterParameter(mGain, "Gain", &EQMajorParameterDescriptors::GainInstance.Get(),
                      ParameterValue(OverdriveWahTenths(defaultGainDb)), Enabled);
}

void EffectOverdriveWah::LowEqBand::DoProcessSubRate(const ModulationSourceData* data,
                                                     OverdriveWahAudioRateParams* block)
{
    // Frequency and gain are read with modulation on each pass, so the coefficients have to be
    // calculated afresh here and cannot be cached like the voicing.
    const auto info = EQUtil::OrfanidisLowShelvingEQ::CalculateFrequencyInfo(
        OverdriveWahHertzOfQ14(mFrequency.GetValueWithModulationsQ14(data)));
    block->lowEq = EQUtil::OrfanidisLowShelvingEQ::CalculateCoeffs(
        info, GainDecibelParameterDescriptor::CalculateLinearGain(mGain.GetValueWithModulationsQ14(data)));
}

// The low band's values are fields of the effect message itself, so it takes the whole message; a
// mid band takes a submessage of its own.
void EffectOverdriveWah::LowEqBand::Store(TavuProtocolMessage::OverdriveWahEffect& message) const
{
    mFrequency.StoreParameter(message.mutable_eq_low_freq_hz());
    mGain.StoreParameter(message.mutable_eq_low_gain());
}

void EffectOverdriveWah::LowEqBand::Recall(const TavuProtocolMessage::OverdriveWahEffect& message)
{
    mFrequency.RecallParameter(message.eq_low_freq_hz());
    mGain.RecallParameter(message.eq_low_gain());
}

EffectOverdriveWah::MidEqBand::MidEqBand(const char* name, float defaultFrequency, float defaultQ,
                                         float defaultGainDb,
                                         const LinearFrequencyParameterDescriptor<1>* frequencyDescriptor)
    : ServerObject(name)
{
    RegisterParameter(mFrequency, "Frequency", frequencyDescriptor,
                      ParameterValue(static_cast<int>(std::lround(defaultFrequency))), Enabled);
    RegisterParameter(mQ, "Q", &EQMajorParameterDescriptors::QInstance.Get(),
                      ParameterValue(OverdriveWahTenths(defaultQ)), Enabled);
    RegisterParameter(mGain, "Gain", &EQMajorParameterDescriptors::GainInstance.Get(),
                      ParameterValue(OverdriveWahTenths(defaultGainDb)), Enabled);
}

// Both mid bands share this code, and bandIndex selects the slot: the effect passes 0 for the
// first and 1 for the second. It is not checked here, so it must be a valid index of midEq.
void EffectOverdriveWah::MidEqBand::DoProcessSubRate(const ModulationSourceData* data,
                                                     OverdriveWahAudioRateParams* block, int bandIndex)
{
    // Q is held in tenths, so its Q14 reading is divided by 10 * 16384 = 163840: a Q of 5.0 is 50
    // tenths, reads 819200 and comes back as 5.0.
    const auto info = EQUtil::PeakingEQ::CalculateFrequencyInfo(
        OverdriveWahHertzOfQ14(mFrequency.GetValueWithModulationsQ14(data)),
        static_cast<float>(mQ.GetValueWithModulationsQ14(data)) / 163840.0f);
    block->midEq[bandIndex] = EQUtil::PeakingEQ::CalculateCoeffs(
        info, GainDecibelParameterDescriptor::CalculateLinearGain(mGain.GetValueWithModulationsQ14(data)));
}

void EffectOverdriveWah::MidEqBand::Store(
    TavuProtocolMessage::OverdriveWahEffect::OneMidEqParams& message) const
{
    mFrequency.StoreParameter(message.mutable_freq_hz());
    mQ.StoreParameter(message.mutable_q());
    mGain.StoreParameter(message.mutable_gain_db());
}

void EffectOverdriveWah::MidEqBand::Recall(
    const TavuProtocolMessage::OverdriveWahEffect::OneMidEqParams& message)
{
    mFrequency.RecallParameter(message.freq_hz());
    mQ.RecallParameter(message.q());
    mGain.RecallParameter(message.gain_db());
}

// --- effect ------------------------------------------------------------------

// {member, name, descriptor, default, stored field, block offset, conversion}
// The switch and its mode travel together in `wah_enable` (Store, Recall).
const EffectParameterRow EffectOverdriveWah::kRows[] = {
    {EffectMember<&EffectOverdriveWah::mWahOnOff>, "Wah On/Off", BoolParameterDescriptor::ModulatableInstance,
     0},
    {EffectMember<&EffectOverdriveWah::mWahOnOffModulationMode>, "Wah On/Off Modulation Mode",
     SwitchModulationModeParameterDescriptor::Instance, static_cast<int>(SwitchModulationMode::Momentary)},
    {EffectMember<&EffectOverdriveWah::mSweepRange>, "Sweep Range",
     PercentParameterDescriptor::SignedInstance, -100, Stored(11)},
    {EffectMember<&EffectOverdriveWah::mSweepManual>, "Sweep Manual", ExpressionParameterDescriptor::Instance,
     0, Stored(12)},
    {EffectMember<&EffectOverdriveWah::mSweepManualModulationMode>, "Sweep Manual Modulation Mode",
     ExpressionModulationModeParameterDescriptor::Instance,
     static_cast<int>(ExpressionModulationMode::Overwrite), Stored(15)},
    {EffectMember<&EffectOverdriveWah::mPreLowCut>, "Pre Low-cut",
     PercentParameterDescriptor::UnsignedInstance, 50, Stored(3)},
    {EffectMember<&EffectOverdriveWah::mDriverMode>, "Driver Mode", kOverdriveWahDriverMode,
     static_cast<int>(DriverType::Overdrive1), Stored(2)},
    {EffectMember<&EffectOverdriveWah::mDrive>, "Drive", kOverdriveWahDrive, 50, Stored(5),
     kOverdriveWahDriveWord, &EffectWord::Q31},
    {EffectMember<&EffectOverdriveWah::mDirectMix>, "Direct Mix",
     PercentParameterDescriptor::UnsignedInstance, 0, Stored(7), kOverdriveWahDirectMix, &EffectWord::Q31},
    {EffectMember<&EffectOverdriveWah::mSpeakerSimulation>, "Speaker Simulation",
     BoolParameterDescriptor::ModulatableInstance, 1, Stored(10)},
    {EffectMember<&EffectOverdriveWah::mDriveOutputLevel>, "Drive Output Level",
     VolumeParameterDescriptor::Instance, -200, Stored(6), kOverdriveWahLevel, &EffectWord::LevelQ31},
};
// Must stay below kRows, since initialisers within one source file run from top to bottom.
const EffectParameterTable EffectOverdriveWah::kParameters{kRows};

// The wah switch is given its mode parameter, and the pedal both the manual sweep and its mode, so
// each pair is evaluated together. Band defaults are passed in natural units and converted by the
// band constructors.
EffectOverdriveWah::EffectOverdriveWah(const EffectSlotConfiguration& configuration,
                                       const Algorithm& algorithm)
    : ParameterTableEffect(configuration, algorithm, WetDryUnipolar, 100, FeatureAll),
      mWahOnOff(&mWahOnOffModulationMode),
      mLowEq("Low Eq", 100.0f, 12.0f, &GetOverdriveWahDescriptors()->lowCutoff),
      mMidEq1("Mid Eq 1", 3400.0f, 1.0f, 3.0f, &GetOverdriveWahDescriptors()->mid1Cutoff),
      mMidEq2("Mid Eq 2", 11000.0f, 5.0f, -13.0f, &GetOverdriveWahDescriptors()->mid2Cutoff),
      mPedal(mSweepManual, mSweepManualModulationMode)
{
    RegisterParameters();
    // The child list refers to members of this object, so each band added here needs its removal
    // in the destructor.
    AddChildObject(&mLowEq);
    AddChildObject(&mMidEq1);
    AddChildObject(&mMidEq2);
}

// Members are destroyed after this body and before the base class, so a band left in the list
// would be a dangling child during base destruction. Each index is looked up just before its
// removal, since taking one band out can shift the others.
EffectOverdriveWah::~EffectOverdriveWah()
{
    // The bands are members: they leave the child list before they go.
    for (ServerObject* band : {static_cast<ServerObject*>(&mLowEq), static_cast<ServerObject*>(&mMidEq1),
                               static_cast<ServerObject*>(&mMidEq2)})
        RemoveChildObject(GetIndexOfChildObject(band), 1, false);
}

const BiquadFilterCoeffs& EffectOverdriveWah::GetVoicingRecord(int index)
{
    // Out-of-range indices are clamped: -1 returns record 0 and 9 returns record 5. The reference
    // stays valid as long as the static records do.
    return kOverdriveWahVoicing.records[std::clamp(index, 0, kNumVoicingRecords - 1)];
}

float EffectOverdriveWah::WahPosition(float pedal, float range)
{
    // A positive range rises from 0 along a curve that is fast at first; a negative one falls from
    // 1 along a curve that is slow at first. Pedal 0.5 gives 0.75 for range 1 and also for range
    // -1, while range -0.5 gives 0.875. A range of 0 takes the first branch and stays at 0 for any
    // pedal.
    const float position =
        range >= 0.0f ? (2.0f * pedal - pedal * pedal) * range : 1.0f + pedal * pedal * range;
    return std::clamp(position, 0.0f, 1.0f);
}

void EffectOverdriveWah::DoEnable()
{
    // Drops what an earlier run left in the switch and the pedal, so enabling does not resume from
    // it.
    mSwitchState = {};
    mPedal.Reset();
}

void EffectOverdriveWah::DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block)
{
    // The caller's block must be large enough for the whole OverdriveWahAudioRateParams, not just
    // the base part.
    auto* p = reinterpret_cast<OverdriveWahAudioRateParams*>(block);
    WriteParameterWords(data, block);
    p->voicing[0] = kOverdriveWahVoicing.records[0];
    p->voicing[1] = kOverdriveWahVoicing.records[1];
    // A percentage in Q14 is divided by 100 * 16384 = 1638400, giving 0 to 1. At the default of 50
    // the word below is 1 - 0.5 * 0.0234 = about 0.9883, so more low cut means a slightly smaller
    // word.
    const float preLowCut = static_cast<float>(mPreLowCut.GetValueWithModulationsQ14(data)) / 1638400.0f;
    p->preLowCut = FloatToQ31(1.0f - preLowCut * 0.023406982421875f);
    p->wahOn =
        EffectFixedPoint::SelectorWord(mWahOnOff.GetSwitchValueWithModulations(data, mSwitchState) != 0);

    // Read through mPedal and not from mSweepManual directly, because the pedal also takes the
    // modulation mode into account.
    const float pedal = static_cast<float>(mPedal.GetValueNormalizedQ30(data)) / 1073741824.0f;
    // Signed, so the default of -100 becomes -1; with the pedal at 0 the wah position is then 1.
    const float range = static_cast<float>(mSweepRange.GetValueWithModulationsQ14(data)) / 1638400.0f;
    p->wahPosition = FloatToQ31(WahPosition(pedal, range));

    // A type modulated past the list plays the last one.
    const int type = mDriverMode.GetValueWithModulations(data);
    // Negative values also end up in row 3, not in row 0, so the index stays within the four rows
    // whatever the modulation does.
    const OverdriveWahDriveTypeRow& row = kOverdriveWahDriveTypes[type >= 0 && type <= 2 ? type : 3];
    p->driveType = row.constant;
    for (int i = 0; i < 4; ++i)
        p->stages[i] = EffectFixedPoint::SelectorWord(row.stages[i]);
    // Slots 2 and 3 change with the type, so they are chosen on each pass along with the stages.
    p->voicing[2] = kOverdriveWahVoicing.records[row.voicing3];
    p->voicing[3] = kOverdriveWahVoicing.records[row.voicing4];

    mLowEq.DoProcessSubRate(data, p);
    mMidEq1.DoProcessSubRate(data, p, 0);
    mMidEq2.DoProcessSubRate(data, p, 1);
    // Written as a plain 1 or 0, unlike the selector words used for the wah switch and the stages.
    p->speakerSim = mSpeakerSimulation.GetValueWithModulations(data) == 1 ? 1 : 0;
}

void EffectOverdriveWah::Store(TavuProtocolMessage::OverdriveWahEffect& message) const
{
    StoreParameters(message);
    mWahOnOff.StoreCommon(message.mutable_wah_enable());
    mLowEq.Store(message);
    // The mutable accessors create the submessages, so a stored effect has both mid bands present.
    mMidEq1.Store(*message.mutable_eq_mid1());
    mMidEq2.Store(*message.mutable_eq_mid2());
}

void EffectOverdriveWah::Recall(const TavuProtocolMessage::OverdriveWahEffect& message)
{
    RecallParameters(message);
    mWahOnOff.RecallCommon(message.wah_enable());
    mLowEq.Recall(message);
    mMidEq1.Recall(message.eq_mid1());
    mMidEq2.Recall(message.eq_mid2());
    // Comes after RecallParameters, which has already loaded the mode parameter. An absent field
    // reads as its default value, so the pedal is told separately whether the message carried a
    // mode.
    mPedal.RecallMode(message.has_sweep_manual_modulation_mode());
}
} // namespace Quorvane
