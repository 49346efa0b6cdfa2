#include "convert/Child.h"

#include "files/UniqueFd.h"

#include <QtGlobal>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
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

// How long Ghostscript gets to remove its own files when asked to stop.
constexpr auto kGrace = std::chrono::seconds(2);

void onFatalSignal(int sig)
{
    // The engine is asked to stop first, so that it removes its own files; then it is ended.
    const pid_t child = g_child.load();
    if (child > 0) {
        ::kill(-child, SIGTERM);
        const timespec tick{0, 50 * 1000 * 1000};
        for (int i = 0; i < 40 && ::waitpid(child, nullptr, WNOHANG) == 0; ++i)
            ::nanosleep(&tick, nullptr);
        ::kill(-child, SIGKILL);
    }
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

// The program's path as exec wants it: argv[0] itself when it holds a "/", otherwise the first
// match in PATH; looked up before fork, where the child can do nothing but exec.
std::string findProgram(const std::string& name)
{
    if (name.find('/') != std::string::npos)
        return name;
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t at = 0;
    while (at <= dirs.size()) {
        const std::size_t end = std::min(dirs.find(':', at), dirs.size());
        const std::string dir = end > at ? dirs.substr(at, end - at) : ".";
        const std::string candidate = dir + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        at = end + 1;
    }
    return {};
}

// Lowers the soft limit, which the child learns of (SIGXCPU, an allocation that fails); the
// hard one stays, so a lower limit the converter itself runs under is kept as well.
void lowerLimit(int resource, rlim_t wanted)
{
    rlimit limit{};
    if (wanted == 0 || ::getrlimit(resource, &limit) != 0)
        return;
    if (limit.rlim_cur == RLIM_INFINITY || wanted < limit.rlim_cur)
        limit.rlim_cur = wanted;
    ::setrlimit(resource, &limit);
}

// In the child, between fork and exec: only async-signal-safe calls. Never returns.
[[noreturn]] void execChild(const char* program, char* const* argv, char* const* envp,
                            const ChildSetup& setup, pid_t parent, int in, int out, int err,
                            int report, int maxDescriptors)
{
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) // the parent died before the line above took effect
        ::_exit(127);
    lowerLimit(RLIMIT_AS, setup.memoryBytes);
    lowerLimit(RLIMIT_CPU, setup.cpuSeconds);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    // Whatever the launching shell or a library left open without close-on-exec stays here
    // (the report pipe too: its closing at exec tells the parent that exec worked).
    if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
        for (int fd = 3; fd < maxDescriptors; ++fd)
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    int error = 0;
    if (setup.landlockRuleset >= 0 &&
        (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
         ::syscall(SYS_landlock_restrict_self, setup.landlockRuleset, 0) != 0)) {
        error = errno;
        [[maybe_unused]] const ssize_t n = ::write(report, &error, sizeof error);
        ::_exit(127);
    }
    ::execve(program, argv, envp);
    error = errno;
    [[maybe_unused]] const ssize_t n = ::write(report, &error, sizeof error);
    ::_exit(127);
}

// A pipe whose ends are closed on exec; false, with errno set, when it cannot be made.
struct Pipe
{
    files::UniqueFd read;
    files::UniqueFd write;
};

bool openPipe(Pipe& pipe)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return false;
    pipe.read.reset(ends[0]);
    pipe.write.reset(ends[1]);
    return true;
}

