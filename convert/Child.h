// A child process started from an argument vector (never a shell), its standard output read line
// by line while it runs, its standard error kept for the message, and a cancel that ends it.
#pragma once

#include "platform/Failure.h"

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace convert {

// AddressSanitizer maps terabytes of shadow memory and grows its own heap in ways no memory
// limit of ours allows for: in such a build the converter's own memory bounds (its heap, the
// bounded reading's address space) are left off. The engines are not built with it and keep
// theirs.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kUnderAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kUnderAddressSanitizer = true;
#else
inline constexpr bool kUnderAddressSanitizer = false;
#endif
#else
inline constexpr bool kUnderAddressSanitizer = false;
#endif

// How a child that was started ended.
struct ChildEnding
{
    bool cancelled = false;
    bool signalled = false; // ended by a signal it did not ask for (a crash, a limit)
    int signal = 0;         // which one
    int exitCode = -1;
    std::string standardError; // its last 64 KiB
};

// Whether RunChild's failure says that the program is not there at all (not installed), rather
// than that it could not be started.
bool ProgramMissing(const platform::Failure& failure);

struct ChildSetup
{
    // The child's whole environment ("NAME=value" entries); the parent's when not given.
    std::optional<std::vector<std::string>> environment;
    // Limits on its address space and processor time; 0 for none. A lower limit the converter
    // itself runs under is kept.
    unsigned long long memoryBytes = 0;
    unsigned long cpuSeconds = 0;
    // A Landlock ruleset (LandlockRules) the child is confined by from exec on; -1 for none.
    int landlockRuleset = -1;
    // A descriptor of ours the child reads as its standard input; /dev/null when -1.
    int standardInput = -1;
    // Whether a converter stopped by a signal asks this child to end first, so that it removes
    // its own files: the engines. A child that writes nothing runs beside them unnamed.
    bool endsWithConverter = true;
};

// argv[0] is looked up in PATH when it holds no "/". The child gets descriptors 0-2 alone, runs
// in a process group of its own (a cancel reaches all it starts), and is killed when the thread
// that started it ends, so it never outlives a converter that was killed. A child that cannot be
// started is a failure with the system's words.
platform::Expected<ChildEnding>
RunChild(const std::vector<std::string>& argv, const std::atomic<bool>& cancel,
         const std::function<void(const std::string& line)>& onOutputLine = {},
         const ChildSetup& setup = {});

// Files and folders to remove, and the child to end, if the converter itself is stopped by a
// signal (SIGTERM, SIGINT, SIGHUP) while it works. Removal is by path, so nothing of the
// user's is ever registered here: only our own temporary files.
void InstallCleanupOnSignals();

// Bounds for the converter process itself, whose qpdf steps an engine's bounds do not cover: 2
// GiB of heap (a 2,000-page insert takes 43 MiB, a document with a 50 MB title under 300) and
// ten minutes of its own processor time. Memory beyond that fails as an allocation, which a
// conversion reports as running out of memory; the time limit ends the converter, saying so on
// standard error, its own files removed. Lifted again, to what they were, before the converter
// starts the user's PDF application or the notice's waiter, which would inherit them.
void BoundConverter();
void LiftConverterBounds();
void RegisterTemporary(const std::string& path);
void UnregisterTemporary(const std::string& path);

} // namespace convert
