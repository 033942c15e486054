/*
 * Declares the sub-rate half of a guitar amp: the parameters a client sets, the tables behind
 * them, and the fixed-point record they become. A processing pass combines the parameters with the
 * rows for the chosen amp model and cabinet and writes gains, filter coefficients and switches
 * into a GuitarAmpAudioRateParams block. The amp and cabinet enumerators tie this together, since
 * the same number is stored, picks a name and picks a table row. Orders therefore have to agree
 * across the enumerations, the name lists and the tables.
 */
#pragma once

#include "Parameter/Descriptors/EffectParameterDescriptors.h"
#include "Parameter/ParameterDescriptor.h"
#include "SubRate/Fx/BassAmp/BassAmpCoeffs.h"
#include "SubRate/Fx/GuitarAmp/GuitarAmpEffect.pb.h"
#include "SubRate/Fx/ParameterTableEffect.h"
#include "SubRate/Fx/Util/EQUtil.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
// Fixed-width fields and explicit padding make the layout independent of compiler choices. A new
// or resized field has to keep every offset asserted below.
struct GuitarAmpAudioRateParams
{
    // The amp models, numbered as stored.
    enum AmpType : uint8_t
    {
        Rm15 = 0,
        Rm15Tb = 1,
        Rm30 = 2,
        Rm30Tb = 3,
        UkBlues = 4,
        Uk70s = 5,
        Uk80s = 6,
        Uk90s = 7,
        UkModern = 8,
        UsModern = 9,
        UsHiGain = 10,
        BoutiqueOd = 11,
        BoutiqueCl = 12,
        Black2x12 = 13,
        Tweed1x12 = 14,
        Tweed4x10 = 15,
        NumAmpTypes = 16,
    };
    // The guitar cabinets, numbered as stored.
    enum CabinetType : uint8_t
    {
        CabTweed1x12 = 0,
        CabTweed4x10 = 1,
        CabBlack2x10 = 2,
        CabBlack2x12 = 3,
        CabRm15 = 4,
        CabRm30 = 5,
        CabRn412 = 6,
        CabUkH30 = 7,
        CabUkT75 = 8,
        CabUsV30 = 9,
        NumCabinetTypes = 10,
    };

    int32_t wetGain;
    int32_t dryGain;
    // Holds 1 for models 6 to 10 and 0 for the others.
    uint8_t modelFlag;
    uint8_t padding9[3];
    int32_t cutPresenceAmount; // Q31
    int32_t middleAmount;      // Q31
    int32_t trebleAmount;      // Q31
    int32_t modelMiddleWord;
    int32_t driveMantissa; // the drive gain x 2^(31 - driveExponent)
    // The gain is driveMantissa / 2^31 x 2^driveExponent. A gain of 5.12 is held as 0.64 with
    // exponent 3, and a drive of 0 sets both words to 0.
    int32_t driveExponent;
    // Unity is 1 << 29. Q29 reaches just under 4.0, which leaves room for the top setting of +12
    // dB (3.98), where Q31 would overflow above 1.0.
    int32_t volume; // Q29 linear
    int32_t modelLevelWord;
    uint8_t peqOn;
    uint8_t cabinetOn;
    uint8_t padding46[2];
    int32_t cabinetLevelWord;
    int32_t airTap1Gain;    // Q31
    int32_t airTap2Gain;    // Q31
    // Nine integer bits remain above the fraction, so the 127-sample limit fits easily. A tap of
    // 78 samples is 78 x 2^23 = 654311424.
    uint32_t airTap1Length; // samples, 23 fraction bits
    uint32_t airTap2Length;
    // More bass means a lower corner: on model 0 it falls from 1034.82 Hz at 0 % to 67.69 Hz at
    // 100 %.
    FirstOrderFilterCoeffs bassHighPass;
    // Here p is the pole that CalcToneFilterCoefA gives for the model's middleHz.
    int32_t middleFilterTerm; // Q31 1 - p
    FirstOrderFilterCoeffs cabinetLowCut;
    BiquadFilterCoeffs eqBands[4];
    uint8_t ampType;
    uint8_t cabinetType;
    uint8_t padding202[2];
};
// The offsets also pin the sizes of the nested records: 16 bytes for a first-order section (68 to
// 84) and 24 for a biquad (96 bytes for four bands).
static_assert(sizeof(GuitarAmpAudioRateParams) == 204);
static_assert(offsetof(GuitarAmpAudioRateParams, modelFlag) == 8);
static_assert(offsetof(GuitarAmpAudioRateParams, cutPresenceAmount) == 12);
static_assert(offsetof(GuitarAmpAudioRateParams, modelMiddleWord) == 24);
static_assert(offsetof(GuitarAmpAudioRateParams, driveExponent) == 32);
static_assert(offsetof(GuitarAmpAudioRateParams, modelLevelWord) == 40);
static_assert(offsetof(GuitarAmpAudioRateParams, peqOn) == 44);
static_assert(offsetof(GuitarAmpAudioRateParams, cabinetOn) == 45);
static_assert(offsetof(GuitarAmpAudioRateParams, cabinetLevelWord) == 48);
static_assert(offsetof(GuitarAmpAudioRateParams, airTap1Length) == 60);
static_assert(offsetof(GuitarAmpAudioRateParams, bassHighPass) == 68);
static_assert(offsetof(GuitarAmpAudioRateParams, middleFilterTerm) == 84);
static_assert(offsetof(GuitarAmpAudioRateParams, cabinetLowCut) == 88);
static_assert(offsetof(GuitarAmpAudioRateParams, eqBands) == 104);
static_assert(offsetof(GuitarAmpAudioRateParams, ampType) == 200);
static_assert(offsetof(GuitarAmpAudioRateParams, cabinetType) == 201);

