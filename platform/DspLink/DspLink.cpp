/*
 * Runs the DSP as a child process behind the DSP link calls. The PROC_ calls move one shared Link
 * through its states, and PROC_start spawns the program with one end of a socket pair. A reader
 * thread takes records from the other end: notifications go to the callback for event 5, and Done
 * records count finished tick requests. The control functions send records the other way, inject
 * statuses and report the calls made. One mutex guards the Link. It is released before callbacks
 * run and before the reader is joined, because the reader takes it too.
 */
#include "platform/DspLink/DspLink.h"

#include "Util/PlatformRoot.h"
#include "platform/DspLink/DspLinkControl.h"
#include "platform/DspProgram/DspProgramStats.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace
{
using Quorvane::Platform::DspLinkMessage;
using Quorvane::Platform::DspLinkRecord;

// Set-up, attach, load and start go up one step at a time. A stop leads from Started or Loaded
// back to Attached, so the program must be loaded again before the next start. Detach and destroy
// go down the last two steps.
enum class LinkState
{
    Idle,
    SetUp,
    Attached,
    Loaded,
    Started
};

struct Registration
{
    DspLinkNotifyCallback callback;
    void* argument;
};

// The state shared by the calling threads and the reader. The mutex guards the fields, except that
// the reader thread object is joined without it.
struct Link
{
    std::mutex mutex;
    std::condition_variable changed;
    LinkState state = LinkState::Idle;
    std::string executable;
    bool virtualTime = false;
    // Ticks asked for while no DSP runs. Spawn sends them as one request.
    unsigned queuedTicks = 0;
    std::map<uint32_t, Registration> registrations; // by event number (line 0)
    // Counts the changes of the registrations (made under the lock), so that
    // the reader looks them up again only after one.
    std::atomic<uint64_t> registrationChanges{0};
    // Called on the reader thread when the DSP ends without having been stopped.
    Quorvane::Platform::DspLinkControl::EndListener endListener = nullptr;
    // Statuses to answer with, by function name. An entry stays in force until it is overwritten
    // or Reset clears it.
    std::map<std::string, DspLinkStatus> failures;
    std::vector<std::string> calls;
    // The process still to be reaped, or -1. Whoever sets it to -1 under the lock takes over the
    // reaping, so a stop and the reader do not both wait for it.
    pid_t child = -1;
    // Stays open after the DSP has ended by itself, until a stop closes it. An open socket
    // therefore does not prove a running DSP; dspGone tells that.
    int socket = -1;
    std::thread reader;
    uint64_t doneCount = 0;
    uint64_t requestedCount = 0; // RunTicks requests sent, each answered by one Done
    bool dspGone = true;

    // A process that ends with the DSP still running takes it down too.
    ~Link()
    {
        if (child > 0)
        {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
        // Makes the reader's recv return 0, so that its loop ends and the join below can finish.
        if (socket >= 0)
            ::shutdown(socket, SHUT_RDWR);
        // Destroying a thread object that is still joinable would terminate the process.
        if (reader.joinable())
            reader.join();
        if (socket >= 0)
            ::close(socket);
    }
};

Link& TheLink()
{
    // Created at the first use and destroyed at normal process exit, which is when the destructor
    // takes a running DSP down.
    static Link link;
    return link;
}

// Records the call and looks up an injected status. An injected failure
// replaces the call; an injected success status is what a call that did its
// work answers. Holds the lock.
bool Injected(Link& link, const char* name, DspLinkStatus& status)
{
    // Recorded before the state and the arguments are checked, so refused calls appear in the list
    // too.
    link.calls.emplace_back(name);
    auto it = link.failures.find(name);
    status = it == link.failures.end() ? DSPLINK_SOK : it->second;
    // True means that the caller returns the status at once and changes nothing. Otherwise the
    // status is kept and returned when the call's work is done.
    return !DspLinkSucceeded(status);
}

bool Send(int fd, DspLinkMessage kind, uint32_t value)
{
    const DspLinkRecord record{static_cast<uint32_t>(kind), value};
    // Without MSG_NOSIGNAL, writing to a DSP that has gone would raise SIGPIPE and by default end
    // this process. With it the send fails and the caller gets false.
    return ::send(fd, &record, sizeof record, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof record);
}

// The DSP program went away by itself: nothing will tick again. Reaps it and
// says so once.
void ReportEndedDsp(pid_t child)
{
    int status = 0;
    bool reaped = false;
    // Its end of the link is closed; it may still be on its way out.
    for (int i = 0; i < 100 && !reaped; ++i)
    {
        // Polls for about a second, 100 times 10 ms. An error other than an interruption also ends
        // the wait, as there is then no child left to wait for.
        const pid_t waited = ::waitpid(child, &status, WNOHANG);
        if (waited == child || (waited < 0 && errno != EINTR))
            reaped = true;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!reaped)
    {
        ::kill(child, SIGKILL);
        // After SIGKILL the wait may block, and it is repeated if a signal interrupts it.
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR)
        {
        }
        std::printf("DSP stopped ticking: the DSP program (pid %d) closed its link and was stopped.\n",
                    static_cast<int>(child));
    }
    else if (WIFSIGNALED(status))
        std::printf("DSP stopped ticking: the DSP program (pid %d) was killed by signal %d (%s).\n",
                    static_cast<int>(child), WTERMSIG(status), ::strsignal(WTERMSIG(status)));
    else if (WIFEXITED(status))
        std::printf("DSP stopped ticking: the DSP program (pid %d) exited with code %d.\n",
                    static_cast<int>(child), WEXITSTATUS(status));
    // Output to a pipe or a file is buffered, and the message should be visible right away.
    std::fflush(stdout);
}

// The reader thread's body. It runs until the link closes, then wakes the waiting RunTicks calls
// and, if nobody stopped the DSP, reports its end.
void ReadNotifications(int fd)
{
    Link& link = TheLink();
    Registration registration{nullptr, nullptr};
    // A value that the change count does not reach in practice, so the first notification looks
    // the callback up.
    uint64_t lookedUpAt = ~uint64_t{0};
    for (;;)
    {
        DspLinkRecord record{};
        const ssize_t got = ::recv(fd, &record, sizeof record, 0);
        if (got < 0 && errno == EINTR)
            continue;
        // The socket keeps record boundaries, so one recv yields one record. A result of 0 (link
        // closed), an error or a record of another size ends the loop.
        if (got != static_cast<ssize_t>(sizeof record))
            break;
        if (record.kind == static_cast<uint32_t>(DspLinkMessage::Notify))
        {
            // Notifications may come at a high rate. Comparing the counter spares them the lock
            // and the map search as long as no registration has changed.
            if (link.registrationChanges.load(std::memory_order_acquire) != lookedUpAt)
            {
                std::lock_guard<std::mutex> lock(link.mutex);
                auto it = link.registrations.find(5);
                registration = it != link.registrations.end() ? it->second : Registration{nullptr, nullptr};
                // Read under the same lock as the map, so the count belongs to the registration
                // just copied. A later change makes the two differ again.
                lookedUpAt = link.registrationChanges.load(std::memory_order_relaxed);
            }
            // Callbacks run without the link's lock, as on the board's thread.
            if (registration.callback != nullptr)
                registration.callback(5, registration.argument, record.value);
        }
        else if (record.kind == static_cast<uint32_t>(DspLinkMessage::Done))
        {
            std::lock_guard<std::mutex> lock(link.mutex);
            ++link.doneCount;
            // Wakes the RunTicks callers, and each compares the count with its own target.
            link.changed.notify_all();
        }
    }
    pid_t ended = -1;
    Quorvane::Platform::DspLinkControl::EndListener listener = nullptr;
    {
        std::lock_guard<std::mutex> lock(link.mutex);
        // Set even after an ordinary stop, so that a RunTicks still waiting returns instead of
        // sitting out its timeout.
        link.dspGone = true;
        // A stop clears the child first; one still set ended on its own.
        ended = link.child;
        // The reader reaps the process from here on, and a stop that comes later finds no child to
        // wait for.
        link.child = -1;
        listener = link.endListener;
        link.changed.notify_all();
    }
    if (ended > 0)
    {
        ReportEndedDsp(ended);
        // Without the link's lock, as the notifications.
        if (listener != nullptr)
            listener();
    }
}

// Ends the DSP process and the reader; called with the lock released.
void StopProcess(Link& link)
{
    pid_t child;
    int fd;
    {
        // Clearing the child before the link is closed tells the reader that this end was asked
        // for, so it prints no report and calls no listener.
        std::lock_guard<std::mutex> lock(link.mutex);
        child = link.child;
        fd = link.socket;
        link.child = -1;
    }
    // Asks the program to leave by itself. It gets about two seconds, 200 polls of 10 ms, before
    // it is killed.
    if (fd >= 0)
        Send(fd, DspLinkMessage::Quit, 0);
    if (child > 0)
    {
        int status = 0;
        bool reaped = false;
        for (int i = 0; i < 200 && !reaped; ++i)
        {
            if (::waitpid(child, &status, WNOHANG) == child)
                reaped = true;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!reaped)
        {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
        }
    }
    // Wakes the reader if it still waits in recv.
    if (fd >= 0)
        ::shutdown(fd, SHUT_RDWR);
    if (link.reader.joinable())
        link.reader.join();
    // The descriptor is closed after the join. Closed earlier, its number could be given to
    // another file while the reader still used it.
    std::lock_guard<std::mutex> lock(link.mutex);
    if (link.socket >= 0)
        ::close(link.socket);
    link.socket = -1;
    link.dspGone = true;
}

// Called with the lock held. The fields of the link change after the spawn has succeeded, so a
// failed start leaves them as they were.
DspLinkStatus Spawn(Link& link)
{
    int pair[2];
    // A sequenced-packet socket keeps each record whole. Close-on-exec keeps both descriptors out
    // of other programs that this process starts.
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
        return DSPLINK_ESPAWN;
    // The child's end goes to descriptor 3 of the DSP program.
    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry)
    {
        // The variables set below are dropped from the inherited list, so that each appears once
        // with the value meant for this DSP.
        const std::string text = *entry;
        if (text.rfind(std::string(Quorvane::Platform::kDspLinkFdVariable) + "=", 0) == 0 ||
            text.rfind(std::string(Quorvane::Platform::kDspVirtualTimeVariable) + "=", 0) == 0 ||
            text.rfind("QUORVANE_PLATFORM_ROOT=", 0) == 0)
            continue;
        variables.push_back(text);
    }
    variables.push_back(std::string(Quorvane::Platform::kDspLinkFdVariable) + "=3");
    // The DSP maps the same windows as this process, whatever set its root.
    variables.push_back("QUORVANE_PLATFORM_ROOT=" + Quorvane::GetPlatformRoot());
    if (link.virtualTime)
        variables.push_back(std::string(Quorvane::Platform::kDspVirtualTimeVariable) + "=1");
    std::vector<char*> envp;
    // The pointers lead into the strings of the list above, which therefore must not change until
    // the spawn has returned.
    for (auto& v : variables)
        envp.push_back(v.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pair[1], 3);
    std::string program = link.executable;
    char* argv[] = {program.data(), nullptr};
    pid_t child = -1;
    const int rc = ::posix_spawn(&child, program.c_str(), &actions, nullptr, argv, envp.data());
    // The child's end is closed here next. If this process kept it open, the reader would not see
    // the link close when the DSP ends.
    posix_spawn_file_actions_destroy(&actions);
    ::close(pair[1]);
    // posix_spawn returns its error number directly instead of setting errno.
    if (rc != 0)
    {
        ::close(pair[0]);
        return DSPLINK_ESPAWN;
    }
    link.child = child;
    link.socket = pair[0];
    link.dspGone = false;
    // The counts start again with the new process, as requests to an earlier one are no longer
    // answered.
    link.doneCount = 0;
    link.requestedCount = 0;
    link.reader = std::thread(ReadNotifications, pair[0]);
    // Sent ahead of later requests, since the caller holds the lock. Two QueueTicks calls with 3
    // and 4 before the start become one request for 7 ticks and are answered by one Done.
    if (link.queuedTicks > 0 && Send(pair[0], DspLinkMessage::RunTicks, link.queuedTicks))
        ++link.requestedCount;
    link.queuedTicks = 0;
    return DSPLINK_SOK;
}
} // namespace

