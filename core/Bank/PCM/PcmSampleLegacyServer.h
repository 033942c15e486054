#pragma once

#include <memory>
#include <string>

namespace Poco::Net
{
class SocketAddress;
class TCPServer;
} // namespace Poco::Net

namespace Quorvane
{
class PcmSampleLegacyService;

// The TCP server of the legacy sample-upload service: every accepted
// connection runs one session of the service on a worker thread.
class PcmSampleLegacyServer
{
  public:
    static constexpr int kDefaultPort = 9876;

    // The process-wide session state; tests may serve a state of their own.
    explicit PcmSampleLegacyServer(PcmSampleLegacyService* service = nullptr);
    ~PcmSampleLegacyServer();
    PcmSampleLegacyServer(const PcmSampleLegacyServer&) = delete;
    PcmSampleLegacyServer& operator=(const PcmSampleLegacyServer&) = delete;

    // The state every connection of the program shares; made when first
    // asked for and never made again.
    static PcmSampleLegacyService& GetInstance();

    // Where the server listens; the service has no login, so set it to an
    // interface the upload tool alone can reach. Before Start.
    void SetListenAddress(const std::string& host) { mHost = host; }
    const std::string& GetListenAddress() const { return mHost; }

    // Port 0 takes a free port. A failure to bind throws the socket
    // library's exception; a running server is replaced.
    bool Start(int port);
    // Running sessions are cut and waited for.
    void Stop();
    // The port listened on, 0 when stopped.
    int GetPort() const;

    PcmSampleLegacyService& FindServiceForAddress(const Poco::Net::SocketAddress& address) const;

    // The connections' share of the server: it outlives the server for a
    // connection that starts while the server stops.
    struct Connections;

  private:
    PcmSampleLegacyService& mService;
    std::shared_ptr<Connections> mConnections;
    std::string mHost = "127.0.0.1";
    std::unique_ptr<Poco::Net::TCPServer> mServer;
};
} // namespace Quorvane
