// The transport with several threads: calls on one channel, busy workers,
// answers from other threads, and destruction with calls pending.
#include "API/RpcCallback.h"
#include "API/SyncEvent.h"
#include "RpcTestUtil.h"

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <zmq.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace Quorvane::RpcTests
{
namespace
{
using RpcTest::EchoRequest;
using RpcTest::EchoResponse;
using RpcTest::Empty;

// A server application and a client application in one process, on one
// shared context.
struct ServerAndClient
{
    explicit ServerAndClient(const std::string& endpoint, int serverWorkers = 3,
                             rpcz::request_order order = rpcz::request_order::any_worker)
        : context(1, 1023), serverApplication(Options(serverWorkers, &context)),
          clientApplication(Options(3, &context)), server(serverApplication)
    {
        server.register_service(&service);
        server.bind(endpoint, order);
        channel.reset(clientApplication.create_rpc_channel(endpoint));
        stub = std::make_unique<RpcTest::TestService_Stub>(channel.get());
    }

    ~ServerAndClient() { service.Release(); }

    zmq::context_t context;
    TestServiceImpl service;
    rpcz::application serverApplication;
    rpcz::application clientApplication;
    rpcz::server server;
    std::unique_ptr<rpcz::rpc_channel> channel;
    std::unique_ptr<RpcTest::TestService_Stub> stub;
};

TEST(RpcTransport, CallsFromEightThreadsOnOneChannelEachGetTheirOwnReply)
{
    for (const std::string& endpoint : {std::string("inproc://rpc-eight"), LoopbackEndpoint(FreeTcpPort())})
    {
        SCOPED_TRACE(endpoint);
        ServerAndClient setup(endpoint);
        std::atomic<int> wrong{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
        {
            threads.emplace_back(
                [&, t]
                {
                    for (int i = 0; i < 50; ++i)
                    {
                        EchoRequest request;
                        request.set_text(std::to_string(t) + ":" + std::to_string(i));
                        EchoResponse response;
                        setup.stub->Echo(request, &response, 5000);
                        if (response.text() != request.text())
                            ++wrong;
                    }
                });
        }
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_EQ(wrong.load(), 0);
    }
}

TEST(RpcTransport, AFourthRequestWaitsWhileThreeWorkersAreBusy)
{
    ServerAndClient setup("inproc://rpc-busy");
    EchoRequest request;
    EchoResponse responses[4];
    rpcz::rpc calls[4];
    for (int i = 0; i < 4; ++i)
    {
        calls[i].set_deadline_ms(10000);
        request.set_text(std::to_string(i));
        setup.stub->Block(request, &responses[i], &calls[i], nullptr);
    }
    setup.service.WaitForBlocked(3);
    // The fourth is queued at a busy worker: it has not started.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(setup.service.Started(), 3);
    setup.service.Release();
    for (int i = 0; i < 4; ++i)
    {
        calls[i].wait();
        EXPECT_TRUE(calls[i].ok()) << calls[i].to_string();
        EXPECT_EQ(responses[i].text(), std::to_string(i));
    }
    EXPECT_EQ(setup.service.Started(), 4);
}

// A worker given a request while all three were busy has two to finish; it
// was then counted idle twice, and later requests went to it while it
// was busy and another stood idle. Two calls after each round: a worker's
// "done" may reach the broker after its reply reached the client, and with
// such a stale count only two calls are sure to find two workers.
TEST(RpcTransport, AWorkerThatFinishedTwoQueuedRequestsIsOneIdleWorker)
{
    ServerAndClient setup("inproc://rpc-idle-once");
    auto blockAll = [&](int count, int mustRun)
    {
        std::vector<EchoResponse> responses(count);
        std::vector<rpcz::rpc> calls(count);
        EchoRequest request;
        for (int i = 0; i < count; ++i)
        {
            calls[i].set_deadline_ms(30000);
            request.set_text(std::to_string(i));
            setup.stub->Block(request, &responses[i], &calls[i], nullptr);
        }
        EXPECT_TRUE(setup.service.WaitForBlocked(mustRun, std::chrono::seconds(10)))
            << mustRun << " of " << count << " calls did not start";
        setup.service.Release();
        for (rpcz::rpc& call : calls)
        {
            call.wait();
            EXPECT_TRUE(call.ok()) << call.to_string();
        }
        setup.service.Rearm();
    };
    for (int round = 0; round < 12; ++round)
    {
        SCOPED_TRACE(round);
        blockAll(4, 3);
        blockAll(2, 2);
    }
}

TEST(RpcTransport, InPeerOrderAPeersRequestsWaitForItsEarlierOnesWhileOtherPeersGoOn)
{
    const std::string endpoint = "inproc://rpc-per-peer";
    ServerAndClient setup(endpoint, 3, rpcz::request_order::per_peer);
    EchoRequest request;
    EchoResponse responses[3];
    rpcz::rpc calls[3];
    for (int i = 0; i < 3; ++i)
    {
        calls[i].set_deadline_ms(30000);
        request.set_text(std::to_string(i));
        if (i == 0)
            setup.stub->Block(request, &responses[i], &calls[i], nullptr);
        else
            setup.stub->Echo(request, &responses[i], &calls[i], nullptr);
    }
    setup.service.WaitForBlocked(1);

    // Another peer is served beside the blocked one, on a worker of its own.
    std::unique_ptr<rpcz::rpc_channel> otherChannel(setup.clientApplication.create_rpc_channel(endpoint));
    RpcTest::TestService_Stub other(otherChannel.get());
    EchoResponse otherResponse;
    request.set_text("other");
    other.Echo(request, &otherResponse, 30000);
    EXPECT_EQ(otherResponse.text(), "other");
    // The first peer's echoes came before it yet wait for its blocked call.
    EXPECT_EQ(calls[1].get_status(), rpcz::status::ACTIVE);
    EXPECT_EQ(calls[2].get_status(), rpcz::status::ACTIVE);

    setup.service.Release();
    for (int i = 0; i < 3; ++i)
    {
        calls[i].wait();
        EXPECT_TRUE(calls[i].ok()) << calls[i].to_string();
    }
    EXPECT_EQ(responses[0].text(), "0");
    EXPECT_EQ(responses[2].text(), "2");
}

TEST(RpcTransport, AHandlerMayAnswerFromAnotherThreadAfterReturning)
{
    ServerAndClient setup("inproc://rpc-later");
    EchoRequest request;
    request.set_text("answer");
    EchoResponse response;
    setup.stub->AnswerLater(request, &response, 5000);
    EXPECT_EQ(response.text(), "answer later");
}

// Payloads of several megabytes cross the broker and a worker both ways
// in one piece, on a network endpoint and in the process.
TEST(RpcTransport, LargePayloadsArriveWholeBothWays)
{
    std::string payload(5 * 1024 * 1024 + 3, '\0');
    for (std::size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<char>((i * 7 + i / 4096) & 0xff);
    for (const std::string& endpoint : {LoopbackEndpoint(FreeTcpPort()), std::string("inproc://rpc-large")})
    {
        SCOPED_TRACE(endpoint);
        ServerAndClient setup(endpoint);
        for (int i = 0; i < 3; ++i)
        {
            EchoRequest request;
            request.set_text(std::to_string(i));
            request.set_payload(payload);
            EchoResponse response;
            setup.stub->Echo(request, &response, 20000);
            EXPECT_EQ(response.text(), std::to_string(i));
            EXPECT_TRUE(response.payload() == payload)
                << "payload of " << response.payload().size() << " bytes";
        }
    }
}

// A call that runs out of time ends with its error, also when the caller
// destroys the call the moment it wakes; the transport serves on.
TEST(RpcTransport, TimedOutCallsEndWithTheirErrorAndTheNextCallIsServed)
{
    ServerAndClient setup(LoopbackEndpoint(FreeTcpPort()));
    for (int i = 0; i < 5; ++i)
    {
        Empty empty;
        try
        {
            setup.stub->Silent(empty, &empty, 20);
            FAIL() << "no rpc_error";
        }
        catch (const rpcz::rpc_error& e)
        {
            EXPECT_EQ(e.get_status(), rpcz::status::DEADLINE_EXCEEDED);
            EXPECT_STREQ(e.what(), "status: DEADLINE_EXCEEDED");
        }
    }
    EchoRequest request;
    request.set_text("still served");
    EchoResponse response;
    setup.stub->Echo(request, &response, 5000);
    EXPECT_EQ(response.text(), "still served");
}

// Answers on a worker of another connection manager: a reply must go to
// the broker of the request's own manager, not to the worker's.
class AnswerOnOtherManager : public RpcTest::TestService
{
  public:
    explicit AnswerOnOtherManager(rpcz::connection_manager& other) : mOther(other) {}

    void Echo(const EchoRequest& request, rpcz::reply<EchoResponse> response) override
    {
        std::string text = request.text();
        mOther.add(rpcz::new_callback(
            [text, response]() mutable
            {
                EchoResponse answer;
                answer.set_text(text + " from the other manager");
                response.send(answer);
            }));
    }

  private:
    rpcz::connection_manager& mOther;
};

TEST(RpcTransport, AReplySentOnAnotherManagersWorkerReachesItsClient)
{
    const std::string endpoint = LoopbackEndpoint(FreeTcpPort());
    zmq::context_t context(1, 1023);
    rpcz::application serverApplication(Options(2, &context));
    rpcz::application clientApplication(Options(2, &context));
    AnswerOnOtherManager service(*clientApplication.get_connection_manager());
    rpcz::server server(serverApplication);
    server.register_service(&service);
    server.bind(endpoint);
    std::unique_ptr<rpcz::rpc_channel> channel(clientApplication.create_rpc_channel(endpoint));
    RpcTest::TestService_Stub stub(channel.get());
    for (int i = 0; i < 3; ++i)
    {
        EchoRequest request;
        request.set_text(std::to_string(i));
        EchoResponse response;
        stub.Echo(request, &response, 5000);
        EXPECT_EQ(response.text(), std::to_string(i) + " from the other manager");
    }
}

// Records the thread of each call it answers.
class ThreadRecorder : public RpcTest::TestService
{
  public:
    void Echo(const EchoRequest& request, rpcz::reply<EchoResponse> response) override
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            ++mCalls[std::this_thread::get_id()];
        }
        mLastThread.store(static_cast<pid_t>(::syscall(SYS_gettid)));
        EchoResponse answer;
        answer.set_text(request.text());
        response.send(answer);
    }

    int MostOnOneThread()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        int most = 0;
        for (const auto& [thread, calls] : mCalls)
            most = std::max(most, calls);
        return most;
    }

    // Whether the worker that answered last is asleep again: it only
    // sleeps once it has told the broker it is done.
    bool LastWorkerAsleep() const
    {
        std::ifstream stat("/proc/self/task/" + std::to_string(mLastThread.load()) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const std::size_t name = text.rfind(')');
        return name != std::string::npos && name + 2 < text.size() && text[name + 2] == 'S';
    }

  private:
    std::mutex mMutex;
    std::map<std::thread::id, int> mCalls;
    std::atomic<pid_t> mLastThread{0};
};

// Calls one after another find every worker idle; they go to the one that
// became idle last, whose stack and buffers are still in the cache, rather
// than round the three in turn.
TEST(RpcTransport, CallsOneAfterAnotherStayOnTheWorkerThatLastBecameIdle)
{
    const std::string endpoint = LoopbackEndpoint(FreeTcpPort());
    zmq::context_t context(1, 1023);
    rpcz::application serverApplication(Options(3, &context));
    rpcz::application clientApplication(Options(3, &context));
    ThreadRecorder service;
    rpcz::server server(serverApplication);
    server.register_service(&service);
    server.bind(endpoint);
    std::unique_ptr<rpcz::rpc_channel> channel(clientApplication.create_rpc_channel(endpoint));
    RpcTest::TestService_Stub stub(channel.get());
    const int calls = 30;
    for (int i = 0; i < calls; ++i)
    {
        EchoRequest request;
        request.set_text(std::to_string(i));
        EchoResponse response;
        stub.Echo(request, &response, 5000);
        ASSERT_EQ(response.text(), std::to_string(i));
        // The reply leaves ahead of the worker's "done": on a loaded machine
        // the next request could reach the broker first and find that
        // worker still busy. The broker reads its workers before the
        // clients, so a "done" sent first is taken first.
        for (int wait = 0; wait < 10000 && !service.LastWorkerAsleep(); ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // In turn each would get a third.
    EXPECT_EQ(service.MostOnOneThread(), calls);
}

TEST(RpcTransport, AHandlerThatRaisesGetsOneHandlerFailedReply)
{
    ServerAndClient setup("inproc://rpc-throw");
    Empty empty;
    try
    {
        setup.stub->Throw(empty, &empty, 5000);
        FAIL() << "no rpc_error";
    }
    catch (const rpcz::rpc_error& e)
    {
        EXPECT_EQ(e.get_application_error_code(), rpcz::application_error::HANDLER_FAILED);
        EXPECT_STREQ(e.what(), "status: APPLICATION_ERROR(-6)");
    }
    // The worker serves on.
    EchoRequest request;
    request.set_text("still here");
    EchoResponse response;
    setup.stub->Echo(request, &response, 5000);
    EXPECT_EQ(response.text(), "still here");
}

TEST(RpcTransport, CallsPendingWhenTheClientGoesEndTerminated)
{
    zmq::context_t context(1, 1023);
    TestServiceImpl service;
    rpcz::application serverApplication(Options(2, &context));
    rpcz::server server(serverApplication);
    server.register_service(&service);
    server.bind("inproc://rpc-terminated");

    auto client = std::make_unique<rpcz::application>(Options(2, &context));
    std::unique_ptr<rpcz::rpc_channel> channel(client->create_rpc_channel("inproc://rpc-terminated"));
    RpcTest::TestService_Stub stub(channel.get());
    std::string text;
    std::thread waiter(
        [&]
        {
            Empty empty;
            try
            {
                stub.Silent(empty, &empty, -1);
                text = "no error";
            }
            catch (const rpcz::rpc_error& e)
            {
                text = e.what();
            }
        });
    // The call is pending once the server has seen it.
    for (int i = 0; i < 200 && service.Started() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    client.reset();
    waiter.join();
    EXPECT_EQ(text, "status: TERMINATED");
}
} // namespace
} // namespace Quorvane::RpcTests
