// Outside bytes as one request message into a started object server with
// its services; a known request must still be answered after each.
#include "API/Message/ClientMessages.pb.h"
#include "API/ObjectServer/Server.h"
#include "API/ZeroMQContext.h"
#include "API/proto/rpcz.pb.h"
#include "API/tests/support/FuzzedRequestExchange.h"
#include "Bank/PerformancePool.h"
#include "Bank/ProgramPool.h"

#include <zmq.hpp>

#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>

namespace
{
struct Setup;
Setup& GetSetup();
void EndServer();

struct Setup
{
    Setup()
    {
        // Server objects come from the system heap, which goes at exit while
        // the server's threads still run: this one lives in storage of its own.
        server = new (sServerStorage) Quorvane::Server("_quorvane._tcp");
        server->Start("inproc://server-request-fuzz", "inproc://server-request-fuzz-publish");
        socket = new zmq::socket_t(*Quorvane::API::GetZeroMQContext(), ZMQ_DEALER);
        socket->set(zmq::sockopt::linger, 0);
        socket->connect("inproc://server-request-fuzz");
        rpcz::rpc_request_header header;
        header.set_service("ClientService");
        header.set_method("IdentifyServer");
        sentinelHeader = header.SerializeAsString();
        // A request of the last input may still run on a worker when the
        // process ends (the sentinel can overtake it): the server ends first,
        // before the statics go. What a pool load makes on first use is made
        // here, so that it goes after that too.
        for (Quorvane::PoolObject* pooled :
             {static_cast<Quorvane::PoolObject*>(Quorvane::ProgramPool::GetInstance()->Get(
                  -1, Quorvane::PoolLoader::LoadPriorityNone, nullptr)),
              static_cast<Quorvane::PoolObject*>(Quorvane::PerformancePool::GetInstance()->Get(
                  -1, Quorvane::PoolLoader::LoadPriorityNone, nullptr))})
            if (pooled != nullptr)
                pooled->ReleaseReference(false);
    }

    // Kept until the replaying thread ends its server.
    alignas(Quorvane::Server) static inline unsigned char sServerStorage[sizeof(Quorvane::Server)];
    Quorvane::Server* server;
    zmq::socket_t* socket;
    std::string sentinelHeader;
};

Setup& GetSetup()
{
    static Setup* setup = new Setup;
    return *setup;
}

// The workers end with the server, each after its request.
void EndServer()
{
    Setup& setup = GetSetup();
    setup.socket->close();
    setup.server->~Server();
}
// Ends the server when the replaying thread ends. Made after the first
// request, it goes before that thread's RPC sockets, which the server's end
// still uses and which exit handlers would outlive.
struct ServerEnd
{
    ~ServerEnd() { EndServer(); }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Setup& setup = GetSetup();
    const std::string body = Quorvane::Testing::ExchangeFuzzedRequest(*setup.socket, setup.sentinelHeader,
                                                                      data, size, "ServerRequestFuzz");
    TavuProtocolMessage::ClientIdentifyServerResponse identity;
    if (!identity.ParseFromString(body))
        Quorvane::Testing::FailFuzzedExchange("ServerRequestFuzz", "the known request failed");
    static thread_local ServerEnd end;
    (void)end;
    return 0;
}
