#include "convert/Child.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace convert {

namespace {

constexpr std::size_t kMaxStandardError = 64 * 1024;
constexpr int kSlots = 16;
constexpr std::size_t kSlotBytes = 4096 + 64;

// Fixed storage, so that the signal handler reads it without allocating.
char g_temporaries[kSlots][kSlotBytes];
std::atomic<bool> g_used[kSlots];
std::atomic<pid_t> g_child{0};
std::mutex g_registryMutex;

void onFatalSignal(int sig)
{
    const pid_t child = g_child.load();
    if (child > 0)
        ::kill(child, SIGKILL);
    // Files first, then folders, the inner ones (registered later) before the outer.
    for (int i = 0; i < kSlots; ++i) {
        if (g_used[i].load())
            ::unlink(g_temporaries[i]);
    }
    for (int i = kSlots - 1; i >= 0; --i) {
        if (g_used[i].load())
            ::rmdir(g_temporaries[i]);
    }
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

// A null-terminated array of the strings' bytes, for exec.
std::vector<char*> pointers(std::vector<std::string>& strings)
{
    std::vector<char*> out;
    for (std::string& s : strings)
        out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

} // namespace

void InstallCleanupOnSignals()
{
    struct sigaction sa
    {
    };
    sa.sa_handler = onFatalSignal;
    sigemptyset(&sa.sa_mask);
    for (const int sig : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(sig, &sa, nullptr);
}

void RegisterTemporary(const std::string& path)
{
    if (path.size() + 1 > kSlotBytes)
        return;
    std::lock_guard lock(g_registryMutex);
    for (int i = 0; i < kSlots; ++i) {
        if (!g_used[i].load()) {
            std::memcpy(g_temporaries[i], path.c_str(), path.size() + 1);
            g_used[i].store(true);
            return;
        }
    }
}

void UnregisterTemporary(const std::string& path)
{
    std::lock_guard lock(g_registryMutex);
    for (int i = 0; i < kSlots; ++i) {
        if (g_used[i].load() && path == g_temporaries[i]) {
            g_used[i].store(false);
            return;
        }
    }
}

ChildResult RunChild(const std::vector<std::string>& argv, const std::atomic<bool>& cancel,
                     const std::function<void(const std::string&)>& onOutputLine,
                     const std::optional<std::vector<std::string>>& environment)
{
    ChildResult result;
    int out[2] = {-1, -1};
    int err[2] = {-1, -1};
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
        result.startErrno = errno;
        for (const int fd : {out[0], out[1], err[0], err[1]})
            if (fd >= 0)
                ::close(fd);
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    // Whatever the launching shell or a library left open without close-on-exec stays here.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    // Its own process group, so that a cancel also reaches anything it starts.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
    posix_spawnattr_setpgroup(&attr, 0);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);

    std::vector<std::string> copy = argv;
    std::vector<char*> cargv = pointers(copy);
    std::vector<std::string> envCopy = environment.value_or(std::vector<std::string>{});
    std::vector<char*> cenv = pointers(envCopy);
    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, cargv[0], &actions, &attr, cargv.data(),
                                  environment ? cenv.data() : environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(out[1]);
    ::close(err[1]);
    if (rc != 0) {
        result.startErrno = rc;
        ::close(out[0]);
        ::close(err[0]);
        return result;
    }
    result.started = true;
    g_child.store(pid);

    std::string lineBuffer;
    bool outOpen = true;
    bool errOpen = true;
    bool killed = false;
    auto killedAt = std::chrono::steady_clock::time_point();
    std::array<char, 8192> buf;
    while (outOpen || errOpen) {
        if (cancel.load() && !killed) {
            ::kill(-pid, SIGTERM);
            killed = true;
            killedAt = std::chrono::steady_clock::now();
        }
        if (killed && std::chrono::steady_clock::now() - killedAt > std::chrono::seconds(2))
            ::kill(-pid, SIGKILL);
        pollfd fds[2] = {{outOpen ? out[0] : -1, POLLIN, 0}, {errOpen ? err[0] : -1, POLLIN, 0}};
        const int n = ::poll(fds, 2, 100);
        if (n < 0 && errno != EINTR)
            break;
        if (n <= 0)
            continue;
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t got = ::read(out[0], buf.data(), buf.size());
            if (got <= 0) {
                outOpen = false;
            } else {
                lineBuffer.append(buf.data(), static_cast<std::size_t>(got));
                std::size_t nl;
                while ((nl = lineBuffer.find('\n')) != std::string::npos) {
                    if (onOutputLine)
                        onOutputLine(lineBuffer.substr(0, nl));
                    lineBuffer.erase(0, nl + 1);
                }
                if (lineBuffer.size() > 65536)
                    lineBuffer.clear();
            }
        }
        if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t got = ::read(err[0], buf.data(), buf.size());
            if (got <= 0) {
                errOpen = false;
            } else {
                result.standardError.append(buf.data(), static_cast<std::size_t>(got));
                if (result.standardError.size() > kMaxStandardError)
                    result.standardError.erase(0, result.standardError.size() - kMaxStandardError);
            }
        }
    }
    ::close(out[0]);
    ::close(err[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    g_child.store(0);
    result.cancelled = killed;
    if (WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    } else {
        result.signalled = !killed;
        result.exitCode = 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    }
    return result;
}

} // namespace convert
