/*
 * Carries value changes from one pushing thread to one delivering thread through a fixed ring. The
 * pusher fills a slot and then publishes it by advancing gHead; the deliverer copies a slot out
 * and frees it by advancing gTail, so the ring itself takes no lock. Both counters run freely and
 * are masked only on access, which is why the capacity must be a power of two.
 */
#include "Object/DeferredValueChanges.h"

#include "Object/ServerObject.h"

#include <array>
#include <atomic>

namespace Quorvane
{
namespace
{
// Holds an identifier and no pointer to the object, which may die while the change waits. No value
// is kept either, so a listener that reads it on delivery gets the current one.
struct Change
{
    std::int64_t id;
    Object::Listener* listener;
};

std::atomic<DeferredValueChanges::WakeFunction> gWake{nullptr};
std::array<Change, DeferredValueChanges::kCapacity> gRing;
std::atomic<uint32_t> gHead{0};
std::atomic<uint32_t> gTail{0};
std::atomic<bool> gWakePending{false};
std::atomic<uint64_t> gDropped{0};
} // namespace

static_assert((DeferredValueChanges::kCapacity & (DeferredValueChanges::kCapacity - 1)) == 0);

void DeferredValueChanges::SetServer(WakeFunction wake)
{
    gWake.store(wake, std::memory_order_release);
}

bool DeferredValueChanges::IsServed()
{
    return gWake.load(std::memory_order_acquire) != nullptr;
}

bool DeferredValueChanges::Push(ObjectID id, Object::Listener* listener)
{
    const uint32_t head = gHead.load(std::memory_order_relaxed);
    // Unsigned subtraction stays right when the counters wrap: head 2 and tail 4294967294 give 4
    // queued.
    if (head - gTail.load(std::memory_order_acquire) >= kCapacity)
    {
        gDropped.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    gRing[head & (kCapacity - 1)] = Change{id.GetValue(), listener};
    gHead.store(head + 1, std::memory_order_release);
    if (!gWakePending.exchange(true, std::memory_order_acq_rel))
    {
        if (WakeFunction wake = gWake.load(std::memory_order_acquire))
            wake();
    }
    return true;
}

int DeferredValueChanges::Deliver()
{
    gWakePending.store(false, std::memory_order_release);
    int delivered = 0;
    // Only what was queued before the call: a busy sub-rate thread would
    // otherwise keep the delivering thread here for good.
    const uint32_t end = gHead.load(std::memory_order_acquire);
    for (;;)
    {
        const uint32_t tail = gTail.load(std::memory_order_relaxed);
        if (tail == end)
            return delivered;
        const Change change = gRing[tail & (kCapacity - 1)];
        // Freed only after the copy, since the pusher may reuse the slot at once.
        gTail.store(tail + 1, std::memory_order_release);
        ServerObject* object = ServerObject::FindServerObjectByID(ObjectID(change.id));
        if (object == nullptr)
            continue;
        if (object->NotifyObjectValueChangedTo(change.listener))
            ++delivered;
    }
}

uint64_t DeferredValueChanges::GetNumberOfDropped()
{
    return gDropped.load(std::memory_order_relaxed);
}

std::size_t DeferredValueChanges::GetNumberOfQueued()
{
    return gHead.load(std::memory_order_acquire) - gTail.load(std::memory_order_acquire);
}
} // namespace Quorvane
