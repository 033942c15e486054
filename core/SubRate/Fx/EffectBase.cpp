/*
 * Holds what effects have in common: the meter, the enable and wet/dry parameters, and the
 * per-tick step that fills the record read by the DSP. ProcessSubRate drives that step: it stamps
 * the record with the algorithm's index and block size, settles the enable state and the wet/dry
 * gains, and only then calls the effect's own DoProcessSubRate. Parameters and meter exist only if
 * the constructor's feature flags ask for them, so the code that uses them mostly asks first.
 */
#include "SubRate/Fx/EffectBase.h"

#include "Engine/AudioTick.h"
#include "Engine/DspSharedMemHostInterface.h"
#include "Parameter/Descriptors/PercentParameterDescriptors.h"
#include "SubRate/Fx/EffectAlgorithmBase.h"
#include "SubRate/Fx/EffectCommon.pb.h"
#include "SubRate/Fx/Util/EffectUtil.h"

namespace Quorvane
{
// Each feature bit is tested separately, so an effect can have any combination. Whatever is left
// out here must not be stored, recalled or metered later.
EffectBase::EffectBase(const EffectSlotConfiguration& configuration, int wetDryParamType, int initialWetDry,
                       unsigned featureFlags)
    : ServerObject(""), mSlotConfiguration(configuration)
{
    if (featureFlags & FeatureMeter)
        AddChildObject(&mMeter);
    if (featureFlags & FeatureEnable)
        RegisterParameter(mEnable, "Enable", &*BoolParameterDescriptor::NonModulatableInstance,
                          ParameterValue(1), Enabled);
    if (featureFlags & FeatureWetDry)
    {
        // Any type other than WetDryBipolar gets the unipolar range.
        const ParameterDescriptor* descriptor = wetDryParamType == WetDryBipolar
                                                    ? &*WetDryPercentParameterDescriptor::BipolarInstance
                                                    : &*WetDryPercentParameterDescriptor::UnipolarInstance;
        RegisterParameter(mWetDry, "Wet/Dry", descriptor, ParameterValue(initialWetDry), Enabled);
    }
}

EffectBase::~EffectBase()
{
    // The members are children only by link; unlink before they go.
    RemoveChildObject(0, GetNumChildObjects(), false);
}

bool EffectBase::IsEffectEnabled() const
{
    return mEnable.GetInt() != 0;
}

// The modulation data is not used here: the enable state is the parameter's value alone.
bool EffectBase::ProcessEnableParam(const ModulationSourceData* /*data*/)
{
    return IsEffectEnabled();
}

void EffectBase::Activate()
{
    if (HasMeter())
        mMeter.Activate();
}

void EffectBase::Deactivate()
{
    if (HasMeter())
        mMeter.Deactivate();
}

// Acts only on a slot that has a cost failure owner and an effect that has an enable parameter.
// Passing false clears the flag but does not switch the effect on again: mEnable keeps its 0.
void EffectBase::DisableEffectForCost(bool disable)
{
    if (mSlotConfiguration.costFailureOwner == nullptr || !HasEnableParameter())
        return;
    if (disable)
        mEnable.SetValue(ParameterValue(0), ChangeTypeInternal, false);
    mDisabledForCost = disable;
}

void EffectBase::StoreCommon(TavuProtocolMessage::EffectCommon& message) const
{
    if (HasEnableParameter())
        mEnable.StoreParameter(message.mutable_enable());
    if (HasWetDryParameter())
        mWetDry.StoreParameter(message.mutable_wet_dry_signed_percent());
}

void EffectBase::RecallCommon(const TavuProtocolMessage::EffectCommon& message)
{
    if (HasEnableParameter())
        mEnable.RecallParameter(message.enable());
    if (HasWetDryParameter())
        mWetDry.RecallParameter(message.wet_dry_signed_percent());
}

void EffectBase::TouchEffectSlotAudioRateParamsTimeStamp(EffectSlotAudioRateParams* record)
{
    // The image's tick word equals the current tick once the slice has
    // synchronised it; without a DSP interface the current tick stands in.
    if (DspSharedMemHostInterface* dsp = DspSharedMemHostInterface::GetInstance())
        dsp->GetWorkingParams().TouchEffectSlotAudioRateParamsTimeStamp(record);
    else
        record->timeStamp = AudioTick::sCurrent.load(std::memory_order_relaxed);
}

// Starts a record from a clean state. The activation counter begins at 1, so a zeroed status,
// whose counter is 0, does not match it and ProcessSubRate will not pass it on.
void EffectBase::PrepareHostedRecord(EffectSlotAudioRateParams* record, int rackPosition)
{
    *record = EffectSlotAudioRateParams{};
    record->rackPosition = 255;
    record->blockSize = 8;
    record->rackPosition = static_cast<uint8_t>(rackPosition);
    record->activationCounter = 1;
}

// The counter moves only when the state changes, so the comparison has to come before the new
// value is written. Starting from 0, results of 1, 1 and 0 raise it by one, nothing and one. An
// inactive slot counts as disabled, and its enable parameter is not even asked.
void EffectBase::UpdateEnable(const ModulationSourceData* data, EffectSlotAudioRateParams* record,
                              bool active)
{
    const uint8_t enabled = active && ProcessEnableParam(data) ? 1 : 0;
    if (enabled != record->enabled)
        ++record->enableChangeCounter;
    record->enabled = enabled;
}

void EffectBase::ProcessSubRate(const ModulationSourceData* data, EffectSlotAudioRateParams* record,
                                const EffectSlotAudioRateStatus* status, bool active)
{
    const EffectAlgorithmBase* algorithm = GetEffectAlgorithm();
    const int index = algorithm->GetRegistryIndex();
    record->algorithmIndex = static_cast<uint16_t>(index);
    record->blockSize = static_cast<uint16_t>(algorithm->GetEffectAlgorithmSpecificAudioRateParamsSize());
    TouchEffectSlotAudioRateParamsTimeStamp(record);
    if (HasMeter())
        mMeter.ProcessSubRate(&record->ioMeter, status != nullptr ? &status->ioMeter : nullptr);
    UpdateSlotConfiguration(record);
    UpdateEnable(data, record, active);

    auto* block = reinterpret_cast<EffectBaseAudioRateParams*>(record->block);
    // Done before the test below, so the gains stay current while the effect is disabled.
    UpdateWetDryCoeffs(data, block);
    if (record->enabled == 0)
        return;

    const EffectBaseAudioRateStatus* algorithmStatus = nullptr;
    // The status is used only if it belongs to this activation, is marked valid and comes from the
    // same algorithm; otherwise its bytes could be another effect's data. The effect then gets
    // null and must cope with it.
    if (status != nullptr && status->activationCounter == record->activationCounter && status->valid != 0 &&
        status->algorithmIndex == record->algorithmIndex)
        algorithmStatus = reinterpret_cast<const EffectBaseAudioRateStatus*>(status->algorithmStatus);
    DoProcessSubRate(data, block, algorithmStatus);
}

int EffectBase::GetWetDryParameterValue(const ModulationSourceData* data) const
{
    return mWetDry.GetValueWithModulationsNormalizedQ30(data);
}

void EffectBase::UpdateWetDryCoeffsConstantPower(const ModulationSourceData* data,
                                                 EffectBaseAudioRateParams* block) const
{
    const EffectUtil::WetDryCoeffs c =
        EffectUtil::CalculateConstantPowerWetDryCoeffs(GetWetDryParameterValue(data));
    block->wetGain = c.first;
    block->dryGain = c.second;
}

void EffectBase::UpdateWetDryCoeffsLinear(const ModulationSourceData* data,
                                          EffectBaseAudioRateParams* block) const
{
    const EffectUtil::WetDryCoeffs c = EffectUtil::CalculateLinearWetDryCoeffs(GetWetDryParameterValue(data));
    block->wetGain = c.first;
    block->dryGain = c.second;
}

void EffectBase::UpdateWetDryCoeffsWetOnly(EffectBaseAudioRateParams* block)
{
    // The largest signed 32-bit value stands for full gain, with the other path at zero.
    block->wetGain = 0x7FFFFFFF;
    block->dryGain = 0;
}

void EffectBase::UpdateWetDryCoeffsBypass(EffectBaseAudioRateParams* block)
{
    block->wetGain = 0;
    block->dryGain = 0x7FFFFFFF;
}

// Sets both gains by the given law. Only the first two laws read the parameter; the other two
// write constants, so they work for effects without a wet/dry parameter.
void EffectBase::UpdateWetDryCoeffs(WetDryLaw law, const ModulationSourceData* data,
                                    EffectBaseAudioRateParams* block) const
{
    switch (law)
    {
    case WetDryLaw::Linear:
    case WetDryLaw::ConstantPower:
    {
        // The coefficients follow from the law and the value alone.
        const int value = GetWetDryParameterValue(data);
        // The law is part of the key because the same value gives different gains under each law.
        const std::pair<int32_t, int32_t>& c =
            mKeptWetDry.Get({law, value},
                            [law, value]
                            {
                                return law == WetDryLaw::Linear
                                           ? EffectUtil::CalculateLinearWetDryCoeffs(value)
                                           : EffectUtil::CalculateConstantPowerWetDryCoeffs(value);
                            });
        block->wetGain = c.first;
        block->dryGain = c.second;
        break;
    }
    case WetDryLaw::WetOnly:
        UpdateWetDryCoeffsWetOnly(block);
        break;
    case WetDryLaw::Bypass:
        UpdateWetDryCoeffsBypass(block);
        break;
    }
}

} // namespace Quorvane
