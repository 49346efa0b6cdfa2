#include "convert/media/MediaReaders.h"
#include "convert/media/ReaderParts.h"
#include "files/UniqueFd.h"

#include <QCoreApplication>
#include <QUrl>
#include <QXmlStreamReader>

#include <cerrno>
#include <cstring>
#include <set>
#include <unistd.h>

namespace convert {

namespace {

// Page markup larger than this is not read for the check; such a page counts as drawing
// something, which it surely does.
constexpr std::size_t kMarkupLimit = 64 * 1024 * 1024;

// A part name as the package stores it: relative to the part that names it unless it starts
// at the root, without the leading "/", with "%xx" escapes undone and "." and ".." followed.
std::string resolvePart(const std::string& from, const QString& target)
{
    const QString decoded = QUrl::fromPercentEncoding(target.trimmed().toUtf8());
    QString path =
        decoded.startsWith(QLatin1Char('/'))
            ? decoded
            : QString::fromStdString("/" + from.substr(0, from.rfind('/') + 1)) + decoded;
    QStringList parts;
    for (const QString& piece : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (piece == QLatin1String("..")) {
            if (!parts.isEmpty())
                parts.removeLast();
        } else if (piece != QLatin1String(".")) {
            parts.push_back(piece);
        }
    }
    return parts.join(QLatin1Char('/')).toStdString();
}

// The values of `attribute` on every `element` of a part, in order.
std::vector<QString> attributeValues(const std::string& xml, const char* element,
                                     const char* attribute)
{
    std::vector<QString> values;
    QXmlStreamReader reader(QByteArray::fromStdString(xml));
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement &&
            reader.name() == QLatin1String(element)) {
            const auto value = reader.attributes().value(QLatin1String(attribute));
            if (!value.isEmpty())
                values.push_back(value.toString());
        }
    }
    return values;
}

// Whether a brush given as an attribute shows: any colour but one with alpha 0 ("#00RRGGBB",
// "sc#0,r,g,b"), and any resource reference.
bool colourShows(QStringView value)
{
    const QString v = value.trimmed().toString();
    if (v.isEmpty())
        return false;
    if (v.startsWith(QLatin1Char('#')))
        return v.size() != 9 || v.mid(1, 2) != QLatin1String("00");
    if (v.startsWith(QLatin1String("sc#"), Qt::CaseInsensitive)) {
        const QStringList parts = v.mid(3).split(QLatin1Char(','));
        return parts.size() != 4 || parts.front().trimmed().toDouble() > 0;
    }
    return true;
}

bool opaqueEnough(const QXmlStreamAttributes& attributes)
{
    const auto opacity = attributes.value(QLatin1String("Opacity"));
    return opacity.isEmpty() || opacity.toDouble() > 0;
}

// Whether a FixedPage draws anything a reader would see: a Path with a geometry and a brush
// that shows (its own Fill or Stroke, or a brush element under Path.Fill / Path.Stroke), or
// Glyphs with characters and a Fill that shows. Nothing under an element of opacity 0 counts,
// nor resources, clips and masks by themselves.
bool pageMarkupDraws(const std::string& xml)
{
    QXmlStreamReader reader(QByteArray::fromStdString(xml));
    struct Open
    {
        QString name;
        bool hidden = false;   // it and all under it are not drawn
        bool drawable = false; // a Path with a geometry, Glyphs with characters
        bool brushShows = false;
    };
    std::vector<Open> open;
    // The drawable element whose brush a brush element under a property (Path.Fill) gives.
    std::vector<std::size_t> owners;
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const QXmlStreamAttributes a = reader.attributes();
            Open e;
            e.name = reader.name().toString();
            e.hidden = (!open.empty() && open.back().hidden) || !opaqueEnough(a) ||
                       e.name.endsWith(QLatin1String(".Resources")) ||
                       e.name.endsWith(QLatin1String(".Clip")) ||
                       e.name.endsWith(QLatin1String(".OpacityMask")) ||
                       e.name == QLatin1String("ResourceDictionary");
            if (e.name == QLatin1String("Path")) {
                e.drawable = !a.value(QLatin1String("Data")).trimmed().isEmpty();
                e.brushShows = colourShows(a.value(QLatin1String("Fill"))) ||
                               colourShows(a.value(QLatin1String("Stroke")));
            } else if (e.name == QLatin1String("Glyphs")) {
                e.drawable = !a.value(QLatin1String("UnicodeString")).trimmed().isEmpty() ||
                             !a.value(QLatin1String("Indices")).trimmed().isEmpty();
                e.brushShows = colourShows(a.value(QLatin1String("Fill")));
            } else if (e.name == QLatin1String("Path.Data") && open.size() > 0) {
                open.back().drawable = true;
            } else if (!e.hidden && !owners.empty() && e.name.endsWith(QLatin1String("Brush"))) {
                const bool shows = e.name != QLatin1String("SolidColorBrush") ||
                                   colourShows(a.value(QLatin1String("Color")));
                if (shows)
                    open[owners.back()].brushShows = true;
            }
            const bool brushProperty = e.name == QLatin1String("Path.Fill") ||
                                       e.name == QLatin1String("Path.Stroke") ||
                                       e.name == QLatin1String("Glyphs.Fill");
            open.push_back(e);
            if (brushProperty && open.size() >= 2)
                owners.push_back(open.size() - 2);
        } else if (token == QXmlStreamReader::EndElement && !open.empty()) {
            const Open& e = open.back();
            if (!e.hidden && e.drawable && e.brushShows)
                return true;
            if (e.name == QLatin1String("Path.Fill") || e.name == QLatin1String("Path.Stroke") ||
                e.name == QLatin1String("Glyphs.Fill")) {
                if (!owners.empty())
                    owners.pop_back();
            }
            open.pop_back();
        }
    }
    // Markup this check cannot follow counts as drawing: a blank page is then refused rather
    // than saved.
    return reader.hasError();
}

} // namespace