// Starts the child; its pid, or -1 with errno's value in *startErrno.
pid_t startChild(const std::vector<std::string>& argv, const ChildSetup& setup, int out, int err,
                 int* startErrno)
{
    const std::string program = findProgram(argv.at(0));
    if (program.empty()) {
        *startErrno = ENOENT;
        return -1;
    }
    std::vector<std::string> args = argv;
    std::vector<char*> cargv = pointers(args);
    std::vector<std::string> env = setup.environment.value_or(std::vector<std::string>{});
    std::vector<char*> cenv = pointers(env);
    char* const* envp = setup.environment ? cenv.data() : environ;
    files::UniqueFd in(setup.standardInput >= 0 ? ::fcntl(setup.standardInput, F_DUPFD_CLOEXEC, 0)
                                                : ::open("/dev/null", O_RDONLY | O_CLOEXEC));
    Pipe report;
    if (!in || !openPipe(report)) {
        *startErrno = errno;
        return -1;
    }
    rlimit files{};
    const int maxDescriptors = ::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < 65536
                                   ? static_cast<int>(files.rlim_cur)
                                   : 65536;
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    // The child never returns here, so none of the parent's handles is closed twice.
    if (pid == 0)
        execChild(program.c_str(), cargv.data(), envp, setup, parent, in.get(), out, err,
                  report.write.get(), maxDescriptors);
    int error = pid < 0 ? errno : 0;
    in.reset();
    // Our end of the report pipe goes, so that the read below sees its end once exec worked.
    report.write.reset();
    if (pid > 0 && ::read(report.read.get(), &error, sizeof error) == sizeof error) {
        ::waitpid(pid, nullptr, 0);
        *startErrno = error;
        return -1;
    }
    *startErrno = error;
    return pid;
}

} // namespace

namespace {

constexpr rlim_t kConverterHeap = 2ULL << 30;
constexpr rlim_t kConverterSeconds = 10 * 60;
rlimit g_heapBefore{RLIM_INFINITY, RLIM_INFINITY};
rlimit g_cpuBefore{RLIM_INFINITY, RLIM_INFINITY};
bool g_bounded = false;

void onTimeLimit(int sig)
{
    static const char said[] = "save-as-orlix-pdf-convert: The conversion was stopped, because it "
                               "took far longer than any document should. Nothing was saved.\n";
    [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, said, sizeof said - 1);
    onFatalSignal(sig);
}

} // namespace

void BoundConverter()
{
    if (::getrlimit(RLIMIT_DATA, &g_heapBefore) != 0 || ::getrlimit(RLIMIT_CPU, &g_cpuBefore) != 0)
        return;
    g_bounded = true;
    if (!kUnderAddressSanitizer)
        lowerLimit(RLIMIT_DATA, kConverterHeap);
    lowerLimit(RLIMIT_CPU, kConverterSeconds);
    struct sigaction sa
    {
    };
    sa.sa_handler = onTimeLimit;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGXCPU, &sa, nullptr);
}

void LiftConverterBounds()
{
    if (!g_bounded)
        return;
    ::setrlimit(RLIMIT_DATA, &g_heapBefore);
    ::setrlimit(RLIMIT_CPU, &g_cpuBefore);
    ::signal(SIGXCPU, SIG_DFL);
}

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

