#include "convert/ViewResult.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace convert {

namespace {

constexpr const char* kOwnEntry = "save-as-orlix-pdf.desktop";
constexpr const char* kPdfType = "application/pdf";

std::string env(const char* name, const std::string& fallback)
{
    const char* v = std::getenv(name);
    return v && *v ? std::string(v) : fallback;
}

std::vector<std::string> split(const std::string& text, char sep)
{
    std::vector<std::string> out;
    std::string item;
    std::istringstream in(text);
    while (std::getline(in, item, sep)) {
        if (!item.empty())
            out.push_back(item);
    }
    return out;
}

std::string home()
{
    return env("HOME", "/");
}

std::vector<std::string> configDirs()
{
    std::vector<std::string> dirs = {env("XDG_CONFIG_HOME", home() + "/.config")};
    for (const std::string& d : split(env("XDG_CONFIG_DIRS", "/etc/xdg"), ':'))
        dirs.push_back(d);
    return dirs;
}

std::vector<std::string> applicationDirs()
{
    std::vector<std::string> dirs = {env("XDG_DATA_HOME", home() + "/.local/share") +
                                     "/applications"};
    for (const std::string& d : split(env("XDG_DATA_DIRS", "/usr/local/share:/usr/share"), ':'))
        dirs.push_back(d + "/applications");
    return dirs;
}

// The values of `key` for application/pdf in a group of an ini-like file.
std::vector<std::string> listed(const std::string& file, const std::string& group)
{
    std::ifstream in(file);
    std::string line;
    bool inGroup = false;
    std::vector<std::string> out;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '[') {
            inGroup = line == "[" + group + "]";
            continue;
        }
        if (!inGroup)
            continue;
        const auto eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        std::string key = line.substr(0, eq);
        key.erase(key.find_last_not_of(" \t") + 1);
        if (key == kPdfType) {
            for (std::string& v : split(line.substr(eq + 1), ';')) {
                v.erase(0, v.find_first_not_of(" \t"));
                out.push_back(v);
            }
        }
    }
    return out;
}

// An entry id ("vendor-app.desktop") to its file: "-" may stand for a sub-folder.
std::string entryFile(const std::string& id)
{
    for (const std::string& dir : applicationDirs()) {
        std::string candidate = dir + "/" + id;
        struct stat st
        {
        };
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            return candidate;
        std::string nested = id;
        std::replace(nested.begin(), nested.end(), '-', '/');
        candidate = dir + "/" + nested;
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            return candidate;
    }
    return {};
}

std::string entryValue(const std::string& file, const std::string& key)
{
    std::ifstream in(file);
    std::string line;
    bool inEntry = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '[') {
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        if (inEntry && line.compare(0, key.size() + 1, key + "=") == 0)
            return line.substr(key.size() + 1);
    }
    return {};
}

bool spawnDetached(const std::vector<std::string>& args)
{
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (std::string& a : copy)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // A new session, so that the viewer outlives the converter and the dialog that waits on it.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    return rc == 0;
}

} // namespace

std::vector<std::string> PdfApplications()
{
    std::vector<std::string> ordered;
    std::set<std::string> removed;
    const auto add = [&](const std::string& id) {
        if (id != kOwnEntry && !removed.count(id) &&
            std::find(ordered.begin(), ordered.end(), id) == ordered.end())
            ordered.push_back(id);
    };
    std::vector<std::string> lists;
    for (const std::string& d : configDirs())
        lists.push_back(d + "/mimeapps.list");
    for (const std::string& d : applicationDirs())
        lists.push_back(d + "/mimeapps.list");
    for (const std::string& f : lists) {
        for (const std::string& id : listed(f, "Default Applications"))
            add(id);
    }
    for (const std::string& f : lists) {
        for (const std::string& id : listed(f, "Removed Associations"))
            removed.insert(id);
        for (const std::string& id : listed(f, "Added Associations"))
            add(id);
    }
    for (const std::string& d : applicationDirs()) {
        for (const std::string& id : listed(d + "/mimeinfo.cache", "MIME Cache"))
            add(id);
    }
    std::vector<std::string> usable;
    for (const std::string& id : ordered) {
        if (!entryFile(id).empty())
            usable.push_back(id);
    }
    return usable;
}

std::vector<std::string> ExecArguments(const std::string& execLine, const std::string& file)
{
    // Split by the desktop entry quoting rules, then expand the field codes.
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    bool quoted = false;
    for (std::size_t i = 0; i < execLine.size(); ++i) {
        const char c = execLine[i];
        if (quoted) {
            if (c == '\\' && i + 1 < execLine.size()) {
                word += execLine[++i];
            } else if (c == '"') {
                quoted = false;
            } else {
                word += c;
            }
        } else if (c == '"') {
            quoted = true;
            inWord = true;
        } else if (c == ' ' || c == '\t') {
            if (inWord)
                words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words.push_back(word);

    std::vector<std::string> args;
    bool fileGiven = false;
    for (const std::string& w : words) {
        if (w == "%f" || w == "%F" || w == "%u" || w == "%U") {
            if (!fileGiven)
                args.push_back(file);
            fileGiven = true;
            continue;
        }
        if (w == "%i" || w == "%c" || w == "%k")
            continue;
        std::string out;
        for (std::size_t i = 0; i < w.size(); ++i) {
            if (w[i] == '%' && i + 1 < w.size()) {
                if (w[i + 1] == '%')
                    out += '%';
                ++i;
            } else {
                out += w[i];
            }
        }
        args.push_back(out);
    }
    if (!args.empty() && !fileGiven)
        args.push_back(file);
    return args;
}

bool OpenPdf(const std::string& path)
{
    for (const std::string& id : PdfApplications()) {
        const std::string file = entryFile(id);
        if (entryValue(file, "Hidden") == "true")
            continue;
        const std::vector<std::string> args = ExecArguments(entryValue(file, "Exec"), path);
        // An entry of another name that still starts this program would only open the dialog.
        if (!args.empty() &&
            args.front().substr(args.front().find_last_of('/') + 1) == "save-as-orlix-pdf")
            continue;
        if (!args.empty() && spawnDetached(args))
            return true;
    }
    return false;
}

} // namespace convert
