#include "Util/LightMutex.h"

namespace Quorvane
{
void LightMutex::LockContended()
{
    // Marked as awaited, so the holder's release wakes one sleeper; a woken
    // thread marks it again, as others may still wait.
    while (mState.exchange(kHeldWithWaiters, std::memory_order_acquire) != kFree)
        mState.wait(kHeldWithWaiters, std::memory_order_relaxed);
}

void LightMutex::WakeOne()
{
    mState.notify_one();
}
} // namespace Quorvane
