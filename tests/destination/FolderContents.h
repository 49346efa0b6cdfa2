// Folder contents written and read back as short lists, so a test row can say what lies in a
// folder before and after. An entry is "name" (a file whose content is its own relative path, so
// a file back under its own name is recognised), "name/" (a folder) or "name -> target" (a
// symbolic link). Names are bytes: they need not be UTF-8.
#pragma once

#include "support/TestSupport.h"

#include <QByteArrayList>
#include <QtTest>

#include <algorithm>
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
            writeFile(folder + "/" + e, e);
        }
    }
}

// What lies in a folder, sorted, in the entry syntax above. Also checks that every file still
// holds the content it was created with, i.e. lies under its own name.
inline QByteArrayList folderEntries(const Path& folder)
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
        } else if (readFile(full) != rel) {
            entry += " (moved from " + QByteArray::fromStdString(readFile(full)) + ")";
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
