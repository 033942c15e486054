#pragma once

#include "Parameter/ParameterBase.h"
#include "Parameter/ParameterDescriptor.h"
#include "Parameter/ParameterStorageConverter.h"
#include "Parameter/SharedInstance.h"
#include "Parameter/StringListParameterDescriptor.h"
#include "Storage/StorableServerObject.h"
#include "SubRate/Components/PitchMod/PitchMod.h"
#include "SubRate/Components/QN1Osc/QN1Osc.pb.h"
#include "Util/RandomGenerator.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
class ModulationSourceData;
class Voice;

// A voice's oscillator state, in its sub-rate block. The pitch inputs point
// at the voice pitch the patch's pitch component keeps.
struct QN1OscSubRateParams
{
    enum OscWaveform : int8_t
    {
        Saw = 0,
        Pulse = 1,
        SawPulse = 2,
        DoubleSaw = 3,
        DetunedSaw1 = 4,
        DetunedSaw2 = 5,
        Triangle = 6,
        SquareTriangle = 7,
    };

    int32_t osc1Pitch; // Q16 semitones
    int32_t osc1FastPitch;
    const VoicePitchModSubRateParams* osc1PitchInput;
    int32_t osc2Pitch;
    int32_t osc2FastPitch;
    const VoicePitchModSubRateParams* osc2PitchInput;
    // Latched at note-on.
    int8_t osc1Waveform;
    int8_t osc2Waveform;
    bool stereo;
};
static_assert(offsetof(QN1OscSubRateParams, osc1PitchInput) == 8);
static_assert(offsetof(QN1OscSubRateParams, osc2Pitch) == 16);
static_assert(offsetof(QN1OscSubRateParams, osc2PitchInput) == 24);
static_assert(offsetof(QN1OscSubRateParams, osc1Waveform) == 32);
static_assert(sizeof(QN1OscSubRateParams) == 40);

// The oscillator slice of a voice block, read by the DSP. Increments and
// start phases: 2^30 per cycle at 48 kHz.
struct QN1OscAudioRateParams
{
    enum SubOscWaveform : int8_t
    {
        SubSquare = 0,
        SubTriangle = 1,
    };
    enum RingModMode : int8_t
    {
        RingMod = 0,
        AM = 1,
        Rectify = 2,
        Clip = 3,
    };
    enum RingModModulator : int8_t
    {
        ModulatorOsc1 = 0,
        ModulatorNoise = 1,
    };
    enum RingModCarrier : int8_t
    {
        CarrierOsc2 = 0,
        CarrierExtInput = 1,
    };
    enum Balance : int
    {
        BalanceOsc1 = 0,
        BalanceOsc2 = 1,
        BalanceSubOsc = 2,
        BalanceRingMod = 3,
        BalanceNoise = 4,
        BalanceExtInput = 5,
        kNumBalances = 6,
    };
    static constexpr uint8_t kFlagSync = 1;
    static constexpr uint8_t kFlagOsc1Fast = 2;
    static constexpr uint8_t kFlagOsc2Fast = 4;

    int32_t osc1IncrementA;
    int32_t osc1IncrementB;
    int32_t osc1ShapeQ30;
    int32_t osc1StartPhaseA;
    int32_t osc1StartPhaseB;
    int32_t osc2IncrementA;
    int32_t osc2IncrementB;
    int32_t osc2ShapeQ30;
    int32_t osc2StartPhaseA;
    int32_t osc2StartPhaseB;
    int32_t fmAmount;
    int32_t edge;
    int32_t noiseCutoffQ31;
    int32_t noiseSaturationQ15;
    int16_t osc1LevelQ14;
    int16_t osc1MixAQ14;
    int16_t osc1MixBQ14;
    int16_t osc2LevelQ14;
    int16_t osc2MixAQ14;
    int16_t noiseLevel;
    int16_t subOscLevelQ14;
    int16_t ringModLevelQ14;
    int16_t extInputLevelQ14;
    int16_t balanceQ15[kNumBalances];
    int8_t subOscWaveform;
    int8_t ringModMode;
    int8_t ringModModulator;
    int8_t ringModCarrier;
    // Bits 0 to 2 only; the others belong to the DSP.
    uint8_t flags;
    uint8_t unused[5];
};
static_assert(offsetof(QN1OscAudioRateParams, osc2IncrementA) == 20);
static_assert(offsetof(QN1OscAudioRateParams, fmAmount) == 40);
static_assert(offsetof(QN1OscAudioRateParams, noiseSaturationQ15) == 52);
static_assert(offsetof(QN1OscAudioRateParams, osc1LevelQ14) == 56);
static_assert(offsetof(QN1OscAudioRateParams, osc2MixAQ14) == 64);
static_assert(offsetof(QN1OscAudioRateParams, extInputLevelQ14) == 72);
static_assert(offsetof(QN1OscAudioRateParams, balanceQ15) == 74);
static_assert(offsetof(QN1OscAudioRateParams, subOscWaveform) == 86);
static_assert(offsetof(QN1OscAudioRateParams, flags) == 90);
static_assert(sizeof(QN1OscAudioRateParams) == 96);

