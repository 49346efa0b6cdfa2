#include "printqueue/PrintJob.h"

#include "files/Utf8.h"

#include <cctype>
#include <cerrno>
#include <unistd.h>

namespace printqueue {

namespace {
std::string& sessionRoot()
{
    static std::string root = "/run/user";
    return root;
}

// The length of the valid UTF-8 sequence at s[i], or 0 when there is none or it breaks a line.
size_t utf8Length(const std::string& s, size_t i)
{
    char32_t cp = 0;
    const size_t n = files::DecodeUtf8(s, i, &cp);
    // C1 controls and the line and paragraph separators break a line as much as "\n".
    if ((cp >= 0x80 && cp <= 0x9f) || cp == 0x2028 || cp == 0x2029)
        return 0;
    return n;
}

// True when the valid UTF-8 sequence of `n` bytes at s[i] is one of Unicode's bidirectional
// controls (U+061C, U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069): invisible, they make a
// file manager show the name in another order ("Report<U+202E>fdp.exe" reads as a PDF).
bool isBidiControl(const std::string& s, size_t i, size_t n)
{
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
    if (n == 2)
        return byte(0) == 0xd8 && byte(1) == 0x9c;
    if (n != 3 || byte(0) != 0xe2)
        return false;
    const unsigned tail = byte(2);
    return (byte(1) == 0x80 && (tail == 0x8e || tail == 0x8f || (tail >= 0xaa && tail <= 0xae))) ||
           (byte(1) == 0x81 && tail >= 0xa6 && tail <= 0xa9);
}

bool isPlainComponent(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

std::string trimmed(const std::string& s)
{
    const size_t first = s.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}
} // namespace

std::string SessionFolder(uid_t uid)
{
    return sessionRoot() + "/" + std::to_string(uid);
}

std::string JobFolder(uid_t uid)
{
    return SessionFolder(uid) + "/" + kJobFolderName;
}

void SetSessionRootForTesting(const std::string& root)
{
    sessionRoot() = root.empty() ? std::string("/run/user") : root;
}

std::string SafeJobTitle(const std::string& title, const std::string& fallback)
{
    std::string clean;
    for (size_t i = 0; i < title.size();) {
        const size_t n = utf8Length(title, i);
        const unsigned char c = static_cast<unsigned char>(title[i]);
        if (n == 0 || c < 0x20 || c == 0x7f) {
            clean += ' '; // a byte of another encoding, or a control character
            i += n == 0 ? 1 : n;
        } else if (isBidiControl(title, i, n)) {
            i += n;
        } else if (c == '/' || c == ';' || c == '\\') {
            clean += '_';
            ++i;
        } else {
            clean.append(title, i, n);
            i += n;
        }
    }
    // Samba hands Windows jobs over as "smbprn.00000012 Title".
    if (clean.rfind("smbprn.", 0) == 0) {
        const size_t space = clean.find(' ');
        clean = space == std::string::npos ? std::string() : clean.substr(space + 1);
    }
    // Most applications send the document's file name; the PDF is named after the document.
    const size_t dot = clean.rfind('.');
    if (dot != std::string::npos && dot > 0 && clean.size() - dot - 1 <= 5) {
        bool extension = clean.size() - dot > 1;
        bool letter = false;
        for (size_t k = dot + 1; k < clean.size(); ++k) {
            const unsigned char e = static_cast<unsigned char>(clean[k]);
            extension = extension && e < 0x80 && std::isalnum(e);
            letter = letter || std::isalpha(e);
        }
        if (extension && letter)
            clean.erase(dot);
    }
    // Hidden files and names that read as options are not what a user prints.
    clean = trimmed(clean);
    while (!clean.empty() && (clean[0] == '.' || clean[0] == '-' || clean[0] == ' '))
        clean.erase(0, 1);
    if (clean.size() > kMaxTitleBytes) {
        size_t cut = kMaxTitleBytes;
        while (cut > 0 && (static_cast<unsigned char>(clean[cut]) & 0xc0) == 0x80)
            --cut;
        clean = trimmed(clean.substr(0, cut));
    }
    return clean.empty() ? fallback : clean;
}

bool IsPrintJobFile(const std::string& path, uid_t uid)
{
    const std::string folder = JobFolder(uid) + "/";
    if (path.compare(0, folder.size(), folder) != 0)
        return false;
    const std::string rest = path.substr(folder.size());
    const size_t slash = rest.find('/');
    if (slash == std::string::npos)
        return false;
    const std::string job = rest.substr(0, slash);
    // Hidden folders are jobs the backend is still writing.
    return isPlainComponent(job) && job[0] != '.' && isPlainComponent(rest.substr(slash + 1));
}

bool RemovePrintJob(const std::string& path, uid_t uid)
{
    if (!IsPrintJobFile(path, uid))
        return false;
    const bool removed = ::unlink(path.c_str()) == 0 || errno == ENOENT;
    // Fails, and leaves the folder, when something else is in it.
    ::rmdir(path.substr(0, path.rfind('/')).c_str());
    return removed;
}

} // namespace printqueue
