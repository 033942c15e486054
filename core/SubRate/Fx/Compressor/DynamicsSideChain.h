#pragma once

#include "Parameter/Descriptors/EffectParameterDescriptors.h"
#include "Parameter/Descriptors/GainParameterDescriptors.h"
#include "Parameter/EffectEnvelopeParameterEnum.pb.h"
#include "SubRate/Fx/Compressor/CompressorEffect.pb.h"
#include "SubRate/Fx/EffectGainReductionMeter.h"
#include "SubRate/Fx/EffectSignalSource.h"
#include "SubRate/Fx/ParameterTableEffect.h"
#include "SubRate/Fx/Util/EffectFixedPoint.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
// The block of the compressor and of the expander: one side chain, two
// static curves. The curve words 56 to 72 are each effect's own.
struct CompressorAudioRateParams
{
    int32_t wetGain;
    int32_t dryGain;
    int32_t inputTrim;     // Q31
    int32_t makeUpGain;    // Q27 (compressor), Q19 (expander)
    int32_t sideChainTrim; // Q31
    int32_t matrix[4];     // left and right into detector 1, then into detector 2, Q31
    int32_t attack;        // 1 - c, Q31
    int32_t release;       // 1 - c, Q31
    uint8_t peakDetection; // 1 peak, 0 RMS
    uint8_t sideChainMonitor;
    uint8_t padding46[2];
    int32_t lookaheadOffset;
    int32_t lookaheadDelay;
    int32_t curve[5];    // Q21 dB words and slopes, bytes 56 to 72
    uint8_t filterShift; // e: the filter words are Q(31 - e)
    uint8_t filterPadding[3];
    int32_t filter[5]; // b0, b1, b2, a1, a2; a1 and a2 as the DSP adds them
    uint8_t sideChainSource[3];
    uint8_t padding103;
    StereoPeakLevelMeterAudioRateParams meter;
};
static_assert(sizeof(CompressorAudioRateParams) == 108);
static_assert(offsetof(CompressorAudioRateParams, matrix) == 20);
static_assert(offsetof(CompressorAudioRateParams, attack) == 36);
static_assert(offsetof(CompressorAudioRateParams, peakDetection) == 44);
static_assert(offsetof(CompressorAudioRateParams, lookaheadOffset) == 48);
static_assert(offsetof(CompressorAudioRateParams, curve) == 56);
static_assert(offsetof(CompressorAudioRateParams, filterShift) == 76);
static_assert(offsetof(CompressorAudioRateParams, filter) == 80);
static_assert(offsetof(CompressorAudioRateParams, sideChainSource) == 100);
static_assert(offsetof(CompressorAudioRateParams, meter) == 104);

// The lists of the side chain, with identity storage tables; the expander
// stores the same numbers under its own enumerations.
class CompressorEnvelopeTypeParameterDescriptor : public FixedStringListParameterDescriptor
{
  public:
    enum EnvelopeSelect
    {
        LRMix = 0,
        LOnly = 1,
        ROnly = 2,
        LRDualMono = 3,
        NumEnvelopeSelects
    };
    using StorageConverter =
        StringListTable<TavuProtocolMessage::EnvelopeParameter_Type, EnvelopeSelect, NumEnvelopeSelects>;
    explicit CompressorEnvelopeTypeParameterDescriptor(const char* name);
    static const StorageConverter sStorageConverter;
};

class CompressorSideEqTypeParameterDescriptor : public FixedStringListParameterDescriptor
{
  public:
    enum SideEqType
    {
        LowPass = 0,
        BandPass = 1,
        HighPass = 2,
        BandReject = 3,
        NumSideEqTypes
    };
    using StorageConverter =
        StringListTable<TavuProtocolMessage::CompressorEffect_SideEqType, SideEqType, NumSideEqTypes>;
    explicit CompressorSideEqTypeParameterDescriptor(const char* name);
    static const StorageConverter sStorageConverter;
};