// "GuitarAmp Type": the sixteen amp models.
class GuitarAmpParameterDescriptor : public FixedStringListParameterDescriptor
{
  public:
    static constexpr int kNumTypes = GuitarAmpAudioRateParams::NumAmpTypes;
    using StorageConverter = StringListTable<TavuProtocolMessage::GuitarAmpEffect_Type, int, kNumTypes>;

    GuitarAmpParameterDescriptor();

    // A name's place in the list is its amp type number, so a new model needs its name at the same
    // place as its enumerator.
    static constexpr const char* kNames[] = {"JEX RM15",    "JEX RM15TB", "JEX RM30",   "JEX RM30TB",
                                             "UK Blues",    "UK 70'S",    "UK 80'S",    "UK 90'S",
                                             "UK Modern",   "US Modern",  "US HiGain",  "Boutique OD",
                                             "Boutique CL", "Black 2x12", "Tweed 1x12", "Tweed 4x10"};
    static const StorageConverter sStorageConverter;
};

// "StereoGuitarCabinet Type": the ten guitar cabinets of the guitar amp and
// the stereo guitar cabinet, whose two enumerations number them alike.
class StereoGuitarCabinetParameterDescriptor : public FixedStringListParameterDescriptor
{
  public:
    static constexpr int kNumTypes = GuitarAmpAudioRateParams::NumCabinetTypes;
    using StorageConverter =
        StringListTable<TavuProtocolMessage::GuitarAmpEffect_GuitarCabinet_CabinetType, int, kNumTypes>;

    StereoGuitarCabinetParameterDescriptor();

    // Ordered by CabinetType, as the amp names are by AmpType.
    static constexpr const char* kNames[] = {
        "Tweed - 1x12",    "Tweed - 4x10",     "Black - 2x10",  "Black - 2x12",  "JEX RM15 - 1x12",
        "JEX RM30 - 2x12", "JEX RN412 - 4x12", "UK H30 - 4x12", "UK T75 - 4x12", "US V30 - 4x12"};
    static const StorageConverter sStorageConverter;
    static const SharedInstance<StereoGuitarCabinetParameterDescriptor> Instance;
};

// A guitar cabinet's row: its level word and the air taps' factors.
struct GuitarCabinetModel
{
    int32_t levelWord;
    // In samples at a scale of 1, before "Air" stretches or shortens it.
    float tap1Length;
    // Can be negative, which inverts the tap: cabinet 7 has -0.212128.
    float tap1Gain;
    float tap2Length;
    float tap2Gain;
    float lowCutHz;
};

// The air taps of a cabinet at an "Air" of 0..1: all 0 at exactly 0, else
// the table factors times 0.5 to 1.5, the lengths limited to 127 samples.
struct GuitarCabinetAirWords
{
    int32_t tap1Gain;
    int32_t tap2Gain;
    uint32_t tap1Length;
    uint32_t tap2Length;
};

// The guitar amp: sixteen amp models with drive, a tone stack, a volume, a
// four-band parametric EQ and one of ten cabinets with "Air".
class EffectGuitarAmp : public ParameterTableEffect<EffectGuitarAmp, TavuProtocolMessage::GuitarAmpEffect>
{
  public:
    static constexpr EffectAlgorithmType kType = 34;
    static constexpr int kNumTypes = GuitarAmpParameterDescriptor::kNumTypes;
    static constexpr int kNumCabinets = StereoGuitarCabinetParameterDescriptor::kNumTypes;
    static constexpr int kNumBands = 4;
    static constexpr int kNumBassCurves = 8;

