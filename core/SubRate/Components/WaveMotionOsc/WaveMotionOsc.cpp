/*
 * Plays sampled instrument data as a harmonic part and a noise part, each with two players blended
 * by velocity. Trigger picks a pair of sounds for the pitch and velocity and sets up the players;
 * the sub-rate tick then moves through the harmonic frame list and sets pitch and level for the
 * audio side; release stores a release rate and swaps the noises for release noises. The sub-rate
 * record holds a counted reference to the data from trigger until Free. Its pitch source must be
 * set before the trigger and each tick.
 */
#include "SubRate/Components/WaveMotionOsc/WaveMotionOsc.h"

#include "Engine/AudioTick.h"
#include "Engine/PcmPoolOffset.h"
#include "MIDI/ChannelValues.h"
#include "Parameter/Descriptors/GainParameterDescriptors.h"
#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "Parameter/ParamUtil.h"
#include "Parameter/ScaledValueParameterDescriptor.h"
#include "Storage/MessageOrDefault.h"
#include "SubRate/Components/Modulator/EG/EGBase.h"
#include "SubRate/Modulation/ModulationSource.h"
#include "SubRate/Modulation/VoiceModifiers.h"
#include "SubRate/VoiceModels/ProgramPatchBase.h"
#include "SubRate/VoiceModels/Voice.h"
#include "Util/FastPow10.h"
#include "Util/FixedPoint.h"
#include "Util/PitchUtil.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace Quorvane
{
namespace
{
constexpr int32_t kSemitoneQ16 = 65536;
// Stride from one frame to the next in the frame data.
constexpr int kFrameBytes = 1026;

// 10^(g/40) over g = -128..127, single precision.
const std::array<float, 256>& HalfDecibelGainTable()
{
    // Built once on first use. Steps are half decibels: index 128 is gain 1.0, and a trim of 12 is
    // +6 dB, about 2.0.
    static const std::array<float, 256> table = []
    {
        std::array<float, 256> gains{};
        for (int g = -128; g < 128; ++g)
            gains[static_cast<std::size_t>(g + 128)] = std::pow(10.0f, static_cast<float>(g) / 40.0f);
        return gains;
    }();
    return table;
}

// An unsigned fixed-point conversion that saturates instead of wrapping.
uint32_t ToUnsignedSaturated(float x)
{
    // Written as a negated comparison so that NaN also gives 0. Casting a float outside the
    // target's range is undefined, hence both limits; an infinity from a division by zero ends as
    // the maximum.
    if (!(x > 0.0f))
        return 0;
    if (x >= 4294967296.0f)
        return std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(x);
}

int32_t RoundQ30HalfAway(int64_t product)
{
    // Right-shifting a negative number rounds down, so the sign is taken off first. With the half
    // added, 1.5 becomes 2 and -1.5 becomes -2.
    const int64_t half = int64_t{1} << 29;
    return static_cast<int32_t>(product >= 0 ? (product + half) >> 30 : -((-product + half) >> 30));
}

int16_t DoubleSaturated(int32_t q14)
{
    // Q14 to Q15. Full level 16384 would become 32768, which does not fit int16, and is held at
    // 32767.
    return SaturateToInt16(int64_t{q14} * 2);
}
} // namespace

// --- helpers ------------------------------------------------------------------------------

const WmssFile::SoundMap* WaveMotionOscUtil::GetSoundMap(const WaveMotionData& data, int sound)
{
    // A sound of -1 stands for no sound and ends here as null, as does an index past the table.
    // Callers treat null as silence.
    if (sound < 0 || sound >= data.GetNumSoundMaps() || data.GetSoundMaps() == nullptr)
        return nullptr;
    return &data.GetSoundMaps()[sound];
}

WaveMotionOscUtil::SoundPair WaveMotionOscUtil::GetSoundPair(const WaveMotionData& data, int32_t pitch,
                                                             int velocity, bool noteOnList)
{
    WaveMotionKeyMapList::RectSoundInfo info{};
    // The flag chooses which key map list is searched. The harmonic part passes true even at
    // release, while the noise part passes false there to get its release noises.
    data.GetKeyMapList().GetRectSoundInfo(info, pitch, velocity, noteOnList);
    // The look-up substitutes the upper key's sounds when no lower key maps,
    // so the lower key's column is always the one to play.
    return {info.lowerKey, info.lowerKeyLowerVelocitySound, info.lowerKeyUpperVelocitySound,
            info.lowerKeyVelocityWeight};
}

// Multiplies the map's level, its trim gain and the blend weight into Q20. A level of 65535 with
// trim 0 and weight 0.5 gives 524288. The trim must lie within -128..127, as it indexes the gain
// table directly, and the clamp keeps the cast to int32 defined.
int32_t WaveMotionOscUtil::GetPlayerLevel(const WmssFile::SoundMap& map, double weight)
{
    const double gain = HalfDecibelGainTable()[static_cast<std::size_t>(map.LevelTrim() + 128)];
    const double level = map.HarmonicLevel() / 65535.0 * gain * weight * 1048576.0;
    return static_cast<int32_t>(std::clamp(level, -2147483648.0, 2147483647.0));
}

// --- frame-list player --------------------------------------------------------------------

void WaveMotionOscSubRateParams::HarmonicOsc::FrameListPlayer::SetFrameList(const WmssFile::FrameList* list,
                                                                            uint32_t count, int n)
{
    // Needs at least two frames, which Initialize checks. It also relies on frameIndex already
    // being 0, which holds because the oscillator's trigger clears the players first.
    frameList = list;
    frameCount = count;
    // The last segment gets its own limits: it begins at the second last frame and ends at the
    // last one, both as Q16 positions.
    start = static_cast<uint32_t>(Frame(count - 2)) << 16;
    end = static_cast<uint32_t>(Frame(count - 1)) << 16;
    // Caps the speed inside the last segment. With frames at 900 and 1000 and n = 1 the cap is 10
    // positions a tick, so this segment takes about ten ticks however fast the release is.
    const float last = static_cast<float>(n) * 0.1f * static_cast<float>(Frame(count - 1) - Frame(count - 2));
    maximumStep = ToUnsignedSaturated(last * 65536.0f);
    UpdateCachedFrameInfo();
}

// Caches the current segment's reciprocal length in Q31 and its end in Q16, so the division
// happens only when the segment changes. A length of 4 gives 536870912; a length of 0 divides to
// infinity and saturates.
void WaveMotionOscSubRateParams::HarmonicOsc::FrameListPlayer::UpdateCachedFrameInfo()
{
    const float length = static_cast<float>(Frame(frameIndex + 1) - Frame(frameIndex));
    inverseLength = ToUnsignedSaturated(1.0f / length * 2147483648.0f);
    nextPosition = static_cast<uint32_t>(Frame(frameIndex + 1)) << 16;
}

// Moves forward by a Q16 step, but never across the start of the last segment in one go, so that
// the cap applies from its first position. With frames 0, 10, 20, a position of 8 and a step of 5,
// it stops at 10; the next tick continues with the capped step and can go no further than 20.
void WaveMotionOscSubRateParams::HarmonicOsc::FrameListPlayer::IncrementFramePos(int n, uint32_t step)
{
    const uint32_t old = position;
    uint32_t limit = start;
    if (old >= start)
    {
        step = std::min(step, maximumStep);
        limit = end;
    }
    // Summed in 64 bits, since a saturated step would wrap a 32-bit position.
    const uint64_t next = uint64_t{old} + step;
    position = static_cast<uint32_t>(std::min<uint64_t>(next, limit));
    if (position >= nextPosition)
    {
        const int32_t at = static_cast<int32_t>(position >> 16);
        uint32_t k = frameIndex;
        // Searches forward only, as positions never decrease, and passes over empty segments
        // between equal frames. The bound k + 3 leaves out the last segment, which is the fallback
        // when no earlier one contains the position.
        while (k + 3 <= frameCount && !(Frame(k) <= at && at < Frame(k + 1)))
            ++k;
        frameIndex = k + 3 <= frameCount ? k : frameCount - 2;
        UpdateCachedFrameInfo();
    }
    // True just once, on the tick that reaches the last frame, so the end tick is not moved by
    // later calls.
    if (old < end && position >= end)
        endTick = n + AudioTick::sCurrent;
}

// Starts out silent and fills the player in only if the sound exists and its frames lie within the
// data. Otherwise the sub-rate player is left untouched: its frame list stays null from the
// trigger's clearing, and later ticks skip it.
void WaveMotionHarmonicOsc::FrameListPlayer::Initialize(SubRate::FrameListPlayer* sub,
                                                        Audio::FrameListPlayer* audio, int n,
                                                        const WaveMotionData* data, int sound, double weight)
{
    audio->pcmOffset = -1;
    audio->levelQ20 = 0;
    const WmssFile::SoundMap* map = data != nullptr ? WaveMotionOscUtil::GetSoundMap(*data, sound) : nullptr;
    const int64_t count = map != nullptr ? map->NumFrames() : 0;
    const int64_t first = map != nullptr ? map->FirstFrame() : -1;
    // Frames past the data's lists are never read.
    if (count >= 2 && first >= 0 && first + count <= data->GetNumFrames() && data->GetFrameList() != nullptr)
    {
        sub->SetFrameList(data->GetFrameList() + first, static_cast<uint32_t>(count), n);
        const auto* frames = reinterpret_cast<const uint8_t*>(data->GetFrameData());
        // The frame list and the frame data share the same first index, the latter in strides of
        // one frame's bytes.
        audio->pcmOffset = frames != nullptr ? GetPcmPoolOffset(frames + first * kFrameBytes) : -1;
        audio->levelQ20 = WaveMotionOscUtil::GetPlayerLevel(*map, weight);
    }
    audio->frameIndex = 0;
    audio->fraction = 0;
}

void WaveMotionHarmonicOsc::FrameListPlayer::ProcessSubRate(SubRate::FrameListPlayer* sub,
                                                            Audio::FrameListPlayer* audio, int n,
                                                            uint32_t step)
{
    if (sub->frameList == nullptr)
        return;
    sub->IncrementFramePos(n, step);
    audio->frameIndex = sub->frameIndex;
    const uint32_t into = sub->position - (static_cast<uint32_t>(sub->Frame(sub->frameIndex)) << 16);
    // Q16 offset times Q31 reciprocal, shifted back to Q31: one position into a length of 4 gives
    // 0.25. At the last frame the quotient reaches 1.0, which does not fit, so it is held just
    // below.
    const uint64_t fraction = (uint64_t{into} * sub->inverseLength) >> 16;
    audio->fraction = static_cast<uint32_t>(std::min<uint64_t>(fraction, 0x7FFFFFFF));
}

// --- harmonic part ------------------------------------------------------------------------

const ParameterDescriptor& WaveMotionHarmonicOsc::DecayReleaseDescriptor()
{
    // Allocated once and not deleted, so the descriptor outlives the parameters that point to it.
    // Decay and Release share it.
    static const auto& instance =
        *new ScaledValueParameterDescriptor<1>("WaveMotion Decay Release", -100.0f, 100.0f, nullptr, true);
    return instance;
}

WaveMotionHarmonicOsc::WaveMotionHarmonicOsc(int n, const char* name) : ServerObject(name), mTicks(n)
{
    RegisterParameter(mLevel, "Level", &*PercentParameterDescriptor::UnsignedInstance, ParameterValue(80),
                      Enabled);
    RegisterParameter(mDecay, "Decay", &DecayReleaseDescriptor(), ParameterValue(0), Enabled);
    RegisterParameter(mRelease, "Release", &DecayReleaseDescriptor(), ParameterValue(0), Enabled);
    RegisterParameter(mEnableRelativeRelease, "Enable Relative Release",
                      &*BoolParameterDescriptor::NonModulatableInstance, ParameterValue(1), Enabled);
}

WaveMotionHarmonicOsc::~WaveMotionHarmonicOsc()
{
    // The children are detached while the members of this object are still alive; the destructor
    // body runs before they are destroyed.
    RemoveChildObject(0, GetNumChildObjects(), false);
}

void WaveMotionHarmonicOsc::Store(TavuProtocolMessage::WaveMotionOsc::HarmonicOsc& message) const
{
    mLevel.StoreParameter(message.mutable_level_percent());
    mDecay.StoreParameter(message.mutable_decay());
    mRelease.StoreParameter(message.mutable_release());
    mEnableRelativeRelease.StoreParameter(message.mutable_enable_relative_release());
}

void WaveMotionHarmonicOsc::Recall(const TavuProtocolMessage::WaveMotionOsc::HarmonicOsc& message)
{
    mLevel.RecallParameter(MessageOrDefault(message.has_level_percent(), message.level_percent()));
    mDecay.RecallParameter(MessageOrDefault(message.has_decay(), message.decay()));
    mRelease.RecallParameter(MessageOrDefault(message.has_release(), message.release()));
    mEnableRelativeRelease.RecallParameter(
        MessageOrDefault(message.has_enable_relative_release(), message.enable_relative_release()));
}

// Gives sound A the weight 1 - x and sound B the weight x. With no lower sound to blend from, x is
// squared, so sound B fades in more gently: 0.5 becomes 0.25.
void WaveMotionHarmonicOsc::TriggerVoice(SubRate* sub, Audio* audio, const WaveMotionData* data,
                                         const WaveMotionOscUtil::SoundPair& info) const
{
    double x = info.x;
    if (info.soundA == -1)
        x *= x;
    FrameListPlayer::Initialize(&sub->playerA, &audio->playerA, mTicks, data, info.soundA, 1.0 - x);
    FrameListPlayer::Initialize(&sub->playerB, &audio->playerB, mTicks, data, info.soundB, x);
}

// Leaves the players where they are and only works out the release amount used by the following
// ticks. It needs data; the oscillator's release returns earlier when there is none.
void WaveMotionHarmonicOsc::Release(SubRate* sub, const WaveMotionData* data, int32_t pitch,
                                    int velocity) const
{
    const WaveMotionOscUtil::SoundPair info = WaveMotionOscUtil::GetSoundPair(*data, pitch, velocity, true);
    const WmssFile::SoundMap* a = WaveMotionOscUtil::GetSoundMap(*data, info.soundA);
    const WmssFile::SoundMap* b = WaveMotionOscUtil::GetSoundMap(*data, info.soundB);
    if (a != nullptr && b != nullptr)
    {
        const float ra = static_cast<float>(a->ReleaseAmount());
        const float rb = static_cast<float>(b->ReleaseAmount());
        // The blend is cut to a whole number before the division: amounts 30 and 45 at x = 0.5
        // give 37.5, then 37, then 0.37.
        sub->relativeRelease = static_cast<float>(static_cast<int>(ra + (rb - ra) * info.x)) / 100.0f;
    }
    else if (a != nullptr)
        sub->relativeRelease = static_cast<float>(a->ReleaseAmount()) / 100.0f;
    else if (b != nullptr)
        sub->relativeRelease = static_cast<float>(b->ReleaseAmount()) / 100.0f;
    else
        sub->relativeRelease = 0.0f;
}

// Turns decay, release and pedal into one exponent e and moves both players by 10^e times the base
// step. While the key is held e is -decay, so a decay of +1.0 runs at a tenth of the normal speed.
void WaveMotionHarmonicOsc::ProcessSubRate(const ModulationSourceData* data, SubRate* sub, Audio* audio,
                                           int32_t pitch, bool noteOn, int16_t halfDamperQ14) const
{
    audio->phaseIncrement = PitchUtil::ConvertPitchQ16ToPhaseInc(pitch);
    constexpr float kQ30 = 1073741824.0f;
    const float d = static_cast<float>(mDecay.GetValueWithModulationsNormalizedQ30(data)) / kQ30;
    float e = -d;
    if (!noteOn)
    {
        // Q14 to Q30, saturated because a macro value of 2.0 or more would not fit int32.
        const int32_t macro =
            SaturateToInt32(int64_t{EGBase::CurrentMacroValueQ14(data, EGBase::MacroRelease)} << 16);
        const float r =
            static_cast<float>(mRelease.GetRelativeAdjustedValueWithModulationsNormalizedQ30(data, macro)) /
            kQ30;
        const float q = mEnableRelativeRelease.GetBool() ? sub->relativeRelease : 0.0f;
        const float m = static_cast<float>(halfDamperQ14) / 16384.0f;
        // The pedal amount m blends two rates. At 0 the exponent is 2 - (q + r), so q = 0.37 and r
        // = 0 give 1.63, about 43 times normal speed. At 1 it is -d again, and the note decays as
        // if the key were held.
        e = (1.0f - m) * (2.0f - (q + r)) - d * m;
    }
    const float rate = FastPow10(e);
    // Normal speed is an eighth of a frame-list position per tick of mTicks; with n = 1 and rate
    // 1.0 the Q16 step is 8192.
    const uint32_t step = ToUnsignedSaturated(static_cast<float>(mTicks) / 8.0f * rate * 65536.0f);
    FrameListPlayer::ProcessSubRate(&sub->playerA, &audio->playerA, mTicks, step);
    FrameListPlayer::ProcessSubRate(&sub->playerB, &audio->playerB, mTicks, step);
    audio->levelQ15 = static_cast<int16_t>(
        ParamUtil::ConvertNormalizedQ30ToQ15(mLevel.GetValueWithModulationsNormalizedQ30(data)));
}

// --- noise part ---------------------------------------------------------------------------

const ParameterDescriptor& WaveMotionNoiseOsc::AttackBrightnessDescriptor()
{
    static const auto& instance =
        *new GainDecibelParameterDescriptor("WaveMotion Noise Osc Attack Brightness", -18.0f, 18.0f, true);
    return instance;
}

const ParameterDescriptor& WaveMotionNoiseOsc::HammerWidthDescriptor()
{
    static const auto& instance = *new ScaledValueParameterDescriptor<1>("WaveMotion Noise Osc Hammer Width",
                                                                         -100.0f, 100.0f, nullptr, true);
    return instance;
}

const EQUtil::OskuShelvingEQ::FrequencyInfo& WaveMotionNoiseOsc::AttackEqFrequency()
{
    // The 600 Hz part of the shelf is computed once and shared, so a trigger only has to add the
    // gain.
    static const EQUtil::OskuShelvingEQ::FrequencyInfo info = []
    {
        EQUtil::OskuShelvingEQ::FrequencyInfo f{};
        f.Calculate(600.0f);
        return f;
    }();
    return info;
}

WaveMotionNoiseOsc::WaveMotionNoiseOsc(int n, const char* name) : ServerObject(name), mTicks(n)
{
    RegisterParameter(mAttackLevel, "Attack Level", &*PercentParameterDescriptor::UnsignedInstance,
                      ParameterValue(80), Enabled);
    RegisterParameter(mReleaseLevel, "Release Level", &*PercentParameterDescriptor::UnsignedInstance,
                      ParameterValue(80), Enabled);
    RegisterParameter(mAttackBrightness, "Attack Brightness", &AttackBrightnessDescriptor(),
                      ParameterValue(0), Enabled);
    RegisterParameter(mHammerWidth, "Hammer Width", &HammerWidthDescriptor(), ParameterValue(0), Enabled);
}

WaveMotionNoiseOsc::~WaveMotionNoiseOsc()
{
    RemoveChildObject(0, GetNumChildObjects(), false);
}

void WaveMotionNoiseOsc::Store(TavuProtocolMessage::WaveMotionOsc::NoiseOsc& message) const
{
    mAttackLevel.StoreParameter(message.mutable_attack_level_percent());
    mReleaseLevel.StoreParameter(message.mutable_release_level_percent());
    mAttackBrightness.StoreParameter(message.mutable_attack_brightness_db());
    mHammerWidth.StoreParameter(message.mutable_hammer_width());
}

void WaveMotionNoiseOsc::Recall(const TavuProtocolMessage::WaveMotionOsc::NoiseOsc& message)
{
    mAttackLevel.RecallParameter(
        MessageOrDefault(message.has_attack_level_percent(), message.attack_level_percent()));
    mReleaseLevel.RecallParameter(
        MessageOrDefault(message.has_release_level_percent(), message.release_level_percent()));
    mAttackBrightness.RecallParameter(
        MessageOrDefault(message.has_attack_brightness_db(), message.attack_brightness_db()));
    mHammerWidth.RecallParameter(MessageOrDefault(message.has_hammer_width(), message.hammer_width()));
}

// Sets the player to silence first and returns early when there is no usable sound. The count is
// the stored length plus one, so a length of 0 yields 1 and is refused along with ranges that
// leave the noise area.
void WaveMotionNoiseOsc::SamplePlayer::SetNoiseData(Audio::SamplePlayer* audio, const WaveMotionData* data,
                                                    int sound, double weight)
{
    audio->pcmOffset = -1;
    audio->sampleCount = -1;
    audio->levelQ20 = 0;
    const WmssFile::SoundMap* map = data != nullptr ? WaveMotionOscUtil::GetSoundMap(*data, sound) : nullptr;
    if (map == nullptr)
        return;
    const int64_t count = int64_t{map->NoiseLength()} + 1;
    const int64_t first = map->FirstNoiseSample();
    // Samples past the data's noise area are never read.
    if (count <= 1 || first < 0 || first + count > data->GetNumNoiseSamples())
        return;
    audio->sampleCount = static_cast<int32_t>(count);
    const int16_t* noise = data->GetNoiseData();
    audio->pcmOffset = noise != nullptr ? GetPcmPoolOffset(noise + first) : -1;
    // The noise level is folded into the weight, so GetPlayerLevel multiplies it with the map's
    // harmonic level and trim as well.
    audio->levelQ20 = WaveMotionOscUtil::GetPlayerLevel(*map, map->NoiseLevel() / 65535.0 * weight);
}

void WaveMotionNoiseOsc::SetNoiseData(SubRate* sub, Audio* audio, const WaveMotionData* data,
                                      const WaveMotionOscUtil::SoundPair& info, double x)
{
    // Pitches count from key 69 as zero. A root key of 60 gives -9 semitones, and subtracting that
    // from the note's pitch yields the transposition.
    sub->rootPitch = SaturateToInt32(int64_t{info.rootKey - 69} * kSemitoneQ16);
    SamplePlayer::SetNoiseData(&audio->playerA, data, info.soundA, 1.0 - x);
    SamplePlayer::SetNoiseData(&audio->playerB, data, info.soundB, x);
}

// Sets up the attack noises and the shelf that colours them. When only the upper sound exists, x
// is cubed, a steeper fade than the harmonic part's square: 0.5 becomes 0.125.
void WaveMotionNoiseOsc::TriggerVoice(const ModulationSourceData* data, SubRate* sub, Audio* audio,
                                      FirstOrderFilterCoeffs* eq, const WaveMotionData* motion,
                                      const WaveMotionOscUtil::SoundPair& info) const
{
    double x = info.x;
    if (info.soundA == -1)
        x = x * x * x;
    SetNoiseData(sub, audio, motion, info, x);
    const float gain = GainDecibelParameterDescriptor::CalculateLinearGain(
        mAttackBrightness.GetValueWithModulationsQ14(data));
    *eq = EQUtil::OskuShelvingEQ::CalculateCoeffs(AttackEqFrequency(), gain, true);
}

// Overwrites both players and the root pitch with the sounds of the release list. The blend weight
// stays linear here, even if the lower sound is missing.
void WaveMotionNoiseOsc::Release(SubRate* sub, Audio* audio, const WaveMotionData* data, int32_t pitch,
                                 int velocity) const
{
    const WaveMotionOscUtil::SoundPair info = WaveMotionOscUtil::GetSoundPair(*data, pitch, velocity, false);
    SetNoiseData(sub, audio, data, info, info.x);
}

void WaveMotionNoiseOsc::ProcessSubRate(const ModulationSourceData* data, SubRate* sub, Audio* audio,
                                        int32_t pitch, bool noteOn, int16_t halfDamperQ14) const
{
    int64_t p = 0;
    if (noteOn)
    {
        // Full hammer width shifts the attack noise by 24 semitones, so a setting of 50 plays it
        // an octave higher. It has no effect after release.
        const int32_t w = RoundQ30HalfAway(int64_t{mHammerWidth.GetValueWithModulationsNormalizedQ30(data)} *
                                           24 * kSemitoneQ16);
        p = int64_t{pitch} + w - sub->rootPitch;
        audio->levelQ15 = DoubleSaturated(mAttackLevel.GetValueWithModulationsNormalizedQ14(data));
    }
    else
    {
        p = int64_t{pitch} - sub->rootPitch;
        // Q30 times Q14 back to Q14. The pedal scales the release noise down: half way leaves half
        // the level, and fully down leaves none.
        const int32_t level = RoundQ30HalfAway(
            int64_t{mReleaseLevel.GetValueWithModulationsNormalizedQ30(data)} * (16384 - halfDamperQ14));
        audio->levelQ15 = DoubleSaturated(static_cast<int16_t>(level));
    }
    // Limits the transposition before the conversion; 36 semitones up is eight times the recorded
    // speed.
    p = std::clamp<int64_t>(p, int64_t{-128} * kSemitoneQ16, int64_t{36} * kSemitoneQ16);
    audio->freqScaleQ24 = PitchUtil::ConvertPitchQ16ToFreqScaleQ24(static_cast<int32_t>(p));
}

// --- oscillator ---------------------------------------------------------------------------

WaveMotionOsc::WaveMotionOsc(int n, const char* name)
    : StorableServerObject(name), mHarmonic(n, "Harmonic Sound"), mNoise(n, "Attack & Release Noises")
{
    AddChildObject(&mHarmonic);
    AddChildObject(&mNoise);
}

WaveMotionOsc::~WaveMotionOsc()
{
    RemoveChildObject(0, GetNumChildObjects(), false);
}

void WaveMotionOsc::Store(TavuProtocolMessage::WaveMotionOsc& message) const
{
    mHarmonic.Store(*message.mutable_harmonic_osc());
    mNoise.Store(*message.mutable_noise_osc());
}

void WaveMotionOsc::Recall(const TavuProtocolMessage::WaveMotionOsc& message)
{
    mHarmonic.Recall(MessageOrDefault(message.has_harmonic_osc(), message.harmonic_osc()));
    mNoise.Recall(MessageOrDefault(message.has_noise_osc(), message.noise_osc()));
}

// Takes a reference on the data that Free gives back, so a record must be freed before it is
// triggered again. With null data both parts are set to silence and the later calls still work.
void WaveMotionOsc::TriggerVoice(const ModulationSourceData* data, WaveMotionOscSubRateParams* sub,
                                 WaveMotionOscAudioRateParams* audio, WaveMotionData* motion) const
{
    sub->data = motion;
    if (motion != nullptr)
        motion->AddReference();
    sub->harmonic.relativeRelease = 0.0f;
    // Must precede the harmonic trigger, which does not touch a player whose sound is missing; the
    // old frame list would otherwise keep running.
    sub->harmonic.playerA = {};
    sub->harmonic.playerB = {};
    audio->noteOn = 1;
    if (motion == nullptr)
    {
        // Nothing to play: both parts silent.
        WaveMotionOscUtil::SoundPair none{69, -1, -1, 0.0f};
        mHarmonic.TriggerVoice(&sub->harmonic, &audio->harmonic, nullptr, none);
        WaveMotionNoiseOsc::SetNoiseData(&sub->noise, &audio->noise, nullptr, none, 0.0);
        return;
    }
    const WaveMotionOscUtil::SoundPair info =
        WaveMotionOscUtil::GetSoundPair(*motion, *sub->pitchSource, data->GetVelocity(), true);
    mHarmonic.TriggerVoice(&sub->harmonic, &audio->harmonic, motion, info);
    mNoise.TriggerVoice(data, &sub->noise, &audio->noise, &audio->attackEq, motion, info);
}

void WaveMotionOsc::Release(const ModulationSourceData* data, WaveMotionOscSubRateParams* sub,
                            WaveMotionOscAudioRateParams* audio) const
{
    const int rv = data->GetReleaseVelocity();
    // Stretches the lower half of the release velocity over the full range: 32 gives 63, and 64
    // already gives 127, as do the values above it.
    const int v = rv <= 64 ? (rv * 127) >> 6 : 127;
    // Cleared even without data, so the following ticks take the release branch in both parts.
    audio->noteOn = 0;
    if (sub->data == nullptr)
        return;
    mHarmonic.Release(&sub->harmonic, sub->data, *sub->pitchSource, v);
    mNoise.Release(&sub->noise, &audio->noise, sub->data, *sub->pitchSource, v);
}

void WaveMotionOsc::ProcessSubRate(const ModulationSourceData* data, WaveMotionOscSubRateParams* sub,
                                   WaveMotionOscAudioRateParams* audio) const
{
    const int16_t h = GetHalfDamperQ14(data);
    const bool noteOn = audio->noteOn != 0;
    mHarmonic.ProcessSubRate(data, &sub->harmonic, &audio->harmonic, *sub->pitchSource, noteOn, h);
    mNoise.ProcessSubRate(data, &sub->noise, &audio->noise, *sub->pitchSource, noteOn, h);
}

// Clearing the pointer makes a second call do nothing, so the reference is returned only once.
void WaveMotionOsc::Free(WaveMotionOscSubRateParams* sub)
{
    if (sub->data != nullptr)
        sub->data->ReleaseReference(false);
    sub->data = nullptr;
}

// Reads MIDI controller 64, the damper pedal, as 0 to 1.0 in Q14. Without a patch that supports
// and enables half damper it is a plain switch, on from 80 upwards.
int16_t WaveMotionOsc::GetHalfDamperQ14(const ModulationSourceData* data)
{
    const int c = data->GetChannelValues().GetControllerValue(64);
    const Voice* voice = data->GetVoice();
    const ProgramPatchBase* patch = voice != nullptr ? voice->GetProgramPatch() : nullptr;
    if (patch == nullptr || !patch->CanDoHalfDamper() ||
        !const_cast<ProgramPatchBase*>(patch)->GetEnableHalfDamper().GetBool())
        return static_cast<int16_t>(c >= 80 ? 16384 : 0);
    if (c <= 64)
    {
        // A square curve in two parts. Up to 64 the base is c / 128, so 32 gives 1024 and 64 gives
        // 4096, a quarter.
        const int32_t s = c * 128;
        return static_cast<int16_t>((s * s) >> 14);
    }
    // Above 64 the base is (c - 1) / 126, which would also be 0.5 at 64, so the parts join without
    // a jump: 65 gives 4227. At 127 it reaches exactly 16384, which c / 128 would miss.
    const int32_t t = ((c - 1) * 16384) / 126;
    return static_cast<int16_t>((t * t) >> 14);
}
} // namespace Quorvane
