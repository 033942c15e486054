#include "SubRate/Fx/DynamicInsertEffect.h"

#include "Engine/SlotAllocator.h"

namespace Quorvane
{
DynamicInsertEffect::DynamicInsertEffect(const char* name, ServerObject* group)
    : StorableServerObject(name), mGroup(group)
{
}

DynamicInsertEffect::~DynamicInsertEffect()
{
    Deactivate();
}

void DynamicInsertEffect::Activate(int /*performanceSlot*/)
{
    if (mActive)
        return;
    mActive = true;
    mEffectSlot = EffectSlotManager::GetInstance()->AllocateSlot(false);
}

void DynamicInsertEffect::Deactivate()
{
    if (!mActive)
        return;
    mActive = false;
    EffectSlotManager::GetInstance()->FreeSlot(mEffectSlot);
    mEffectSlot = -1;
}

void DynamicInsertEffect::ProcessSubRate(const ModulationSourceData* /*data*/, int8_t* listEntry)
{
    if (listEntry != nullptr)
        *listEntry = static_cast<int8_t>(mEffectSlot >= 0 ? mEffectSlot : kNoEffectSlot);
}

Cost DynamicInsertEffect::GetTotalFixedCost(bool /*projected*/) const
{
    return Cost{};
}

void DynamicInsertEffect::Store(TavuProtocolMessage::Effect& /*message*/) const {}

void DynamicInsertEffect::Recall(const TavuProtocolMessage::Effect& /*message*/) {}
} // namespace Quorvane