namespace {

// Hands each whole line the child writes on its standard output to `onLine`; a line longer than
// 64 KiB is dropped rather than kept growing.
class OutputLines
{
public:
    explicit OutputLines(const std::function<void(const std::string&)>& onLine) : m_onLine(onLine)
    {
    }
    void append(const char* data, std::size_t size)
    {
        m_buffer.append(data, size);
        std::size_t nl;
        while ((nl = m_buffer.find('\n')) != std::string::npos) {
            if (m_onLine)
                m_onLine(m_buffer.substr(0, nl));
            m_buffer.erase(0, nl + 1);
        }
        if (m_buffer.size() > 65536)
            m_buffer.clear();
    }

private:
    const std::function<void(const std::string&)>& m_onLine;
    std::string m_buffer;
};

// Asked to stop first, so that the child removes its own files; ended if it does not within the
// grace time.
class Stopper
{
public:
    explicit Stopper(pid_t pid) : m_pid(pid) {}
    void stopIfAsked(const std::atomic<bool>& cancel)
    {
        if (cancel.load() && !m_stopped) {
            ::kill(-m_pid, SIGTERM);
            m_stopped = true;
            m_stoppedAt = std::chrono::steady_clock::now();
        }
        if (m_stopped && std::chrono::steady_clock::now() - m_stoppedAt > kGrace)
            ::kill(-m_pid, SIGKILL);
    }
    bool stopped() const { return m_stopped; }

private:
    pid_t m_pid;
    bool m_stopped = false;
    std::chrono::steady_clock::time_point m_stoppedAt;
};

// Reads one pipe's next piece into `take`; false once the child has closed it.
template <typename Take> bool readInto(int fd, Take take)
{
    std::array<char, 8192> buf;
    const ssize_t got = ::read(fd, buf.data(), buf.size());
    if (got <= 0)
        return false;
    take(buf.data(), static_cast<std::size_t>(got));
    return true;
}

// Reads the child's output lines and its errors' last 64 KiB until it closes both, stopping it
// when asked to cancel; answers whether it was stopped.
bool readUntilClosed(pid_t pid, int out, int err, const std::atomic<bool>& cancel,
                     const std::function<void(const std::string&)>& onOutputLine,
                     std::string* standardError)
{
    OutputLines lines(onOutputLine);
    Stopper stopper(pid);
    const auto keepErrors = [standardError](const char* data, std::size_t size) {
        standardError->append(data, size);
        if (standardError->size() > kMaxStandardError)
            standardError->erase(0, standardError->size() - kMaxStandardError);
    };
    bool outOpen = true;
    bool errOpen = true;
    while (outOpen || errOpen) {
        stopper.stopIfAsked(cancel);
        pollfd fds[2] = {{outOpen ? out : -1, POLLIN, 0}, {errOpen ? err : -1, POLLIN, 0}};
        const int n = ::poll(fds, 2, 100);
        if (n < 0 && errno != EINTR)
            break;
        if (n <= 0)
            continue;
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR))
            outOpen = readInto(out, [&lines](const char* d, std::size_t s) { lines.append(d, s); });
        if (fds[1].revents & (POLLIN | POLLHUP | POLLERR))
            errOpen = readInto(err, keepErrors);
    }
    return stopper.stopped();
}

// How the child ended, once it has: its exit code, or the signal that ended it (128 + its
// number, as a shell says), which counts as a crash unless the converter sent it.
void readEnding(pid_t pid, bool stopped, ChildEnding* ending)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    ending->cancelled = stopped;
    if (WIFEXITED(status)) {
        ending->exitCode = WEXITSTATUS(status);
    } else {
        ending->signalled = !stopped;
        ending->signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        ending->exitCode = 128 + ending->signal;
    }
}

platform::Failure notStarted(const std::string& program, int error)
{
    platform::Failure failure = platform::systemFailure(
        QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "“%@” could not be started."), {program}, error);
    // ENOENT, from the search of PATH or from exec: nothing by that name is installed.
    if (error == ENOENT)
        failure.kind = platform::FailureKind::NoProgram;
    return failure;
}

} // namespace

bool ProgramMissing(const platform::Failure& failure)
{
    return failure.kind == platform::FailureKind::NoProgram;
}

platform::Expected<ChildEnding>
RunChild(const std::vector<std::string>& argv, const std::atomic<bool>& cancel,
         const std::function<void(const std::string&)>& onOutputLine, const ChildSetup& setup)
{
    Pipe out;
    Pipe err;
    if (!openPipe(out) || !openPipe(err))
        return notStarted(argv.at(0), errno);
    int startError = 0;
    const pid_t pid = startChild(argv, setup, out.write.get(), err.write.get(), &startError);
    // Only the child holds the writing ends now: its end is what closes the pipes.
    out.write.reset();
    err.write.reset();
    if (pid < 0)
        return notStarted(argv.at(0), startError);
    if (setup.endsWithConverter)
        g_child.store(pid);
    ChildEnding ending;
    const bool stopped = readUntilClosed(pid, out.read.get(), err.read.get(), cancel, onOutputLine,
                                         &ending.standardError);
    out.read.reset();
    err.read.reset();
    readEnding(pid, stopped, &ending);
    if (setup.endsWithConverter)
        g_child.store(0);
    return ending;
}

} // namespace convert
