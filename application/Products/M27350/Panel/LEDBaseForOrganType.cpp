#include "LEDBaseForOrganType.h"

namespace Quorvane::M27350
{
LEDBaseForOrganType::LEDBaseForOrganType(int kind, int id) : LED(kind, id, 50) {}

LEDBaseForOrganType::~LEDBaseForOrganType()
{
    StopFollowingOrganType();
}

void LEDBaseForOrganType::StartFollowingOrganType()
{
    if (!mFollowing.exchange(true))
        OrganTypeChecker::GetInstance()->AddListener(this);
}

void LEDBaseForOrganType::StopFollowingOrganType()
{
    // Also waits for a type change being delivered: the LED may go next.
    if (mFollowing.exchange(false))
        OrganTypeChecker::GetInstance()->RemoveListenerAndWait(this);
}

void LEDBaseForOrganType::OrganTypeChanged(OrganStatusEnum::OrganType /*type*/)
{
    ResetParameter();
}
} // namespace Quorvane::M27350
