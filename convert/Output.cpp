/*
 * Gets a finished PDF onto disk under its final name and does the small qpdf jobs around it:
 * counting pages, inserting pages, rewriting, reading PDF/A claims. A result starts as a temporary
 * beside its destination, has its permissions set and its bytes flushed by finish(), and is then
 * renamed by ReplaceWith or PlaceWithoutReplacing. Temporaries are entered in the register that
 * Child.h declares, and taken out once removed or renamed into place. qpdf reports trouble by
 * throwing, so each qpdf job catches and answers with false, -1 or an empty result.
 */
#include "convert/Output.h"

#include "convert/Child.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace convert {

namespace {

// "/x/a.pdf" gives "/x", "/a.pdf" gives "/" rather than an empty string, and a bare "a.pdf" gives
// "." so that the answer can always be opened as a folder.
std::string folderOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A rename is an entry in its folder, so the folder itself has to be flushed for the new name to
// survive a power cut. EINVAL counts as success because some file systems cannot sync a folder.
// Both callers ignore the answer: the file is already in place by then.
bool syncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0 || errno == EINVAL;
    ::close(fd);
    return ok;
}

std::string errnoText(int err)
{
    return std::strerror(err);
}

} // namespace

TemporaryFile::~TemporaryFile()
{
    // The path is empty when create() never succeeded or release() was called; then nothing is
    // removed.
    if (!m_path.empty()) {
        ::unlink(m_path.c_str());
        UnregisterTemporary(m_path);
    }
}

bool TemporaryFile::create(const std::string& folder, std::string* error)
{
    // Hidden, so that a file manager showing the folder does not offer a half-written PDF.
    std::string name =
        folder + (folder.empty() || folder.back() != '/' ? "/" : "") + ".save-as-orlix-pdf-XXXXXX";
    // mkostemp replaces the XXXXXX in `name` itself and creates the file, so the name is taken
    // from here on. Only the name is kept; writers open it again.
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        *error = errnoText(errno);
        return false;
    }
    ::close(fd);
    m_path = name;
    RegisterTemporary(m_path);
    return true;
}