DspLinkStatus PROC_setup(const DspLinkConfiguration* /*configuration*/)
{
    Link& link = TheLink();
    std::lock_guard<std::mutex> lock(link.mutex);
    DspLinkStatus status;
    if (Injected(link, "PROC_setup", status))
        return status;
    if (link.state != LinkState::Idle)
        return DSPLINK_EWRONGSTATE;
    link.state = LinkState::SetUp;
    return status;
}

DspLinkStatus PROC_attach(unsigned long processorId, void* /*attributes*/)
{
    Link& link = TheLink();
    std::lock_guard<std::mutex> lock(link.mutex);
    DspLinkStatus status;
    if (Injected(link, "PROC_attach", status))
        return status;
    if (processorId != 0)
        return DSPLINK_EINVALIDARG;
    if (link.state != LinkState::SetUp)
        return DSPLINK_EWRONGSTATE;
    link.state = LinkState::Attached;
    return status;
}

// Allowed from Attached on, also while the DSP runs. A second registration for the same event
// replaces the first. Other event numbers are stored, but the reader delivers event 5.
DspLinkStatus NOTIFY_register(unsigned long processorId, uint32_t lineId, uint32_t eventNumber,
                              DspLinkNotifyCallback callback, void* argument)
{
    Link& link = TheLink();
    std::lock_guard<std::mutex> lock(link.mutex);
    DspLinkStatus status;
    if (Injected(link, "NOTIFY_register", status))
        return status;
    if (processorId != 0 || lineId != 0 || callback == nullptr)
        return DSPLINK_EINVALIDARG;
    if (link.state == LinkState::Idle || link.state == LinkState::SetUp)
        return DSPLINK_EWRONGSTATE;
    link.registrations[eventNumber] = Registration{callback, argument};
    // Counted after the map has changed and still under the lock, so the reader looks the callback
    // up again at its next notification.
    link.registrationChanges.fetch_add(1, std::memory_order_release);
    return status;
}

