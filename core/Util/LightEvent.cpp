#include "Util/LightEvent.h"

#include <climits>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Quorvane
{
namespace
{
static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) &&
              std::atomic<uint32_t>::is_always_lock_free);

uint32_t* Word(std::atomic<uint32_t>& count)
{
    return reinterpret_cast<uint32_t*>(&count);
}
} // namespace

void LightEvent::Wait(uint32_t seen)
{
    // Counted before the count is checked again, and a poster increments the
    // count before it looks for sleepers: one of the two sees the other.
    mSleepers.fetch_add(1, std::memory_order_seq_cst);
    // The kernel sleeps only while the word still holds seen; an interrupted
    // or spurious return looks again.
    while (mCount.load(std::memory_order_seq_cst) == seen)
        ::syscall(SYS_futex, Word(mCount), FUTEX_WAIT_PRIVATE, seen, nullptr, nullptr, 0);
    mSleepers.fetch_sub(1, std::memory_order_relaxed);
}

void LightEvent::WakeAll()
{
    ::syscall(SYS_futex, Word(mCount), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}
} // namespace Quorvane
