#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

namespace Quorvane
{

class ChangeBroadcaster;

class ChangeListener
{
  public:
    virtual ~ChangeListener() = default;
    virtual void ChangeListenerCallback(ChangeBroadcaster* source) = 0;
};

// A list of change listeners, not owned and not told when the broadcaster
// goes away. Listeners may be added and removed from any thread, also from
// inside a callback; no lock is held while a listener runs. Once
// RemoveChangeListener returns on another thread, the listener is not
// called any more, so its owner may delete it.
class ChangeBroadcaster
{
  public:
    ChangeBroadcaster() = default;
    ChangeBroadcaster(const ChangeBroadcaster&) = delete;
    ChangeBroadcaster& operator=(const ChangeBroadcaster&) = delete;
    virtual ~ChangeBroadcaster() = default;

    void AddChangeListener(ChangeListener* listener);
    void RemoveChangeListener(ChangeListener* listener);
    bool HasChangeListener(ChangeListener* listener) const;
    int GetNumChangeListeners() const;

    // Calls the listeners registered when it starts that are still
    // registered when their turn comes; one added meanwhile waits for the
    // next message.
    void SendChangeMessage();

  private:
    struct Call
    {
        ChangeListener* listener;
        std::thread::id thread;
    };

    mutable std::mutex mListenersMutex;
    std::condition_variable mCallEnded;
    std::vector<ChangeListener*> mChangeListeners;
    // Calls in progress, one per sending thread.
    std::vector<Call> mCalls;
};

} // namespace Quorvane