DspLinkStatus PROC_load(unsigned long processorId, const char* executablePath, int /*argc*/, char** /*argv*/)
{
    Link& link = TheLink();
    std::lock_guard<std::mutex> lock(link.mutex);
    DspLinkStatus status;
    if (Injected(link, "PROC_load", status))
        return status;
    if (processorId != 0 || executablePath == nullptr)
        return DSPLINK_EINVALIDARG;
    if (link.state != LinkState::Attached)
        return DSPLINK_EWRONGSTATE;
    // Checked here, so that a wrong path fails at the load and not later at the start.
    if (::access(executablePath, X_OK) != 0)
        return DSPLINK_EFILE;
    link.executable = executablePath;
    link.state = LinkState::Loaded;
    return status;
}

DspLinkStatus PROC_start(unsigned long processorId)
{
    Link& link = TheLink();
    std::lock_guard<std::mutex> lock(link.mutex);
    DspLinkStatus status;
    if (Injected(link, "PROC_start", status))
        return status;
    if (processorId != 0)
        return DSPLINK_EINVALIDARG;
    if (link.state != LinkState::Loaded)
        return DSPLINK_EWRONGSTATE;
    const DspLinkStatus spawned = Spawn(link);
    // The state stays Loaded, so the start can be tried again without another load.
    if (!DspLinkSucceeded(spawned))
        return spawned;
    link.state = LinkState::Started;
    return status;
}

