#pragma once

#include "Object/Object.h"
#include "Util/BackgroundDeletion.h"

#include <atomic>
#include <thread>

namespace Quorvane::Testing
{
// Whether, and on which thread, an object was freed: a weak reference to a
// shared program only tells that its last reference went, not that the
// program went with it.
class FreedWatch : public Object::Listener
{
  public:
    explicit FreedWatch(Object& object) { object.AddListener(this); }
    // One still waiting to be freed goes before the watch it would tell.
    ~FreedWatch() override
    {
        if (!IsFreed())
            BackgroundDeletion::DeleteScheduled();
    }
    FreedWatch(const FreedWatch&) = delete;
    FreedWatch& operator=(const FreedWatch&) = delete;

    void ObjectDeleted(Object* /*object*/) override
    {
        mFreedOn.store(std::this_thread::get_id());
        mFreed.store(true);
    }
    bool IsFreed() const { return mFreed.load(); }
    std::thread::id FreedOn() const { return mFreedOn.load(); }

  private:
    std::atomic<bool> mFreed{false};
    std::atomic<std::thread::id> mFreedOn{};
};
} // namespace Quorvane::Testing
