#include "API/ObjectServer/SubRateNotificationQueue.h"

namespace Quorvane
{
void SubRateNotificationQueue::SetWake(WakeFunction wake, void* context)
{
    mWakeContext.store(context, std::memory_order_release);
    mWake.store(wake, std::memory_order_release);
}

bool SubRateNotificationQueue::Push(const Record& record)
{
    const uint32_t head = mHead.load(std::memory_order_relaxed);
    if (head - mTail.load(std::memory_order_acquire) >= kCapacity)
    {
        mDropped.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    Record& slot = mRecords[head & (kCapacity - 1)];
    slot.kind = record.kind;
    slot.flag = record.flag;
    slot.index = record.index;
    slot.count = record.count;
    slot.objectId = record.objectId;
    slot.newChildId = record.newChildId;
    slot.oldChildId = record.oldChildId;
    slot.idStart = record.idStart;
    // A long text would be copied to the heap: it is read when sent instead.
    slot.hasValue = record.hasValue && record.value.GetType() != ParameterValue::TypeLongString;
    if (slot.hasValue)
        slot.value = record.value;
    slot.canRedo = record.canRedo;
    slot.isDirty = record.isDirty;
    if (record.kind == Kind::UndoStatusChanged &&
        record.redoDescription.GetType() != ParameterValue::TypeLongString)
        slot.redoDescription = record.redoDescription;
    else
        slot.redoDescription.SetNull();
    Commit(head);
    return true;
}

void SubRateNotificationQueue::Commit(uint32_t head)
{
    mHead.store(head + 1, std::memory_order_release);
    if (!mWakePending.exchange(true, std::memory_order_acq_rel))
    {
        if (WakeFunction wake = mWake.load(std::memory_order_acquire))
            wake(mWakeContext.load(std::memory_order_acquire));
    }
}
} // namespace Quorvane
