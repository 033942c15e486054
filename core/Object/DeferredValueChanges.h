#pragma once

#include "Object/Object.h"

#include <cstdint>

namespace Quorvane
{
// Value changes made on the sub-rate thread reach the listeners that do I/O
// (the change publisher, which is the global listener, and any listener
// that asks for it) through here: a fixed ring filled by the sub-rate
// thread and delivered by a serving thread, so that no serialisation or
// socket send runs in a slice. Without a server, changes are delivered at
// once on the thread that made them.
class DeferredValueChanges
{
  public:
    static constexpr uint32_t kCapacity = 4096;
    using WakeFunction = void (*)();

    // The serving thread's wake-up, called at most once per delivery round;
    // null when no thread serves.
    static void SetServer(WakeFunction wake);
    static bool IsServed();

    // Sub-rate thread only. False when the ring is full (the change is
    // dropped and counted).
    static bool Push(ObjectID id, Object::Listener* listener);
    // The serving thread: every change queued before the call whose object
    // still lives and still lists the listener; returns how many were
    // delivered.
    static int Deliver();

    static uint64_t GetNumberOfDropped();
    static std::size_t GetNumberOfQueued();
};
} // namespace Quorvane