// Checks the call under the lock, releases it while the process and the reader end, and takes it
// again to set the state. It also accepts Loaded, where no process exists yet and just the state
// goes back. After a DSP that ended by itself, this call is still needed to join the reader and
// close the socket.
DspLinkStatus PROC_stop(unsigned long processorId)
{
    Link& link = TheLink();
    DspLinkStatus status;
    {
        std::lock_guard<std::mutex> lock(link.mutex);
        if (Injected(link, "PROC_stop", status))
            return status;
        if (processorId != 0)
            return DSPLINK_EINVALIDARG;
        if (link.state != LinkState::Started && link.state != LinkState::Loaded)
            return DSPLINK_EWRONGSTATE;
    }
    StopProcess(link);
    std::lock_guard<std::mutex> lock(link.mutex);
    link.state = LinkState::Attached;
    return status;
}

DspLinkStatus PROC_detach(unsigned long processorId)
{
    Link& link = TheLink();
    std::lock_guard<std::mutex> lock(link.mutex);
    DspLinkStatus status;
    if (Injected(link, "PROC_detach", status))
        return status;
    if (processorId != 0)
        return DSPLINK_EINVALIDARG;
    if (link.state != LinkState::Attached)
        return DSPLINK_EWRONGSTATE;
    // Registrations last until the detach: they survive a stop and a new start, but must be made
    // again after the next attach.
    link.registrations.clear();
    link.registrationChanges.fetch_add(1, std::memory_order_release);
    link.state = LinkState::SetUp;
    return status;
}

