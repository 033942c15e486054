/*
 * Runs a Python peer as a child process for tests and builds loopback endpoints and application
 * options. PythonRouterPeer forks and reads the child's first output line in its constructor, so
 * the port is settled once construction ends; its destructor stops the child.
 */
#pragma once

#include "API/Application.h"
#include "API/ConnectionManager.h"
#include "API/Rpc.h"
#include "API/RpcChannel.h"
#include "API/Server.h"
#include "RpcTestService.h"
#include "support/FreeTcpPort.h"

#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <memory>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Quorvane::RpcTests
{
inline std::string LoopbackEndpoint(int port)
{
    return "tcp://127.0.0.1:" + std::to_string(port);
}

inline std::string PeerCommand(const std::string& arguments)
{
    return std::string(QUORVANE_PROTOBUF_PYTHON) + " " + QUORVANE_RPC_PEER + " " + QUORVANE_PYTHON_DIR + " " +
           arguments;
}

// The Python ROUTER peer, running while this object lives.
class PythonRouterPeer
{
  public:
    PythonRouterPeer()
    {
        int pipeFds[2];
        if (::pipe(pipeFds) != 0)
            return;
        mPid = ::fork();
        // In the child, exec makes the shell replace itself with the peer, so mPid is the peer's
        // own pid and the destructor's SIGTERM reaches it.
        if (mPid == 0)
        {
            ::dup2(pipeFds[1], STDOUT_FILENO);
            ::close(pipeFds[0]);
            ::close(pipeFds[1]);
            ::execl("/bin/sh", "sh", "-c", ("exec " + PeerCommand("router")).c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(pipeFds[1]);
        // With the parent's write end closed, a child that dies without output gives fgets an end
        // of file instead of blocking it, and the port stays 0.
        mOutput = ::fdopen(pipeFds[0], "r");
        char line[64] = {};
        if (mOutput != nullptr && std::fgets(line, sizeof line, mOutput) != nullptr)
            std::sscanf(line, "PORT %d", &mPort);
    }

    ~PythonRouterPeer()
    {
        // After a failed pipe or fork mPid is -1, and kill with -1 would signal every process it
        // may reach.
        if (mPid > 0)
        {
            ::kill(mPid, SIGTERM);
            ::waitpid(mPid, nullptr, 0);
        }
        if (mOutput != nullptr)
            std::fclose(mOutput);
    }

    int Port() const { return mPort; }
    std::string Endpoint() const { return LoopbackEndpoint(mPort); }

  private:
    pid_t mPid = -1;
    FILE* mOutput = nullptr;
    int mPort = 0;
};

inline rpcz::application::options Options(int workers, zmq::context_t* context = nullptr)
{
    rpcz::application::options options;
    options.connection_manager_threads = workers;
    options.zeromq_context = context;
    return options;
}
} // namespace Quorvane::RpcTests
