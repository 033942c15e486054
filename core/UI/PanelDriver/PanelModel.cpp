/*
 * Keeps the panel's switches and analog channels in two lists that are searched linearly by id or
 * name. Registration adds an entry only for a new id, and the range queries fall back to fixed
 * limits for an unknown one. The Analog setters together keep minimum <= value <= maximum and
 * return true only when they changed something.
 */
#include "UI/PanelDriver/PanelModel.h"

#include <algorithm>
#include <cstring>

namespace Quorvane
{
bool Analog::SetMinValue(int min)
{
    if (min == mMin || min > mMax)
        return false;
    mMin = min;
    // A raised minimum pulls the value up with it: value 0 with a new minimum of 100 becomes 100.
    mValue = std::max(mValue, mMin);
    return true;
}

bool Analog::SetMaxValue(int max)
{
    if (max == mMax || max < mMin)
        return false;
    mMax = max;
    mValue = std::min(mValue, mMax);
    return true;
}

bool Analog::SetValue(int value)
{
    // Clamping needs mMin <= mMax, which both range setters uphold. The comparison uses the
    // clamped result, so 2000 on a control already at its maximum of 1023 returns false.
    const int clamped = std::clamp(value, static_cast<int>(mMin), static_cast<int>(mMax));
    if (clamped == mValue)
        return false;
    mValue = clamped;
    return true;
}

namespace
{
template <class T> T* FindPanelObjectById(const std::vector<std::unique_ptr<T>>& list, int id)
{
    for (const auto& object : list)
        if (object->GetId() == id)
            return object.get();
    return nullptr;
}

template <class T> bool HasPanelObjectNamed(const std::vector<std::unique_ptr<T>>& list, const char* name)
{
    if (name == nullptr)
        return false;
    return std::any_of(list.begin(), list.end(),
                       [name](const auto& object) { return object->GetName() == name; });
}
} // namespace

bool PanelModel::HasSwitch(int id) const
{
    return FindPanelObjectById(mSwitches, id) != nullptr;
}

bool PanelModel::HasSwitch(const char* name) const
{
    return HasPanelObjectNamed(mSwitches, name);
}

bool PanelModel::HasAnalogValueChannel(int id) const
{
    return FindPanelObjectById(mAnalogValues, id) != nullptr;
}

bool PanelModel::HasAnalogValueChannel(const char* name) const
{
    return HasPanelObjectNamed(mAnalogValues, name);
}

Analog* PanelModel::GetAnalog(int id) const
{
    // The model keeps ownership. The object is held by unique_ptr, so the pointer survives later
    // registrations that grow the list.
    return FindPanelObjectById(mAnalogValues, id);
}

int PanelModel::GetMinAnalogValue(int id) const
{
    const Analog* analog = GetAnalog(id);
    return analog != nullptr ? analog->GetMinValue() : 0;
}

int PanelModel::GetMaxAnalogValue(int id) const
{
    const Analog* analog = GetAnalog(id);
    return analog != nullptr ? analog->GetMaxValue() : 1023;
}

void PanelModel::RegisterSwitch(int id, const char* name)
{
    if (!HasSwitch(id))
        mSwitches.push_back(std::make_unique<Switch>(id, name));
}

void PanelModel::RegisterAnalogValue(int id, const char* name, int min, int max)
{
    // The first registration of an id wins; a repeat leaves its name and range as they were.
    if (HasAnalogValueChannel(id))
        return;
    auto analog = std::make_unique<Analog>(id, name);
    analog->SetMinValue(min);
    analog->SetMaxValue(max);
    mAnalogValues.push_back(std::move(analog));
}
} // namespace Quorvane