    struct Model
    {
        uint8_t flag;
        int32_t levelWord;
        int32_t driveExponent;
        // Row of kBassCurves, so it must stay below kNumBassCurves. Sixteen models share the eight
        // curves.
        int32_t bassCurve;
        int32_t middleWord;
        float middleHz;
        // When set, the control is squared: 50 % gives 0.25 instead of 0.5, while 100 % still
        // gives full scale.
        bool middleSquared;
        bool trebleSquared;
        // This also picks the taper: at 50 % a presence amount is 0.25 and a cut amount is 0.75.
        bool presence; // else the control cuts
    };
    static const Model kModels[kNumTypes];
    // Corner frequencies in Hz, evenly spaced over the control from point 0 at 0 % to point 30 at
    // 100 %, with linear interpolation between neighbours.
    static const float kBassCurves[kNumBassCurves][kToneCurvePoints];
    static const GuitarCabinetModel kCabinets[kNumCabinets];

    // The scale is 0.5 + air, except that air 0 clears all four words, so the taps jump in at half
    // strength just above 0. For a 52-sample factor, air 0.01 gives 26.52 samples and air 1 gives
    // 78.
    static GuitarCabinetAirWords CalcAirWords(int cabinet, float air);

    // One band of the parametric EQ: a peaking section.
    class PeqParameters : public ServerObject
    {
      public:
        // Each band brings its own frequency descriptor because the bands differ in range as well
        // as in default.
        PeqParameters(const char* name, const ParameterDescriptor* frequencyDescriptor, float defaultHz,
                      float defaultQ, float defaultGainDb);

        // The band's section into its record of the block.
        virtual void Process(int band, const ModulationSourceData* data,
                             EffectBaseAudioRateParams* block) const;
        virtual void SetChildrenEnabled(bool enabled);

        void Store(TavuProtocolMessage::GuitarAmpEffect::GuitarAmpPeq& message) const;
        void Recall(const TavuProtocolMessage::GuitarAmpEffect::GuitarAmpPeq& message);

      private:
        IntParameter mFrequency;
        // Held in tenths, so 5 is a Q of 0.5. The stored message carries the real value.
        IntParameter mQ;
        // Held in tenths of a dB, so -130 is -13 dB.
        IntParameter mGain;
    };

    EffectGuitarAmp(const EffectSlotConfiguration& configuration, const Algorithm& algorithm);
    ~EffectGuitarAmp() override;

    using ParameterTableEffect::DoProcessSubRate;
    void DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block) override;
    void Store(TavuProtocolMessage::GuitarAmpEffect& message) const override;
    // An amp or cabinet type outside its list is recalled as 0, so the value can still index the
    // tables.
    void Recall(const TavuProtocolMessage::GuitarAmpEffect& message) override;
    void HandleChildValueChanged(Object* child, ChangeType changeType) override;

    // The index runs from 0 to 3, so band 0 is the child "EQ Band 1".
    PeqParameters& GetBand(int index) { return *mBands[index]; }

    static const EffectParameterTable kParameters;

  private:
    void ChangeP4EQEnabled();
    void ChangeCabinetEnabled();
    void ChangeAmpTypeEnabled();

    IntParameter mAmpType;
    IntParameter mDrive;
    // Tenths of a dB: -24 is -2.4 dB, and -850 gives a gain of exactly 0.
    IntParameter mVolume;
    IntParameter mToneBass;
    IntParameter mToneMiddle;
    IntParameter mToneTreble;
    // Derived from the amp type: "Cut" for models 0 to 3, "Presence" for the rest. It refuses a
    // client's write and is not stored, so a recall has to set it again from the type.
    ReadOnlyStringParameter mToneMode;
    IntParameter mToneCutPresence;
    BoolParameter mPeqSwitch;
    PeqParameters mBand1;
    PeqParameters mBand2;
    PeqParameters mBand3;
    PeqParameters mBand4;
    // Points at this object's own four band members, so that code can loop over bands that are
    // also separate named children.
    PeqParameters* const mBands[kNumBands];
    BoolParameter mCabinetSwitch;
    IntParameter mCabinetType;
    IntParameter mAir;

    static const EffectParameterRow kRows[];
};
} // namespace Quorvane
