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
    if (mFollowing.exchange(false))
        OrganTypeChecker::GetInstance()->RemoveListener(this);
}

void LEDBaseForOrganType::OrganTypeChanged(OrganStatusEnum::OrganType /*type*/)
{
    ResetParameter();
}
} // namespace Quorvane::M27350
