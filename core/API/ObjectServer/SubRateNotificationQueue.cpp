/*
 * Producer side of the ring: a push claims the slot at the head, overwrites its fields, then
 * advances the head so that Drain can see the record. Head and tail count on without being reduced
 * and are masked only to index. Undo texts travel in a second ring that the record points into.
 * Committing a record also wakes the drainer, unless a wake is pending or the thread is in a
 * DrainedByWaiter scope.
 */
#include "API/ObjectServer/SubRateNotificationQueue.h"

#include <cstring>

namespace Quorvane
{
void SubRateNotificationQueue::SetWake(WakeFunction wake, void* context)
{
    // The context goes first, so a Commit that sees the new function also sees its context.
    mWakeContext.store(context, std::memory_order_release);
    mWake.store(wake, std::memory_order_release);
}

SubRateNotificationQueue::Record* SubRateNotificationQueue::Claim(uint32_t head)
{
    // Unsigned subtraction survives the wrap of the counters: head 5 and tail 0xFFFFFFFF give 6
    // records in use. The acquire pairs with Drain's release, so a slot is reused only after Drain
    // has cleared it.
    if (head - mTail.load(std::memory_order_acquire) >= kCapacity)
    {
        mDropped.fetch_add(1, std::memory_order_relaxed);
        return nullptr;
    }
    return &mRecords[head & (kCapacity - 1)];
}

bool SubRateNotificationQueue::Push(const Record& record)
{
    const uint32_t head = mHead.load(std::memory_order_relaxed);
    Record* claimed = Claim(head);
    if (claimed == nullptr)
        return false;
    Record& slot = *claimed;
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
    slot.textStart = record.textStart;
    slot.textBytes = record.textBytes;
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

bool SubRateNotificationQueue::PushWithTexts(Record record, const char* undo, const char* redo)
{
    const std::size_t undoBytes = std::strlen(undo) + 1;
    const std::size_t bytes = undoBytes + std::strlen(redo) + 1;
    const uint32_t textHead = mTextHead.load(std::memory_order_relaxed);
    if (bytes > kTextCapacity || textHead - mTextTail.load(std::memory_order_acquire) + bytes > kTextCapacity)
        return false;
    // Both texts keep their zero byte: "Cut" and "Add" take 8 bytes, and i = 4 reads redo[0].
    for (std::size_t i = 0; i < bytes; ++i)
        mTexts[(textHead + i) & (kTextCapacity - 1)] = i < undoBytes ? undo[i] : redo[i - undoBytes];
    record.textStart = textHead;
    record.textBytes = static_cast<uint32_t>(bytes);
    record.value.SetNull();
    record.redoDescription.SetNull();
    // On failure the text head stays put, so the next texts overwrite these bytes.
    if (!Push(record))
        return false;
    mTextHead.store(textHead + record.textBytes, std::memory_order_release);
    return true;
}

std::string SubRateNotificationQueue::TextAt(uint32_t& position) const
{
    std::string text;
    // Stops past the zero byte, so a second call with the same position reads the redo text.
    for (char c; (c = mTexts[position++ & (kTextCapacity - 1)]) != '\0';)
        text.push_back(c);
    return text;
}

bool SubRateNotificationQueue::PushValueChanged(int64_t objectId, const ParameterValue& value)
{
    const uint32_t head = mHead.load(std::memory_order_relaxed);
    Record* slot = Claim(head);
    if (slot == nullptr)
        return false;
    slot->kind = Kind::ValueChanged;
    slot->flag = false;
    slot->index = 0;
    slot->count = 0;
    slot->objectId = objectId;
    slot->newChildId = 0;
    slot->oldChildId = 0;
    // Slots are reused: a stale start here or in textStart would make Drain move that ring's tail
    // wrongly.
    slot->idStart = kNoIds;
    slot->textStart = kNoText;
    slot->textBytes = 0;
    slot->canRedo = false;
    slot->isDirty = false;
    // A drained slot holds no values; a long text is read when sent.
    slot->hasValue = value.GetType() != ParameterValue::TypeLongString;
    if (slot->hasValue)
        slot->value = value;
    Commit(head);
    return true;
}

void SubRateNotificationQueue::Commit(uint32_t head)
{
    mHead.store(head + 1, std::memory_order_release);
    if (tDrainedByWaiter)
        return;
    // Only the push that turns the flag from false to true wakes; Drain clears it before reading
    // the head.
    if (!mWakePending.exchange(true, std::memory_order_acq_rel))
    {
        if (WakeFunction wake = mWake.load(std::memory_order_acquire))
            wake(mWakeContext.load(std::memory_order_acquire));
    }
}
} // namespace Quorvane
