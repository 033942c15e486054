/*
 * Turns the settings of a stereo pitch shifter into the fixed-point words its audio-rate stage
 * reads. Rows of kRows that name a block offset and a conversion are written by
 * WriteParameterWords, and DoProcessSubRate computes the rest: two mirrored read speeds, two
 * delays and the feedback pair. The speeds are divided by the window length, so the word for
 * "Mode" has to be in the block before they are worked out. Speeds come from a table with one
 * entry per semitone, interpolated in between. A change of "Tempo Sync" also switches which delay
 * settings are enabled.
 */
#include "SubRate/Fx/PitchShifter/EffectPitchShifter.h"

#include "Parameter/Descriptors/DelayTimeParameterDescriptor.h"
#include "Parameter/Descriptors/GainParameterDescriptors.h"
#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "Parameter/Descriptors/PitchTuneParameterDescriptors.h"
#include "Parameter/StringListParameterDescriptor.h"
#include "SubRate/Fx/EffectDelayUtil.h"
#include "SubRate/Fx/Util/EffectFixedPoint.h"
#include "SubRate/Fx/Util/EffectUtil.h"
#include "Util/FixedPoint.h"

namespace Quorvane
{
using PitchShifterMessage = TavuProtocolMessage::PitchShifterEffect;

// Named, as in every effect source: the effects compile in batches.
namespace EffectPitchShifterImpl
{
// Without a fourth template argument, a stored number that matches no entry recalls as the first
// one, "Slow", although a new effect starts at "Medium".
constexpr StringListTable<PitchShifterMessage::Mode, PitchShifterMode, 3> kPitchShifterModeList{{
    {PitchShifterModeSlow, "Slow", PitchShifterMessage::MODE_SLOW},
    {PitchShifterModeMedium, "Medium", PitchShifterMessage::MODE_MEDIUM},
    {PitchShifterModeFast, "Fast", PitchShifterMessage::MODE_FAST},
}};
using PitchShifterModeParameterDescriptor = StringListParameterDescriptor<kPitchShifterModeList>;

// A stored number that matches neither recalls as "Up/Down".
constexpr StringListTable<PitchShifterMessage::LRPitch, PitchShifterLRPitch, 2, 1> kPitchShifterLRPitchList{{
    {PitchShifterLRPitchNormal, "Normal", PitchShifterMessage::LRPITCH_NORMAL},
    {PitchShifterLRPitchUpDown, "Up/Down", PitchShifterMessage::LRPITCH_UPDOWN},
}};
using PitchShifterLRPitchParameterDescriptor = StringListParameterDescriptor<kPitchShifterLRPitchList>;

// An unmatched stored number falls back to "Pre" here, which is also the default.
constexpr StringListTable<PitchShifterMessage::Position, PitchShifterFeedbackPosition, 2>
    kPitchShifterFeedbackPositionList{{
        {PitchShifterFeedbackPre, "Pre", PitchShifterMessage::POSITION_PRE},
        {PitchShifterFeedbackPost, "Post", PitchShifterMessage::POSITION_POST},
    }};
using PitchShifterFeedbackPositionParameterDescriptor =
    StringListParameterDescriptor<kPitchShifterFeedbackPositionList>;

// Kept in one struct so that a single function-local static builds the whole set.
struct PitchShifterDescriptors
{
    PitchShifterModeParameterDescriptor mode{"Pitch Shifter Mode"};
    PitchShifterFeedbackPositionParameterDescriptor position{"Pitch Shifter Feedback Position"};
    PitchShifterLRPitchParameterDescriptor lrPitch{"Pitch Shifter LR Pitch"};
    // Counts milliseconds: 2000 is 2.000 s, or 96000 samples at 48 kHz, which equals
    // kMaxDelaySamples.
    DelayTimeParameterDescriptor<1000> delayTime{"Pitch Shifter Delay Time", 0.0f, 2.0f};
    // Counts cents, so 700 reads as "+7.00" semitones. Both ranges end at two octaves, which keeps
    // a modulated shift within kPitchSpeedTable as well.
    PitchTuneParameterDescriptorTemplate<1> pitch{"Pitch Shift", -2400.0f, 2400.0f, -2400.0f, 2400.0f, true};
};
// Built on first use and shared by every instance.
PitchShifterDescriptors* GetPitchShifterDescriptors()
{
    static PitchShifterDescriptors descriptors;
    return &descriptors;
}
// constinit rules out run-time initialisation, so kRows can refer to this object at any point of
// start-up. The descriptor itself is built only when the lambda is called.
constinit const SharedInstance<PitchShifterModeParameterDescriptor> kMode{
    [] { return &GetPitchShifterDescriptors()->mode; }};
constinit const SharedInstance<PitchShifterFeedbackPositionParameterDescriptor> kPosition{
    [] { return &GetPitchShifterDescriptors()->position; }};
constinit const SharedInstance<PitchShifterLRPitchParameterDescriptor> kLRPitch{
    [] { return &GetPitchShifterDescriptors()->lrPitch; }};
constinit const SharedInstance<DelayTimeParameterDescriptor<1000>> kDelayTime{
    [] { return &GetPitchShifterDescriptors()->delayTime; }};
constinit const SharedInstance<PitchTuneParameterDescriptorTemplate<1>> kPitch{
    [] { return &GetPitchShifterDescriptors()->pitch; }};

// (1 - 2^(n / 12)) x 2^21 for n = -24 .. +24 semitones.
constexpr int32_t kPitchSpeedTable[49] = {
    1572863,  1541687,  1508656,  1473664,  1436589,  1397309,  1355695,  1311605,  1264895,  1215407,
    1162974,  1107425,  1048575,  986222,   920163,   850176,   776026,   697469,   614240,   526060,
    432639,   333663,   228799,   117700,   0,        -124704,  -256822,  -396795,  -545094,  -702210,
    -868667,  -1045027, -1231870, -1429822, -1639549, -1861745, -2097151, -2346560, -2610797, -2890743,
    -3187342, -3501574, -3834488, -4187206, -4560893, -4956797, -5376252, -5820643, -6268772,
};
// Entry 24 is no shift. Lower entries shift down and are positive, higher ones shift up and are
// negative.
constexpr int kLastPitchEntry = 48;

// Q14 of a percentage (-100 .. +100) as 0 .. 1.0 in Q31.
int32_t StereoWidthWord(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data)
{
    // 100 % is 1638400 in Q14, so the division maps -100 .. +100 to -0.5 .. +0.5 and the offset
    // moves that to 0 .. 1. The default of 60 gives 0.3 + 0.5 = 0.8.
    const float q14 = static_cast<float>(parameter.GetValueWithModulationsQ14(data));
    return EffectFixedPoint::FloatToFixed(q14 / 3276800.0f + 0.5f, 31);
}

int32_t WindowWord(const ModulatableIntParameterBase& parameter, const ModulationSourceData*)
{
    // Reads the plain setting, so modulation doesn't reach the window. Slow, Medium and Fast give
    // 8192, 4096 and 1024 samples.
    return EffectUtil::GetCoefficientDepthFromMode(parameter.GetInt());
}

int32_t LRModeWord(const ModulatableIntParameterBase& parameter, const ModulationSourceData*)
{
    // Only this flag depends on "L/R Pitch". The right speed is written as the mirrored shift in
    // both settings.
    return parameter.GetInt() == PitchShifterLRPitchNormal ? 0x40000000 : 0;
}

// The speed word at table position x (semitones + 24), interpolated.
int32_t SpeedAtIndex(float x, float windowLength)
{
    // Both neighbours stay inside the table, whatever the shift.
    const float last = static_cast<float>(kLastPitchEntry);
    // Has to come before the cast: -0.5 would truncate to entry 0 with a negative fraction and
    // extrapolate past the end of the table.
    x = x < 0.0f ? 0.0f : (x > last ? last : x);
    const int i = static_cast<int>(x);
    const float f = x - static_cast<float>(i);
    // At x = 48 the upper neighbour would be entry 49. It stays at 48, and as the fraction is 0
    // there, the last entry comes out unchanged.
    const int j = i + 1 > kLastPitchEntry ? kLastPitchEntry : i + 1;
    const float v =
        static_cast<float>(kPitchSpeedTable[j]) * f + static_cast<float>(kPitchSpeedTable[i]) * (1.0f - f);
    // The result is v x 2048 / windowLength, truncated towards zero. A 2048-sample window returns
    // the entry itself; 4096 samples halve it, so +12 semitones turn -2097151 into -1048575.
    return EffectFixedPoint::FloatToFixed(v / windowLength, 11);
}

using Block = PitchShifterAudioRateParams;
// Byte offsets into the block for the rows that write a word of their own. Settings whose words
// depend on several parameters have no offset and are handled in DoProcessSubRate.
constexpr int kInputLevel = offsetof(Block, inputLevel);
constexpr int kWindow = offsetof(Block, windowLength);
constexpr int kLRMode = offsetof(Block, lrMode);
constexpr int kHighDamping = offsetof(Block, highDamping);
constexpr int kStereoWidth = offsetof(Block, stereoWidth);
} // namespace EffectPitchShifterImpl

using namespace EffectPitchShifterImpl;

// {member, name, descriptor, default, stored field, block offset, conversion, enablement}
const EffectParameterRow EffectPitchShifter::kRows[] = {
    {EffectMember<&EffectPitchShifter::mInputTrim>, "Input Trim", VolumeParameterDescriptor::Instance, 0,
     Stored(2), kInputLevel, &EffectWord::LevelQ31},
    {EffectMember<&EffectPitchShifter::mMode>, "Mode", EffectPitchShifterImpl::kMode, PitchShifterModeMedium,
     Stored(3), kWindow, &WindowWord},
    {EffectMember<&EffectPitchShifter::mLRPitch>, "L/R Pitch", kLRPitch, PitchShifterLRPitchUpDown, Stored(4),
     kLRMode, &LRModeWord},
    {EffectMember<&EffectPitchShifter::mPitchShift>, "Pitch Shift", kPitch, 700, Stored(5)},
    {EffectMember<&EffectPitchShifter::mDelayTimeLeft>, "Delay Time L", kDelayTime, 0, Stored(12, 4)},
    {EffectMember<&EffectPitchShifter::mDelayTimeRight>, "Delay Time R", kDelayTime, 0, Stored(13, 4)},
    {EffectMember<&EffectPitchShifter::mTempoSync>, "Tempo Sync",
     BPMParameterDescriptors::BPMMidiSwitchInstance, BPMParameterDescriptors::Off, Stored(6)},
    {EffectMember<&EffectPitchShifter::mBPM>, "BPM", BPMParameterDescriptors::BPMInstance, 4000, Stored(7)},
    {EffectMember<&EffectPitchShifter::mBaseNoteLeft>, "Base Note L",
     BPMParameterDescriptors::BaseNoteInstance, 6, Stored(12, 2)},
    {EffectMember<&EffectPitchShifter::mTimesLeft>, "Times L", BPMParameterDescriptors::TimesInstance, 1,
     Stored(12, 3)},
    {EffectMember<&EffectPitchShifter::mTimeOverLeft>, "Time Over L? >",
     TimeOverParameterDescriptor::Instance, 0, Stored(12, 1), EffectParameterRow::kNoWord, nullptr,
     Object::Disabled},
    {EffectMember<&EffectPitchShifter::mBaseNoteRight>, "Base Note R",
     BPMParameterDescriptors::BaseNoteInstance, 6, Stored(13, 2)},
    {EffectMember<&EffectPitchShifter::mTimesRight>, "Times R", BPMParameterDescriptors::TimesInstance, 1,
     Stored(13, 3)},
    {EffectMember<&EffectPitchShifter::mTimeOverRight>, "Time Over R? >",
     TimeOverParameterDescriptor::Instance, 0, Stored(13, 1), EffectParameterRow::kNoWord, nullptr,
     Object::Disabled},
    {EffectMember<&EffectPitchShifter::mFeedbackPosition>, "Delay Feedback Position", kPosition,
     PitchShifterFeedbackPre, Stored(8)},
    {EffectMember<&EffectPitchShifter::mFeedback>, "Delay Feedback",
     PercentParameterDescriptor::SignedInstance, 0, Stored(9)},
    {EffectMember<&EffectPitchShifter::mHighDamping>, "Delay High Damping",
     PercentParameterDescriptor::UnsignedInstance, 0, Stored(10), kHighDamping, &EffectWord::Q31},
    {EffectMember<&EffectPitchShifter::mStereoWidth>, "Stereo Width",
     PercentParameterDescriptor::SignedInstance, 60, Stored(11), kStereoWidth, &StereoWidthWord},
};
// Common, 2 to 11, then each side's time over, base note, times and time.
const uint8_t EffectPitchShifter::kRecallOrder[] = {0,  1,  2, 3, 6, 7,  14, 15, 16,
                                                    17, 10, 8, 9, 4, 13, 11, 12, 5};
// The rows stand in child order, while kRecallOrder holds row indexes in the order of the stored
// fields. Inserting or moving a row therefore means renumbering that list, in which each of the 18
// rows has to appear once.
const EffectParameterTable EffectPitchShifter::kParameters{kRows, kRecallOrder};

// Registration comes first because ChangeEnabled reads "Tempo Sync", whose default is given in its
// row.
EffectPitchShifter::EffectPitchShifter(const EffectSlotConfiguration& configuration,
                                       const Algorithm& algorithm)
    : ParameterTableEffect(configuration, algorithm, WetDryUnipolar, 50, FeatureAll)
{
    RegisterParameters();
    ChangeEnabled();
}

int32_t EffectPitchShifter::CalcPitchSpeedCoeff(float semitones, float windowLength)
{
    // Moves -24 .. +24 semitones to table positions 0 .. 48; +7 becomes 31, the entry -1045027.
    return SpeedAtIndex(semitones + 24.0f, windowLength);
}

void EffectPitchShifter::DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block)
{
    auto* p = reinterpret_cast<PitchShifterAudioRateParams*>(block);
    // Writes windowLength, which both speeds below divide by, so it can't move further down.
    WriteParameterWords(data, block);

    const float window = static_cast<float>(p->windowLength);
    // 1638400 is 100 cents in Q14: the default of 700 becomes 7.0 semitones.
    const float semitones = static_cast<float>(mPitchShift.GetValueWithModulationsQ14(data)) / 1638400.0f;
    p->speedLeft = CalcPitchSpeedCoeff(semitones, window);
    // Subtracting from 24 mirrors the shift around the centre entry. With +7 the left side uses
    // entry 31 and the right side entry 17, giving -522513 and 348734 at 4096 samples.
    p->speedRight = SpeedAtIndex(24.0f - semitones, window);
    // Tests the finished word instead of the semitones, so a modulated shift small enough to
    // truncate to speed 0 counts as unshifted too.
    p->unshifted = p->speedLeft == 0 ? kQ31Max : 0;

    const int sync = mTempoSync.GetInt();
    if (sync == BPMParameterDescriptors::Off)
    {
        // The 1000 is the number of steps per second: a setting of 1 gives 48 samples.
        p->delayLeft =
            EffectFixedPoint::SampleCountFromTimeQ14(mDelayTimeLeft.GetValueWithModulationsQ14(data), 1000);
        p->delayRight =
            EffectFixedPoint::SampleCountFromTimeQ14(mDelayTimeRight.GetValueWithModulationsQ14(data), 1000);
    }
    else
    {
        // `sync` also picks the source of the tempo, the effect's own "BPM" or the performance's
        // clock.
        const float bpm = EffectDelayUtil::TempoBPM(sync, mBPM, data);
        // The limit is applied while the length is still a float, so the cast gets at most 96000.
        // A quarter note at 40 BPM is 72000 samples and passes; 32 whole notes would be 9216000,
        // so the delay stops at 96000 and the "Time Over" indicator is set. The free branch
        // doesn't touch the indicators.
        p->delayLeft = static_cast<int32_t>(EffectDelayUtil::LimitedSyncedSamples(
            bpm, mBaseNoteLeft, mTimesLeft, kMaxDelaySamples, mTimeOverLeft, data));
        p->delayRight = static_cast<int32_t>(EffectDelayUtil::LimitedSyncedSamples(
            bpm, mBaseNoteRight, mTimesRight, kMaxDelaySamples, mTimeOverRight, data));
    }

    const int32_t feedback = EffectWord::Q31(mFeedback, data);
    const bool pre = mFeedbackPosition.GetInt() == PitchShifterFeedbackPre;
    // Both words are written on each tick, so switching the position also clears the one used
    // before.
    p->feedbackPre = pre ? feedback : 0;
    p->feedbackPost = pre ? 0 : feedback;
}

void EffectPitchShifter::HandleChildValueChanged(Object* child, ChangeType /*changeType*/)
{
    // Other settings need no action here, as DoProcessSubRate reads them afresh on each tick.
    if (child == &mTempoSync)
        ChangeEnabled();
}

void EffectPitchShifter::ChangeEnabled()
{
    // The groups are the free times, the synchronised note settings and the tempo. The two "Time
    // Over" indicators belong to none of them; their rows create them disabled.
    EffectDelayUtil::ChangeEnabled(mTempoSync.GetInt(),
                                   {{&mDelayTimeLeft, &mDelayTimeRight},
                                    {&mBaseNoteLeft, &mBaseNoteRight, &mTimesLeft, &mTimesRight},
                                    &mBPM});
}
} // namespace Quorvane
