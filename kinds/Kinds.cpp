#include "kinds/Kinds.h"

#include "files/Files.h"
#include "files/UniqueFd.h"
#include "files/Zip.h"

#include <QByteArray>
#include <QFile>
#include <QImageReader>
#include <QXmlStreamReader>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kinds {

namespace {

bool startsWith(const std::string& head, const char* magic)
{
    return head.compare(0, std::strlen(magic), magic) == 0;
}

// An XPS or OpenXPS package names its fixed document sequence in the package relationships
// (the "fixedrepresentation" type); older writers rely on the conventional part name alone.
bool isXpsPackage(int fd)
{
    const files::ZipDirectory zip(fd);
    if (!zip.ok())
        return false;
    if (zip.has("FixedDocumentSequence.fdseq"))
        return true;
    const auto rels = zip.read("_rels/.rels", 1024 * 1024);
    if (!rels)
        return false;
    QXmlStreamReader xml(QByteArray::fromStdString(*rels));
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement ||
            xml.name() != QLatin1String("Relationship"))
            continue;
        const auto attrs = xml.attributes();
        if (!attrs.value(QLatin1String("Type")).endsWith(QLatin1String("/fixedrepresentation")))
            continue;
        QString target = attrs.value(QLatin1String("Target")).toString();
        while (target.startsWith(QLatin1Char('/')))
            target.remove(0, 1);
        if (zip.has(target.toStdString()))
            return true;
    }
    return false;
}

bool isEpsFirstLine(const std::string& head)
{
    // "%!PS-Adobe-3.0 EPSF-3.0": the version digits vary, the EPSF token is what counts.
    const std::size_t eol = head.find_first_of("\r\n");
    const std::string line = head.substr(0, eol);
    if (!startsWith(line, "%!PS-Adobe-"))
        return false;
    const std::size_t space = line.find(' ');
    return space != std::string::npos && line.compare(space + 1, 5, "EPSF-") == 0;
}

// A picture made of pixels. A drawing (SVG, where Qt has a reader for it) has no pixels of its
// own: the page would be whatever size Qt's reader guesses, so it is not taken for an image.
bool isImage(int fd)
{
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        return false;
    QImageReader reader(&file);
    if (!reader.canRead())
        return false;
    const QByteArray format = reader.format().toLower();
    return format != "svg" && format != "svgz";
}

bool isZip(const std::string& head)
{
    return startsWith(head, "PK\x03\x04") || startsWith(head, "PK\x05\x06");
}

SourceKind documentKind(int fd, const std::string& head)
{
    if (head.size() >= 4 && startsWith(head, "\xC5\xD0\xD3\xC6"))
        return SourceKind::Eps;
    if (startsWith(head, "%!"))
        return isEpsFirstLine(head) ? SourceKind::Eps : SourceKind::PostScript;
    // A ZIP is told by its own magic first: a stored entry may well hold "%PDF-" early on.
    if (isZip(head))
        return isXpsPackage(fd) ? SourceKind::Xps : SourceKind::Unknown;
    // Readers accept a PDF header after some leading bytes, within the first kilobyte.
    if (head.find("%PDF-") != std::string::npos)
        return SourceKind::Pdf;
    return SourceKind::Unknown;
}

} // namespace

SourceKind DetectDocumentKind(const std::string& path)
{
    const files::UniqueFd fd(files::OpenRegularFile(path));
    if (!fd)
        return SourceKind::Unknown;
    return documentKind(fd.get(), files::ReadAt(fd.get(), 0, 1024));
}

SourceKind DetectSourceKind(const std::string& path)
{
    const files::UniqueFd fd(files::OpenRegularFile(path));
    if (!fd)
        return SourceKind::Unknown;
    const std::string head = files::ReadAt(fd.get(), 0, 1024);
    const SourceKind kind = documentKind(fd.get(), head);
    if (kind == SourceKind::Unknown && !isZip(head) && !head.empty() && isImage(fd.get()))
        return SourceKind::Image;
    return kind;
}

} // namespace kinds
