#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <utility>

namespace Quorvane
{
// Work an object queues for another thread (the engine's background task
// thread, say) with its own `this` runs only while the object lives. The
// owner ends the lifetime first thing in its destructor: that waits for a
// task that is running and leaves the later ones undone.
class QueuedWorkLifetime
{
  public:
    QueuedWorkLifetime() = default;
    QueuedWorkLifetime(const QueuedWorkLifetime&) = delete;
    QueuedWorkLifetime& operator=(const QueuedWorkLifetime&) = delete;
    ~QueuedWorkLifetime() { End(); }

    // The task, to run only while the lifetime lasts.
    std::function<void()> Guard(std::function<void()> task) const
    {
        return [state = mState, task = std::move(task)]
        {
            std::lock_guard<std::recursive_mutex> lock(state->mutex);
            if (state->alive)
                task();
        };
    }
    // Recursive: a task may end its owner's life itself.
    void End()
    {
        std::lock_guard<std::recursive_mutex> lock(mState->mutex);
        mState->alive = false;
    }

  private:
    struct State
    {
        std::recursive_mutex mutex;
        bool alive = true;
    };
    std::shared_ptr<State> mState = std::make_shared<State>();
};
} // namespace Quorvane
