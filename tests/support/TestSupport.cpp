/*
 * Gives a test a world of its own. A Sandbox points the environment and the platform's
 * process-wide hooks at a temporary folder when it is built and undoes this when it is destroyed,
 * so two of them must not overlap: the end of one would clear the hooks of the other. The
 * remaining helpers read and write files, capture standard error and provide a small file system
 * that can be filled up.
 */
#include "support/TestSupport.h"

#include "destination/SetAside.h"
#include "files/UniqueFd.h"
#include "handoff/EditorRequest.h"

#include <QtTest>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <ftw.h>
#include <sstream>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

// The list counts from 0 and the policy numbers from 1, so index 0 asks for number 1. Rejecting a
// number out of range is left to ExistingFileFromNumber().
std::optional<request::ExistingFile> policyAt(int listIndex)
{
    return request::ExistingFileFromNumber(listIndex + 1);
}

namespace {
// The destructor restores just these names, so a variable newly set in the constructor has to be
// added here too.
const char* const kVariables[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"};

// A fixture that cannot be laid out would make every check after it meaningless.
void makeFolder(const Path& path)
{
    if (const auto made = platform::createDirectoryWithIntermediates(path); !made)
        qFatal("%s", qPrintable(platform::loggedText(made.failure())));
}
} // namespace

Sandbox::Sandbox()
{
    QVERIFY2(m_dir.isValid(), "cannot create a temporary folder");
    for (const char* name : kVariables) {
        const char* old = std::getenv(name);
        // "\x01" marks a variable that was not set, so the destructor can tell it from one that
        // was set but empty.
        m_savedEnv.emplace_back(name, old ? old : "\x01");
    }
    ::setenv("HOME", home().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", configHome().c_str(), 1);
    ::setenv("XDG_DATA_HOME", dataHome().c_str(), 1);
    const Path runtime = makeDir("run");
    ::chmod(runtime.c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    makeDir("home/Documents");
    // Comes after the variables are set, so that the defaults are looked up in the sandbox and not
    // in the real home.
    platform::UserDefaults::standard().reload();
    platform::resetScript();
    platform::script().active = true;
    // This hook and the terminate hook hold a pointer to this object, so the destructor has to
    // clear them.
    platform::setLogSinkForTesting([this](const QString& line) { logLines.append(line); });
    platform::resetTerminateForTesting();
    platform::setTerminateHookForTesting([this] { ++terminations; });
    platform::setResourcesDirectoryForTesting(buildDataDirectory());
    handoff::setEditorPathForTesting(SAOP_RECORDER);
}

namespace {
// Qt cannot remove names that are not UTF-8, and a test may leave folders read-only; the
// sandbox is emptied with plain POSIX calls first.
void removeTree(const Path& root)
{
    ::nftw(
        root.c_str(),
        [](const char* path, const struct stat* st, int type, FTW*) {
            // Entries cannot be removed from a folder without write permission, so the owner gets
            // full rights first. The second walk goes depth first, emptying a folder before
            // removing it. FTW_PHYS keeps both walks from following links out of the sandbox.
            if (type == FTW_D || type == FTW_DNR)
                ::chmod(path, (st->st_mode & 07777) | S_IRWXU);
            // Anything but 0 would stop the walk at this entry.
            return 0;
        },
        32, FTW_PHYS);
    ::nftw(
        root.c_str(),
        [](const char* path, const struct stat*, int, FTW*) { return ::remove(path), 0; }, 32,
        FTW_DEPTH | FTW_PHYS);
}
} // namespace

Sandbox::~Sandbox()
{
    // Whatever a test set aside and left unsettled goes back before its folders go.
    destination::SettlePendingSetAsides();
    removeTree(root());
    for (const auto& [name, value] : m_savedEnv) {
        if (value == "\x01")
            ::unsetenv(name.c_str());
        else
            ::setenv(name.c_str(), value.c_str(), 1);
    }
    platform::resetScript();
    platform::setLogSinkForTesting({});
    platform::setTerminateHookForTesting({});
    platform::resetTerminateForTesting();
    platform::setResourcesDirectoryForTesting({});
    handoff::setEditorPathForTesting({});
    // Reloaded only once the old variables are back, so no value from the sandbox lives on.
    platform::UserDefaults::standard().reload();
}

Path Sandbox::root() const
{
    return platform::fromDisplay(m_dir.path());
}

Path Sandbox::home() const
{
    return root() + "/home";
}

Path Sandbox::documents() const
{
    return home() + "/Documents";
}

Path Sandbox::configHome() const
{
    return root() + "/config";
}

Path Sandbox::dataHome() const
{
    return root() + "/data";
}

Path Sandbox::userPresetDir() const
{
    return dataHome() + "/Orlix Software/Pressline/VN/SettingTemplate";
}

Path Sandbox::defaultsFile() const
{
    return configHome() + "/save-as-orlix-pdf/defaults.json";
}

Path Sandbox::makeDir(const std::string& relative) const
{
    const Path path = root() + "/" + relative;
    makeFolder(path);
    return path;
}

Path Sandbox::makeFile(const std::string& relative, const std::string& content) const
{
    const Path path = root() + "/" + relative;
    makeFolder(files::FolderOf(path));
    writeFile(path, content);
    return path;
}

FullDisk::FullDisk(const Path& where) : m_where(where)
{
    makeFolder(where);
    // Without root the mount is not even tried. It can fail for root too, and then m_mounted stays
    // false.
    m_mounted =
        ::geteuid() == 0 && ::mount("tmpfs", where.c_str(), "tmpfs", 0, "size=256k,mode=0755") == 0;
}

FullDisk::~FullDisk()
{
    if (m_mounted)
        ::umount2(m_where.c_str(), MNT_DETACH);
}

void FullDisk::fill() const
{
    const files::UniqueFile f(std::fopen((m_where + "/.filler").c_str(), "wb"));
    const std::string block(4096, 'f');
    // Flushing after each block makes a full disk show at once instead of hiding in the buffer;
    // 256k holds at most 64 such blocks. Call this only when mounted() is true, or it fills the
    // real disk.
    while (f && std::fwrite(block.data(), 1, block.size(), f.get()) == block.size() &&
           std::fflush(f.get()) == 0) {
    }
}

std::string readFile(const Path& path)
{
    // A missing file reads as "", the same as an empty one.
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string standardErrorOf(const std::function<void()>& run, const Path& file)
{
    // Flushed before the switch and again after run(), so that text buffered earlier stays out of
    // the file and all of run()'s gets in.
    std::fflush(stderr);
    const files::UniqueFd saved(::dup(2));
    files::UniqueFd capture(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600));
    ::dup2(capture.get(), 2);
    // Descriptor 2 is now a copy of its own, so the extra one can be closed.
    capture.reset();
    run();
    std::fflush(stderr);
    ::dup2(saved.get(), 2);
    return readFile(file);
}

void writeFile(const Path& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

std::vector<std::string> readRecordedArguments(const Path& recordFile)
{
    const std::string data = readFile(recordFile);
    std::vector<std::string> args;
    size_t start = 0;
    for (size_t i = 0; i < data.size(); ++i) {
        // A NUL ends an argument, so "a", NUL, NUL gives "a" and "". Bytes after the last NUL are
        // dropped.
        if (data[i] == '\0') {
            args.push_back(data.substr(start, i - start));
            start = i + 1;
        }
    }
    return args;
}

Path buildDataDirectory()
{
    return Path(SAOP_BINARY_DIR) + "/" + SAOP_DATA_SUBDIR;
}

} // namespace testsupport
