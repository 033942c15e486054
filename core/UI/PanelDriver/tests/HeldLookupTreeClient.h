#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>

#include "PanelTreeClient.h"

namespace Quorvane::Testing
{
// Resolves like PanelTreeClient; once Hold(path) is called, the next lookup
// of that path waits until Release(), as one the server is slow to answer.
class HeldLookupTreeClient : public PanelTreeClient
{
  public:
    using PanelTreeClient::PanelTreeClient;
    ~HeldLookupTreeClient() override { Release(); }

    void Hold(const std::string& path)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mHeldPath = path;
        mArmed = true;
        mHeld = false;
        mReleased = false;
    }
    // False when no lookup of the path came within the deadline.
    bool WaitUntilHeld(std::chrono::seconds deadline = std::chrono::seconds(30))
    {
        std::unique_lock<std::mutex> lock(mMutex);
        return mChanged.wait_for(lock, deadline, [this] { return mHeld; });
    }
    void Release()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mReleased = true;
        mChanged.notify_all();
    }
    int LookupsOf(const std::string& path)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mLookups[path];
    }

    boost::intrusive_ptr<Object> GetObjectInternal(const std::string& path) override
    {
        {
            std::unique_lock<std::mutex> lock(mMutex);
            ++mLookups[path];
            if (mArmed && path == mHeldPath)
            {
                mArmed = false;
                mHeld = true;
                mChanged.notify_all();
                mChanged.wait(lock, [this] { return mReleased; });
            }
        }
        return PanelTreeClient::GetObjectInternal(path);
    }

  private:
    std::mutex mMutex;
    std::condition_variable mChanged;
    std::string mHeldPath;
    bool mArmed = false;
    bool mHeld = false;
    bool mReleased = false;
    std::map<std::string, int> mLookups;
};
} // namespace Quorvane::Testing
