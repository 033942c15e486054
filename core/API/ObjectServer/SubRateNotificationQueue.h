#pragma once

#include "Parameter/ParameterValue.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

namespace Quorvane
{
// The object changes the sub-rate thread raises for clients, carried to the
// thread that serialises and sends them. Fixed rings, filled by the
// sub-rate thread alone and emptied in order by whoever holds the server's
// publish lock, so nothing on the slice allocates, serialises or sends, and
// every notification leaves in the order it was raised.
class SubRateNotificationQueue
{
  public:
    static constexpr uint32_t kCapacity = 2048;
    // Child identifiers and orders of the records that carry lists.
    static constexpr uint32_t kIdCapacity = 8192;
    // Bytes of the texts too long to go in place in a record.
    static constexpr uint32_t kTextCapacity = 32768;

    enum class Kind : uint8_t
    {
        Deleted,
        EnablementChanged,
        Renamed,
        ValueChanged,
        ValueDescriptorReassigned,
        InfoChanged,
        DatabaseIdChanged,
        ChildChanged,
        ChildAdded,
        ChildRemoved,
        ChildRearranged,
        // objectId names an undo manager.
        UndoStatusChanged,
    };

    struct Record
    {
        Kind kind = Kind::Deleted;
        // EnablementChanged: the flag after the change.
        bool flag = false;
        // ValueChanged: the value as it was set; without it (a long text) the
        // value is read when the record is sent.
        bool hasValue = false;
        int32_t index = 0;
        int32_t count = 0;
        int64_t objectId = 0;
        // ChildChanged: the new child and the old one.
        int64_t newChildId = 0;
        int64_t oldChildId = 0;
        // ChildAdded, ChildRearranged: `count` entries of the id ring from
        // here; kNoIds when they did not fit (the children are then read
        // when the record is sent, an order is lost).
        uint32_t idStart = kNoIds;
        ParameterValue value;
        // UndoStatusChanged: `flag` whether it can undo, `value` the undo
        // description and these the rest (texts that fit in place only).
        bool canRedo = false;
        bool isDirty = false;
        ParameterValue redoDescription;
        // UndoStatusChanged: when not kNoText, both descriptions are in the
        // text ring from here instead, each ending in a zero byte, `textBytes`
        // in all.
        uint32_t textStart = kNoText;
        uint32_t textBytes = 0;
    };
    static constexpr uint32_t kNoIds = 0xFFFFFFFFu;
    static constexpr uint32_t kNoText = 0xFFFFFFFFu;

    using WakeFunction = void (*)(void* context);

    // Called once per round of pushes, from the sub-rate thread.
    void SetWake(WakeFunction wake, void* context);

    // Held around a task whose waiter drains the queue once the task has
    // run (an API worker flushes before its reply): what the task pushes
    // wakes nobody, the first push after it wakes as before.
    class DrainedByWaiter
    {
      public:
        DrainedByWaiter() : mOuter(tDrainedByWaiter) { tDrainedByWaiter = true; }
        ~DrainedByWaiter() { tDrainedByWaiter = mOuter; }
        DrainedByWaiter(const DrainedByWaiter&) = delete;
        DrainedByWaiter& operator=(const DrainedByWaiter&) = delete;

      private:
        bool mOuter;
    };

    // Sub-rate thread. False when the ring is full: the record is dropped
    // and counted.
    bool Push(const Record& record);
    // The same for a value change, written straight into its slot.
    bool PushValueChanged(int64_t objectId, const ParameterValue& value);
    // The same with `count` list entries, idAt(i) giving entry i.
    template <class IdSource> bool PushWithIds(Record record, IdSource idAt);
    // An UndoStatusChanged record whose descriptions, of any length, go in
    // the text ring. False when the ring has no room for them or no free
    // record: nothing is queued then.
    bool PushWithTexts(Record record, const char* undo, const char* redo);

