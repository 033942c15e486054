#pragma once

#include "Bank/PCM/WaveMotionData.h"
#include "Parameter/ParameterBase.h"
#include "Storage/StorableServerObject.h"
#include "SubRate/Components/WaveMotionOsc/WaveMotionOsc.pb.h"
#include "SubRate/Fx/Util/EQUtil.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
class ModulationSourceData;
class ParameterDescriptor;

// A voice's wave-motion state, in its sub-rate block.
struct WaveMotionOscSubRateParams
{
    struct HarmonicOsc
    {
        // Plays one frame list; positions are Q16 time-position units.
        struct FrameListPlayer
        {
            const WmssFile::FrameList* frameList; // null while idle
            uint32_t frameCount;
            uint32_t start; // beginning of the last segment
            uint32_t end;
            uint32_t maximumStep; // inside the last segment
            uint32_t position;
            uint32_t frameIndex;
            int32_t endTick;        // the tick the end was reached, plus n
            uint32_t inverseLength; // Q31, of the current segment
            uint32_t nextPosition;

            int32_t Frame(uint32_t i) const { return frameList[i].StartPosition(); }
            void SetFrameList(const WmssFile::FrameList* list, uint32_t count, int n);
            void IncrementFramePos(int n, uint32_t step);
            void UpdateCachedFrameInfo();
        };

        float relativeRelease;
        FrameListPlayer playerA;
        FrameListPlayer playerB;
    };
    struct NoiseOsc
    {
        int32_t rootPitch; // Q16 against note 69: the noise sample's key
    };

    // The voice's modulated pitch (Q16 against note 69); set by the model.
    const int32_t* pitchSource;
    WaveMotionData* data; // one use held from note-on to Free
    HarmonicOsc harmonic;
    NoiseOsc noise;
};

// The oscillator's slice of the voice's audio-rate block.
struct WaveMotionOscAudioRateParams
{
    struct HarmonicOsc
    {
        struct FrameListPlayer
        {
            int32_t levelQ20;
            int32_t pcmOffset; // the first frame's offset in the PCM pool, -1 none
            uint32_t frameIndex;
            uint32_t fraction; // Q31
        };
        uint32_t phaseIncrement;
        int16_t levelQ15;
        uint8_t unused[2];
        FrameListPlayer playerA;
        FrameListPlayer playerB;
    };
    struct NoiseOsc
    {
        struct SamplePlayer
        {
            int32_t pcmOffset;   // the first sample's offset in the PCM pool, -1 none
            int32_t sampleCount; // -1 none
            int32_t levelQ20;
        };
        uint32_t freqScaleQ24;
        int16_t levelQ15;
        uint8_t unused[2];
        SamplePlayer playerA;
        SamplePlayer playerB;
    };

    uint8_t noteOn;
    uint8_t unused[3];
    HarmonicOsc harmonic;
    NoiseOsc noise;
    FirstOrderFilterCoeffs attackEq;
};
static_assert(sizeof(WaveMotionOscAudioRateParams) == 92);
static_assert(offsetof(WaveMotionOscAudioRateParams, harmonic) == 4);
static_assert(offsetof(WaveMotionOscAudioRateParams, harmonic.levelQ15) == 8);
static_assert(offsetof(WaveMotionOscAudioRateParams, harmonic.playerA) == 12);
static_assert(offsetof(WaveMotionOscAudioRateParams, harmonic.playerB) == 28);
static_assert(offsetof(WaveMotionOscAudioRateParams, noise) == 44);
static_assert(offsetof(WaveMotionOscAudioRateParams, noise.levelQ15) == 48);
static_assert(offsetof(WaveMotionOscAudioRateParams, noise.playerA) == 52);
static_assert(offsetof(WaveMotionOscAudioRateParams, noise.playerB) == 64);
static_assert(offsetof(WaveMotionOscAudioRateParams, attackEq) == 76);

namespace WaveMotionOscUtil
{
// The two sounds a look-up gives a player pair: the nearest key's lower
// and upper velocity sounds, B weighted by x.
struct SoundPair
{
    int32_t rootKey;
    int32_t soundA; // -1 none
    int32_t soundB; // -1 none
    float x;
};
SoundPair GetSoundPair(const WaveMotionData& data, int32_t pitch, int velocity, bool noteOnList);
// Q20: sound level x 10^(g/40) x weight.
int32_t GetPlayerLevel(const WmssFile::SoundMap& map, double weight);
// The sound's map record; null for an index outside the data's maps.
const WmssFile::SoundMap* GetSoundMap(const WaveMotionData& data, int sound);
} // namespace WaveMotionOscUtil

// The harmonic part: two frame-list players moving at a rate set by
// "Decay" while held and by "Release" and the damper after note-off.
class WaveMotionHarmonicOsc : public ServerObject
{
  public:
    using SubRate = WaveMotionOscSubRateParams::HarmonicOsc;
    using Audio = WaveMotionOscAudioRateParams::HarmonicOsc;

    struct FrameListPlayer
    {
        static void Initialize(SubRate::FrameListPlayer* sub, Audio::FrameListPlayer* audio, int n,
                               const WaveMotionData* data, int sound, double weight);
        static void ProcessSubRate(SubRate::FrameListPlayer* sub, Audio::FrameListPlayer* audio, int n,
                                   uint32_t step);
    };

