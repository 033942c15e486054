/*
 * Keeps a maximum and a current count in two atomics and recomputes the percentage from them after
 * a change to either, setting it as the parameter's value. SetComplete sets 100 without touching
 * the counts, so a later count change replaces it with the computed figure.
 */
#include "Object/ProgressItem.h"

#include <cmath>

namespace Quorvane
{

std::atomic<bool> GlobalProgressItem::sEnable{true};

const ParameterDescriptor* ProgressItem::GetPercentDescriptor()
{
    static const IntegerParameterDescriptor descriptor("Percent", 0, 100, false);
    return &descriptor;
}

ProgressItem::ProgressItem(const char* name, int maximum) : IntParameter(name), mMaximum(maximum)
{
    InitializeValue(name, GetPercentDescriptor(), ParameterValue(0), Enabled);
}

void ProgressItem::SetMaxProgressValue(int maximum, bool resetCurrent)
{
    mMaximum.store(maximum, std::memory_order_relaxed);
    if (resetCurrent)
        mCurrent.store(0, std::memory_order_relaxed);
    InternalUpdateProgressValue();
}

void ProgressItem::SetCurrentProgressValue(int current)
{
    mCurrent.store(current, std::memory_order_relaxed);
    InternalUpdateProgressValue();
}

void ProgressItem::IncrementCurrentProgressValue(int step)
{
    // A single atomic addition, so steps counted by several threads at once are not lost.
    mCurrent.fetch_add(step, std::memory_order_relaxed);
    InternalUpdateProgressValue();
}

void ProgressItem::SetComplete()
{
    SetValue(ParameterValue(100), ChangeTypeInternal, false);
}

void ProgressItem::InternalUpdateProgressValue()
{
    const int maximum = mMaximum.load(std::memory_order_relaxed);
    const int current = mCurrent.load(std::memory_order_relaxed);
    // Without a positive maximum there is nothing to measure against: 0, not
    // the NaN or infinity of a division by zero.
    int percent = 0;
    if (maximum > 0)
    {
        const float ratio = static_cast<float>(current) / static_cast<float>(maximum) * 100.0f;
        // Limited before the cast, which drops the fraction: 2 of 3 gives 66, 5 of 4 gives 100 and
        // -1 of 4 gives 0.
        percent = ratio >= 100.0f ? 100 : ratio <= 0.0f ? 0 : static_cast<int>(ratio);
    }
    SetValue(ParameterValue(percent), ChangeTypeInternal, false);
}

GlobalProgressItem::GlobalProgressItem(const char* name, int maximum) : ProgressItem(name, maximum)
{
    // Read only during construction; switching it later neither lists nor unlists an existing
    // item.
    if (sEnable.load())
    {
        if (ProgressManager* manager = ProgressManager::GetInstance())
            manager->AddChildObject(this, -1);
    }
}

} // namespace Quorvane
