#pragma once

#include "Bank/TrackEffectRack.h"
#include "Engine/AudioRateParams.h"
#include "SubRate/Fx/DelayedDynamicEffectEnablement.h"
#include "SubRate/Fx/ValveDrive/EffectValveDrive.h"

namespace Quorvane
{
class SystemCost;

// Where the main output keeps the valve drive: a slot record of its own and
// the DSP's answer for it.
using ValveDriveComponentAudioRateParams = EffectSlotAudioRateParams;
using ValveDriveComponentAudioRateStatus = EffectSlotAudioRateStatus;

namespace ValveDriveDetail
{
// Built before the effect, whose slot configuration points at it.
struct ValveDriveContainer
{
    InsertEffectContainerInfo containerInfo{0};
};
} // namespace ValveDriveDetail

// The main output's valve drive: the effect outside any insert slot, with the
// enablement that keeps its cost in step with "Enable". A disable is done,
// and the cost given back, only once the DSP has echoed an off record.
class ValveDrive : private ValveDriveDetail::ValveDriveContainer, public EffectValveDrive
{
  public:
    // Without a system cost the engine's current one is charged.
    explicit ValveDrive(const char* name, SystemCost* systemCost = nullptr);
    ~ValveDrive() override;

    void Activate();
    // Sub-rate: no heap, no lock. A null status is no answer from the DSP.
    void ProcessSubRate(const ModulationSourceData* data, ValveDriveComponentAudioRateParams* record,
                        const ValveDriveComponentAudioRateStatus* status);
    void HandleChildValueChanged(Object* child, ChangeType changeType) override;

    // The enablement's host.
    EffectBase* GetEffect() { return this; }
    void CompleteEnabling();
    void CompleteDisabling();
    void HandleCostIncreaseFailure();

    bool IsActivated() const { return mActivated; }
    const DelayedDynamicEffectEnablement<ValveDrive>& GetEnablement() const { return mEnablement; }

  private:
    bool mActivated = false;
    DelayedDynamicEffectEnablement<ValveDrive> mEnablement;
};
} // namespace Quorvane
