#include "Object/ChangeBroadcaster.h"

#include <algorithm>

namespace Quorvane
{

void ChangeBroadcaster::AddChangeListener(ChangeListener* listener)
{
    if (listener == nullptr)
        return;
    std::lock_guard<std::mutex> lock(mListenersMutex);
    if (std::find(mChangeListeners.begin(), mChangeListeners.end(), listener) == mChangeListeners.end())
        mChangeListeners.push_back(listener);
}

void ChangeBroadcaster::RemoveChangeListener(ChangeListener* listener)
{
    std::unique_lock<std::mutex> lock(mListenersMutex);
    mChangeListeners.erase(std::remove(mChangeListeners.begin(), mChangeListeners.end(), listener),
                           mChangeListeners.end());
    // A listener removing itself from its own callback must not wait for it.
    const std::thread::id self = std::this_thread::get_id();
    mCallEnded.wait(lock,
                    [&]
                    {
                        return std::none_of(mCalls.begin(), mCalls.end(),
                                            [&](const Call& call)
                                            { return call.listener == listener && call.thread != self; });
                    });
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
    std::vector<ChangeListener*> snapshot;
    {
        std::lock_guard<std::mutex> lock(mListenersMutex);
        snapshot = mChangeListeners;
    }
    for (ChangeListener* listener : snapshot)
    {
        {
            std::lock_guard<std::mutex> lock(mListenersMutex);
            if (std::find(mChangeListeners.begin(), mChangeListeners.end(), listener) ==
                mChangeListeners.end())
                continue;
            mCalls.push_back({listener, self});
        }
        listener->ChangeListenerCallback(this);
        {
            std::lock_guard<std::mutex> lock(mListenersMutex);
            mCalls.erase(std::find_if(mCalls.begin(), mCalls.end(),
                                      [&](const Call& call)
                                      { return call.listener == listener && call.thread == self; }));
        }
        mCallEnded.notify_all();
    }
}

} // namespace Quorvane
