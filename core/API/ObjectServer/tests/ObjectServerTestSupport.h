/*
 * Runs a Server on two neighbouring loopback ports, calls on the first and notifications on the
 * second, and ties the two streams together with checkpoints. StartedServer takes ports from
 * FreePortPair, starts the server, then connects a stub and a Subscriber to it. A checkpoint's id
 * comes back over the call channel and is then awaited on the subscriber, which separates what was
 * published before it from what follows. RecordingChannel needs no socket: it keeps a reply in
 * memory for the test to read.
 */
#pragma once

// A server started on loopback TCP with a client's channel and a
// subscriber, shared by the object server's tests.
#include "API/Application.h"
#include "API/Message/ClientMessages.pb.h"
#include "API/Message/ClientMessages.rpcz.h"
#include "API/Message/ServerMessages.pb.h"
#include "API/ObjectServer/Server.h"
#include "API/RpcChannel.h"
#include "API/Service.h"
#include "API/ZeroMQContext.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zmq.hpp>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Quorvane::ObjectServerTesting
{
using TavuProtocolMessage::ServerPublishMessage;

// Two neighbouring TCP ports on 127.0.0.1 that were free a moment ago.
inline int FreePortPair()
{
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        // The port stays zero here, so the bind lets the kernel pick a free one and getsockname
        // reads back which it was.
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
        ::close(probe);
        const int port = ntohs(address.sin_port);
        const int next = ::socket(AF_INET, SOCK_STREAM, 0);
        address.sin_port = htons(static_cast<uint16_t>(port + 1));
        // Port 65535 has no neighbour: 65535 + 1 cast to uint16_t is 0, and binding port 0 would
        // succeed on some unrelated port.
        const bool free =
            port < 65535 && ::bind(next, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(next);
        if (free)
            return port;
    }
    // Zero means that a hundred tries found no pair.
    return 0;
}

inline std::string Loopback(int port)
{
    return "tcp://127.0.0.1:" + std::to_string(port);
}

// A subscriber of a server's notifications.
class Subscriber
{
  public:
    // Takes the port for calls and connects to the one above it, where StartedServer has the
    // server publish.
    explicit Subscriber(int port) : mSocket(*API::GetZeroMQContext(), zmq::socket_type::sub)
    {
        mSocket.set(zmq::sockopt::linger, 0);
        mSocket.set(zmq::sockopt::subscribe, "");
        mSocket.connect(Loopback(port + 1));
    }

    // An empty result covers a timeout, a failed receive and a frame that does not parse; the
    // caller cannot tell them apart.
    std::optional<ServerPublishMessage> Next(int timeoutMs = 3000)
    {
        zmq::pollitem_t item{mSocket.handle(), 0, ZMQ_POLLIN, 0};
        if (zmq::poll(&item, 1, std::chrono::milliseconds(timeoutMs)) <= 0)
            return std::nullopt;
        zmq::message_t frame;
        if (!mSocket.recv(frame))
            return std::nullopt;
        ServerPublishMessage message;
        if (!message.ParseFromArray(frame.data(), static_cast<int>(frame.size())))
            return std::nullopt;
        return message;
    }

    // Every message up to and including the first that matches.
    std::vector<ServerPublishMessage> Until(const std::function<bool(const ServerPublishMessage&)>& match,
                                            int timeoutMs = 5000)
    {
        std::vector<ServerPublishMessage> seen;
        // The deadline is tested only between polls of 100 ms, so a call may overrun its timeout
        // by about one poll. On a timeout the messages seen so far are still returned, so a caller
        // that needs the match has to check the last element.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline)
        {
            std::optional<ServerPublishMessage> message = Next(100);
            if (!message)
                continue;
            seen.push_back(*message);
            if (match(*message))
                break;
        }
        return seen;
    }

  private:
    zmq::socket_t mSocket;
};

// Presence is tested first because an unset checkpoint reads as a default message, whose id 0
// would match an id of 0.
inline bool IsCheckpoint(const ServerPublishMessage& message, uint32_t id)
{
    return message.has_checkpoint() && message.checkpoint().checkpoint_id() == id;
}

// A server on loopback with a client: the client's calls and a subscriber
// that is known to hear the server (a checkpoint reached it).
class StartedServer
{
  public:
    // The server is borrowed: it must outlive this object, and the destructor leaves it running.
    explicit StartedServer(Server& server) : mServer(server)
    {
        // Another test may take a port between the probe and the bind.
        for (int attempt = 0; attempt < 20 && !mServer.IsRunning(); ++attempt)
        {
            mPort = FreePortPair();
            try
            {
                mServer.Start(Loopback(mPort), Loopback(mPort + 1));
            }
            catch (const std::exception&)
            {
            }
        }
        rpcz::application::options options;
        options.connection_manager_threads = 1;
        options.zeromq_context = API::GetZeroMQContext();
        mClientApplication = std::make_unique<rpcz::application>(options);
        // The stub owns its channel (the second argument), and the channel comes from the
        // application.
        mClient = std::make_unique<TavuProtocolMessage::ClientService_Stub>(
            mClientApplication->create_rpc_channel(Loopback(mPort)), true);
        mSubscriber = std::make_unique<Subscriber>(mPort);
        // A publisher drops messages for a subscriber that has not finished connecting, so the
        // first checkpoints may be lost. New ones are requested until something arrives within 100
        // ms; one arrival of whatever kind ends the loop.
        for (int round = 0; round < 100; ++round)
        {
            const uint32_t checkpoint = Checkpoint();
            if (!mSubscriber
                     ->Until([checkpoint](const ServerPublishMessage& m)
                             { return IsCheckpoint(m, checkpoint); },
                             100)
                     .empty())
                break;
        }
    }
    ~StartedServer()
    {
        // The stub goes first, since it owns a channel made by the application.
        mClient.reset();
        mClientApplication.reset();
    }

    uint32_t Checkpoint()
    {
        TavuProtocolMessage::CheckpointResponse response;
        mClient->Checkpoint(TavuProtocolMessage::CheckpointRequest(), &response, 5000);
        return response.checkpoint_id();
    }

    // The notifications published before a new checkpoint, that one left out.
    std::vector<ServerPublishMessage> PublishedSoFar()
    {
        // Reading consumes the notifications, so a second call returns only what was published
        // since this one.
        const uint32_t checkpoint = Checkpoint();
        std::vector<ServerPublishMessage> seen = mSubscriber->Until(
            [checkpoint](const ServerPublishMessage& m) { return IsCheckpoint(m, checkpoint); });
        EXPECT_FALSE(seen.empty() || !IsCheckpoint(seen.back(), checkpoint)) << "the checkpoint arrived";
        if (!seen.empty())
            seen.pop_back();
        std::vector<ServerPublishMessage> changes;
        // Pings and checkpoints left over from earlier calls, such as the constructor's rounds,
        // are not changes and are filtered out.
        for (const ServerPublishMessage& message : seen)
            if (!message.has_server_ping() && !message.has_checkpoint())
                changes.push_back(message);
        return changes;
    }

    rpcz::application& ClientApplication() { return *mClientApplication; }
    TavuProtocolMessage::ClientService_Stub& Client() { return *mClient; }
    Subscriber& Notifications() { return *mSubscriber; }
    int Port() const { return mPort; }

  private:
    Server& mServer;
    int mPort = 0;
    std::unique_ptr<rpcz::application> mClientApplication;
    std::unique_ptr<TavuProtocolMessage::ClientService_Stub> mClient;
    std::unique_ptr<Subscriber> mSubscriber;
};
// A reply handle whose answer the test reads; onSend runs as it is sent.
class RecordingChannel : public rpcz::server_channel
{
  public:
    // The hook runs before the answer is stored, so inside onSend the member sent still holds its
    // earlier value.
    void send(const google::protobuf::Message& response) override
    {
        if (onSend)
            onSend();
        sent = response.SerializeAsString();
    }
    void send_error(int code, const std::string&) override { error = code; }
    // Stores bytes that are already serialized, without running onSend.
    void send0(const std::string& response) override { sent = response; }
    std::function<void()> onSend;
    std::string sent;
    int error = 0;
};
} // namespace Quorvane::ObjectServerTesting
