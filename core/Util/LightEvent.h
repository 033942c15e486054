#pragma once

#include <atomic>
#include <cstdint>

namespace Quorvane
{
// Wakes a thread that sleeps until another thread has news for it (a new
// tick, a stop). The waiter takes the count, checks its condition, and sleeps
// only while the count is unchanged, so news posted in between is not lost.
// Posting is one atomic increment, and a system call only while a thread
// sleeps; a sleeper wakes with one system call and no mutex to take again.
class LightEvent
{
  public:
    // Taken before the condition is checked.
    uint32_t Prepare() const { return mCount.load(std::memory_order_seq_cst); }
    // Returns once a Post came after the Prepare that gave seen.
    void Wait(uint32_t seen);
    void Post()
    {
        mCount.fetch_add(1, std::memory_order_seq_cst);
        if (mSleepers.load(std::memory_order_seq_cst) != 0)
            WakeAll();
    }

  private:
    // Out of line: the system call's set-up stays out of the callers.
    [[gnu::noinline]] void WakeAll();

    std::atomic<uint32_t> mCount{0};
    std::atomic<uint32_t> mSleepers{0};
};
} // namespace Quorvane
