#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace Quorvane
{
class MidiInputDevice;

// The MIDI input queue of the time slice: a fixed ring of records filled by
// the input threads (one at a time, under a lock the sub-rate thread never
// takes) and drained by the sub-rate thread without a lock. Messages of up
// to 4 bytes sit in their record; longer ones in a preallocated byte arena,
// freed in the order they were queued. Nothing is allocated once built.
class SubRateMidiQueue
{
  public:
    static constexpr uint32_t kRecords = 4096;
    static constexpr uint32_t kInlineBytes = 4;
    // The longest system-exclusive message the MIDI parser passes on.
    static constexpr uint32_t kMaxMessageBytes = 64 * 1024;
    static constexpr uint32_t kArenaBytes = 4 * kMaxMessageBytes;

    // One queued message as the consumer sees it; its bytes may be rewritten
    // in place until it is popped.
    struct Entry
    {
        const MidiInputDevice* device;
        uint8_t* bytes;
        uint32_t size;
    };

    SubRateMidiQueue();
    SubRateMidiQueue(const SubRateMidiQueue&) = delete;
    SubRateMidiQueue& operator=(const SubRateMidiQueue&) = delete;

    // Any thread. False (the message dropped and counted) when it is empty,
    // longer than kMaxMessageBytes or the ring or arena is full.
    bool Push(const MidiInputDevice* device, const uint8_t* data, uint32_t length);

    // Sub-rate thread: the oldest message, false when there is none.
    bool Front(Entry& entry);
    void Pop();

    std::size_t Size() const;
    uint64_t GetNumberOfDropped() const { return mDropped.load(std::memory_order_relaxed); }
    // Arena bytes in use, padding at the wrap included.
    uint64_t GetArenaBytesInUse() const;

  private:
    struct Record
    {
        const MidiInputDevice* device;
        uint32_t size;
        uint8_t inlineBytes[kInlineBytes];
        uint64_t arenaStart; // running byte count, taken modulo the arena size
    };

    std::unique_ptr<Record[]> mRecords;
    std::unique_ptr<uint8_t[]> mArena;
    std::mutex mProducerLock;
    std::atomic<uint32_t> mHead{0};
    std::atomic<uint32_t> mTail{0};
    uint64_t mArenaHead = 0; // producer side, under the lock
    std::atomic<uint64_t> mArenaTail{0};
    std::atomic<uint64_t> mDropped{0};
};
} // namespace Quorvane
