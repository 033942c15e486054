#include "SystemServices/SystemUtil.h"

#include "Util/PlatformRoot.h"

#include <cerrno>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Quorvane
{
namespace
{
// Kept apart so that nothing of the caller's frame lives across vfork.
__attribute__((noinline)) pid_t Spawn(const char* path, char* const* argv)
{
    const pid_t child = ::vfork();
    if (child == 0)
    {
        ::execv(path, argv);
        ::_exit(72);
    }
    return child;
}
} // namespace

int SystemUtil::LaunchAndWaitForResult(const char* program, const std::vector<std::string>& arguments, int)
{
    if (program == nullptr || program[0] != '/')
        return -1;
    // Everything the child touches is built before vfork: it may only exec or exit.
    const std::string path = PlatformPath(program);
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(program));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    const pid_t child = Spawn(path.c_str(), argv.data());
    if (child < 0)
        return -1;

    int status = 0;
    pid_t waited;
    do
    {
        waited = ::waitpid(child, &status, 0);
    } while (waited < 0 && errno == EINTR);
    if (waited < 0)
        return -1;
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}
} // namespace Quorvane
