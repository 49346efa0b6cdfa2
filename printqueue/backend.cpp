// The CUPS backend of the "Save As Orlix PDF" queue. CUPS runs it as root (it is installed with
// mode 0700 for that); it takes the job's user only as CUPS authenticated it, drops to that user
// before it touches any path the user can write, and leaves the job, named after its title, in
// the user's private job folder, where the agent in the user's session picks it up. A job that
// no session would show, of a user nobody vouched for, too large, or beyond the number of jobs
// one user may have waiting, is cancelled with a message, and nothing is written.
//
// Its messages are the job's state message, which print dialogs and printer panels show, so they
// speak the job's language: CUPS passes it in LANG, taken from the language the printing program
// ran in. The German ones come from the program's catalogue, compiled into the backend, so that
// it reads no file for them while it is root.
#include "files/UniqueFd.h"
#include "printqueue/PrintJob.h"

#include <QLocale>
#include <QString>
#include <QTranslator>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <initializer_list>
#include <optional>
#include <pwd.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {
// The exit codes of cups/backend.h. CANCEL ends only this job; FAILED follows the queue's error
// policy (the queue is made with abort-job); STOP stops the queue, for an installation fault.
constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kStop = 4;
constexpr int kCancel = 5;

volatile std::sig_atomic_t g_cancelled = 0;

void onTerminate(int)
{
    g_cancelled = 1;
}

constexpr char kContext[] = "SaveAsOrlixPDF";

// The catalogue of the job's language; empty for a language the program does not speak.
const QTranslator& catalogue()
{
    static QTranslator translator;
    static const bool loaded = [] {
        const char* language = std::getenv("LANG");
        return translator.load(QLocale(QString::fromUtf8(language && *language ? language : "C")),
                               QStringLiteral("save-as-orlix-pdf"), QStringLiteral("_"),
                               QStringLiteral(":/translations"));
    }();
    static_cast<void>(loaded);
    return translator;
}

// A sentence in the job's language, each "%@" filled in turn with the next argument.
std::string say(const char* key, std::initializer_list<std::string> args = {})
{
    QString text = catalogue().translate(kContext, key);
    if (text.isEmpty())
        text = QString::fromUtf8(key);
    std::string out;
    auto next = args.begin();
    const std::string utf8 = text.toStdString();
    for (size_t i = 0; i < utf8.size(); ++i) {
        if (utf8[i] == '%' && i + 1 < utf8.size() && utf8[i + 1] == '@') {
            if (next != args.end())
                out += *next++;
            ++i;
        } else {
            out += utf8[i];
        }
    }
    return out;
}

int refuse(int status, const std::string& message)
{
    std::fprintf(stderr, "ERROR: %s\n", message.c_str());
    return status;
}

std::string digitsOnly(const char* text)
{
    std::string out;
    for (const char* p = text; *p; ++p) {
        if (*p >= '0' && *p <= '9')
            out += *p;
    }
    return out.empty() ? std::string("0") : out.substr(0, 18);
}

// The host a job came from, as CUPS lists it among the job's options ("localhost" for this
// computer); empty when it is not listed.
std::string originatingHost(const std::string& options)
{
    const std::string key = "job-originating-host-name=";
    for (size_t at = options.find(key); at != std::string::npos; at = options.find(key, at + 1)) {
        if (at > 0 && options[at - 1] != ' ')
            continue;
        const size_t from = at + key.size();
        return options.substr(from, options.find(' ', from) - from);
    }
    return {};
}

// CUPS takes a job's user name from the client unless it authenticated the client; then it
// names the user it verified (locally by the socket's peer credentials) in AUTH_USERNAME, which
// it sets for nothing else while the queue asks no authentication data of its own.
bool userIsAuthenticated(const std::string& user)
{
    const char* verified = std::getenv("AUTH_USERNAME");
    const char* required = std::getenv("AUTH_INFO_REQUIRED");
    return verified && user == verified && (!required || std::strcmp(required, "none") == 0);
}