class EnvelopeDetectionModeParameterDescriptor : public FixedStringListParameterDescriptor
{
  public:
    enum DetectionMode
    {
        RMS = 0,
        Peak = 1,
        NumDetectionModes
    };
    using StorageConverter = StringListTable<TavuProtocolMessage::CompressorEffect_DetectionMode,
                                             DetectionMode, NumDetectionModes>;
    explicit EnvelopeDetectionModeParameterDescriptor(const char* name);
    static const StorageConverter sStorageConverter;
};

using ExpanderEnvelopeTypeParameterDescriptor = CompressorEnvelopeTypeParameterDescriptor;
using ExpanderSideEqTypeParameterDescriptor = CompressorSideEqTypeParameterDescriptor;

// One effect's file-scope descriptors, in the order they are built.
struct DynamicsSideChainDescriptors
{
    struct Names
    {
        const char* envelopeSelect;
        const char* sideEqType;
        const char* detectionMode;
        const char* threshold;
        const char* knee;
        const char* gainAdjust;
        const char* frequency;
    };
    explicit DynamicsSideChainDescriptors(const Names& names);

    CompressorEnvelopeTypeParameterDescriptor envelopeSelect;
    CompressorSideEqTypeParameterDescriptor sideEqType;
    EnvelopeDetectionModeParameterDescriptor detectionMode;
    GainDecibelParameterDescriptor threshold;
    GainDecibelParameterDescriptor knee;
    MinusInfinityGainDecibelParameterDescriptor gainAdjust;
    LinearFrequencyParameterDescriptor<1> frequency;
};

// The side-chain steps both effects take each tick. Sub-rate: no heap, no lock.
class DynamicsSideChain
{
  public:
    DynamicsSideChain() = delete;

    // Detection "RMS" mixes at 1/sqrt(2), "Peak" at 1/2.
    static void WriteDetectorMatrix(CompressorAudioRateParams& p, int envelopeSelect, int detectionMode);
    // Frequency in Hz and Q in tenths, both as Q14; off writes the unity filter.
    static void WriteSideChainFilter(CompressorAudioRateParams& p, bool on, int type, int32_t frequencyQ14,
                                     int32_t qQ14);
    // Attack in hundredths and release in tenths of a millisecond, as Q14.
    static void WriteTimeConstants(CompressorAudioRateParams& p, int32_t attackQ14, int32_t releaseQ14);
    static void WriteLookahead(CompressorAudioRateParams& p, bool on, int32_t attackQ14);
    static void WriteSource(CompressorAudioRateParams& p, int identifier);

    // A minus-infinity level with its modulations as a float gain.
    static float Level(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data);
    // A curve value in tenths with its modulations, in user units.
    static float Tenths(const ModulatableIntParameterBase& parameter, const ModulationSourceData* data);
    // The filter's lookahead delay word.
    static constexpr int32_t kLookaheadDelay = 5898240;
};

// The compressor and the expander: the same children, side chain, meter and
// enable rule; Derived writes its static curve and make-up gain.
template <class Derived, class Message>
class SideChainDynamicsEffect : public ParameterTableEffect<Derived, Message>
{
    using Base = ParameterTableEffect<Derived, Message>;

  public:
    using typename Base::Algorithm;

    SideChainDynamicsEffect(const EffectSlotConfiguration& configuration, const Algorithm& algorithm)
        : Base(configuration, algorithm, EffectBase::WetDryUnipolar, 100, EffectBase::FeatureAll),
          mEnvelopeSource(EffectSignalSource::Make("Envelope Source", configuration)),
          mMeter("Gain Reduction Meter", -84)
    {
    }
    ~SideChainDynamicsEffect() override
    {
        // Every child is a member: unlink them while they exist.
        this->RemoveChildObject(0, this->GetNumChildObjects(), false);
    }

