// A SetValue round trip over tcp://127.0.0.1 through the hand-off to a
// sub-rate stand-in thread, beside a bare ZeroMQ request/reply round trip;
// and a digest of an object with 32 children built in an arena whose first
// block is on the stack, beside plain serialisation of the same message.
#include "BenchParameter.h"

#include "API/Application.h"
#include "API/Message/ObjectMessages.pb.h"
#include "API/Message/ObjectMessages.rpcz.h"
#include "API/Message/ObjectPath.pb.h"
#include "API/ObjectServer/ObjectServiceImpl.h"
#include "API/ObjectServer/Server.h"
#include "API/RpcChannel.h"
#include "API/ZeroMQContext.h"
#include "API/tests/support/FreeTcpPort.h"
#include "Object/SubRateTasks.h"
#include "Parameter/ParameterDescriptor.h"

#include <benchmark/benchmark.h>
#include <google/protobuf/arena.h>
#include <zmq.hpp>

#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace Quorvane;

using RpcTests::FreeTcpPort;

// One thread that runs the handed-off tasks, as the sub-rate thread does.
class HandOffThread : public SubRateTasks
{
  public:
    // Each pass of the worker loop holds mMutex except while a task runs. It takes the oldest job,
    // runs it, then marks it done, so jobs from several callers run one at a time in the order
    // they were queued.
    HandOffThread()
        : mThread(
              [this]
              {
                  std::unique_lock<std::mutex> lock(mMutex);
                  // mStop is tested before the queue, so a job still queued when the flag goes up
                  // is not run. The destructor therefore needs every PushAndWaitForExecution call
                  // to have returned first.
                  while (!mStop)
                  {
                      if (mTasks.empty())
                      {
                          // The wait has no predicate; after a spurious wake-up the loop goes
                          // round and tests mStop and the queue again.
                          mWake.wait(lock);
                          continue;
                      }
                      Job* job = mTasks.front();
                      mTasks.pop_front();
                      // The task runs unlocked so that other callers can queue work meanwhile. The
                      // Job stays valid because its owner is blocked until done is set, and done
                      // is set under the lock because the waiter reads it there.
                      lock.unlock();
                      job->task();
                      lock.lock();
                      job->done = true;
                      // Several callers may be waiting on this one condition, each for its own
                      // job, so all are woken and each tests its own flag.
                      mDone.notify_all();
                  }
              })
    {
    }
    // The flag is set under the mutex so that the worker cannot miss it between its test of mStop
    // and its wait. The join comes before the members go, as the worker uses them until it
    // returns.
    ~HandOffThread() override
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mStop = true;
        }
        mWake.notify_all();
        mThread.join();
    }
    // Runs the task at once on the calling thread, without the queue or the worker.
    bool Push(const Task& task, bool) override
    {
        task();
        return true;
    }
    // Queues a pointer to a Job on the caller's stack and blocks until the worker has run it. A
    // task must not call this from the worker itself: it would wait for a job that only the
    // waiting thread could run.
    bool PushAndWaitForExecution(const Task& task) override
    {
        Job job{task};
        std::unique_lock<std::mutex> lock(mMutex);
        mTasks.push_back(&job);
        mWake.notify_all();
        mDone.wait(lock, [&] { return job.done; });
        return true;
    }

  private:
    struct Job
    {
        // A reference is enough, since the caller's task outlives the Job that refers to it.
        const Task& task;
        bool done = false;
    };
    std::mutex mMutex;
    std::condition_variable mWake;
    std::condition_variable mDone;
    std::deque<Job*> mTasks;
    bool mStop = false;
    // Declared last so that the mutex, conditions, queue and flag exist before the worker starts
    // to use them.
    std::thread mThread;
};

using Bench::BenchParameter;

// The hand-off is installed before the server starts and outlives it. The server gets one child,
// and a client in the same process sets that child's value over TCP.
void BM_SetValueRoundTripThroughTheHandOff(benchmark::State& state)
{
    HandOffThread handOff;
    SubRateTasks::SetInstance(&handOff);
    Server server("_quorvane._tcp");
    BenchParameter value("Value");
    server.AddChildObject(&value);
    const std::string endpoint = "tcp://127.0.0.1:" + std::to_string(FreeTcpPort());
    server.Start(endpoint, "tcp://127.0.0.1:" + std::to_string(FreeTcpPort()));
    {
        // The inner block destroys the client and its stub before the server is stopped.
        rpcz::application::options options;
        options.connection_manager_threads = 1;
        options.zeromq_context = API::GetZeroMQContext();
        rpcz::application client(options);
        TavuProtocolMessage::ObjectService_Stub stub(client.create_rpc_channel(endpoint), true);
        TavuProtocolMessage::SetValueRequest request;
        // The path is the object's numeric ID and is filled in once, so only the value changes
        // from one request to the next.
        request.mutable_object_path()->set_id(value.GetObjectID().GetValue());
        request.set_change_type(TavuProtocolMessage::OBJECT_CHANGED_INTERNALLY);
        TavuProtocolMessage::SetValueResponse response;
        int i = 0;
        for (auto _ : state)
        {
            // The mask keeps the value in 0 to 1048575 and makes it differ from the one before:
            // after 1048575 comes 0.
            request.mutable_value()->set_int_value(++i & 0xFFFFF);
            stub.SetValue(request, &response, 5000);
            benchmark::DoNotOptimize(response.result());
        }
    }
    server.Stop();
    // The parameter is declared after the server and so is destroyed first; it has to be detached
    // while both still exist.
    server.RemoveChildObject(0, 1, false);
    // Cleared before handOff goes out of scope, so that no pointer to a destroyed object stays
    // installed.
    SubRateTasks::SetInstance(nullptr);
}

