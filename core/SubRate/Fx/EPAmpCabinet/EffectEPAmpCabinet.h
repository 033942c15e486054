#pragma once

#include "Storage/StorableServerObject.h"
#include "SubRate/Fx/EPAmpCabinet/EPAmpCabinetEffect.pb.h"
#include "SubRate/Fx/EffectAlgorithm.h"
#include "SubRate/Fx/EffectParameterTable.h"

#include <cstddef>
#include <cstdint>

namespace Quorvane
{
struct EPAmpCabinetAudioRateParams
{
    enum CabinetType : uint8_t
    {
        TineI = 0,
        TineII = 1,
        Reed200 = 2,
        Reed200A = 3,
    };

    int32_t wetGain;
    int32_t dryGain;
    int32_t driveGain;   // gain x 2^29
    int32_t driveAmount; // Q31
    int32_t outputLevel; // Q31
    uint8_t cabinetType;
    uint8_t unwritten21[3];
};
static_assert(sizeof(EPAmpCabinetAudioRateParams) == 24);
static_assert(offsetof(EPAmpCabinetAudioRateParams, driveGain) == 8);
static_assert(offsetof(EPAmpCabinetAudioRateParams, outputLevel) == 16);
static_assert(offsetof(EPAmpCabinetAudioRateParams, cabinetType) == 20);

// The electric piano's amp and speaker: "Drive" sets three gains through a
// fixed table. The voice model builds it without the common parameters and
// keeps the cabinet type itself; the insert effect adds "Cabinet Type".
class EffectEPAmpCabinetBase
    : public StorableServerObject<TavuProtocolMessage::EPAmpCabinetEffect, EffectBase, false>
{
    using Storable = StorableServerObject<TavuProtocolMessage::EPAmpCabinetEffect, EffectBase, false>;

  public:
    static constexpr int kNumDriveRows = 102;

    // The algorithm is the insert effect's; the voice model passes none.
    EffectEPAmpCabinetBase(const EffectSlotConfiguration& configuration, bool registerCommon,
                           const EffectAlgorithmBase* algorithm = nullptr);

    const EffectAlgorithmBase* GetEffectAlgorithm() const override { return mAlgorithm; }
    // The voice model mixes wet only; the insert effect has its own law.
    void UpdateWetDryCoeffs(const ModulationSourceData* data, EffectBaseAudioRateParams* block) override;
    void Store(TavuProtocolMessage::EPAmpCabinetEffect& message) const override;
    void Recall(const TavuProtocolMessage::EPAmpCabinetEffect& message) override;
    bool StoreEffectMessage(google::protobuf::Message& message) const override;
    bool RecallEffectMessage(const google::protobuf::Message& message) override;

    // Sub-rate: words 8 to 16 from "Drive", byte 20 from cabinetType.
    void ProcessSubRateCommon(const ModulationSourceData* data, EffectBaseAudioRateParams* block,
                              int cabinetType) const;

    // Drive gain, drive amount, output level of drive r %; the last row
    // repeats row 100.
    static const int32_t kDriveTable[kNumDriveRows][3];
    static const EffectParameterTable kBaseParameters;

    IntParameter& GetDrive() { return mDrive; }

  private:
    IntParameter mDrive;
    const EffectAlgorithmBase* mAlgorithm;

    static const EffectParameterRow kBaseRows[];
};

class EffectEPAmpCabinet : public EffectEPAmpCabinetBase
{
  public:
    using Algorithm = EffectAlgorithm<EffectEPAmpCabinet>;
    static constexpr EffectAlgorithmType kType = 25;

    EffectEPAmpCabinet(const EffectSlotConfiguration& configuration, const Algorithm& algorithm);

    void UpdateWetDryCoeffs(const ModulationSourceData* data, EffectBaseAudioRateParams* block) override;
    using EffectEPAmpCabinetBase::DoProcessSubRate;
    void DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block) override;
    void Store(TavuProtocolMessage::EPAmpCabinetEffect& message) const override;
    void Recall(const TavuProtocolMessage::EPAmpCabinetEffect& message) override;

    // A routed type rounds its Q14 value, halves away from zero.
    int GetCabinetType(const ModulationSourceData* data) const;

    static const EffectParameterTable kParameters;

  private:
    IntParameter mCabinetType;
    const Algorithm& mInsertAlgorithm;

    static const EffectParameterRow kRows[];
};
} // namespace Quorvane
