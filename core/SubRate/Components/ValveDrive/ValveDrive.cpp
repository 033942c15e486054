/*
 * Runs the main output's valve drive and leaves the timing of its switching on and off to
 * mEnablement. Activation and later changes of the enable parameter go to mEnablement, which calls
 * back to enable, disable or mark the effect as off for cost. On each sub-rate tick the enablement
 * sees the record and status before the effect does.
 */
#include "SubRate/Components/ValveDrive/ValveDrive.h"

namespace Quorvane
{
ValveDrive::ValveDrive(const char* name, SystemCost* systemCost)
    : EffectValveDrive(EffectSlotConfiguration{nullptr, nullptr, &containerInfo, this},
                       GetAlgorithmInstance()),
      mEnablement(this, systemCost)
{
    SetName(name);
    // mActivated is still false here, so a change notice from this call would not reach the
    // enablement.
    GetEnableParameter().SetValue(ParameterValue(0), ChangeTypeInternal, false);
}

ValveDrive::~ValveDrive() = default;

void ValveDrive::Activate()
{
    mActivated = true;
    EffectBase::Activate();
    mEnablement.StartEnablingIfEffectWantsToBeEnabled();
}

void ValveDrive::HandleChildValueChanged(Object* child, ChangeType)
{
    if (child == &GetEnableParameter() && mActivated)
        mEnablement.HandleEnableParameterChange();
}

void ValveDrive::CompleteEnabling()
{
    // Lifts the mark that HandleCostIncreaseFailure may have left.
    DisableEffectForCost(false);
    Enable();
}

void ValveDrive::CompleteDisabling()
{
    Disable();
}

void ValveDrive::HandleCostIncreaseFailure()
{
    DisableEffectForCost(true);
}

void ValveDrive::ProcessSubRate(const ModulationSourceData* data, ValveDriveComponentAudioRateParams* record,
                                const ValveDriveComponentAudioRateStatus* status)
{
    if (record == nullptr)
        return;
    // A status that answers another record counts as none.
    if (status != nullptr && (status->activationCounter != record->activationCounter || status->valid == 0))
        status = nullptr;
    mEnablement.ProcessEnablementState(record, status);
    EffectBase::ProcessSubRate(data, record, status, true);
}
} // namespace Quorvane