    WaveMotionHarmonicOsc(int n, const char* name);
    ~WaveMotionHarmonicOsc() override;

    void Store(TavuProtocolMessage::WaveMotionOsc::HarmonicOsc& message) const;
    void Recall(const TavuProtocolMessage::WaveMotionOsc::HarmonicOsc& message);

    void TriggerVoice(SubRate* sub, Audio* audio, const WaveMotionData* data,
                      const WaveMotionOscUtil::SoundPair& info) const;
    void Release(SubRate* sub, const WaveMotionData* data, int32_t pitch, int velocity) const;
    void ProcessSubRate(const ModulationSourceData* data, SubRate* sub, Audio* audio, int32_t pitch,
                        bool noteOn, int16_t halfDamperQ14) const;

    static const ParameterDescriptor& DecayReleaseDescriptor();

    IntParameter& GetLevel() { return mLevel; }
    IntParameter& GetDecay() { return mDecay; }
    IntParameter& GetRelease() { return mRelease; }
    BoolParameter& GetEnableRelativeRelease() { return mEnableRelativeRelease; }

  private:
    const int mTicks;
    IntParameter mLevel;
    IntParameter mDecay;
    IntParameter mRelease;
    BoolParameter mEnableRelativeRelease;
};

// The noise part: the attack noise from note-on, the release noise from
// note-off, at the key's pitch, the attack noise through a shelving EQ.
class WaveMotionNoiseOsc : public ServerObject
{
  public:
    using SubRate = WaveMotionOscSubRateParams::NoiseOsc;
    using Audio = WaveMotionOscAudioRateParams::NoiseOsc;

    struct SamplePlayer
    {
        static void SetNoiseData(Audio::SamplePlayer* audio, const WaveMotionData* data, int sound,
                                 double weight);
    };

    WaveMotionNoiseOsc(int n, const char* name);
    ~WaveMotionNoiseOsc() override;

    void Store(TavuProtocolMessage::WaveMotionOsc::NoiseOsc& message) const;
    void Recall(const TavuProtocolMessage::WaveMotionOsc::NoiseOsc& message);

    void TriggerVoice(const ModulationSourceData* data, SubRate* sub, Audio* audio,
                      FirstOrderFilterCoeffs* eq, const WaveMotionData* motion,
                      const WaveMotionOscUtil::SoundPair& info) const;
    void Release(SubRate* sub, Audio* audio, const WaveMotionData* data, int32_t pitch, int velocity) const;
    void ProcessSubRate(const ModulationSourceData* data, SubRate* sub, Audio* audio, int32_t pitch,
                        bool noteOn, int16_t halfDamperQ14) const;
    static void SetNoiseData(SubRate* sub, Audio* audio, const WaveMotionData* data,
                             const WaveMotionOscUtil::SoundPair& info, double x);

    static const ParameterDescriptor& AttackBrightnessDescriptor();
    static const ParameterDescriptor& HammerWidthDescriptor();
    static const EQUtil::OskuShelvingEQ::FrequencyInfo& AttackEqFrequency();

    IntParameter& GetAttackLevel() { return mAttackLevel; }
    IntParameter& GetReleaseLevel() { return mReleaseLevel; }
    IntParameter& GetAttackBrightness() { return mAttackBrightness; }
    IntParameter& GetHammerWidth() { return mHammerWidth; }

  private:
    const int mTicks;
    IntParameter mAttackLevel;
    IntParameter mReleaseLevel;
    IntParameter mAttackBrightness;
    IntParameter mHammerWidth;
};

// The electric piano's sound source. `data` is the voice's query data (a
// voice, or data around one); n is the ticks one processing call covers.
class WaveMotionOsc : public StorableServerObject<TavuProtocolMessage::WaveMotionOsc, ServerObject, false>
{
  public:
    WaveMotionOsc(int n, const char* name);
    ~WaveMotionOsc() override;

    void Store(TavuProtocolMessage::WaveMotionOsc& message) const override;
    void Recall(const TavuProtocolMessage::WaveMotionOsc& message) override;

    void TriggerVoice(const ModulationSourceData* data, WaveMotionOscSubRateParams* sub,
                      WaveMotionOscAudioRateParams* audio, WaveMotionData* motion) const;
    void Release(const ModulationSourceData* data, WaveMotionOscSubRateParams* sub,
                 WaveMotionOscAudioRateParams* audio) const;
    void ProcessSubRate(const ModulationSourceData* data, WaveMotionOscSubRateParams* sub,
                        WaveMotionOscAudioRateParams* audio) const;
    static void Free(WaveMotionOscSubRateParams* sub);
    // Q14 damper depth from CC 64.
    static int16_t GetHalfDamperQ14(const ModulationSourceData* data);

    WaveMotionHarmonicOsc& GetHarmonic() { return mHarmonic; }
    WaveMotionNoiseOsc& GetNoise() { return mNoise; }

  private:
    WaveMotionHarmonicOsc mHarmonic;
    WaveMotionNoiseOsc mNoise;
};
} // namespace Quorvane