    using Base::DoProcessSubRate;
    void DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block,
                          const EffectBaseAudioRateStatus* status) override
    {
        auto& p = *reinterpret_cast<CompressorAudioRateParams*>(block);
        DynamicsSideChain::WriteSource(p, mEnvelopeSource->GetMixerSignalIdentifier());
        mMeter.Follow(p.meter, status);
        DynamicsSideChain::WriteDetectorMatrix(p, mEnvelopeSelect.GetInt(), mDetectionMode.GetInt());
        p.sideChainTrim = FloatToQ31(DynamicsSideChain::Level(mEnvelopeControlTrim, data));
        p.peakDetection = mDetectionMode.GetInt() == EnvelopeDetectionModeParameterDescriptor::Peak ? 1 : 0;
        p.sideChainMonitor = mSideChainMonitor.GetValueWithModulationsQ14(data) != 0 ? 1 : 0;
        DynamicsSideChain::WriteSideChainFilter(
            p, mEqOnOff.GetValueWithModulationsQ14(data) != 0, mEqType.GetInt(),
            mEqFrequency.GetValueWithModulationsQ14(data), mEqQ.GetValueWithModulationsQ14(data));
        static_cast<Derived*>(this)->WriteStaticCurve(data, p);
        const int32_t attack = mAttack.GetValueWithModulationsQ14(data);
        DynamicsSideChain::WriteTimeConstants(p, attack, mRelease.GetValueWithModulationsQ14(data));
        DynamicsSideChain::WriteLookahead(p, mLookahead.GetValueWithModulationsQ14(data) != 0, attack);
        p.makeUpGain = EffectFixedPoint::FloatToFixed(DynamicsSideChain::Level(mGainAdjust, data),
                                                      Derived::kMakeUpFractionBits);
        p.inputTrim = FloatToQ31(DynamicsSideChain::Level(mInputTrim, data));
    }

    void Store(Message& message) const override
    {
        this->StoreParameters(message);
        mEnvelopeSource->Store(*message.mutable_envelope_source_signal());
    }
    void Recall(const Message& message) override
    {
        this->RecallParameters(message);
        mEnvelopeSource->Recall(message.envelope_source_signal());
        ChangeEnabled();
    }

    void DoEnable() override { mMeter.Activate(); }
    void DoDisable() override { mMeter.Deactivate(); }

    void HandleChildValueChanged(Object* child, Object::ChangeType /*changeType*/) override
    {
        if (child == &mEqOnOff || child == &mEqType)
            ChangeEnabled();
    }

    // "EQ Type" and "EQ Frequency" only with the filter on, "EQ Q" only then
    // for the two band types.
    void ChangeEnabled()
    {
        const bool on = mEqOnOff.GetInt() == 1;
        const int type = mEqType.GetInt();
        mEqType.SetEnabled(on);
        mEqFrequency.SetEnabled(on);
        mEqQ.SetEnabled(on && (type == CompressorSideEqTypeParameterDescriptor::BandPass ||
                               type == CompressorSideEqTypeParameterDescriptor::BandReject));
    }

    EffectSignalSource& GetEnvelopeSource() { return *mEnvelopeSource; }
    StereoEffectGainReductionMeter& GetGainReductionMeter() { return mMeter; }

  protected:
    // Called by Derived's constructor once its rows are in place.
    void RegisterSideChainChildren()
    {
        this->RegisterParameters();
        this->AddChildObject(&mMeter);
        ChangeEnabled();
    }

    std::unique_ptr<EffectSignalSource> mEnvelopeSource;
    IntParameter mInputTrim;
    IntParameter mEnvelopeSelect;
    IntParameter mEnvelopeControlTrim;
    IntParameter mDetectionMode;
    IntParameter mSideChainMonitor;
    IntParameter mEqOnOff;
    IntParameter mEqType;
    IntParameter mEqFrequency;
    IntParameter mEqQ;
    IntParameter mRatio;
    IntParameter mThreshold;
    IntParameter mKnee;
    IntParameter mAttack;
    IntParameter mRelease;
    IntParameter mLookahead;
    IntParameter mGainAdjust;
    StereoEffectGainReductionMeter mMeter;
};

// Rows 1 to 17 in field order (the selector, row 0, is recalled on its own).
inline constexpr uint8_t kSideChainDynamicsRecallOrder[17] = {0,  2,  3,  4,  5,  6,  7,  8, 9,
                                                              10, 11, 12, 13, 14, 15, 16, 1};
} // namespace Quorvane