DspLinkStatus PROC_destroy()
{
    Link& link = TheLink();
    std::lock_guard<std::mutex> lock(link.mutex);
    DspLinkStatus status;
    if (Injected(link, "PROC_destroy", status))
        return status;
    if (link.state != LinkState::SetUp)
        return DSPLINK_EWRONGSTATE;
    link.state = LinkState::Idle;
    return status;
}

namespace Quorvane::Platform::DspLinkControl
{
// Read when the DSP is spawned, so a change takes effect at the next start.
void SetVirtualTime(bool on)
{
    Link& link = TheLink();
    std::lock_guard<std::mutex> lock(link.mutex);
    link.virtualTime = on;
}

// Does not wait for the ticks to finish. While no DSP runs, also after one has ended by itself,
// the ticks are kept for the next start.
void QueueTicks(unsigned count)
{
    Link& link = TheLink();
    std::lock_guard<std::mutex> lock(link.mutex);
    if (link.socket >= 0 && !link.dspGone)
    {
        if (Send(link.socket, DspLinkMessage::RunTicks, count))
            ++link.requestedCount;
    }
    else
        link.queuedTicks += count;
}

// Sends a request and waits until it has been answered, the DSP ends or the time runs out. It
// returns true just for the first.
bool RunTicks(unsigned count, int timeoutMs)
{
    Link& link = TheLink();
    std::unique_lock<std::mutex> lock(link.mutex);
    if (link.socket < 0 || link.dspGone)
        return false;
    if (!Send(link.socket, DspLinkMessage::RunTicks, count))
        return false;
    // The target is the number of this request among those sent. After two QueueTicks calls it is
    // 3, so their two Done records do not end the wait early.
    const uint64_t target = ++link.requestedCount;
    // Waiting releases the lock, without which the reader could not count the Done record.
    return link.changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                 [&] { return link.doneCount >= target || link.dspGone; }) &&
           link.doneCount >= target;
}

bool SetStalled(bool stalled)
{
    Link& link = TheLink();
    std::lock_guard<std::mutex> lock(link.mutex);
    // True means that the record was handed to the socket, not that the DSP has acted on it. The
    // setters below answer in the same way.
    return link.socket >= 0 && Send(link.socket, DspLinkMessage::Stall, stalled ? 1 : 0);
}

bool SetMuted(bool muted)
{
    Link& link = TheLink();
    std::lock_guard<std::mutex> lock(link.mutex);
    return link.socket >= 0 && Send(link.socket, DspLinkMessage::Mute, muted ? 1 : 0);
}

bool SetEffectGainReduction(int slot, int channel, uint16_t reduction)
{
    // The slot has 8 bits in the message and the channel one bit above them, so larger values
    // would run into their neighbours.
    if (slot < 0 || slot > 0xFF || channel < 0 || channel > 1)
        return false;
    Link& link = TheLink();
    std::lock_guard<std::mutex> lock(link.mutex);
    // Slot 3, channel 1 and reduction 0x20 give 0x00200103.
    const uint32_t value = static_cast<uint32_t>(slot) | static_cast<uint32_t>(channel) << 8 |
                           static_cast<uint32_t>(reduction) << 16;
    return link.socket >= 0 && Send(link.socket, DspLinkMessage::GainReduction, value);
}