// Has to run after the last write and before the rename: mkostemp made the file for its owner
// only, and data written later would not be covered by this flush.
bool TemporaryFile::finish(const std::string& destination, std::string* error)
{
    const int fd = ::open(m_path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        *error = errnoText(errno);
        return false;
    }
    // A replaced file keeps its permissions; a new one gets what the user's umask allows.
    struct stat st
    {
    };
    mode_t mode;
    if (::stat(destination.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        mode = st.st_mode & 07777;
    } else {
        // The umask can only be read by setting it, so it is cleared and put back at once. With a
        // umask of 022 a new file gets 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::fchmod(fd, mode);
    const bool ok = ::fsync(fd) == 0;
    // Saved before close(), which may change errno.
    const int err = errno;
    ::close(fd);
    if (!ok)
        *error = errnoText(err);
    return ok;
}

PrivateFolder::~PrivateFolder()
{
    if (m_path.empty())
        return;
    // Whatever an engine left in its folders goes too; links are removed, never followed.
    std::error_code ignored;
    // The overload with an error code does not throw, which a destructor must not do.
    std::filesystem::remove_all(m_path, ignored);
    for (const std::string& path : m_registered)
        UnregisterTemporary(path);
    UnregisterTemporary(m_path);
}

bool PrivateFolder::create(std::string* error)
{
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp makes the folder with mode 0700.
    std::string name = std::string(tmp && *tmp ? tmp : "/tmp") + "/save-as-orlix-pdf-XXXXXX";
    if (!::mkdtemp(name.data())) {
        *error = errnoText(errno);
        return false;
    }
    m_path = name;
    RegisterTemporary(m_path);
    return true;
}

// Only reserves the name; nothing is created. create() must have succeeded first, or the path
// would lie in the root folder.
std::string PrivateFolder::file(const std::string& name)
{
    const std::string path = m_path + "/" + name;
    m_registered.push_back(path);
    RegisterTemporary(path);
    return path;
}

bool PrivateFolder::folder(const std::string& name, std::string* path, std::string* error)
{
    *path = m_path + "/" + name;
    if (::mkdir(path->c_str(), 0700) != 0) {
        *error = errnoText(errno);
        return false;
    }
    m_registered.push_back(*path);
    RegisterTemporary(*path);
    return true;
}

bool MoveFile(const std::string& from, const std::string& to, std::string* error)
{
    if (::rename(from.c_str(), to.c_str()) == 0)
        return true;
    // Only a move between file systems goes on to the copy; any other error is final.
    if (errno != EXDEV) {
        *error = errnoText(errno);
        return false;
    }
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    // There is no O_CREAT, so for the copy `to` must already exist; its old content is dropped. If
    // the copy then fails, `to` may hold part of the bytes, while `from` is left whole.
    const int out = ::open(to.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW);
    bool ok = in >= 0 && out >= 0;
    while (ok) {
        // With null offsets each call continues where the last one stopped, for at most 1 GiB.
        // Zero means the end of the file, a negative count a failure.
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
        if (n == 0)
            break;
        ok = n > 0;
    }
    const int err = errno;
    for (const int fd : {in, out})
        if (fd >= 0)
            ::close(fd);
    if (!ok)
        *error = errnoText(err);
    else
        ::unlink(from.c_str());
    return ok;
}

bool ReplaceWith(const std::string& temporary, const std::string& destination, std::string* error)
{
    if (::rename(temporary.c_str(), destination.c_str()) != 0) {
        *error = errnoText(errno);
        return false;
    }
    UnregisterTemporary(temporary);
    syncFolder(folderOf(destination));
    return true;
}

// Only the last extension is split off, and a leading dot does not start one: ".pdf" becomes
// ".pdf(1)". A bare name comes back with "./" before it.
std::string NextNumberedName(const std::string& path)
{
    const std::string folder = folderOf(path);
    std::string name = path.substr(path.find_last_of('/') + 1);
    std::string ext;
    const auto dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0) {
        ext = name.substr(dot);
        name.resize(dot);
    }
    long n = 1;
    // "Report(3)" continues at 4; the dialog numbers from the bare name the same way.
    static const std::regex numbered(R"(^(.*)\((\d{1,9})\)$)");
    std::smatch m;
    if (std::regex_match(name, m, numbered)) {
        name = m[1].str();
        n = std::stol(m[2].str()) + 1;
    }
    return (folder == "/" ? "" : folder) + "/" + name + "(" + std::to_string(n) + ")" + ext;
}

bool PlaceWithoutReplacing(const std::string& temporary, const std::string& destination,
                           std::string* placed, std::string* error)
{
    std::string target = destination;
    // Trying the rename is itself the test for a free name, so no gap is left between checking and
    // taking it. With "Report.pdf" and "Report(1).pdf" taken, the third attempt lands on
    // "Report(2).pdf". The limit ends the search with EEXIST.
    for (int attempt = 0; attempt < 100000; ++attempt) {
        int rc =
            ::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
        if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
            // A file system without no-replace renames: a hard link fails just the same when
            // the name is taken.
            rc = ::link(temporary.c_str(), target.c_str());
            if (rc == 0)
                ::unlink(temporary.c_str());
        }
        if (rc == 0) {
            UnregisterTemporary(temporary);
            syncFolder(folderOf(target));
            *placed = target;
            return true;
        }
        // errno comes from the link when that was tried, otherwise from the rename. Only a taken
        // name is worth another attempt.
        if (errno != EEXIST) {
            *error = errnoText(errno);
            return false;
        }
        target = NextNumberedName(target);
    }
    *error = errnoText(EEXIST);
    return false;
}

int PdfPageCount(const std::string& path, std::string* error)
{
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processFile(path.c_str());
        return static_cast<int>(QPDFPageDocumentHelper(pdf).getAllPages().size());
    } catch (const std::exception& e) {
        if (error)
            *error = e.what();
        return -1;
    }
}

struct PdfInsertion::Impl
{
    QPDF base;
};

PdfInsertion::PdfInsertion() : m(std::make_unique<Impl>()) {}
PdfInsertion::~PdfInsertion() = default;

