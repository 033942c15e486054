/*
 * Passes MIDI messages from Push to Front and Pop through free-running counters: producers advance
 * the heads of ring and arena, Pop advances the tails. A record is readable once Push has stored
 * mHead, and its slot and bytes are reusable once Pop has moved the tails. The consumer must
 * therefore finish with an entry's bytes before popping it.
 */
#include "Engine/SubRateMidiQueue.h"

#include <cstring>

namespace Quorvane
{
// A power of two lets a mask pick the slot and keeps slots consecutive when the 32-bit counters
// wrap.
static_assert((SubRateMidiQueue::kRecords & (SubRateMidiQueue::kRecords - 1)) == 0);

SubRateMidiQueue::SubRateMidiQueue()
    : mRecords(std::make_unique<Record[]>(kRecords)), mArena(std::make_unique<uint8_t[]>(kArenaBytes))
{
}

bool SubRateMidiQueue::Push(const MidiInputDevice* device, const uint8_t* data, uint32_t length)
{
    if (data == nullptr || length == 0 || length > kMaxMessageBytes)
    {
        mDropped.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    std::lock_guard<std::mutex> lock(mProducerLock);
    const uint32_t head = mHead.load(std::memory_order_relaxed);
    // Unsigned subtraction gives the fill level across a wrap too: head 2 less tail 0xFFFFFFFE is
    // 4.
    if (head - mTail.load(std::memory_order_acquire) >= kRecords)
    {
        mDropped.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    Record& record = mRecords[head & (kRecords - 1)];
    if (length > kInlineBytes)
    {
        // Each message lies in one piece: one that would cross the arena's
        // end starts again at its beginning.
        uint64_t start = mArenaHead;
        const uint64_t offset = start % kArenaBytes;
        // With start 262000 and length 200, the end 262200 passes 262144, so 144 bytes are skipped
        // and the message lands at offset 0.
        if (offset + length > kArenaBytes)
            start += kArenaBytes - offset;
        if (start + length - mArenaTail.load(std::memory_order_acquire) > kArenaBytes)
        {
            mDropped.fetch_add(1, std::memory_order_relaxed);
            return false;
        }
        std::memcpy(mArena.get() + start % kArenaBytes, data, length);
        record.arenaStart = start;
        // Moved only on success, so a refused message leaves no padding behind.
        mArenaHead = start + length;
    }
    else
    {
        std::memcpy(record.inlineBytes, data, length);
    }
    record.device = device;
    record.size = length;
    mHead.store(head + 1, std::memory_order_release);
    return true;
}

bool SubRateMidiQueue::Front(Entry& entry)
{
    const uint32_t tail = mTail.load(std::memory_order_relaxed);
    if (tail == mHead.load(std::memory_order_acquire))
        return false;
    Record& record = mRecords[tail & (kRecords - 1)];
    entry.device = record.device;
    entry.size = record.size;
    entry.bytes =
        record.size > kInlineBytes ? mArena.get() + record.arenaStart % kArenaBytes : record.inlineBytes;
    return true;
}

void SubRateMidiQueue::Pop()
{
    const uint32_t tail = mTail.load(std::memory_order_relaxed);
    if (tail == mHead.load(std::memory_order_acquire))
        return;
    const Record& record = mRecords[tail & (kRecords - 1)];
    // arenaStart lies past any skipped padding, so this frees the padding too. It precedes the
    // store of mTail, which lets a producer overwrite the record.
    if (record.size > kInlineBytes)
        mArenaTail.store(record.arenaStart + record.size, std::memory_order_release);
    mTail.store(tail + 1, std::memory_order_release);
}

std::size_t SubRateMidiQueue::Size() const
{
    return mHead.load(std::memory_order_acquire) - mTail.load(std::memory_order_acquire);
}

uint64_t SubRateMidiQueue::GetArenaBytesInUse() const
{
    std::lock_guard<std::mutex> lock(const_cast<std::mutex&>(mProducerLock));
    return mArenaHead - mArenaTail.load(std::memory_order_acquire);
}
} // namespace Quorvane
