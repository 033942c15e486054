#pragma once

#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Util/tests/support/TemporaryFolder.h"

extern char** environ;

namespace Quorvane::Testing
{
// A folder of the test's own: the working folder of keltrix (its data root
// is ./FileSystem there) and its platform root below it.
class RunFolder
{
  public:
    RunFolder()
    {
        // The codec bus and the streaming device of the stand-ins, as the
        // run script makes them.
        std::filesystem::create_directories(PlatformRoot() + "/dev");
        std::ofstream(PlatformRoot() + "/dev/i2c-1").close();
        std::ofstream(PlatformRoot() + "/dev/pvn_dev").close();
    }
    const std::string& Path() const { return mFolder.Path(); }
    std::string PlatformRoot() const { return Path() + "/platform-root"; }
    std::string DataRoot() const { return Path() + "/FileSystem"; }

  private:
    TemporaryFolder mFolder{"quorvane-keltrix"};
};

// How keltrix is started besides its arguments and environment.
struct LaunchOptions
{
    // QUORVANE_PLATFORM_ROOT set to the run folder's platform root; without
    // it keltrix finds its root by itself.
    bool platformRoot = true;
    // A program that starts keltrix (a tracer), with its arguments.
    std::vector<std::string> launcher;
};

// keltrix started in a run folder with its output in files there.
class KeltrixProcess
{
  public:
    KeltrixProcess(const RunFolder& folder, const std::vector<std::string>& arguments,
                   const std::vector<std::string>& extraEnvironment = {}, const LaunchOptions& options = {})
        : mOut(folder.Path() + "/stdout-" + std::to_string(++sRuns)),
          mErr(folder.Path() + "/stderr-" + std::to_string(sRuns))
    {
        std::vector<std::string> args = options.launcher;
        args.push_back(KELTRIX_PROGRAM);
        args.insert(args.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);

        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e)
        {
            const std::string entry = *e;
            if (entry.rfind("QUORVANE_", 0) != 0)
                env.push_back(entry);
        }
        if (options.platformRoot)
            env.push_back("QUORVANE_PLATFORM_ROOT=" + folder.PlatformRoot());
        env.insert(env.end(), extraEnvironment.begin(), extraEnvironment.end());
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, folder.Path().c_str());
        posix_spawn_file_actions_addopen(&actions, 1, mOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, mErr.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (::posix_spawn(&mPid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
            mPid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~KeltrixProcess()
    {
        if (mPid > 0 && !mExited)
        {
            ::kill(mPid, SIGKILL);
            ::waitpid(mPid, nullptr, 0);
        }
    }

    bool Started() const { return mPid > 0; }
    pid_t Pid() const { return mPid; }
    void Interrupt() const { ::kill(mPid, SIGINT); }

    // The exit code, or -1 when it did not end normally.
    int Wait()
    {
        int status = 0;
        ::waitpid(mPid, &status, 0);
        mExited = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // As Wait, but -2 when it has not ended within the time (it is killed
    // when the process object goes).
    int Wait(int timeoutMs)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;)
        {
            int status = 0;
            if (::waitpid(mPid, &status, WNOHANG) == mPid)
            {
                mExited = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            if (std::chrono::steady_clock::now() > deadline)
                return -2;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    // Waits for a line of output; false when the program ended without it.
    bool WaitForOutput(const std::string& text, int timeoutMs = 30000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < end)
        {
            if (Out().find(text) != std::string::npos)
                return true;
            int status = 0;
            if (::waitpid(mPid, &status, WNOHANG) == mPid)
            {
                mExited = true;
                return Out().find(text) != std::string::npos;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    std::string Out() const { return ReadAll(mOut); }
    std::string Err() const { return ReadAll(mErr); }

    static std::string ReadAll(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

  private:
    static inline int sRuns = 0;
    std::string mOut;
    std::string mErr;
    pid_t mPid = -1;
    bool mExited = false;
};

struct ProcessState
{
    pid_t pid;
    char state;
};

// The children of a process, with their states, from /proc.
inline std::vector<ProcessState> ChildrenOf(pid_t parent)
{
    std::vector<ProcessState> children;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr)
        return children;
    while (const dirent* entry = ::readdir(proc))
    {
        const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
        if (pid <= 0)
            continue;
        const std::string stat = KeltrixProcess::ReadAll("/proc/" + std::to_string(pid) + "/stat");
        // "pid (name) state ppid ...": the name may hold blanks and parentheses.
        const size_t close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        char state = 0;
        int ppid = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == parent)
            children.push_back({pid, state});
    }
    ::closedir(proc);
    return children;
}

// Runs keltrix to its end.
struct Result
{
    int exitCode;
    std::string out;
    std::string err;
};
inline Result RunKeltrix(const RunFolder& folder, const std::vector<std::string>& arguments)
{
    KeltrixProcess process(folder, arguments);
    const int code = process.Wait();
    return {code, process.Out(), process.Err()};
}

// True when nothing holds the TCP port on any interface.
inline bool PortIsFree(int port)
{
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool free = ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(probe);
    return free;
}

// Two neighbouring ports that were free a moment ago, from `first` on; each
// process begins at a pair of its own so that tests run side by side rarely
// probe the same ones.
inline int FreePortPairFrom(int first)
{
    for (int port = first + (::getpid() % 2000) * 2; port < 65000; port += 2)
        if (PortIsFree(port) && PortIsFree(port + 1))
            return port;
    return 0;
}

// keltrix with the DSP stand-in serving on loopback at a free port pair from
// `first` on (the pair's first in `port`), once it has started; nullptr when
// five tries failed, as another program may take the ports between the probe
// and keltrix's bind.
inline std::unique_ptr<KeltrixProcess> StartServingKeltrix(const RunFolder& folder, int first, int& port)
{
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        port = FreePortPairFrom(first);
        if (port == 0)
            return nullptr;
        auto keltrix = std::make_unique<KeltrixProcess>(
            folder, std::vector<std::string>{KELTRIX_DSP_PROGRAM, "omni", std::to_string(port)},
            std::vector<std::string>{"QUORVANE_SERVER_LOCAL_ONLY=1"});
        if (!keltrix->Started())
            return nullptr;
        if (keltrix->WaitForOutput("Initialized CPU Info.", 120000))
            return keltrix;
    }
    return nullptr;
}
} // namespace Quorvane::Testing
