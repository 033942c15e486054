/*
 * Accepts TCP connections through Poco and runs one session of the upload service on each, with a
 * shutdown that cuts the running sessions and waits for them. Start gives Poco a factory whose
 * connections share one Connections object with the server. A connection enters itself there
 * before it uses the server and leaves when its session is over. Stop relies on this: it marks the
 * object as stopping, shuts down the entered sockets and waits until none is left.
 */
#include "Bank/PCM/PcmSampleLegacyServer.h"

#include "Bank/PCM/PcmSampleLegacyService.h"

#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/StreamSocket.h>
#include <Poco/Net/TCPServer.h>
#include <Poco/Net/TCPServerConnection.h>
#include <Poco/Net/TCPServerConnectionFactory.h>
#include <Poco/Net/TCPServerParams.h>

#include <condition_variable>
#include <mutex>
#include <set>

namespace Quorvane
{
struct PcmSampleLegacyServer::Connections
{
    const PcmSampleLegacyServer* server = nullptr;
    // Guards sockets and stopping. Enter tests the flag and inserts under one lock, so a
    // connection is either in the set that Stop cuts or is refused.
    std::mutex mutex;
    std::condition_variable left;
    std::set<Poco::Net::StreamSocket*> sockets;
    bool stopping = false;

    // False once the server stops: the connection then does nothing.
    bool Enter(Poco::Net::StreamSocket& socket)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (stopping)
            return false;
        sockets.insert(&socket);
        return true;
    }
    void Leave(Poco::Net::StreamSocket& socket)
    {
        std::lock_guard<std::mutex> lock(mutex);
        sockets.erase(&socket);
        left.notify_all();
    }
};

namespace
{
class PcmSampleLegacyServerConnection : public Poco::Net::TCPServerConnection
{
  public:
    PcmSampleLegacyServerConnection(const Poco::Net::StreamSocket& socket,
                                    std::shared_ptr<PcmSampleLegacyServer::Connections> connections)
        : TCPServerConnection(socket), mConnections(std::move(connections))
    {
    }

    void run() override
    {
        Poco::Net::SocketAddress peer;
        try
        {
            // Throws when the client is already gone. Nothing has been entered yet, so the early
            // return owes no Leave.
            peer = socket().peerAddress();
        }
        catch (const Poco::Exception&)
        {
            return;
        }
        if (!mConnections->Enter(socket()))
            return;
        // The server pointer is used only between Enter and Leave, the span Stop waits for.
        mConnections->server->FindServiceForAddress(peer).ProcessSession(socket());
        mConnections->Leave(socket());
    }

  private:
    std::shared_ptr<PcmSampleLegacyServer::Connections> mConnections;
};

class PcmSampleLegacyConnectionFactory : public Poco::Net::TCPServerConnectionFactory
{
  public:
    explicit PcmSampleLegacyConnectionFactory(std::shared_ptr<PcmSampleLegacyServer::Connections> connections)
        : mConnections(std::move(connections))
    {
    }

    Poco::Net::TCPServerConnection* createConnection(const Poco::Net::StreamSocket& socket) override
    {
        return new PcmSampleLegacyServerConnection(socket, mConnections);
    }

  private:
    std::shared_ptr<PcmSampleLegacyServer::Connections> mConnections;
};
} // namespace

PcmSampleLegacyServer::PcmSampleLegacyServer(PcmSampleLegacyService* service)
    : mService(service != nullptr ? *service : GetInstance())
{
}

PcmSampleLegacyServer::~PcmSampleLegacyServer()
{
    Stop();
}

PcmSampleLegacyService& PcmSampleLegacyServer::GetInstance()
{
    // Sessions may still run while the program ends: the state is never
    // destroyed.
    static PcmSampleLegacyService* const service = new PcmSampleLegacyService();
    return *service;
}

bool PcmSampleLegacyServer::Start(int port)
{
    // Bound before the old server is stopped: if this throws, a running server goes on serving.
    Poco::Net::ServerSocket socket(Poco::Net::SocketAddress(mHost, static_cast<Poco::UInt16>(port)));
    Stop();
    mConnections = std::make_shared<Connections>();
    mConnections->server = this;
    mServer = std::make_unique<Poco::Net::TCPServer>(new PcmSampleLegacyConnectionFactory(mConnections),
                                                     socket, new Poco::Net::TCPServerParams);
    mServer->start();
    return true;
}

void PcmSampleLegacyServer::Stop()
{
    if (mServer == nullptr)
        return;
    // Ends the accepting of new connections only; sessions already running go on until their
    // sockets are shut down below.
    mServer->stop();
    {
        std::unique_lock<std::mutex> lock(mConnections->mutex);
        mConnections->stopping = true;
        // A session waiting for its line, or for the running session, ends
        // at once.
        for (Poco::Net::StreamSocket* socket : mConnections->sockets)
        {
            try
            {
                // Wakes a session blocked in a receive. A socket that is no longer connected
                // throws, which is ignored because its session is ending anyway.
                socket->shutdown();
            }
            catch (const Poco::Exception&)
            {
            }
        }
        // The wait gives up the mutex while it sleeps, which lets the sessions get through Leave.
        mConnections->left.wait(lock, [this] { return mConnections->sockets.empty(); });
    }
    mServer.reset();
    mConnections.reset();
}

int PcmSampleLegacyServer::GetPort() const
{
    return mServer != nullptr ? mServer->port() : 0;
}

PcmSampleLegacyService&
PcmSampleLegacyServer::FindServiceForAddress(const Poco::Net::SocketAddress& /*address*/) const
{
    return mService;
}
} // namespace Quorvane
