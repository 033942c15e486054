// An RPC round trip through the broker and a worker against a bare
// DEALER/ROUTER echo of the same payload, in the same run; each ratio is
// printed at the end.

#include "API/Application.h"
#include "API/RpcChannel.h"
#include "API/Server.h"
#include "API/ZmqUtils.h"
#include "API/proto/rpcz.pb.h"
#include "API/tests/support/FreeTcpPort.h"
#include "API/tests/support/RpcTest.pb.h"
#include "API/tests/support/RpcTest.rpcz.h"

#include "RatioReport.h"

#include <benchmark/benchmark.h>
#include <zmq.hpp>

#include <thread>
#include <unistd.h>

namespace
{
using Quorvane::RpcTests::FreeTcpPort;

// Sends the request's payload back unchanged from within the handler, so the service itself adds
// little beyond copying the payload.
class EchoService : public RpcTest::TestService
{
  public:
    void Echo(const RpcTest::EchoRequest& request, rpcz::reply<RpcTest::EchoResponse> response) override
    {
        RpcTest::EchoResponse answer;
        answer.set_payload(request.payload());
        response.send(answer);
    }
};

void BM_RpcRoundTrip(benchmark::State& state)
{
    // Declared first and so destroyed last: both applications use this context, and everything
    // declared below it must be gone before it closes.
    zmq::context_t context(1, 1023);
    rpcz::application::options options;
    // Both applications are built from these options, so each gets three connection manager
    // threads.
    options.connection_manager_threads = 3;
    options.zeromq_context = &context;
    rpcz::application serverApplication(options);
    rpcz::application clientApplication(options);
    EchoService service;
    rpcz::server server(serverApplication);
    server.register_service(&service);
    const std::string endpoint = "tcp://127.0.0.1:" + std::to_string(FreeTcpPort());
    server.bind(endpoint);
    RpcTest::TestService_Stub stub(clientApplication.create_rpc_channel(endpoint), true);
    RpcTest::EchoRequest request;
    request.set_payload(std::string(static_cast<std::size_t>(state.range(0)), 'x'));
    RpcTest::EchoResponse response;
    for (auto _ : state)
    {
        stub.Echo(request, &response, 5000);
        benchmark::DoNotOptimize(response.payload().data());
    }
    // The payload travels there and back, hence the factor 2: with an argument of 1 << 20, each
    // iteration counts as 2 MiB.
    state.SetBytesProcessed(state.iterations() * state.range(0) * 2);
}
// Most of the work happens on other threads while the caller waits, so wall-clock time is used;
// the caller's CPU time would leave that work out.
BENCHMARK(BM_RpcRoundTrip)->Arg(0)->Arg(1 << 20)->UseRealTime();

// Baseline: the same four frames echoed by a bare ROUTER thread.
void BM_BareDealerRouterEcho(benchmark::State& state)
{
    zmq::context_t context(1, 1023);
    const std::string endpoint = "tcp://127.0.0.1:" + std::to_string(FreeTcpPort());
    zmq::socket_t router(context, ZMQ_ROUTER);
    // With no linger, closing the socket does not wait for unsent messages.
    router.set(zmq::sockopt::linger, 0);
    router.bind(endpoint);
    // The thread uses the router by reference, and a ZeroMQ socket must not be used by two threads
    // at once. This function therefore leaves it alone until the thread has been joined.
    std::thread echo(
        [&router]
        {
            for (;;)
            {
                std::vector<zmq::message_t> frames;
                do
                {
                    // A ROUTER puts the sender's identity in front, so the four frames of a
                    // request arrive as five.
                    frames.emplace_back();
                    if (!router.recv(frames.back()))
                        return;
                } while (frames.back().more());
                // The closing message arrives as identity and empty delimiter, two frames. A
                // request also has an empty second frame, so the frame count is what tells them
                // apart.
                if (frames.size() == 2 && frames[1].size() == 0)
                    return;
                // The identity goes out first, unchanged: the ROUTER uses it to find the peer and
                // strips it, so the dealer gets back its four frames.
                for (std::size_t i = 0; i < frames.size(); ++i)
                    router.send(frames[i],
                                i + 1 < frames.size() ? zmq::send_flags::sndmore : zmq::send_flags::none);
            }
        });
    zmq::socket_t dealer(context, ZMQ_DEALER);
    dealer.set(zmq::sockopt::linger, 0);
    dealer.connect(endpoint);
    // The header and the request are serialised once, before the loop, so the baseline times the
    // transport and not the encoding.
    rpcz::rpc_request_header header;
    header.set_service("TestService");
    header.set_method("Echo");
    const std::string headerBytes = header.SerializeAsString();
    RpcTest::EchoRequest request;
    request.set_payload(std::string(static_cast<std::size_t>(state.range(0)), 'x'));
    const std::string payload = request.SerializeAsString();
    std::uint64_t id = 0;
    for (auto _ : state)
    {
        rpcz::send_empty_message(dealer, ZMQ_SNDMORE);
        rpcz::send_uint64(dealer, ++id, ZMQ_SNDMORE);
        rpcz::send_string(dealer, headerBytes, ZMQ_SNDMORE);
        rpcz::send_string(dealer, payload, 0);
        rpcz::message_iterator reply(&dealer);
        // The whole reply is read, frame by frame, before the next request goes out, so one
        // iteration is one full round trip.
        while (reply.has_more())
            benchmark::DoNotOptimize(reply.next().data());
    }
    // An empty delimiter alone ends the echo thread.
    rpcz::send_empty_message(dealer, 0);
    // The thread must have ended before the router is destroyed, and destroying a thread that is
    // still joinable would terminate the process.
    echo.join();
    state.SetBytesProcessed(state.iterations() * state.range(0) * 2);
}
BENCHMARK(BM_BareDealerRouterEcho)->Arg(0)->Arg(1 << 20)->UseRealTime();
} // namespace

int main(int argc, char** argv)
{
    return Quorvane::Bench::RunWithRatios(argc, argv,
                                          Quorvane::Bench::RatioReporter::BaselineOf(
                                              [](const std::string& name) -> std::string
                                              {
                                                  const std::string measured = "BM_RpcRoundTrip/";
                                                  // Matches only at position 0. The baseline's own
                                                  // name fails the test and gets an empty answer, so
                                                  // no ratio is printed for it.
                                                  if (name.rfind(measured, 0) != 0)
                                                      return {};
                                                  // The rest of the name is kept, so each size meets
                                                  // its own baseline: "BM_RpcRoundTrip/0/real_time" is
                                                  // divided by "BM_BareDealerRouterEcho/0/real_time".
                                                  return "BM_BareDealerRouterEcho/" +
                                                         name.substr(measured.size());
                                              }));
}
