#pragma once

#include "API/tests/support/RpcTest.pb.h"
#include "API/tests/support/RpcTest.rpcz.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace Quorvane::RpcTests
{
// The test service: Echo echoes, Block waits until released, Throw raises,
// AnswerLater answers from another thread, Silent never answers; Quit keeps
// the generated default.
class TestServiceImpl : public RpcTest::TestService
{
  public:
    ~TestServiceImpl() override;

    void Echo(const RpcTest::EchoRequest& request, rpcz::reply<RpcTest::EchoResponse> response) override;
    void Block(const RpcTest::EchoRequest& request, rpcz::reply<RpcTest::EchoResponse> response) override;
    void Throw(const RpcTest::Empty& request, rpcz::reply<RpcTest::Empty> response) override;
    void AnswerLater(const RpcTest::EchoRequest& request,
                     rpcz::reply<RpcTest::EchoResponse> response) override;
    void Silent(const RpcTest::Empty& request, rpcz::reply<RpcTest::Empty> response) override;

    // Lets every blocked and future Block call answer.
    void Release();
    // Makes Block calls wait again once the released ones have answered.
    void Rearm();
    // Waits until count Block calls are running.
    void WaitForBlocked(int count);
    bool WaitForBlocked(int count, std::chrono::milliseconds limit);
    int Blocked();
    int Started() const { return mStarted.load(); }

  private:
    std::mutex mMutex;
    std::condition_variable mCondition;
    bool mReleased = false;
    int mBlocked = 0;
    std::atomic<int> mStarted{0};
    std::vector<std::thread> mLaterThreads;
};
} // namespace Quorvane::RpcTests