MediaResult CheckXpsPackage(const std::string& source, const CancelCheck& cancelled)
{
    const std::string name = files::FileName(source);
    files::UniqueFd probe(files::OpenRegularFile(source));
    if (!probe)
        return detail::failed(
            QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "The document “%@” cannot be read."), {name},
            std::strerror(errno ? errno : ENOENT));
    // The engine unpacks each part whole into memory, trusting the sizes the package states;
    // the package is unpacked once here first, counting, so that a few kilobytes cannot become
    // gigabytes there.
    const MediaLimits limits = CurrentMediaLimits();
    const detail::PackageReport report = detail::checkPackage(probe.get(), limits, cancelled);
    probe.reset();
    const std::string megabytes = std::to_string(limits.bytesPerEntry / (1024 * 1024));
    switch (report.check) {
    case detail::PackageCheck::Fine:
        break;
    case detail::PackageCheck::Cancelled:
        return MediaPages{0, true};
    case detail::PackageCheck::EntryTooLarge:
        return detail::failed(QT_TRANSLATE_NOOP("SaveAsOrlixPDF",
                                                "The XPS document “%@” holds a part that unpacks "
                                                "to more than %@ MB, more than one part can have."),
                              {name, megabytes});
    case detail::PackageCheck::PackageTooLarge:
        return detail::failed(QT_TRANSLATE_NOOP("SaveAsOrlixPDF",
                                                "The XPS document “%@” unpacks to more than %@ MB, "
                                                "more than one document can have."),
                              {name, std::to_string(limits.bytesPerPackage / (1024 * 1024))});
    case detail::PackageCheck::ImageTooLarge:
        return detail::failed(
            QT_TRANSLATE_NOOP("SaveAsOrlixPDF",
                              "The XPS document “%@” holds an image of %@ × %@ pixels, more "
                              "than the %@ megapixels a page can have."),
            {name, std::to_string(report.imageWidth), std::to_string(report.imageHeight),
             QString::number(double(limits.pixelsPerPage) / 1e6, 'g', 6).toStdString()});
    case detail::PackageCheck::Damaged:
        return detail::failed(
            QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "The XPS document “%@” is damaged or incomplete."),
            {name});
    }
    return MediaPages{};
}

std::vector<bool> XpsPagesWithContent(const std::string& source)
{
    std::vector<bool> pages;
    const files::UniqueFd fd(files::OpenRegularFile(source));
    if (!fd)
        return pages;
    const detail::PartReader read = detail::packageReader(fd.get(), kMarkupLimit);
    // The fixed document sequence: named by the package's relationships, or by its usual name.
    std::string sequence;
    if (const auto rels = read("_rels/.rels")) {
        QXmlStreamReader xml(QByteArray::fromStdString(*rels));
        while (!xml.atEnd() && sequence.empty()) {
            if (xml.readNext() == QXmlStreamReader::StartElement &&
                xml.name() == QLatin1String("Relationship") &&
                xml.attributes()
                    .value(QLatin1String("Type"))
                    .endsWith(QLatin1String("/fixedrepresentation")))
                sequence =
                    resolvePart("", xml.attributes().value(QLatin1String("Target")).toString());
        }
    }
    if (sequence.empty())
        sequence = "FixedDocumentSequence.fdseq";
    if (const auto seq = read(sequence)) {
        for (const QString& doc : attributeValues(*seq, "DocumentReference", "Source")) {
            const std::string docPart = resolvePart(sequence, doc);
            const auto fdoc = read(docPart);
            if (!fdoc)
                continue;
            for (const QString& page : attributeValues(*fdoc, "PageContent", "Source")) {
                const auto markup = read(resolvePart(docPart, page));
                // A page this check cannot read counts as drawing something.
                pages.push_back(!markup || pageMarkupDraws(*markup));
            }
        }
    }
    return pages;
}

} // namespace convert
