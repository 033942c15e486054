/*
 * Gives RPC tests a service whose handlers cover the ways a call can end: at once, held back, by
 * exception, from another thread, or with no answer. One mutex and one condition variable tie the
 * handlers to the test: a blocked call announces itself through the count the test waits on, and
 * then sleeps until the test releases it.
 */
#include "RpcTestService.h"

#include <chrono>
#include <stdexcept>

namespace Quorvane::RpcTests
{
TestServiceImpl::~TestServiceImpl()
{
    Release();
    // The threads are joined because destroying a std::thread that is still joinable terminates
    // the process.
    for (std::thread& thread : mLaterThreads)
        thread.join();
}

void TestServiceImpl::Echo(const RpcTest::EchoRequest& request, rpcz::reply<RpcTest::EchoResponse> response)
{
    RpcTest::EchoResponse answer;
    answer.set_text(request.text());
    answer.set_payload(request.payload());
    response.send(answer);
}

void TestServiceImpl::Block(const RpcTest::EchoRequest& request, rpcz::reply<RpcTest::EchoResponse> response)
{
    ++mStarted;
    {
        std::unique_lock<std::mutex> lock(mMutex);
        ++mBlocked;
        // Wakes a test sleeping in WaitForBlocked, which shares this condition variable and checks
        // the new count.
        mCondition.notify_all();
        mCondition.wait(lock, [this] { return mReleased; });
        --mBlocked;
    }
    RpcTest::EchoResponse answer;
    answer.set_text(request.text());
    response.send(answer);
}

void TestServiceImpl::Throw(const RpcTest::Empty&, rpcz::reply<RpcTest::Empty>)
{
    throw std::runtime_error("handler failure");
}

void TestServiceImpl::AnswerLater(const RpcTest::EchoRequest& request,
                                  rpcz::reply<RpcTest::EchoResponse> response)
{
    std::lock_guard<std::mutex> lock(mMutex);
    // Request and reply are captured by value because the thread outlives this call and its
    // reference parameters.
    mLaterThreads.emplace_back(
        [request, response]() mutable
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            RpcTest::EchoResponse answer;
            answer.set_text(request.text() + " later");
            response.send(answer);
        });
}

void TestServiceImpl::Silent(const RpcTest::Empty&, rpcz::reply<RpcTest::Empty>)
{
    ++mStarted;
}

void TestServiceImpl::Release()
{
    std::lock_guard<std::mutex> lock(mMutex);
    mReleased = true;
    mCondition.notify_all();
}

void TestServiceImpl::Rearm()
{
    // A released call that has not yet woken tests the flag again and would go back to sleep.
    std::lock_guard<std::mutex> lock(mMutex);
    mReleased = false;
}

bool TestServiceImpl::WaitForBlocked(int count, std::chrono::milliseconds limit)
{
    std::unique_lock<std::mutex> lock(mMutex);
    return mCondition.wait_for(lock, limit, [this, count] { return mBlocked >= count; });
}

void TestServiceImpl::WaitForBlocked(int count)
{
    std::unique_lock<std::mutex> lock(mMutex);
    mCondition.wait(lock, [this, count] { return mBlocked >= count; });
}

int TestServiceImpl::Blocked()
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mBlocked;
}
} // namespace Quorvane::RpcTests
