/*
 * Keeps a process-wide list of live objects and deletes the remaining ones at shutdown.
 * Constructors create the registry on demand and enter themselves; destructors take themselves
 * out. Once DeleteAllInstances has finished, a permanent flag prevents a new registry from being
 * made, and later constructors and destructors do nothing here.
 */
#include "Util/DeletedAtShutdown.h"

#include <boost/thread/lock_guard.hpp>
#include <boost/thread/locks.hpp>
#include <boost/thread/recursive_mutex.hpp>

#include <atomic>
#include <list>
#include <mutex>

namespace Quorvane
{
namespace
{
struct Registry
{
    boost::recursive_mutex lock;
    std::list<DeletedAtShutdown*> instances;
};

// Constant initialization makes these usable from constructors of static objects that run before
// this file's dynamic initialization.
constinit std::mutex gCreation;
constinit std::atomic<Registry*> gRegistry{nullptr};
constinit std::atomic<bool> gRegistryGone{false};

Registry* GetRegistry(bool create)
{
    Registry* registry = gRegistry.load(std::memory_order_acquire);
    if (registry != nullptr || !create)
        return registry;
    std::lock_guard<std::mutex> guard(gCreation);
    // Another thread may have created the registry while this one waited for the mutex, so the
    // pointer is read again.
    registry = gRegistry.load(std::memory_order_acquire);
    if (registry == nullptr && !gRegistryGone.load())
    {
        registry = new Registry;
        gRegistry.store(registry, std::memory_order_release);
    }
    return registry;
}
} // namespace

DeletedAtShutdown::DeletedAtShutdown()
{
    Registry* registry = GetRegistry(true);
    if (registry == nullptr)
        return;
    boost::lock_guard<boost::recursive_mutex> guard(registry->lock);
    registry->instances.push_front(this);
}

DeletedAtShutdown::~DeletedAtShutdown()
{
    Registry* registry = GetRegistry(false);
    if (registry == nullptr)
        return;
    boost::lock_guard<boost::recursive_mutex> guard(registry->lock);
    for (auto it = registry->instances.begin(); it != registry->instances.end(); ++it)
    {
        if (*it == this)
        {
            registry->instances.erase(it);
            break;
        }
    }
}

void DeletedAtShutdown::DeleteAllInstances()
{
    Registry* registry = GetRegistry(true);
    if (registry == nullptr)
        return;
    for (;;)
    {
        // The lock must be recursive: the delete below runs a destructor that takes it again on
        // this thread. It is released between passes, and before the registry itself is deleted.
        boost::unique_lock<boost::recursive_mutex> guard(registry->lock);
        if (registry->instances.empty())
            break;
        // The destructor unregisters the object; whatever it registers meanwhile
        // goes to the front and is deleted next.
        delete registry->instances.front();
        if (registry->instances.empty())
            break;
    }
    {
        std::lock_guard<std::mutex> creation(gCreation);
        // Set before the pointer is cleared and under the creation mutex, so a constructor that
        // finds null there also finds the flag and creates nothing.
        gRegistryGone.store(true);
        gRegistry.store(nullptr, std::memory_order_release);
    }
    delete registry;
}

int DeletedAtShutdown::GetNumberOfInstances()
{
    Registry* registry = GetRegistry(false);
    if (registry == nullptr)
        return 0;
    boost::lock_guard<boost::recursive_mutex> guard(registry->lock);
    return static_cast<int>(registry->instances.size());
}
} // namespace Quorvane
