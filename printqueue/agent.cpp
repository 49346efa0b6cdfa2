// The agent in the user's session: waits (inotify, no polling) for the print queue's jobs in the
// user's job folder and starts the dialog on each one with `save-as-orlix-pdf --print FILE`, in
// this session's environment, so the dialog opens on this session's display and reaches a
// dialog already open through its own hand-over. The dialog removes a job once it is done with
// it; a job whose dialog died, or that an earlier run left behind, is removed here.
#include "files/UniqueFd.h"
#include "printqueue/PrintJob.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <iterator>
#include <map>
#include <poll.h>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {
const uid_t g_uid = ::getuid();
std::string g_folder;
std::string g_program;
std::map<pid_t, std::string> g_children; // a dialog we started, and its job
std::set<std::string> g_started;         // jobs already handed to a dialog

void say(const std::string& line)
{
    std::fprintf(stderr, "save-as-orlix-pdf-agent: %s\n", line.c_str());
}

std::vector<std::string> entries(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        ::closedir(dir);
    }
    return names;
}

void removeTree(const std::string& folder)
{
    for (const std::string& name : entries(folder))
        ::unlink((folder + "/" + name).c_str());
    ::rmdir(folder.c_str());
}

// The one document in a job folder, or empty.
std::string jobFile(const std::string& job)
{
    for (const std::string& name : entries(job)) {
        struct stat st
        {
        };
        const std::string path = job + "/" + name;
        if (name[0] != '.' && ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            return path;
    }
    return {};
}

void startDialog(const std::string& name)
{
    // Forget the jobs that are gone, so a name CUPS gives again (its job numbers can start
    // over) is a new job.
    for (auto it = g_started.begin(); it != g_started.end();) {
        struct stat st
        {
        };
        it =
            ::lstat((g_folder + "/" + *it).c_str(), &st) == 0 ? std::next(it) : g_started.erase(it);
    }
    if (name.empty() || name[0] == '.' || !g_started.insert(name).second)
        return;
    const std::string file = jobFile(g_folder + "/" + name);
    if (file.empty())
        return;
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    sigset_t chld;
    sigemptyset(&chld);
    sigaddset(&chld, SIGCHLD);
    // The dialog waits for its editor: it must get SIGCHLD as usual, not our blocked one.
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &chld);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    const char* argv[] = {g_program.c_str(), "--print", file.c_str(), nullptr};
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, g_program.c_str(), nullptr, &attr,
                                 const_cast<char* const*>(argv), environ);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        say("cannot start " + g_program + ": " + std::strerror(rc));
        printqueue::RemovePrintJob(file, g_uid);
        return;
    }
    g_children[pid] = file;
}

void reapDialogs()
{
    int status = 0;
    pid_t pid;
    while ((pid = ::waitpid(-1, &status, WNOHANG)) > 0) {
        const auto it = g_children.find(pid);
        if (it == g_children.end())
            continue;
        // A dialog that ended normally removed its job itself (or kept it, when its PDF could
        // not be made), or handed it to the open dialog, which will. One that crashed left it
        // behind.
        if (WIFSIGNALED(status)) {
            say("the dialog for " + it->second + " ended by signal " +
                std::to_string(WTERMSIG(status)) + "; its job is removed");
            printqueue::RemovePrintJob(it->second, g_uid);
        }
        g_children.erase(it);
    }
}

