// Folder contents written and read back as short lists, so a test row can say what lies in a
// folder before and after. An entry is "name" (a file whose content is its own relative path, so
// a file back under its own name is recognised), "name=content" (a file holding content),
// "name/" (a folder) or "name -> target" (a symbolic link). Names are bytes: they need not be
// UTF-8.
#pragma once

#include "files/Paths.h"
#include "support/TestSupport.h"

#include <QByteArrayList>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

inline void createEntries(const Path& folder, const QByteArrayList& entries)
{
    QVERIFY(platform::createDirectoryWithIntermediates(folder));
    for (const QByteArray& entry : entries) {
        const std::string e = entry.toStdString();
        const size_t arrow = e.find(" -> ");
        if (arrow != std::string::npos) {
            const Path link = folder + "/" + e.substr(0, arrow);
            QVERIFY(::symlink(e.substr(arrow + 4).c_str(), link.c_str()) == 0);
        } else if (!e.empty() && e.back() == '/') {
            QVERIFY(platform::createDirectoryWithIntermediates(folder + "/" + e));
        } else {
            const size_t equals = e.find('=');
            const Path file = folder + "/" + e.substr(0, equals);
            QVERIFY(platform::createDirectoryWithIntermediates(files::FolderOf(file)));
            writeFile(file, equals == std::string::npos ? e : e.substr(equals + 1));
        }
    }
}

// How a file is written in a listing after its name: nothing, " (moved from …)" or "=content".
using FileSuffix = std::function<QByteArray(const Path& relative, const Path& full)>;

// A file created as "name" holds its own name: it says nothing while it still lies there, and
// where it came from when it was moved.
inline QByteArray movedFrom(const Path& relative, const Path& full)
{
    const std::string content = readFile(full);
    return content == relative ? QByteArray()
                               : " (moved from " + QByteArray::fromStdString(content) + ")";
}

// A file as "name=content".
inline QByteArray withContent(const Path&, const Path& full)
{
    return "=" + QByteArray::fromStdString(readFile(full));
}

// What lies in a folder, sorted, in the entry syntax above; each file followed by `fileSuffix`.
inline QByteArrayList folderEntries(const Path& folder, const FileSuffix& fileSuffix = movedFrom)
{
    QByteArrayList out;
    for (const Path& rel : platform::subpathsAtPath(folder)) {
        const Path full = folder + "/" + rel;
        struct stat st
        {
        };
        if (::lstat(full.c_str(), &st) != 0)
            continue;
        QByteArray entry = QByteArray::fromStdString(rel);
        if (S_ISDIR(st.st_mode)) {
            entry += '/';
        } else if (S_ISLNK(st.st_mode)) {
            std::string target(4096, '\0');
            const ssize_t n = ::readlink(full.c_str(), target.data(), target.size());
            target.resize(n > 0 ? size_t(n) : 0);
            entry += " -> " + QByteArray::fromStdString(target);
        } else {
            entry += fileSuffix(rel, full);
        }
        out.append(entry);
    }
    std::sort(out.begin(), out.end());
    return out;
}

inline QByteArrayList sorted(QByteArrayList list)
{
    std::sort(list.begin(), list.end());
    return list;
}

inline QByteArray bytes(const Path& path)
{
    return QByteArray::fromStdString(path);
}

} // namespace testsupport