    // The publishing side, one caller at a time: every record queued before
    // the call, in order; ids(position) reads the list entries of a record.
    // Records pushed meanwhile wait for the next call, so a busy producer
    // cannot keep the caller (and the publish lock it holds) forever.
    template <class Handle> int Drain(Handle handle);
    int64_t IdAt(uint32_t position) const { return mIds[position & (kIdCapacity - 1)]; }
    // The text at `position` of the text ring; `position` moves past its end.
    std::string TextAt(uint32_t& position) const;

    bool IsEmpty() const
    {
        return mHead.load(std::memory_order_acquire) == mTail.load(std::memory_order_acquire);
    }
    uint64_t GetNumberOfDropped() const { return mDropped.load(std::memory_order_relaxed); }

  private:
    // The next free slot, or null (counted as dropped) when the ring is full.
    Record* Claim(uint32_t head);
    void Commit(uint32_t head);

    std::array<Record, kCapacity> mRecords;
    std::array<int64_t, kIdCapacity> mIds{};
    std::array<char, kTextCapacity> mTexts{};
    std::atomic<uint32_t> mHead{0};
    std::atomic<uint32_t> mTail{0};
    std::atomic<uint32_t> mIdHead{0};
    std::atomic<uint32_t> mIdTail{0};
    std::atomic<uint32_t> mTextHead{0};
    std::atomic<uint32_t> mTextTail{0};
    std::atomic<bool> mWakePending{false};
    std::atomic<WakeFunction> mWake{nullptr};
    std::atomic<void*> mWakeContext{nullptr};
    std::atomic<uint64_t> mDropped{0};
    static inline thread_local bool tDrainedByWaiter = false;
};

static_assert((SubRateNotificationQueue::kCapacity & (SubRateNotificationQueue::kCapacity - 1)) == 0);
static_assert((SubRateNotificationQueue::kIdCapacity & (SubRateNotificationQueue::kIdCapacity - 1)) == 0);
static_assert((SubRateNotificationQueue::kTextCapacity & (SubRateNotificationQueue::kTextCapacity - 1)) == 0);

template <class IdSource> bool SubRateNotificationQueue::PushWithIds(Record record, IdSource idAt)
{
    const uint32_t idHead = mIdHead.load(std::memory_order_relaxed);
    const uint32_t wanted = record.count > 0 ? static_cast<uint32_t>(record.count) : 0u;
    if (wanted <= kIdCapacity && idHead - mIdTail.load(std::memory_order_acquire) + wanted <= kIdCapacity)
    {
        for (uint32_t i = 0; i < wanted; ++i)
            mIds[(idHead + i) & (kIdCapacity - 1)] = idAt(static_cast<int>(i));
        record.idStart = idHead;
        if (!Push(record))
            return false;
        mIdHead.store(idHead + wanted, std::memory_order_release);
        return true;
    }
    record.idStart = kNoIds;
    return Push(record);
}

template <class Handle> int SubRateNotificationQueue::Drain(Handle handle)
{
    mWakePending.store(false, std::memory_order_release);
    int handled = 0;
    const uint32_t end = mHead.load(std::memory_order_acquire);
    for (;;)
    {
        const uint32_t tail = mTail.load(std::memory_order_relaxed);
        if (tail == end)
            return handled;
        Record& record = mRecords[tail & (kCapacity - 1)];
        handle(static_cast<const Record&>(record));
        if (record.idStart != kNoIds)
            mIdTail.store(record.idStart + static_cast<uint32_t>(record.count), std::memory_order_release);
        if (record.textStart != kNoText)
            mTextTail.store(record.textStart + record.textBytes, std::memory_order_release);
        // The slot keeps no text on the heap: the producer never stores one.
        record.value.SetNull();
        record.redoDescription.SetNull();
        mTail.store(tail + 1, std::memory_order_release);
        ++handled;
    }
}
} // namespace Quorvane
