#pragma once

#include "Engine/AudioRateParams.h"
#include "Engine/Meters.h"
#include "Object/ServerObject.h"
#include "Parameter/ParameterBase.h"
#include "Util/KeptResult.h"

#include <cstdint>
#include <utility>

namespace google::protobuf
{
class Message;
}
namespace TavuProtocolMessage
{
class EffectCommon;
}

namespace Quorvane
{
class EffectAlgorithmBase;
class InsertEffectContainerInfo;
class ModulationSourceData;
class Performance;

// Given to every effect at creation and never changed.
struct EffectSlotConfiguration
{
    Performance* performance = nullptr;
    ServerObject* slot = nullptr; // the object hosting the effect
    InsertEffectContainerInfo* containerInfo = nullptr;
    ServerObject* costFailureOwner = nullptr; // null when a track owns the host group

    // Where the effect's source selectors register; null without a slot.
    ModulationContext* SlotModulationContext() const
    {
        return slot != nullptr ? slot->GetModulationContext() : nullptr;
    }
};

// The effect block at byte 32 of a slot record: the wet/dry header the base
// fills, then the algorithm's fields.
struct EffectBaseAudioRateParams
{
    int32_t wetGain; // Q31
    int32_t dryGain; // Q31
    uint8_t algorithm[288];
};
static_assert(sizeof(EffectBaseAudioRateParams) == sizeof(EffectSlotAudioRateParams::block));

struct EffectBaseAudioRateStatus
{
    uint8_t words[24];
};
static_assert(sizeof(EffectBaseAudioRateStatus) == sizeof(EffectSlotAudioRateStatus::algorithmStatus));

// The common base of every effect instance: "Enable", "Wet/Dry", the I/O
// meter, the wet/dry laws and the per-tick write of the slot record. The
// server object is virtual so that an effect can also be a component that
// has its own (the organ's vibrato/chorus).
class EffectBase : public virtual ServerObject
{
  public:
    enum WetDryParamType : int
    {
        WetDryUnipolar = 0,
        WetDryBipolar = 1,
    };
    enum FeatureFlags : unsigned
    {
        FeatureEnable = 1,
        FeatureWetDry = 2,
        FeatureMeter = 4,
        FeatureAll = 7,
    };
    // Which of the four laws an effect type uses.
    enum class WetDryLaw : uint8_t
    {
        Bypass,
        Linear,
        ConstantPower,
        WetOnly,
    };

    EffectBase(const EffectSlotConfiguration& configuration, int wetDryParamType, int initialWetDry,
               unsigned featureFlags);
    ~EffectBase() override;

    virtual const EffectAlgorithmBase* GetEffectAlgorithm() const = 0;
    virtual bool IsEffectEnabled() const;
    virtual bool ProcessEnableParam(const ModulationSourceData* data);
    virtual void UpdateWetDryCoeffs(const ModulationSourceData* data, EffectBaseAudioRateParams* block) = 0;
    virtual void DoEnable() {}
    virtual void DoDisable() {}
    virtual void DoProcessSubRate(const ModulationSourceData* /*data*/, EffectBaseAudioRateParams* /*block*/)
    {
    }
    virtual void DoProcessSubRate(const ModulationSourceData* data, EffectBaseAudioRateParams* block,
                                  const EffectBaseAudioRateStatus* /*status*/)
    {
        DoProcessSubRate(data, block);
    }

    // The effect's own message as the storage dispatch hands it over; false
    // when the message is not of the effect's type.
    virtual bool StoreEffectMessage(google::protobuf::Message& message) const = 0;
    virtual bool RecallEffectMessage(const google::protobuf::Message& message) = 0;

    void Activate();
    void Deactivate();
    void Enable() { DoEnable(); }
    void Disable() { DoDisable(); }
    void DisableEffectForCost(bool disable);
    bool IsDisabledForCost() const { return mDisabledForCost; }

    void StoreCommon(TavuProtocolMessage::EffectCommon& message) const;
    void RecallCommon(const TavuProtocolMessage::EffectCommon& message);

    void ProcessSubRate(const ModulationSourceData* data, EffectSlotAudioRateParams* record,
                        const EffectSlotAudioRateStatus* status, bool active);

    static void UpdateSlotConfiguration(EffectSlotAudioRateParams* record) { record->configured = 1; }
    void UpdateEnable(const ModulationSourceData* data, EffectSlotAudioRateParams* record, bool active);
    static void TouchEffectSlotAudioRateParamsTimeStamp(EffectSlotAudioRateParams* record);
    // A record that an object other than an insert slot hosts (inside a
    // patch block): cleared to an empty block, then given the rack position
    // and its first activation.
    static void PrepareHostedRecord(EffectSlotAudioRateParams* record, int rackPosition);
    int GetWetDryParameterValue(const ModulationSourceData* data) const;

    void UpdateWetDryCoeffsConstantPower(const ModulationSourceData* data,
                                         EffectBaseAudioRateParams* block) const;
    void UpdateWetDryCoeffsLinear(const ModulationSourceData* data, EffectBaseAudioRateParams* block) const;
    static void UpdateWetDryCoeffsWetOnly(EffectBaseAudioRateParams* block);
    static void UpdateWetDryCoeffsBypass(EffectBaseAudioRateParams* block);
    void UpdateWetDryCoeffs(WetDryLaw law, const ModulationSourceData* data,
                            EffectBaseAudioRateParams* block) const;
    // How often the law's coefficients were computed (the misses).
    unsigned GetWetDryCount() const { return mKeptWetDry.GetCount(); }

    const EffectSlotConfiguration& GetSlotConfiguration() const { return mSlotConfiguration; }
    bool HasEnableParameter() const { return mEnable.GetParent() == this; }
    bool HasWetDryParameter() const { return mWetDry.GetParent() == this; }
    bool HasMeter() const { return mMeter.GetParent() == this; }
    BoolParameter& GetEnableParameter() { return mEnable; }
    IntParameter& GetWetDryParameter() { return mWetDry; }
    StereoInputOutputSignalMeter& GetMeter() { return mMeter; }

  private:
    const EffectSlotConfiguration mSlotConfiguration;
    BoolParameter mEnable{"Effect Enable (unused)"};
    IntParameter mWetDry{"Wet/Dry (unused)"};
    StereoInputOutputSignalMeter mMeter;
    bool mDisabledForCost = false;
    mutable KeptResult<std::pair<WetDryLaw, int>, std::pair<int32_t, int32_t>> mKeptWetDry;
};

} // namespace Quorvane
