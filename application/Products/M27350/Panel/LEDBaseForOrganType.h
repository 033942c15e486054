#pragma once

#include <atomic>

#include "OrganTypeChecker.h"
#include "UI/PanelDriver/LED.h"

namespace Quorvane::M27350
{
// An LED whose binding depends on the emulated organ: each organ-type
// notification selects the state for the current type.
//
// A notification may come while the LED is being built or destroyed, so a
// most-derived class starts following the checker at the end of its
// constructor and stops first thing in its destructor, while its overrides
// still exist.
class LEDBaseForOrganType : public LED, public OrganTypeChecker::Listener
{
  public:
    LEDBaseForOrganType(int kind, int id);
    ~LEDBaseForOrganType() override;

    void OrganTypeChanged(OrganStatusEnum::OrganType type) override;
    // Selects the state of the binding for the current organ type.
    virtual void ResetParameter() = 0;

  protected:
    void StartFollowingOrganType();
    void StopFollowingOrganType();

  private:
    std::atomic<bool> mFollowing{false};
};
} // namespace Quorvane::M27350
