#pragma once

#include "Parameter/ParameterDescriptor.h"
#include "Parameter/ParameterStorageConverter.h"
#include "SubRate/Fx/ParameterTableEffect.h"
#include "SubRate/Fx/ParametricEQ/ParametricEQEffect.pb.h"
#include "SubRate/Fx/Util/EQUtil.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
struct ParametricEQAudioRateParams
{
    int32_t wetGain;
    int32_t dryGain;
    int32_t inputTrim; // Q31 linear gain
    BiquadFilterCoeffs band[4];
};
static_assert(sizeof(ParametricEQAudioRateParams) == 108);
static_assert(offsetof(ParametricEQAudioRateParams, inputTrim) == 8);
static_assert(offsetof(ParametricEQAudioRateParams, band) == 12);

// "Parametric EQ Shelving Type" of band 1 or band 4: "Peaking" or the
// band's shelf, stored as PEAKING or the band's own shelving number.
class ShelvingTypeParameterDescriptor : public BasicParameterDescriptor
{
  public:
    class StorageConverter
        : public TableMappingStorageConverter<TavuProtocolMessage::ParametricEQEffect_Band_Type, int, 2, 0>
    {
      public:
        explicit constexpr StorageConverter(TavuProtocolMessage::ParametricEQEffect_Band_Type shelving)
        {
            SetEntry(0, TavuProtocolMessage::ParametricEQEffect::Band::PEAKING);
            SetEntry(1, shelving);
        }
    };

    ShelvingTypeParameterDescriptor(const char* shelvingText,
                                    TavuProtocolMessage::ParametricEQEffect_Band_Type shelving);

    std::string ConvertValueToText(const ParameterValue& value) const override;
    int GetMaxTextLength() const override { return 0; }

  private:
    const char* mShelvingText;
    StorageConverter mStorageConverter;
};

// Input trim and four bands: bands 2 and 3 peaking, band 1 peaking or a
// low shelf, band 4 peaking or a high shelf, each able to be switched off.
class EffectParametricEQ
    : public ParameterTableEffect<EffectParametricEQ, TavuProtocolMessage::ParametricEQEffect>
{
  public:
    static constexpr EffectAlgorithmType kType = 54;
    static constexpr int kNumBands = 4;

    class BandBase : public ServerObject
    {
      public:
        enum Kind
        {
            Peaking = 0,
            Shelving = 1,
        };

        // Without a type descriptor the band is always peaking.
        BandBase(const char* name, const ShelvingTypeParameterDescriptor* typeDescriptor,
                 float defaultFrequency, int defaultType);

        void HandleChildValueChanged(Object* child, ChangeType changeType) override;

        // The band's section for this tick (sub-rate thread only: it owns the
        // cache).
        BiquadFilterCoeffs CalculateCoeffs(const ModulationSourceData* data);

        void Store(TavuProtocolMessage::ParametricEQEffect::Band& message) const;
        void Recall(const TavuProtocolMessage::ParametricEQEffect::Band& message);
        // Off at its defaults, without routes.
        void ResetAsPassThrough();

        bool HasType() const { return mHasType; }
        // How often the frequency terms were computed.
        int GetFrequencyTermComputations() const { return mFrequencyTermComputations; }

        virtual BiquadFilterCoeffs CalculateShelvingCoeffs(const ModulationSourceData* data) = 0;

      protected:
        BiquadFilterCoeffs CalculatePeakingCoeffs(const ModulationSourceData* data);
        BiquadFilterCoeffs CalculateLowShelvingCoeffs(const ModulationSourceData* data);
        BiquadFilterCoeffs CalculateHighShelvingCoeffs(const ModulationSourceData* data);

      private:
        void UpdateParameterEnables();
        // True when the shelf's term must be computed again for F.
        bool RefillShelvingCache(int32_t frequencyQ14);

        const bool mHasType;
        const int mDefaultFrequency;
        const int mDefaultType;
        BoolParameter mEnable;
        IntParameter mType;
        IntParameter mFrequency;
        IntParameter mQ;
        IntParameter mGain;

        // The frequency terms of the last design, keyed by its kind, F and Q.
        bool mCacheValid = false;
        Kind mCacheKind = Peaking;
        int32_t mCacheFrequencyQ14 = 0;
        int32_t mCacheQQ14 = 0;
        EQUtil::PeakingEQ::FrequencyInfo mPeakingInfo{};
        EQUtil::OrfanidisShelvingEQ::FrequencyInfo mShelvingInfo{};
        int mFrequencyTermComputations = 0;
    };

    class LowShelvingOrPeakingBand : public BandBase
    {
      public:
        LowShelvingOrPeakingBand(const char* name, float defaultFrequency);
        BiquadFilterCoeffs CalculateShelvingCoeffs(const ModulationSourceData* data) override;
    };

    class PeakingBand : public BandBase
    {
      public:
        PeakingBand(const char* name, float defaultFrequency);
        BiquadFilterCoeffs CalculateShelvingCoeffs(const ModulationSourceData* data) override;
    };

    class HighShelvingOrPeakingBand : public BandBase
    {
      public:
        HighShelvingOrPeakingBand(const char* name, float defaultFrequency);
        BiquadFilterCoeffs CalculateShelvingCoeffs(const ModulationSourceData* data) override;
    };

    EffectParametricEQ(const EffectSlotConfiguration& configuration, const Algorithm& algorithm);
    ~EffectParametricEQ() override;

    using ParameterTableEffect::DoProcessSubRate;
    void DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block) override;
    void Store(TavuProtocolMessage::ParametricEQEffect& message) const override;
    void Recall(const TavuProtocolMessage::ParametricEQEffect& message) override;

    BandBase& GetBand(int index) { return *mBands[index]; }

    static const EffectParameterTable kParameters;

  private:
    IntParameter mInputTrim;
    LowShelvingOrPeakingBand mBand1;
    PeakingBand mBand2;
    PeakingBand mBand3;
    HighShelvingOrPeakingBand mBand4;
    BandBase* const mBands[kNumBands];

    static const EffectParameterRow kRows[];
};
} // namespace Quorvane
