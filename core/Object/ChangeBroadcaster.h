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
    // Room for `count` more, so that adding them later needs no heap.
    void ReserveChangeListenerRoom(std::size_t count);
    bool HasChangeListener(ChangeListener* listener) const;
    int GetNumChangeListeners() const;

    // Calls the listeners registered when it starts that are still
    // registered when their turn comes; one added meanwhile waits for the
    // next message. Up to kInlineListeners listeners and kInlineCalls
    // threads sending at once, it makes no heap call (the sub-rate thread
    // sends).
    void SendChangeMessage();

    static constexpr std::size_t kInlineListeners = 8;
    static constexpr std::size_t kInlineCalls = 4;

  private:
    struct Call
    {
        ChangeListener* listener = nullptr;
        std::thread::id thread;
    };

    void BeginCall(ChangeListener* listener, std::thread::id thread);
    void EndCall(ChangeListener* listener, std::thread::id thread);
    bool IsCalledElsewhere(ChangeListener* listener, std::thread::id self) const;

    mutable std::mutex mListenersMutex;
    std::condition_variable mCallEnded;
    std::vector<ChangeListener*> mChangeListeners;
    // Calls in progress, one per sending thread; a free entry has no
    // listener. Beyond these, the vector.
    Call mCalls[kInlineCalls];
    std::vector<Call> mMoreCalls;
};

} // namespace Quorvane