// What a patch's oscillator block gives every voice alike, worked out once
// per processed voice list: the words of parameters without modulation
// routes. A set bit of `routed` names words whose parameters have routes;
// each voice works those out itself.
struct QN1OscPatchWords
{
    enum Routed : uint32_t
    {
        Osc1Shape = 1u << 0, // pulse width, wave morph
        Osc1Pitch = 1u << 1, // octave, transpose, tune
        Osc1Offset = 1u << 2,
        Osc1Level = 1u << 3, // level, invert
        Osc2Shape = 1u << 4,
        Osc2Pitch = 1u << 5,
        Osc2Offset = 1u << 6,
        Osc2Level = 1u << 7,
        SubOscLevel = 1u << 8,
        Fm = 1u << 9,
        Sync = 1u << 10,
        RingModLevel = 1u << 11,
        RingModChoices = 1u << 12, // mode, modulator, carrier
        NoiseLevel = 1u << 13,
        NoiseCutoff = 1u << 14,
        NoiseSaturation = 1u << 15,
        ExtInputLevel = 1u << 16,
        Edge = 1u << 17,
        Balances = 1u << 18,
        kOsc2Shift = 4, // Osc 2's bits are Osc 1's shifted by this
        kAll = (1u << 19) - 1,
    };
    struct Oscillator
    {
        int64_t pitchOffsetQ16; // transposition plus tune
        uint32_t offsetIncrement;
        int32_t pulseWidthQ30;
        int16_t morphQ14;
    };

    uint32_t routed;
    Oscillator osc1;
    Oscillator osc2;
    bool sync;
    // The levels, FM, noise, edge, balance and ring-mod words in their places.
    QN1OscAudioRateParams words;
};

// The waveform lists: each index stored as the message enumeration value of
// the same number; a stored number outside the list reads as entry 0.
inline constexpr StringListTable<int32_t, int, 8> kQN1OscWaveformList{
    {"Saw", "Pulse", "Saw/Pulse", "Double Saw", "Detuned Saw 1", "Detuned Saw 2", "Triangle",
     "Square/Triangle"}};

class ParameterDescriptorOscWaveform : public StringListParameterDescriptor<kQN1OscWaveformList>
{
  public:
    static const SharedInstance<ParameterDescriptorOscWaveform> InstanceWithTriangles;
    static const SharedInstance<ParameterDescriptorOscWaveform> InstanceWithoutTriangles;

    explicit ParameterDescriptorOscWaveform(int count);
};

inline constexpr StringListTable<int32_t, int, 2> kQN1SubOscWaveformList{{
    {"Square", TavuProtocolMessage::QN1Osc::SUB_SQUARE},
    {"Triangle", TavuProtocolMessage::QN1Osc::SUB_TRIANGLE},
}};

class ParameterDescriptorSubOscWaveform : public StringListParameterDescriptor<kQN1SubOscWaveformList>
{
  public:
    static const SharedInstance<ParameterDescriptorSubOscWaveform> Instance;

    ParameterDescriptorSubOscWaveform();
};

inline constexpr StringListTable<int32_t, int, 4> kQN1RingModModeList{{
    {"Ring Mod", TavuProtocolMessage::QN1Osc::RING_MOD},
    {"AM", TavuProtocolMessage::QN1Osc::AM},
    {"Rectify", TavuProtocolMessage::QN1Osc::RECTIFY},
    {"Clip", TavuProtocolMessage::QN1Osc::CLIP},
}};

class ParameterDescriptorRingModMode : public StringListParameterDescriptor<kQN1RingModModeList>
{
  public:
    static const SharedInstance<ParameterDescriptorRingModMode> RingModInstance;

    ParameterDescriptorRingModMode();
};

inline constexpr StringListTable<int32_t, int, 2> kQN1RingModModulatorList{{
    {"Osc 1", TavuProtocolMessage::QN1Osc::OSC_1},
    {"Noise", TavuProtocolMessage::QN1Osc::NOISE},
}};

class ParameterDescriptorRingModModulator : public StringListParameterDescriptor<kQN1RingModModulatorList>
{
  public:
    static const SharedInstance<ParameterDescriptorRingModModulator> RingModInstance;

