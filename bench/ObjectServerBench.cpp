/*
 * Times the path of a value change through the object server in two halves. Raising a change on
 * the thread registered as sub-rate is measured alone, with its heap calls counted, and so is
 * flushing one queued change to the publishing side. Both run on the same fixture, which starts a
 * server with one value and takes it down in a fixed order. The baseline sends a message
 * serialized beforehand over a plain ZeroMQ socket.
 */
#include "API/Message/ServerMessages.pb.h"
#include "API/ObjectServer/Server.h"
#include "API/ObjectServer/ServerNotificationPublishers.h"
#include "API/ZeroMQContext.h"
#include "HeapCallCounter.h"
#include "Parameter/ParameterDescriptor.h"
#include "Util/UniqueLockIfNotSubrate.h"

#include <benchmark/benchmark.h>
#include <zmq.hpp>

#include <pthread.h>

#include <string>

namespace
{
using namespace Quorvane;

// Its setter only stores, so the rest of the time of a SetValue call is spent in the object and
// notification code around it.
class BenchValue : public ServerObject
{
  public:
    BenchValue() : ServerObject("Value") {}
    const ParameterDescriptor* GetParameterDescriptor() const override { return &mDescriptor; }
    ParameterValue GetValue() const override { return mValue; }
    void SetParameterValueInternal(const ParameterValue& value) override { mValue = value; }

  private:
    IntegerParameterDescriptor mDescriptor{"Bench", 0, 1 << 30, false};
    ParameterValue mValue{0};
};

// A started server with one published value, this thread counting as the
// sub-rate thread; the publishing side only runs when the benchmark asks.
struct PublishingBench
{
    PublishingBench()
    {
        server.AddChildObject(&value);
        // The benchmark function may be entered several times per run, and an inproc name can be
        // bound only once at a time, so each fixture takes a new number.
        static int run = 0;
        const std::string name = "inproc://object-server-bench-" + std::to_string(++run);
        server.Start(name, name + "-publish");
        // Without a wake callback, queued changes wait until FlushNotifications is called.
        server.GetNotificationQueue().SetWake(nullptr, nullptr);
        server.GetMutableObject("|Value");
        UniqueLockIfNotSubrateSupport::SetSubrateThreadId(pthread_self());
    }
    ~PublishingBench()
    {
        UniqueLockIfNotSubrateSupport::SetSubrateThreadId(pthread_t{});
        server.Stop();
        // The value is declared after the server and destroyed before it, so it is detached first.
        server.RemoveChildObject(0, 1, false);
    }
    // The mask keeps values in 0..1048575, within the descriptor's range, and consecutive values
    // still differ when it wraps to 0.
    void Raise(int i) { value.SetValue(ParameterValue(i & 0xFFFFF), Object::ChangeTypeInternal, false); }

    Server server{"_quorvane._tcp"};
    BenchValue value;
};

void BM_RaiseValueChangedOnTheSubRateThread(benchmark::State& state)
{
    PublishingBench bench;
    long heapCalls = 0;
    int i = 0;
    for (auto _ : state)
    {
        Testing::StartCountingHeapCalls();
        bench.Raise(++i);
        heapCalls += Testing::StopCountingHeapCalls();
        // Empties the queue every 1024 raises with the clock stopped, which bounds the backlog.
        if ((i & 1023) == 0)
        {
            state.PauseTiming();
            bench.server.FlushNotifications();
            state.ResumeTiming();
        }
    }
    state.counters["HeapCalls"] =
        benchmark::Counter(static_cast<double>(heapCalls) / static_cast<double>(state.iterations()));
    // Above zero, some of the timed raises found their notification dropped rather than queued.
    state.counters["Dropped"] =
        benchmark::Counter(static_cast<double>(bench.server.GetNotificationQueue().GetNumberOfDropped()));
}

void BM_SendQueuedValueChanged(benchmark::State& state)
{
    PublishingBench bench;
    int i = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        // Queues exactly one change off the clock, so each timed flush has one to send.
        bench.Raise(++i);
        state.ResumeTiming();
        bench.server.FlushNotifications();
    }
}

void BM_BareSendOfTheSameBytes(benchmark::State& state)
{
    zmq::socket_t socket(*API::GetZeroMQContext(), zmq::socket_type::pub);
    socket.set(zmq::sockopt::linger, 0);
    static int run = 0;
    socket.bind("inproc://object-server-bench-bare-" + std::to_string(++run));
    TavuProtocolMessage::ServerPublishMessage message;
    message.set_object_id(1234567);
    message.mutable_object_value_changed()->mutable_value()->set_int_value(654321);
    message.mutable_object_value_changed()->set_value_as_text("654321");
    const std::string bytes = message.SerializeAsString();
    for (auto _ : state)
    {
        // The frame copies the bytes on each pass, so that copy is part of the baseline; building
        // and serializing the message is not.
        zmq::message_t frame(bytes.data(), bytes.size());
        (void)socket.send(frame, zmq::send_flags::dontwait);
    }
}
} // namespace

BENCHMARK(BM_RaiseValueChangedOnTheSubRateThread);
BENCHMARK(BM_SendQueuedValueChanged);
BENCHMARK(BM_BareSendOfTheSameBytes);
BENCHMARK_MAIN();
