/*
 * Keeps the objects waiting to be freed on a lock-free stack, linked through the objects
 * themselves. Schedule pushes at the head, while DeleteScheduled detaches the whole stack,
 * reverses it and lets each object free itself.
 */
#include "Util/BackgroundDeletion.h"

#include "Util/Mutex.h"

namespace Quorvane
{
namespace
{
std::atomic<BackgroundDeletable*> sScheduledForDeletion{nullptr};
} // namespace

RecursiveMutex& BackgroundDeletion::GetMutex()
{
    static RecursiveMutex& mutex = *new RecursiveMutex;
    return mutex;
}

bool BackgroundDeletion::Schedule(BackgroundDeletable& object)
{
    BackgroundDeletable* head = sScheduledForDeletion.load(std::memory_order_relaxed);
    // A failed exchange loads the current head into the local variable, so the link is written
    // again on each pass before the object is published.
    do
        object.mNextBackgroundDeletion = head;
    while (!sScheduledForDeletion.compare_exchange_weak(head, &object, std::memory_order_release,
                                                        std::memory_order_relaxed));
    return head == nullptr;
}

std::size_t BackgroundDeletion::DeleteScheduled()
{
    // Taken whole in one exchange: there is no single pop, the step where a
    // compare-and-swap list goes wrong when a freed node's address returns.
    BackgroundDeletable* newest = sScheduledForDeletion.exchange(nullptr, std::memory_order_acquire);
    BackgroundDeletable* oldest = nullptr;
    // Objects pushed as A, B, C arrive as C, B, A and are relinked as A, B, C.
    while (newest != nullptr)
    {
        BackgroundDeletable* next = newest->mNextBackgroundDeletion;
        newest->mNextBackgroundDeletion = oldest;
        oldest = newest;
        newest = next;
    }
    std::size_t deleted = 0;
    while (oldest != nullptr)
    {
        // Read first, because the object may delete itself in the call below.
        BackgroundDeletable* next = oldest->mNextBackgroundDeletion;
        {
            MutexLock<RecursiveMutex> lock(GetMutex());
            oldest->RunBackgroundDeletion();
        }
        oldest = next;
        ++deleted;
    }
    return deleted;
}

bool BackgroundDeletion::IsEmpty()
{
    return sScheduledForDeletion.load(std::memory_order_acquire) == nullptr;
}
} // namespace Quorvane