    ParameterDescriptorRingModModulator();
};

inline constexpr StringListTable<int32_t, int, 2> kQN1RingModCarrierList{{
    {"Osc 2", TavuProtocolMessage::QN1Osc::OSC_2},
    {"Ext. Input", TavuProtocolMessage::QN1Osc::EXT_INPUT},
}};

class ParameterDescriptorRingModCarrier : public StringListParameterDescriptor<kQN1RingModCarrierList>
{
  public:
    static const SharedInstance<ParameterDescriptorRingModCarrier> RingModInstance;

    ParameterDescriptorRingModCarrier();
};

// The sound sources of the analog-modelling voice. Renders nothing: it turns
// its parameters, modulated per voice, into the oscillator slice the DSP
// reads, at note-on and on every processed tick.
class QN1Osc : public StorableServerObject<TavuProtocolMessage::QN1Osc, ServerObject, false>
{
  public:
    class Oscillator : public ServerObject
    {
      public:
        Oscillator(const char* name, bool withTriangles);
        ~Oscillator() override;

        void Store(TavuProtocolMessage::QN1Osc::Oscillator& message) const;
        void Recall(const TavuProtocolMessage::QN1Osc::Oscillator& message);
        void ResetParamValues();
        void UpdateOscWaveformEnables();
        void HandleChildValueChanged(Object* child, ChangeType changeType) override;

        OscPitchMod& GetPitch() { return mPitch; }
        const OscPitchMod& GetPitch() const { return mPitch; }
        IntParameter& GetLevel() { return mLevel; }
        IntParameter& GetWaveform() { return mWaveform; }
        IntParameter& GetPulseWidth() { return mPulseWidth; }
        IntParameter& GetWaveMorph() { return mWaveMorph; }
        BoolParameter& GetPhaseRandom() { return mPhaseRandom; }
        IntParameter& GetInitialPhase() { return mInitialPhase; }
        IntParameter& GetFrequencyOffset() { return mFrequencyOffset; }
        IntParameter& GetBalance() { return mBalance; }
        BoolParameter& GetInvert() { return mInvert; }

      private:
        friend class QN1Osc;

        OscPitchMod mPitch;
        IntParameter mLevel;
        IntParameter mWaveform;
        IntParameter mPulseWidth;
        IntParameter mWaveMorph;
        BoolParameter mPhaseRandom;
        IntParameter mInitialPhase;
        IntParameter mFrequencyOffset;
        IntParameter mBalance;
        BoolParameter mInvert;
    };

    class SyncOscillator : public Oscillator
    {
      public:
        explicit SyncOscillator(const char* name);
        ~SyncOscillator() override;

        void Store(TavuProtocolMessage::QN1Osc::Oscillator& message) const;
        void Recall(const TavuProtocolMessage::QN1Osc::Oscillator& message);
        void ResetParamValues();

        IntParameter& GetFmAmount() { return mFmAmount; }
        BoolParameter& GetSync() { return mSync; }

      private:
        friend class QN1Osc;

        IntParameter mFmAmount;
        BoolParameter mSync;
    };

    // One generator for the random start phases of every block, seeded once.
    static RandomGenerator sRandom;
    static constexpr uint32_t kRandomSeed = 4357;

    explicit QN1Osc(const char* name = "Oscillator");
    ~QN1Osc() override;

    static const ParameterDescriptor& GetOscWaveformDescriptor();
    static const ParameterDescriptor& GetSubOscWaveformDescriptor();
    static const ParameterDescriptor& GetRingModModeDescriptor();
    // "QN-1 Frequency Offset": tenths of a hertz, -10.0 to +10.0 Hz.
    static const ParameterDescriptor& GetFrequencyOffsetDescriptor();

    void TriggerVoice(const Voice* voice, QN1OscSubRateParams* state, QN1OscAudioRateParams* slice) const;
    // Once per processed list, data its first voice; then each voice of it.
    void PrepareSubRate(const ModulationSourceData* data, QN1OscPatchWords* patch) const;
    void ProcessSubRate(const ModulationSourceData* data, const QN1OscPatchWords& patch,
                        QN1OscSubRateParams* state, QN1OscAudioRateParams* slice) const;
    // Both for one voice.
    void ProcessSubRate(const ModulationSourceData* data, QN1OscSubRateParams* state,
                        QN1OscAudioRateParams* slice) const;

    void Store(TavuProtocolMessage::QN1Osc& message) const override;
    void Recall(const TavuProtocolMessage::QN1Osc& message) override;
    void ResetParamValues();
    void UpdateBalanceEnables();
    void HandleChildValueChanged(Object* child, ChangeType changeType) override;

