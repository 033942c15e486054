#pragma once

// The scripted pyzmq server of fake_server.py, driven through its standard
// input and read through its standard output.
#include "API/Client/Client.h"

#include <google/protobuf/message_lite.h>

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace Quorvane::ClientTesting
{
// A message as the fake server's commands carry it: its bytes in hex.
inline std::string MessageHex(const google::protobuf::MessageLite& message)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : message.SerializeAsString())
    {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

struct FakeServerOptions
{
    std::string product = "Quorvane Development";
    int major = 1;
    int minor = 0;
    int addResult = 0;
    int addClientId = 7;
};

class FakeServer
{
  public:
    explicit FakeServer(const FakeServerOptions& options = {})
    {
        // A server that ended must not end the test with its pipe.
        ::signal(SIGPIPE, SIG_IGN);
        int in[2];
        int out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<std::string> args = {QUORVANE_PROTOBUF_PYTHON,
                                         QUORVANE_FAKE_SERVER,
                                         QUORVANE_PYTHON_DIR,
                                         options.product,
                                         std::to_string(options.major),
                                         std::to_string(options.minor),
                                         std::to_string(options.addResult),
                                         std::to_string(options.addClientId)};
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (::posix_spawn(&mPid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            mPid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        mIn = in[1];
        mOut = out[0];
        const std::string ports = WaitForLine("PORTS ", 30000);
        std::istringstream words(ports.substr(ports.find(' ') + 1));
        words >> mRpcPort >> mPublishPort;
    }

    ~FakeServer()
    {
        Command("exit");
        if (mIn >= 0)
            ::close(mIn);
        if (mPid > 0)
        {
            // Bounded: a server that does not end in 10 s is killed.
            for (int i = 0; i < 1000; ++i)
            {
                if (::waitpid(mPid, nullptr, WNOHANG) == mPid)
                {
                    mPid = -1;
                    break;
                }
                ::usleep(10000);
            }
            if (mPid > 0)
            {
                ::kill(mPid, SIGKILL);
                ::waitpid(mPid, nullptr, 0);
            }
        }
        if (mOut >= 0)
            ::close(mOut);
    }

    bool Started() const { return mRpcPort > 0 && mPublishPort > 0; }
    std::string RpcEndpoint() const { return "tcp://127.0.0.1:" + std::to_string(mRpcPort); }
    std::string PublishEndpoint() const { return "tcp://127.0.0.1:" + std::to_string(mPublishPort); }

    // Returns once the server carried the command out (except "exit").
    void Command(const std::string& line)
    {
        {
            std::lock_guard<std::mutex> lock(mInMutex);
            if (mIn < 0)
                return;
            const std::string text = line + "\n";
            (void)::write(mIn, text.data(), text.size());
        }
        if (line != "exit")
            EXPECT_EQ(WaitForLine("DONE"), "DONE") << line;
    }

    // The first line not taken before that starts with the prefix; empty
    // after the time-out. Lines before it stay for later calls.
    std::string WaitForLine(const std::string& prefix, int timeoutMs = 30000)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;)
        {
            // A client thread's listener may wait here too: the lines are
            // shared, and each read is short so that neither starves.
            std::lock_guard<std::mutex> lock(mLinesMutex);
            for (auto it = mLines.begin(); it != mLines.end(); ++it)
                if (it->rfind(prefix, 0) == 0)
                {
                    std::string line = *it;
                    mLines.erase(it);
                    return line;
                }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  deadline - std::chrono::steady_clock::now())
                                  .count();
            if (left <= 0)
                return std::string();
            ReadSome(static_cast<int>(std::min<long long>(left, 50)));
        }
    }

    // The lines so far that start with the prefix, taken.
    std::vector<std::string> TakeLines(const std::string& prefix)
    {
        std::lock_guard<std::mutex> lock(mLinesMutex);
        while (ReadSome(0))
        {
        }
        std::vector<std::string> taken;
        for (auto it = mLines.begin(); it != mLines.end();)
            if (it->rfind(prefix, 0) == 0)
            {
                taken.push_back(*it);
                it = mLines.erase(it);
            }
            else
                ++it;
        return taken;
    }

    // "REMOVES <n> ADDS <n>" as numbers.
    std::pair<int, int> Report()
    {
        Command("report");
        const std::string line = WaitForLine("REMOVES ");
        int removes = -1;
        int adds = -1;
        std::sscanf(line.c_str(), "REMOVES %d ADDS %d", &removes, &adds);
        return {removes, adds};
    }

  private:
    bool ReadSome(int timeoutMs)
    {
        if (mOut < 0)
            return false;
        pollfd item{mOut, POLLIN, 0};
        if (::poll(&item, 1, timeoutMs) <= 0)
            return false;
        char buffer[4096];
        const ssize_t n = ::read(mOut, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        mPartial.append(buffer, static_cast<std::size_t>(n));
        std::size_t at;
        while ((at = mPartial.find('\n')) != std::string::npos)
        {
            mLines.push_back(mPartial.substr(0, at));
            mPartial.erase(0, at + 1);
        }
        return true;
    }

    pid_t mPid = -1;
    int mIn = -1;
    int mOut = -1;
    std::mutex mInMutex;
    std::mutex mLinesMutex; // mLines, mPartial and the reads
    int mRpcPort = 0;
    int mPublishPort = 0;
    std::string mPartial;
    std::deque<std::string> mLines;
};

// A client of the product the fake server names by default.
class ProductClient : public Client
{
  public:
    std::string GetRequiredProductName() const override { return "Quorvane Development"; }
    int GetRequiredProductVersionMajor() const override { return 1; }
};

// Waits for a condition, polling every 10 ms; false after the time-out.
template <class Condition> bool WaitUntil(Condition condition, int timeoutMs = 30000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        ::usleep(10000);
    }
    return true;
}
} // namespace Quorvane::ClientTesting
