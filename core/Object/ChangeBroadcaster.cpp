/*
 * Keeps a list of listeners and calls them one by one with the mutex released, so a callback may
 * itself add, remove or send. Sending works on a snapshot, checks each listener against the live
 * list just before its turn, and notes the running call with its thread. Removal takes the
 * listener off the list first and then waits for the noted calls of other threads to end. The list
 * and the call notes share one mutex.
 */
#include "Object/ChangeBroadcaster.h"

#include <algorithm>
#include <iterator>

namespace Quorvane
{

void ChangeBroadcaster::AddChangeListener(ChangeListener* listener)
{
    if (listener == nullptr)
        return;
    std::lock_guard<std::mutex> lock(mListenersMutex);
    // Adding a listener twice keeps one entry, so one message calls it once.
    if (std::find(mChangeListeners.begin(), mChangeListeners.end(), listener) == mChangeListeners.end())
        mChangeListeners.push_back(listener);
}

void ChangeBroadcaster::ReserveChangeListenerRoom(std::size_t count)
{
    std::lock_guard<std::mutex> lock(mListenersMutex);
    // reserve takes a total, not an increment: with 3 listeners and a count of 5 it asks for 8.
    mChangeListeners.reserve(mChangeListeners.size() + count);
}

void ChangeBroadcaster::RemoveChangeListener(ChangeListener* listener)
{
    std::unique_lock<std::mutex> lock(mListenersMutex);
    mChangeListeners.erase(std::remove(mChangeListeners.begin(), mChangeListeners.end(), listener),
                           mChangeListeners.end());
    // A listener removing itself from its own callback must not wait for it.
    const std::thread::id self = std::this_thread::get_id();
    // No new call can begin during the wait, as the entry is already erased and senders check the
    // list under this mutex.
    mCallEnded.wait(lock, [&] { return !IsCalledElsewhere(listener, self); });
}

bool ChangeBroadcaster::IsCalledElsewhere(ChangeListener* listener, std::thread::id self) const
{
    auto elsewhere = [&](const Call& call) { return call.listener == listener && call.thread != self; };
    return std::any_of(std::begin(mCalls), std::end(mCalls), elsewhere) ||
           std::any_of(mMoreCalls.begin(), mMoreCalls.end(), elsewhere);
}

void ChangeBroadcaster::BeginCall(ChangeListener* listener, std::thread::id thread)
{
    // Needs the mutex held. Nested sends by one thread take an entry each, so a fifth call in
    // progress goes to the vector.
    for (Call& call : mCalls)
        if (call.listener == nullptr)
        {
            call = {listener, thread};
            return;
        }
    mMoreCalls.push_back({listener, thread});
}

void ChangeBroadcaster::EndCall(ChangeListener* listener, std::thread::id thread)
{
    // A listener re-entered on one thread has two equal entries; each EndCall frees one, and it
    // does not matter which.
    auto same = [&](const Call& call) { return call.listener == listener && call.thread == thread; };
    auto inlined = std::find_if(std::begin(mCalls), std::end(mCalls), same);
    if (inlined != std::end(mCalls))
    {
        *inlined = Call{};
        return;
    }
    auto more = std::find_if(mMoreCalls.begin(), mMoreCalls.end(), same);
    if (more != mMoreCalls.end())
        mMoreCalls.erase(more);
}

bool ChangeBroadcaster::HasChangeListener(ChangeListener* listener) const
{
    std::lock_guard<std::mutex> lock(mListenersMutex);
    return std::find(mChangeListeners.begin(), mChangeListeners.end(), listener) != mChangeListeners.end();
}

int ChangeBroadcaster::GetNumChangeListeners() const
{
    std::lock_guard<std::mutex> lock(mListenersMutex);
    return static_cast<int>(mChangeListeners.size());
}

void ChangeBroadcaster::SendChangeMessage()
{
    const std::thread::id self = std::this_thread::get_id();
    ChangeListener* inlined[kInlineListeners];
    std::vector<ChangeListener*> more;
    ChangeListener* const* snapshot = inlined;
    std::size_t count = 0;
    {
        std::lock_guard<std::mutex> lock(mListenersMutex);
        count = mChangeListeners.size();
        if (count <= kInlineListeners)
            std::copy(mChangeListeners.begin(), mChangeListeners.end(), inlined);
        else
        {
            more = mChangeListeners;
            snapshot = more.data();
        }
    }
    for (std::size_t i = 0; i < count; ++i)
    {
        ChangeListener* listener = snapshot[i];
        {
            std::lock_guard<std::mutex> lock(mListenersMutex);
            // The check and BeginCall share one lock, or a removal between them would return while
            // the call was about to start.
            if (std::find(mChangeListeners.begin(), mChangeListeners.end(), listener) ==
                mChangeListeners.end())
                continue;
            BeginCall(listener, self);
        }
        listener->ChangeListenerCallback(this);
        {
            std::lock_guard<std::mutex> lock(mListenersMutex);
            EndCall(listener, self);
        }
        mCallEnded.notify_all();
    }
}

} // namespace Quorvane