    Oscillator& GetOsc1() { return mOsc1; }
    SyncOscillator& GetOsc2() { return mOsc2; }
    IntParameter& GetSubOscLevel() { return mSubOscLevel; }
    IntParameter& GetSubOscWaveform() { return mSubOscWaveform; }
    IntParameter& GetSubOscBalance() { return mSubOscBalance; }
    BoolParameter& GetSubOscInvert() { return mSubOscInvert; }
    IntParameter& GetNoiseLevel() { return mNoiseLevel; }
    IntParameter& GetNoiseCutoff() { return mNoiseCutoff; }
    IntParameter& GetNoiseSaturation() { return mNoiseSaturation; }
    IntParameter& GetNoiseBalance() { return mNoiseBalance; }
    BoolParameter& GetNoiseInvert() { return mNoiseInvert; }
    IntParameter& GetRingModLevel() { return mRingModLevel; }
    IntParameter& GetRingModMode() { return mRingModMode; }
    IntParameter& GetRingModModulator() { return mRingModModulator; }
    IntParameter& GetRingModCarrier() { return mRingModCarrier; }
    IntParameter& GetRingModBalance() { return mRingModBalance; }
    BoolParameter& GetRingModInvert() { return mRingModInvert; }
    IntParameter& GetExtInputLevel() { return mExtInputLevel; }
    IntParameter& GetExtInputBalance() { return mExtInputBalance; }
    BoolParameter& GetExtInputInvert() { return mExtInputInvert; }
    IntParameter& GetEdge() { return mEdge; }
    BoolParameter& GetStereo() { return mStereo; }

    // The waveform words of a latched waveform (Osc 2 has no triangles), the
    // detune in Q16 semitones: exposed for the tests of the tables.
    struct WaveformWords
    {
        int16_t mixA;
        int32_t shape;
        int16_t mixB;
        int32_t detune;
    };
    static WaveformWords CalculateWaveformWords(int waveform, bool withTriangles, int32_t pulseWidthQ30,
                                                int16_t morphQ14);
    // Both phase increments: a quarter of the conversion at pitch +- detune,
    // plus the frequency offset (Q14 tenths of a hertz).
    static void CalculateIncrements(int32_t pitch, int32_t detune, int32_t offsetQ14, int32_t* a, int32_t* b);
    static int32_t CalculateNoiseSaturationQ15(int32_t saturationQ30);
    static int32_t CalculateEdge(int32_t edgeQ30);

  private:
    struct OscillatorWords
    {
        WaveformWords waveform;
        ModulationValue<int> pitch;
        int32_t incrementA;
        int32_t incrementB;
    };

    // The frequency offset's part of both increments.
    static uint32_t CalculateOffsetIncrement(int32_t offsetQ14);
    uint32_t FindRoutedWords() const;
    static void PrepareOscillator(const Oscillator& osc, const ModulationSourceData* data,
                                  QN1OscPatchWords::Oscillator* patch);
    // routed: the oscillator's bits where Osc 1's are.
    static OscillatorWords CalculateOscillator(const Oscillator& osc, bool withTriangles,
                                               const ModulationSourceData* data,
                                               const QN1OscPatchWords::Oscillator& patch, uint32_t routed,
                                               int waveform, const VoicePitchModSubRateParams* input);
    // The shared words that `which` names, in their places; balances only in stereo.
    void CalculateSharedWords(const ModulationSourceData* data, uint32_t which, bool stereo,
                              QN1OscAudioRateParams* slice) const;
    static void TriggerOscillator(const Oscillator& osc, const ModulationSourceData* data, int waveform,
                                  int32_t* startA, int32_t* startB);

    Oscillator mOsc1;
    SyncOscillator mOsc2;
    ServerObject mSubOsc;
    ServerObject mNoise;
    ServerObject mRingMod;
    ServerObject mExtInput;
    IntParameter mSubOscLevel;
    IntParameter mSubOscWaveform;
    IntParameter mSubOscBalance;
    BoolParameter mSubOscInvert;
    IntParameter mNoiseLevel;
    IntParameter mNoiseCutoff;
    IntParameter mNoiseSaturation;
    IntParameter mNoiseBalance;
    BoolParameter mNoiseInvert;
    IntParameter mRingModLevel;
    IntParameter mRingModMode;
    IntParameter mRingModModulator;
    IntParameter mRingModCarrier;
    IntParameter mRingModBalance;
    BoolParameter mRingModInvert;
    IntParameter mExtInputLevel;
    IntParameter mExtInputBalance;
    BoolParameter mExtInputInvert;
    IntParameter mEdge;
    BoolParameter mStereo;
};
} // namespace Quorvane
