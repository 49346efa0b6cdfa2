// What every test needs: a private home with XDG folders, scripted panels and alerts, the log
// lines, and a program end that is observed instead of carried out.
#pragma once

#include "platform/Platform.h"
#include "request/Request.h"

#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <string>
#include <vector>

namespace testsupport {

// The existing-file policy at a place in the dialog's list; nothing for a place outside it.
std::optional<request::ExistingFile> policyAt(int listIndex);

using platform::Path;

class Sandbox
{
public:
    // Points HOME, XDG_CONFIG_HOME, XDG_DATA_HOME and XDG_RUNTIME_DIR into a new temporary folder,
    // creates Documents, and scripts every panel and alert.
    Sandbox();
    ~Sandbox();
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    Path root() const;
    Path home() const;
    Path documents() const;
    Path configHome() const;
    Path dataHome() const;
    Path userPresetDir() const;
    Path defaultsFile() const;
    // A folder or file below the sandbox, created with its parents.
    Path makeDir(const std::string& relative) const;
    Path makeFile(const std::string& relative, const std::string& content = "x") const;

    QStringList logLines;
    int terminations = 0;

private:
    QTemporaryDir m_dir;
    std::vector<std::pair<std::string, std::string>> m_savedEnv;
};

// A small file system mounted at a folder, which a test fills up. Only root may mount one;
// elsewhere mounted() is false and the test skips.
class FullDisk
{
public:
    explicit FullDisk(const Path& where);
    ~FullDisk();
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;
    bool mounted() const { return m_mounted; }
    // Takes what room is left, after the test has laid out its files, in a file ".filler".
    void fill() const;

private:
    Path m_where;
    bool m_mounted = false;
};

std::string readFile(const Path& path);
// What `run` writes on standard error, the descriptor itself, so that a library's own prints
// count too; `file` holds it meanwhile.
std::string standardErrorOf(const std::function<void()>& run, const Path& file);
void writeFile(const Path& path, const std::string& content);
// The arguments record-args saved, split at the NUL bytes.
std::vector<std::string> readRecordedArguments(const Path& recordFile);

// The build's data folder, with the real presets, images and translations.
Path buildDataDirectory();

} // namespace testsupport
