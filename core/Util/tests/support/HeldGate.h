#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace Quorvane::Testing
{

// Holds whichever thread calls Hold until the test releases it, so that a
// test can act while a call is known to be in flight.
class HeldGate
{
  public:
    void Hold()
    {
        std::unique_lock<std::mutex> lock(mMutex);
        mEntered = true;
        mChanged.notify_all();
        mChanged.wait(lock, [this] { return mReleased; });
    }
    // False when no thread came within 30 s.
    bool WaitEntered()
    {
        std::unique_lock<std::mutex> lock(mMutex);
        return mChanged.wait_for(lock, std::chrono::seconds(30), [this] { return mEntered; });
    }
    void Release()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mReleased = true;
        mChanged.notify_all();
    }

  private:
    std::mutex mMutex;
    std::condition_variable mChanged;
    bool mEntered = false;
    bool mReleased = false;
};

} // namespace Quorvane::Testing
