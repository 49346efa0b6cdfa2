// A child process started from an argument vector (never a shell), its standard output read line
// by line while it runs, its standard error kept for the message, and a cancel that ends it.
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace convert {

struct ChildResult
{
    bool started = false;
    bool cancelled = false;
    bool signalled = false; // ended by a signal it did not ask for (a crash)
    int exitCode = -1;
    std::string standardError; // its last 64 KiB
    int startErrno = 0;
};

// argv[0] is looked up in PATH when it holds no "/". The child gets descriptors 0-2 alone, and
// `environment` ("NAME=value" entries) as its whole environment when one is given.
ChildResult RunChild(const std::vector<std::string>& argv, const std::atomic<bool>& cancel,
                     const std::function<void(const std::string& line)>& onOutputLine = {},
                     const std::optional<std::vector<std::string>>& environment = std::nullopt);

// Files and folders to remove, and the child to end, if the converter itself is stopped by a
// signal (SIGTERM, SIGINT, SIGHUP) while it works. Removal is by path, so nothing of the
// user's is ever registered here: only our own temporary files.
void InstallCleanupOnSignals();
void RegisterTemporary(const std::string& path);
void UnregisterTemporary(const std::string& path);

} // namespace convert
