#include "UI/PanelDriver/LEDKeeperBase.h"

#include "UI/PanelDriver/LED.h"
#include "UI/PanelDriver/LEDGroup.h"

namespace Quorvane
{
LEDKeeperBase::LEDKeeperBase() = default;

LEDKeeperBase::~LEDKeeperBase()
{
    // No notice may reach a lamp once its deletion begins: every one stops
    // following, and calls already begun end, while all are whole.
    for (auto& set : mLEDSets)
        set.second->StopFollowing();
    for (auto& unit : mLEDUnits)
        if (auto* following = dynamic_cast<LEDParamManager*>(unit.second.get()))
            following->StopFollowing();
    // Animations and sets draw through the units (a set's timer may still
    // be running), so they go first.
    mLoadingAnimations.clear();
    mLEDSets.clear();
    mLEDUnits.clear();
}

LEDSet* LEDKeeperBase::AddLEDSet(int id, LEDSet* set)
{
    if (set == nullptr || set->GetId() != id)
        return set;
    mLEDSetOrder.push_back(id);
    if (mLEDSets.count(id) != 0)
    {
        set->StopFollowing();
        delete set;
    }
    else
        mLEDSets.emplace(id, std::unique_ptr<LEDSet>(set));
    return set;
}

LEDUnit* LEDKeeperBase::AddLED(int id, LEDUnit* unit)
{
    if (unit == nullptr || unit->GetId() != id)
        return unit;
    mLEDOrder.push_back(id);
    if (mLEDUnits.count(id) != 0)
    {
        if (auto* following = dynamic_cast<LEDParamManager*>(unit))
            following->StopFollowing();
        delete unit;
    }
    else
        mLEDUnits.emplace(id, std::unique_ptr<LEDUnit>(unit));
    return unit;
}

LEDLoadingAnimationBase* LEDKeeperBase::AddLoadingAnimation(int id, LEDLoadingAnimationBase* animation)
{
    if (animation == nullptr || animation->GetId() != id)
        return animation;
    if (mLoadingAnimations.count(id) != 0)
        delete animation;
    else
        mLoadingAnimations.emplace(id, std::unique_ptr<LEDLoadingAnimationBase>(animation));
    return animation;
}

LEDUnit* LEDKeeperBase::AddLED(int id, LED* led, const std::string& path)
{
    return AddLED(id, led, "Normal", path);
}

LEDUnit* LEDKeeperBase::AddLED(int id, LED* led, const std::string& state, const std::string& path)
{
    if (led == nullptr)
        return nullptr;
    led->AddMainParameter(state, path);
    led->SetCurrentState(state, false);
    return AddLED(id, static_cast<LEDUnit*>(led));
}

LEDSet* LEDKeeperBase::GetLEDGroup(int id) const
{
    auto it = mLEDSets.find(id);
    return it != mLEDSets.end() ? it->second.get() : nullptr;
}

LEDUnit* LEDKeeperBase::GetLED(int id) const
{
    auto it = mLEDUnits.find(id);
    return it != mLEDUnits.end() ? it->second.get() : nullptr;
}

LEDLoadingAnimationBase* LEDKeeperBase::GetLoadingAnimattion(int id) const
{
    auto it = mLoadingAnimations.find(id);
    return it != mLoadingAnimations.end() ? it->second.get() : nullptr;
}

bool LEDKeeperBase::StartLoadingAnimation(int id)
{
    LEDLoadingAnimationBase* animation = GetLoadingAnimattion(id);
    if (animation == nullptr)
        return false;
    animation->StartAnimation();
    return true;
}

bool LEDKeeperBase::StopLoadingAnimation(int id)
{
    LEDLoadingAnimationBase* animation = GetLoadingAnimattion(id);
    if (animation == nullptr)
        return false;
    animation->StopAnimation();
    return true;
}

bool LEDKeeperBase::SetLEDSetValue(int id, int value, bool force)
{
    LEDSet* set = GetLEDGroup(id);
    if (set == nullptr)
        return false;
    set->SetValue(value, force);
    return true;
}

bool LEDKeeperBase::SetLEDBrightness(int id, int brightness)
{
    LEDUnit* unit = GetLED(id);
    if (unit == nullptr)
        return false;
    unit->SetCurrentBrightness(brightness, false);
    return true;
}

bool LEDKeeperBase::SetLEDCurrentState(int id, const std::string& state)
{
    LEDUnit* unit = GetLED(id);
    if (unit == nullptr)
        return false;
    unit->SetUnitState(state);
    return true;
}

bool LEDKeeperBase::SetLEDSetCurrentState(int id, const std::string& state)
{
    LEDSet* set = GetLEDGroup(id);
    if (set == nullptr)
        return false;
    set->SetCurrentState(state, false);
    return true;
}

void LEDKeeperBase::ResendLedStatus()
{
    for (int id : mLEDOrder)
        if (LEDUnit* unit = GetLED(id))
            unit->ResendLedCommand();
    for (int id : mLEDSetOrder)
        if (LEDSet* set = GetLEDGroup(id))
            set->ResendLedCommand();
}

void LEDKeeperBase::ResetLedParamConnection()
{
    for (int id : mLEDOrder)
        if (LEDUnit* unit = GetLED(id))
            unit->ResetConnection();
    for (int id : mLEDSetOrder)
        if (LEDSet* set = GetLEDGroup(id))
            set->ResetStateConnection();
}
} // namespace Quorvane
