// The print road's shared ground: where a print job waits for its user, what it is called, and
// which files the dialog may take as its own. The CUPS backend writes a job, as the job's user,
// into /run/user/<uid>/save-as-orlix-pdf-print/<job>/<title>.pdf; the agent in the user's
// session starts the dialog on it; the dialog removes it when it ends. No Qt here: the backend
// and the agent are small programs of their own.
#pragma once

#include <string>
#include <sys/types.h>

namespace printqueue {

// The per-user folder that exists only while the user has a session (systemd-logind and
// elogind make it at login and remove it at logout).
std::string SessionFolder(uid_t uid);
// The folder the jobs wait in, inside the session folder; private to the user (0700).
std::string JobFolder(uid_t uid);
constexpr char kJobFolderName[] = "save-as-orlix-pdf-print";
// Held (flock, exclusive) by the agent for as long as it runs; the backend refuses a job that
// nobody would pick up.
constexpr char kAgentLockName[] = ".agent.lock";

// What one user may have waiting: a job is at most this large (and no larger than the free space
// of the session folder), and at most this many jobs wait for the dialog at once.
constexpr long long kMaxJobBytes = 2LL << 30;
constexpr int kMaxWaitingJobs = 20;

// The job's title made into a file name without the ".pdf": no "/", no control characters
// (bidirectional ones dropped), no ";" (so no key of the editor's request can appear in it),
// bytes that are not UTF-8 replaced,
// no leading "." or "-", the application's own extension (".odt") dropped, Samba's
// "smbprn.00000012 " prefix dropped, at most kMaxTitleBytes bytes cut at a character's
// boundary; `fallback` when nothing is left.
constexpr size_t kMaxTitleBytes = 200;
std::string SafeJobTitle(const std::string& title, const std::string& fallback = "Document");

// True when `path` is a job file that the print road made for this user:
// JobFolder(uid)/<job>/<name>, with plain components. Only such files are removed by the
// dialog; a file given with --print by hand stays where it is.
bool IsPrintJobFile(const std::string& path, uid_t uid);
// Removes such a job file and its job folder (when empty). True when nothing of it remains.
bool RemovePrintJob(const std::string& path, uid_t uid);

// Tests put the session folders under a folder of their own instead of /run/user.
void SetSessionRootForTesting(const std::string& root);

} // namespace printqueue