bool SetVoiceLevel(int voice, int word, uint16_t level)
{
    if (voice < 0 || voice > 127 || word < 0 || word > 15)
        return false;
    Link& link = TheLink();
    std::lock_guard<std::mutex> lock(link.mutex);
    // The voice takes bits 0 to 6, the word the bits from 7 on, the level the upper half. Voice 5,
    // word 2 and level 0x0100 give 0x01000105.
    const uint32_t value =
        static_cast<uint32_t>(voice) | static_cast<uint32_t>(word) << 7 | static_cast<uint32_t>(level) << 16;
    return link.socket >= 0 && Send(link.socket, DspLinkMessage::VoiceLevel, value);
}

bool SetVoiceCost(uint32_t cost)
{
    Link& link = TheLink();
    std::lock_guard<std::mutex> lock(link.mutex);
    return link.socket >= 0 && Send(link.socket, DspLinkMessage::VoiceCost, cost);
}

bool SetVoiceModelStatus(int voice, int halfWord, uint16_t value)
{
    if (voice < 0 || voice > 127 || halfWord < 0 || halfWord > 7)
        return false;
    Link& link = TheLink();
    std::lock_guard<std::mutex> lock(link.mutex);
    // Laid out like the voice level message, with a half word of 0 to 7 from bit 7 on.
    const uint32_t message = static_cast<uint32_t>(voice) | static_cast<uint32_t>(halfWord) << 7 |
                             static_cast<uint32_t>(value) << 16;
    return link.socket >= 0 && Send(link.socket, DspLinkMessage::VoiceModelStatus, message);
}

bool SetPatchStatus(int slot, int halfWord, uint16_t value)
{
    if (slot < 0 || slot > 39 || halfWord < 0 || halfWord > 57)
        return false;
    Link& link = TheLink();
    std::lock_guard<std::mutex> lock(link.mutex);
    // A slot up to 39 fits in 6 bits, so the half word starts at bit 6 here and not at bit 7. Slot
    // 39 and half word 57 give 0xE67 in the lower half.
    const uint32_t message = static_cast<uint32_t>(slot) | static_cast<uint32_t>(halfWord) << 6 |
                             static_cast<uint32_t>(value) << 16;
    return link.socket >= 0 && Send(link.socket, DspLinkMessage::PatchStatus, message);
}

bool SetVoicePlayback(bool on)
{
    Link& link = TheLink();
    std::lock_guard<std::mutex> lock(link.mutex);
    return link.socket >= 0 && Send(link.socket, DspLinkMessage::PlayVoices, on ? 1 : 0);
}

// The listener runs on the reader thread without the lock, so it may call functions that take the
// lock. It must not stop or reset the link, because that would make the reader join itself.
void SetEndListener(EndListener listener)
{
    Link& link = TheLink();
    std::lock_guard<std::mutex> lock(link.mutex);
    link.endListener = listener;
}

// The name is the function's own, such as "PROC_start". A failing status makes the call return
// before it does its work, a succeeding one is returned after the work is done.
void FailCall(const std::string& name, DspLinkStatus status)
{
    Link& link = TheLink();
    std::lock_guard<std::mutex> lock(link.mutex);
    link.failures[name] = status;
}

std::vector<std::string> CalledFunctions()
{
    Link& link = TheLink();
    std::lock_guard<std::mutex> lock(link.mutex);
    return link.calls;
}

// Gives -1 when no DSP runs, including after one that ended by itself.
pid_t DspProcessId()
{
    Link& link = TheLink();
    std::lock_guard<std::mutex> lock(link.mutex);
    return link.child;
}

// Returns the link to its first state from wherever it is, without the PROC_ calls in between.
void Reset()
{
    Link& link = TheLink();
    // Runs before the lock is taken, because it takes the lock itself and waits for the reader.
    StopProcess(link);
    std::lock_guard<std::mutex> lock(link.mutex);
    link.state = LinkState::Idle;
    link.executable.clear();
    link.virtualTime = false;
    link.queuedTicks = 0;
    link.registrations.clear();
    link.registrationChanges.fetch_add(1, std::memory_order_release);
    link.endListener = nullptr;
    link.failures.clear();
    link.calls.clear();
    link.doneCount = 0;
    link.requestedCount = 0;
}
} // namespace Quorvane::Platform::DspLinkControl