bool PdfInsertion::load(const std::string& existing, std::string* error)
{
    try {
        m->base.setSuppressWarnings(true);
        m->base.processFile(existing.c_str());
        // Called for its effect alone: a page tree qpdf cannot walk throws here instead of in
        // insert().
        QPDFPageDocumentHelper(m->base).getAllPages();
        // Parsing every object now, while the new pages are being made, leaves only the
        // writing for later.
        for (QPDFObjectHandle& object : m->base.getAllObjects())
            (void)object.getTypeCode();
        return true;
    } catch (const std::exception& e) {
        *error = e.what();
        return false;
    }
}

// Needs a successful load(). The pages are added to the loaded document in memory, so a second
// call would write those of the first as well. `output` must not be the loaded file, since stream
// data is still read from it during the write.
bool PdfInsertion::insert(const std::string& added, bool before, const std::string& output,
                          std::string* error)
{
    try {
        QPDF extra;
        extra.setSuppressWarnings(true);
        extra.processFile(added.c_str());
        QPDFPageDocumentHelper baseDoc(m->base);
        QPDFPageDocumentHelper extraDoc(extra);
        const std::vector<QPDFPageObjectHelper> basePages = baseDoc.getAllPages();
        const std::vector<QPDFPageObjectHelper> newPages = extraDoc.getAllPages();
        if (before && !basePages.empty()) {
            QPDFPageObjectHelper first = basePages.front();
            // Each page goes directly before the old first page, which keeps their order: A and B
            // before 1, 2 give A, 1, 2 and then A, B, 1, 2.
            for (QPDFPageObjectHelper page : newPages)
                baseDoc.addPageAt(page, true, first);
        } else {
            for (QPDFPageObjectHelper page : newPages)
                baseDoc.addPage(page, false);
        }
        QPDFWriter writer(m->base, output.c_str());
        writer.setObjectStreamMode(qpdf_o_preserve);
        writer.write();
        return true;
    } catch (const std::exception& e) {
        *error = e.what();
        return false;
    }
}

// `output` must be another file than `input`, which qpdf still reads while writing.
bool WriteWithoutObjectStreams(const std::string& input, const std::string& output,
                               std::string* error)
{
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processFile(input.c_str());
        QPDFWriter writer(pdf, output.c_str());
        writer.setObjectStreamMode(qpdf_o_disable);
        writer.write();
        return true;
    } catch (const std::exception& e) {
        *error = e.what();
        return false;
    }
}

// Reports what the file claims, without checking that it conforms. Whatever was read before an
// exception is kept, so an unreadable file answers with part 0 and no output intent.
PdfaIdentification ReadPdfaIdentification(const std::string& path)
{
    PdfaIdentification id;
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processFile(path.c_str());
        QPDFObjectHandle root = pdf.getRoot();
        QPDFObjectHandle metadata = root.getKey("/Metadata");
        if (metadata.isStream()) {
            const auto buffer = metadata.getStreamData(qpdf_dl_generalized);
            const std::string xmp(reinterpret_cast<const char*>(buffer->getBuffer()),
                                  buffer->getSize());
            // Either form XMP allows: an attribute or an element.
            std::smatch m;
            // Matches both pdfaid:part="2" and <pdfaid:part>2, giving 2.
            static const std::regex part(R"(pdfaid:part\s*(?:=\s*["']|>)\s*(\d))");
            static const std::regex conformance(
                R"(pdfaid:conformance\s*(?:=\s*["']|>)\s*([A-Za-z]))");
            if (std::regex_search(xmp, m, part))
                id.part = std::stoi(m[1].str());
            if (std::regex_search(xmp, m, conformance))
                id.conformance = m[1].str();
        }
        QPDFObjectHandle intents = root.getKey("/OutputIntents");
        if (intents.isArray()) {
            for (int i = 0; i < intents.getArrayNItems(); ++i) {
                QPDFObjectHandle intent = intents.getArrayItem(i);
                if (intent.isDictionary() && intent.getKey("/S").isName() &&
                    intent.getKey("/S").getName() == "/GTS_PDFA1" &&
                    intent.getKey("/DestOutputProfile").isStream()) {
                    id.outputIntent = true;
                    if (intent.getKey("/OutputConditionIdentifier").isString())
                        id.outputCondition =
                            intent.getKey("/OutputConditionIdentifier").getUTF8Value();
                }
            }
        }
    } catch (const std::exception&) {
    }
    return id;
}

} // namespace convert