void BM_BareRequestReplyRoundTrip(benchmark::State& state)
{
    zmq::context_t& context = *API::GetZeroMQContext();
    const std::string endpoint = "tcp://127.0.0.1:" + std::to_string(FreeTcpPort());
    zmq::socket_t replier(context, zmq::socket_type::rep);
    replier.set(zmq::sockopt::linger, 0);
    replier.bind(endpoint);
    // The replier is bound here and then used by the echo thread alone until the join; a ZeroMQ
    // socket must not be used by two threads at once.
    std::thread echo(
        [&]
        {
            for (;;)
            {
                zmq::message_t message;
                // An empty message is the signal to end. It is still answered, because the
                // requester waits for a last reply before it joins this thread.
                if (!replier.recv(message) || message.size() == 0)
                {
                    (void)replier.send(zmq::message_t(), zmq::send_flags::none);
                    return;
                }
                (void)replier.send(message, zmq::send_flags::none);
            }
        });
    // A request socket must alternate send and receive, so each iteration collects its answer
    // before the next send.
    zmq::socket_t requester(context, zmq::socket_type::req);
    requester.set(zmq::sockopt::linger, 0);
    requester.connect(endpoint);
    // The payload must not be empty, or the echo thread would take the first request as the end
    // signal.
    const std::string payload(16, 'x');
    for (auto _ : state)
    {
        (void)requester.send(zmq::buffer(payload), zmq::send_flags::none);
        zmq::message_t answer;
        (void)requester.recv(answer);
        benchmark::DoNotOptimize(answer.data());
    }
    (void)requester.send(zmq::message_t(), zmq::send_flags::none);
    zmq::message_t last;
    (void)requester.recv(last);
    echo.join();
}

// An object with 32 children, each with a value.
struct DigestTree
{
    DigestTree()
    {
        for (int i = 0; i < 32; ++i)
        {
            names.push_back("Child " + std::to_string(i));
            children.push_back(std::make_unique<BenchParameter>(names.back().c_str()));
        }
        for (auto& child : children)
            parent.AddChildObject(child.get());
        root.AddChildObject(&parent);
    }
    // Members are destroyed in reverse order, the children before the parent and the root.
    // Detaching them here keeps either list from holding a destroyed object.
    ~DigestTree()
    {
        parent.RemoveChildObject(0, parent.GetNumChildObjects(), false);
        root.RemoveChildObject(0, 1, false);
    }
    ServerObject root{""};
    BenchParameter parent{"Parent"};
    std::vector<std::string> names;
    std::vector<std::unique_ptr<BenchParameter>> children;
};

// The arena is made and destroyed inside the loop, so the time covers its set-up, the building of
// the digest, the serialisation and the release of any heap blocks.
void BM_DigestInAnArenaWithAStackBlock(benchmark::State& state)
{
    DigestTree tree;
    std::string bytes;
    for (auto _ : state)
    {
        // Declared before the arena so that it is destroyed after it, as the arena uses this
        // memory until its own destructor ends.
        alignas(std::max_align_t) char firstBlock[1024];
        google::protobuf::ArenaOptions options;
        options.initial_block = firstBlock;
        options.initial_block_size = sizeof firstBlock;
        // Once the 1024 bytes on the stack are used up, the arena takes blocks from the heap,
        // starting at 256 bytes and growing to at most 8192.
        options.start_block_size = 256;
        options.max_block_size = 8192;
        google::protobuf::Arena arena(options);
        // The arena owns the message, so it must not be deleted here and must not be used after
        // the iteration.
        auto* digest = google::protobuf::Arena::CreateMessage<TavuProtocolMessage::GetDigestResponse>(&arena);
        ObjectServiceImpl::PrepareDigest(tree.parent, *digest);
        // The string lives outside the loop, so its capacity is reused after the first iteration.
        digest->SerializeToString(&bytes);
        benchmark::DoNotOptimize(bytes.data());
    }
}

void BM_PlainSerialisationOfTheSameDigest(benchmark::State& state)
{
    DigestTree tree;
    TavuProtocolMessage::GetDigestResponse digest;
    // The digest is prepared once, untimed. The gap to the arena benchmark is thus the cost of
    // preparing the digest and of the arena.
    ObjectServiceImpl::PrepareDigest(tree.parent, digest);
    std::string bytes;
    for (auto _ : state)
    {
        digest.SerializeToString(&bytes);
        benchmark::DoNotOptimize(bytes.data());
    }
}
} // namespace

// Wall time is used because the calling thread sleeps while other threads do part of the work; its
// own CPU time would leave that out.
BENCHMARK(BM_SetValueRoundTripThroughTheHandOff)->UseRealTime();
BENCHMARK(BM_BareRequestReplyRoundTrip)->UseRealTime();
BENCHMARK(BM_DigestInAnArenaWithAStackBlock);
BENCHMARK(BM_PlainSerialisationOfTheSameDigest);
BENCHMARK_MAIN();