// True while a dialog holds its single-instance lock: the jobs left here may be its own.
bool dialogRunning()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || runtime[0] != '/')
        return false;
    const std::string lock = std::string(runtime) + "/save-as-orlix-pdf.lock";
    // Closed on return, which lets our shared lock go at once.
    const files::UniqueFd fd(::open(lock.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd)
        return false;
    return ::flock(fd.get(), LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

// What an earlier session's run left: jobs whose dialog is gone, and half-written jobs whose
// backend has ended (their folder carries the backend's process id).
void removeLeftovers()
{
    const bool keepJobs = dialogRunning();
    for (const std::string& name : entries(g_folder)) {
        const std::string path = g_folder + "/" + name;
        if (name == printqueue::kAgentLockName)
            continue;
        if (name.rfind(".job-", 0) == 0) {
            const pid_t backend =
                static_cast<pid_t>(std::atol(name.substr(name.rfind('-') + 1).c_str()));
            if (backend <= 0 || (::kill(backend, 0) != 0 && errno == ESRCH))
                removeTree(path);
        } else if (!keepJobs) {
            say("removing a job left from an earlier run: " + name);
            removeTree(path);
        }
    }
}

std::string programBesideUs()
{
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (n <= 0)
        return "save-as-orlix-pdf";
    std::string path(self, static_cast<size_t>(n));
    return path.substr(0, path.rfind('/') + 1) + "save-as-orlix-pdf";
}
} // namespace

// The job folder in the user's session folder, made if need be; false after saying why not.
bool prepareJobFolder()
{
    const std::string session = printqueue::SessionFolder(g_uid);
    struct stat st
    {
    };
    if (::lstat(session.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != g_uid) {
        say("no session folder " + session + " of ours; there is nothing to watch");
        return false;
    }
    if (::mkdir(g_folder.c_str(), 0700) != 0 && errno != EEXIST) {
        say("cannot make " + g_folder + ": " + std::strerror(errno));
        return false;
    }
    if (::lstat(g_folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != g_uid) {
        say(g_folder + " is not a folder of ours");
        return false;
    }
    ::chmod(g_folder.c_str(), 0700);
    return true;
}

// The lock file an agent holds for its life, opened; -1 after saying why not.
int openAgentLock()
{
    const std::string lockPath = g_folder + "/" + printqueue::kAgentLockName;
    const int lock =
        ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    if (lock < 0)
        say("cannot open " + lockPath + ": " + std::strerror(errno));
    return lock;
}

// Reads the watch's events: a job moved into view gets its dialog; false once the folder has
// gone (the user logged out).
bool answerEvents(int watch)
{
    alignas(inotify_event) char buffer[16384];
    const ssize_t n = ::read(watch, buffer, sizeof(buffer));
    for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED))
            return false;
        if (event->mask & IN_Q_OVERFLOW) {
            for (const std::string& name : entries(g_folder))
                startDialog(name);
        } else if ((event->mask & IN_MOVED_TO) && (event->mask & IN_ISDIR) && event->len) {
            startDialog(event->name);
        }
    }
    return true;
}

// Waits for jobs and for dialogs that end, until the session's folder goes.
int watchJobs(int watch)
{
    sigset_t chld;
    sigemptyset(&chld);
    sigaddset(&chld, SIGCHLD);
    ::sigprocmask(SIG_BLOCK, &chld, nullptr);
    const int children = ::signalfd(-1, &chld, SFD_CLOEXEC | SFD_NONBLOCK);

    // Watching first, so a job that comes meanwhile is seen either here or as an event.
    removeLeftovers();
    for (const std::string& name : entries(g_folder))
        startDialog(name);
    for (;;) {
        pollfd fds[2] = {{watch, POLLIN, 0}, {children, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return 1;
        }
        if (fds[1].revents) {
            signalfd_siginfo info;
            while (::read(children, &info, sizeof(info)) > 0) {
            }
            reapDialogs();
        }
        if (fds[0].revents && !answerEvents(watch))
            return 0;
    }
}

int main(int argc, char* argv[])
{
    if (argc > 1) {
        const std::string arg = argv[1];
        const bool help = arg == "-h" || arg == "--help";
        std::fprintf(help ? stdout : stderr,
                     "Usage: save-as-orlix-pdf-agent\n"
                     "Shows the Save As Orlix PDF dialog for every document printed to the\n"
                     "\"Save As Orlix PDF\" printer. Started with the desktop session.\n");
        return help ? 0 : 2;
    }
    g_program = programBesideUs();
    g_folder = printqueue::JobFolder(g_uid);
    if (!prepareJobFolder())
        return 1;
    const int lock = openAgentLock();
    if (lock < 0)
        return 1;
    // One agent per user: a second session of the same user shares the folder.
    if (::flock(lock, LOCK_EX | LOCK_NB) != 0)
        return 0;
    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (watch < 0 || ::inotify_add_watch(watch, g_folder.c_str(),
                                         IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF) < 0) {
        say("cannot watch " + g_folder + ": " + std::strerror(errno));
        return 1;
    }
    return watchJobs(watch);
}