// The jobs waiting in the job folder (each in a folder of its own; hidden ones are being
// written).
int waitingJobs(int jobsFd)
{
    files::UniqueFd fd(::dup(jobsFd));
    DIR* dir = fd ? ::fdopendir(fd.get()) : nullptr;
    if (!dir)
        return 0;
    static_cast<void>(fd.release()); // the listing owns it now
    int count = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] != '.')
            ++count;
    }
    ::closedir(dir);
    return count;
}

std::string inMegabytes(long long bytes)
{
    return std::to_string((bytes + (1 << 20) - 1) >> 20) + " MB";
}

bool isThisComputer(const std::string& host)
{
    return host.empty() || host == "localhost" || host == "::1" || host == "[::1]" ||
           host.rfind("127.", 0) == 0;
}

bool writeAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR && !g_cancelled)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Copies the job into `out`; the number of bytes, or -1 with errno set (EFBIG when the job is
// larger than `limit`).
long long copyJob(int in, int out, long long limit)
{
    long long total = 0;
    char buffer[65536];
    for (;;) {
        if (g_cancelled) {
            errno = ECANCELED;
            return -1;
        }
        const ssize_t n = ::read(in, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            return total;
        if (n > limit - total) {
            errno = EFBIG;
            return -1;
        }
        if (!writeAll(out, buffer, static_cast<size_t>(n)))
            return -1;
        total += n;
    }
}
// What a step answers: the backend's exit code once it has said why the job goes no further,
// or nothing when the job goes on.
using Refusal = std::optional<int>;

// The user a job goes to, and the session folder it is left in.
struct Owner
{
    std::string name;
    uid_t uid = 0;
    gid_t gid = 0;
    std::string session;
};

Refusal noSession(const Owner& owner)
{
    return refuse(kCancel, say(QT_TRANSLATE_NOOP("SaveAsOrlixPDF",
                                                 "%@ is not logged in on this computer, so there "
                                                 "is no session to show the dialog in; the job "
                                                 "was not saved."),
                               {owner.name}));
}

// The job's user as CUPS verified it, with an account and a session here, or why not.
Refusal findOwner(const std::string& user, const std::string& options, Owner* owner)
{
    // A user name from another computer names nobody here: it could be anyone's.
    const std::string host = originatingHost(options);
    if (!isThisComputer(host))
        return refuse(kCancel,
                      say(QT_TRANSLATE_NOOP("SaveAsOrlixPDF",
                                            "The job came from another computer (%@); Save As "
                                            "Orlix PDF takes jobs of this computer's users only, "
                                            "and the job was not saved."),
                          {host}));
    // The name a client claims could be anyone's: the job goes only to the user CUPS verified.
    if (!userIsAuthenticated(user))
        return refuse(kCancel,
                      say(QT_TRANSLATE_NOOP("SaveAsOrlixPDF",
                                            "CUPS did not authenticate the user who printed the "
                                            "job, so it could be anyone's; the job was not saved. "
                                            "(The printer must require authentication: run "
                                            "print-queue install again.)")));
    const passwd* pw = user.empty() ? nullptr : ::getpwnam(user.c_str());
    if (!pw)
        return refuse(kCancel, say(QT_TRANSLATE_NOOP("SaveAsOrlixPDF",
                                                     "The job's user \"%@\" has no account on this "
                                                     "computer; the job was not saved."),
                                   {user}));
    *owner = {pw->pw_name, pw->pw_uid, pw->pw_gid, printqueue::SessionFolder(pw->pw_uid)};
    // The session folder is the user's own, made at login; a link or another owner's folder
    // is no session of theirs.
    struct stat st
    {
    };
    if (::lstat(owner->session.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        st.st_uid != owner->uid)
        return noSession(*owner);
    return std::nullopt;
}

// Drops root for good before anything the user can write is touched.
Refusal becomeOwner(const Owner& owner)
{
    if (::geteuid() == 0) {
        if (::initgroups(owner.name.c_str(), owner.gid) != 0 || ::setgid(owner.gid) != 0 ||
            ::setuid(owner.uid) != 0)
            return refuse(kFailed, "Cannot become " + owner.name + ": " + std::strerror(errno));
        if (owner.uid != 0 && (::setuid(0) == 0 || ::seteuid(0) == 0))
            return refuse(kFailed, "Could become root again after dropping to " + owner.name);
    } else if (::geteuid() != owner.uid) {
        return refuse(kStop, "The backend runs as another user, so it cannot save the job as " +
                                 owner.name + ": install it owned by root with mode 0700.");
    }
    return std::nullopt;
}

// The user's job folder, opened, when an agent watches it and it has room for one more job.
Refusal openJobFolder(const Owner& owner, int* jobsFd)
{
    const std::string& session = owner.session;
    const files::UniqueFd sessionFd(
        ::open(session.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!sessionFd)
        return noSession(owner);
    if (::mkdirat(sessionFd.get(), printqueue::kJobFolderName, 0700) != 0 && errno != EEXIST)
        return refuse(kFailed,
                      "Cannot make the job folder in " + session + ": " + std::strerror(errno));
    *jobsFd = ::openat(sessionFd.get(), printqueue::kJobFolderName,
                       O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st
    {
    };
    if (*jobsFd < 0 || ::fstat(*jobsFd, &st) != 0 || st.st_uid != owner.uid)
        return refuse(kFailed,
                      "The job folder in " + session + " is not " + owner.name + "'s own.");
    if ((st.st_mode & 077) != 0)
        ::fchmod(*jobsFd, 0700);

    // The agent holds this lock while it watches; without it nothing would show the job.
    const files::UniqueFd agentLock(
        ::openat(*jobsFd, printqueue::kAgentLockName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!agentLock || ::flock(agentLock.get(), LOCK_SH | LOCK_NB) == 0)
        return refuse(kCancel,
                      say(QT_TRANSLATE_NOOP("SaveAsOrlixPDF",
                                            "Save As Orlix PDF does not run in %@'s session (log "
                                            "in again, or start save-as-orlix-pdf-agent); the job "
                                            "was not saved."),
                          {owner.name}));

    // What one user may queue for the dialog is bounded: the jobs live in the session folder,
    // which is small and which the whole session needs.
    if (waitingJobs(*jobsFd) >= printqueue::kMaxWaitingJobs)
        return refuse(kCancel,
                      say(QT_TRANSLATE_NOOP("SaveAsOrlixPDF",
                                            "%@ printed documents already wait for %@ in Save As "
                                            "Orlix PDF; save or cancel them first. The job was "
                                            "not saved."),
                          {std::to_string(printqueue::kMaxWaitingJobs), owner.name}));
    return std::nullopt;
}

// The most a job may be: the cap, or the free space of the folder it goes to if that is less.
long long jobLimit(int jobsFd)
{
    struct statvfs space
    {
    };
    long long limit = printqueue::kMaxJobBytes;
    if (::fstatvfs(jobsFd, &space) == 0)
        limit = std::min(limit, static_cast<long long>(space.f_bavail) *
                                    static_cast<long long>(space.f_frsize));
    return limit;
}

// Writes the job into `fileName` in a hidden folder of its own (`partial`), so the agent never
// sees half a job; on failure nothing is left and the refusal says why.
Refusal writeHidden(int input, int jobsFd, const std::string& partial, const std::string& fileName,
                    const Owner& owner)
{
    const long long limit = jobLimit(jobsFd);
    if (::mkdirat(jobsFd, partial.c_str(), 0700) != 0)
        return refuse(kFailed, std::string("Cannot save the job: ") + std::strerror(errno));
    const files::UniqueFd partialFd(
        ::openat(jobsFd, partial.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    files::UniqueFd out(!partialFd
                            ? -1
                            : ::openat(partialFd.get(), fileName.c_str(),
                                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    const long long size = !out ? -1 : copyJob(input, out.get(), limit);
    const int copyError = errno;
    // A write the disk refused can show only at close.
    const bool closed = out && out.closeChecked() == 0;
    if (size > 0 && closed)
        return std::nullopt;
    if (partialFd)
        ::unlinkat(partialFd.get(), fileName.c_str(), 0);
    ::unlinkat(jobsFd, partial.c_str(), AT_REMOVEDIR);
    if (g_cancelled)
        return kOk;
    if (size == 0)
        return refuse(kCancel, say(QT_TRANSLATE_NOOP("SaveAsOrlixPDF",
                                                     "The job is empty; nothing was saved.")));
    if (copyError == EFBIG || copyError == ENOSPC)
        return refuse(kCancel,
                      say(QT_TRANSLATE_NOOP("SaveAsOrlixPDF",
                                            "The job is larger than Save As Orlix PDF takes "
                                            "(at most %@, the free space in %@ or 2 GB); "
                                            "the job was not saved."),
                          {inMegabytes(limit), owner.session}));
    return refuse(kFailed, std::string("Cannot save the job in ") + owner.session + ": " +
                               std::strerror(copyError));
}

// Moves the written job into view whole, under the job's number: a folder per job keeps two
// jobs of the same title apart.
Refusal moveIntoView(int jobsFd, const std::string& partial, const std::string& fileName,
                     const std::string& jobId)
{
    std::string final = "job-" + jobId;
    if (::renameat(jobsFd, partial.c_str(), jobsFd, final.c_str()) == 0)
        return std::nullopt;
    // The same job again (CUPS retries a job): a name of its own.
    final += "-" + std::to_string(::getpid());
    if (::renameat(jobsFd, partial.c_str(), jobsFd, final.c_str()) == 0)
        return std::nullopt;
    const int error = errno;
    ::unlinkat(jobsFd, (partial + "/" + fileName).c_str(), 0);
    ::unlinkat(jobsFd, partial.c_str(), AT_REMOVEDIR);
    return refuse(kFailed, std::string("Cannot save the job: ") + std::strerror(error));
}

void prepareProcess()
{
    struct sigaction action
    {
    };
    action.sa_handler = onTerminate; // CUPS cancels a job with SIGTERM
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    ::umask(077);
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc == 1) {
        // Discovery: what lpinfo -v and the printer set-up tools list.
        std::puts("direct save-as-orlix-pdf:/ \"Save As Orlix PDF\" \"Save As Orlix PDF (the "
                  "dialog, in your session)\" \"MFG:Orlix Software;MDL:Save As Orlix PDF;\" \"\"");
        return kOk;
    }
    if (argc < 6 || argc > 7) {
        std::fprintf(stderr, "Usage: %s job-id user title copies options [file]\n", argv[0]);
        return kFailed;
    }
    prepareProcess();
    const std::string jobId = digitsOnly(argv[1]);
    // The job's file is in CUPS's spool, which the user may not read: opened before the drop.
    int input = STDIN_FILENO;
    if (argc == 7) {
        input = ::open(argv[6], O_RDONLY | O_CLOEXEC | O_NOCTTY);
        if (input < 0)
            return refuse(kFailed, std::string("Cannot read the job: ") + std::strerror(errno));
    }
    Owner owner;
    int jobsFd = -1;
    const std::string partial = ".job-" + jobId + "-" + std::to_string(::getpid());
    const std::string fileName = printqueue::SafeJobTitle(argv[3]) + ".pdf";
    if (Refusal refused = findOwner(argv[2], argv[5], &owner))
        return *refused;
    if (Refusal refused = becomeOwner(owner))
        return *refused;
    if (Refusal refused = openJobFolder(owner, &jobsFd))
        return *refused;
    if (Refusal refused = writeHidden(input, jobsFd, partial, fileName, owner))
        return *refused;
    if (Refusal refused = moveIntoView(jobsFd, partial, fileName, jobId))
        return *refused;
    std::fprintf(
        stderr, "INFO: %s\n",
        say(QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Handed to Save As Orlix PDF in %@'s session"),
            {owner.name})
            .c_str());
    return kOk;
}
