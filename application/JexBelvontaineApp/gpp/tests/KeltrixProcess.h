#pragma once

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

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
        std::string pattern = (std::filesystem::temp_directory_path() / "quorvane-keltrix-XXXXXX").string();
        mPath = ::mkdtemp(pattern.data());
        // The codec bus and the streaming device of the stand-ins, as the
        // run script makes them.
        std::filesystem::create_directories(PlatformRoot() + "/dev");
        std::ofstream(PlatformRoot() + "/dev/i2c-1").close();
        std::ofstream(PlatformRoot() + "/dev/pvn_dev").close();
    }
    ~RunFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(mPath, ignored);
    }
    const std::string& Path() const { return mPath; }
    std::string PlatformRoot() const { return mPath + "/platform-root"; }
    std::string DataRoot() const { return mPath + "/FileSystem"; }

  private:
    std::string mPath;
};

// keltrix started in a run folder with its output in files there.
class KeltrixProcess
{
  public:
    KeltrixProcess(const RunFolder& folder, const std::vector<std::string>& arguments,
                   const std::vector<std::string>& extraEnvironment = {})
        : mOut(folder.Path() + "/stdout-" + std::to_string(++sRuns)),
          mErr(folder.Path() + "/stderr-" + std::to_string(sRuns))
    {
        std::vector<std::string> args{KELTRIX_PROGRAM};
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
} // namespace Quorvane::Testing
