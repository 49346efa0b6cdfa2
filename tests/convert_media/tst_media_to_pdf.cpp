// The converter's own readers on documents and images made by real tools (groff, Ghostscript,
// Qt's image writers): which engine a file's content picks, and what lands in the PDF, read
// back with libqpdf and rendered with Ghostscript where pixels matter.
#include "convert/PdfQueries.h"
#include "convert/media/MediaReaders.h"
#include "kinds/Kinds.h"
#include "platform/Failure.h"
#include "support/TestSupport.h"

#include <QImage>
#include <QImageWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <zlib.h>

#include <sys/stat.h>

using kinds::SourceKind;
using testsupport::readFile;
using testsupport::writeFile;

// Drives the converter's readers in-process: kinds::DetectSourceKind on a file's content,
// convert::ImageToPdf, and the checks on XPS packages and PDF pages. initTestCase makes one set of
// documents with groff and Ghostscript in a temporary folder, the data functions add images and
// hand-built files there, and results are opened with libqpdf through ReadBack or rendered to
// pixels. Some tests use files that an earlier data function wrote, such as image.gif, rgb.jpg and
// 300.png, so the order of the slots matters. Tests that change the process-wide media limits put
// them back before checking anything.
Q_DECLARE_METATYPE(kinds::SourceKind)
Q_DECLARE_METATYPE(std::vector<std::string>)

namespace {

// A failure as a log shows it, for a test's message.
QByteArray why(const convert::MediaResult& result)
{
    // Call sites take constData() of the returned temporary, which lives until the end of the
    // checking statement and so long enough for the message.
    return platform::loggedText(result.failure()).toUtf8();
}

// Works on the raw bytes of the path, so it also finds names that are not valid UTF-8. True for
// folders as well, and false on any error of stat.
bool exists(const std::string& path)
{
    struct stat st
    {
    };
    return ::stat(path.c_str(), &st) == 0;
}

// Runs a tool, optionally feeding a file to its standard input and keeping its standard output.
void run(const QString& program, const QStringList& args, const std::string& in = {},
         const std::string& out = {})
{
    // The redirections have to be set before start(); afterwards they would have no effect on the
    // running process.
    QProcess p;
    if (!in.empty())
        p.setStandardInputFile(QString::fromStdString(in));
    if (!out.empty())
        p.setStandardOutputFile(QString::fromStdString(out));
    p.start(program, args);
    // Also false when the program could not be started, for instance because it is not installed.
    // By default a failed check returns from this helper only: the failure is recorded, but the
    // calling test goes on.
    QVERIFY2(p.waitForFinished(120000), qPrintable(program + QStringLiteral(" did not finish")));
    // A crash and a non-zero exit code both count as failure, and what the tool wrote to standard
    // error becomes the message.
    QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0,
             qPrintable(program + QStringLiteral(": ") +
                        QString::fromLocal8Bit(p.readAllStandardError())));
}

void ghostscript(const QString& device, const std::string& in, const std::string& out,
                 const QStringList& extra = {})
{
    // Batch mode without pauses makes Ghostscript exit after the last page instead of waiting for
    // a key or a command. The extra options come before the input because Ghostscript applies an
    // option only to files named after it.
    run(QStringLiteral("gs"),
        QStringList{QStringLiteral("-q"), QStringLiteral("-dSAFER"), QStringLiteral("-dBATCH"),
                    QStringLiteral("-dNOPAUSE"), QStringLiteral("-sDEVICE=") + device,
                    QStringLiteral("-sOutputFile=") + QString::fromStdString(out)} +
            extra + QStringList{QString::fromStdString(in)});
}

// A ZIP archive of stored entries, as any packer may write one.
std::string makeZip(const std::vector<std::pair<std::string, std::string>>& entries)
{
    // Local headers with their data grow in one string and the central directory in another,
    // because the directory must follow all the data yet needs each entry's offset. One entry
    // notes.txt holding "hello" gives 30 + 9 + 5 = 44 bytes of local part, 55 of directory and 22
    // of end record, 121 in all.
    std::string out, dir;
    // Appends the lowest byte first, as ZIP wants: 0x04034b50 comes out as 50 4b 03 04, the
    // letters PK followed by 3 and 4.
    const auto le = [](std::string& s, std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            s += char((v >> (8 * i)) & 0xff);
    };
    for (const auto& [name, data] : entries) {
        const std::uint32_t crc =
            std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size())));
        // Taken before the local header is written, since the directory points at the start of
        // that header and not at the data.
        const std::uint32_t offset = std::uint32_t(out.size());
        le(out, 0x04034b50, 4);
        le(out, 20, 2);
        le(out, 0, 2);
        le(out, 0, 2);
        // Time and date, two bytes each, written as one zero field.
        le(out, 0, 4);
        le(out, crc, 4);
        // Compressed size, then unpacked size: equal because entries are stored.
        le(out, std::uint32_t(data.size()), 4);
        le(out, std::uint32_t(data.size()), 4);
        le(out, std::uint32_t(name.size()), 2);
        le(out, 0, 2);
        out += name + data;
        // The directory repeats the local fields, with one more version number in front and the
        // attributes and offset behind.
        le(dir, 0x02014b50, 4);
        le(dir, 20, 2);
        le(dir, 20, 2);
        le(dir, 0, 2);
        le(dir, 0, 2);
        le(dir, 0, 4);
        le(dir, crc, 4);
        le(dir, std::uint32_t(data.size()), 4);
        le(dir, std::uint32_t(data.size()), 4);
        le(dir, std::uint32_t(name.size()), 2);
        le(dir, 0, 2);
        le(dir, 0, 2);
        le(dir, 0, 2);
        le(dir, 0, 2);
        le(dir, 0, 4);
        le(dir, offset, 4);
        dir += name;
    }
    // Must be read before the directory is appended, or the end record would point past it.
    const std::uint32_t dirOffset = std::uint32_t(out.size());
    out += dir;
    le(out, 0x06054b50, 4);
    le(out, 0, 4);
    le(out, std::uint32_t(entries.size()), 2);
    le(out, std::uint32_t(entries.size()), 2);
    le(out, std::uint32_t(dir.size()), 4);
    le(out, dirOffset, 4);
    le(out, 0, 2);
    return out;
}

// The texts go in unescaped, so neither may hold a quote, an ampersand or an angle bracket.
std::string relsPointingTo(const std::string& type, const std::string& target)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
           "<Relationship Id=\"R0\" Type=\"" +
           type + "\" Target=\"" + target + "\"/></Relationships>";
}

// Two 1x1 frames, white and then red: Qt reads GIF but cannot write it.
std::string twoFrameGif()
{
    // The lengths are given because the data is full of zero bytes; without them each string would
    // stop at its first zero.
    const std::string header("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00", 19);
    const std::string control("\x21\xf9\x04\x00\x0a\x00\x00\x00", 8);
    const std::string pixel("\x02\x02\x44\x01\x00", 5);
    const std::string white = std::string("\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00", 10);
    // Both frames use the same pixel data. This one brings its own colour table, so the same index
    // shows red here and white in the first frame.
    const std::string red = std::string("\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x80", 10) +
                            std::string("\xff\x00\x00\x00\x00\x00", 6);
    return header + control + white + pixel + control + red + pixel + "\x3b";
}

// Colours depend on the position, so shifted rows, swapped channels or a wrong stride change the
// picture: pixel 10,20 has red 70, green 260 % 256 = 4, blue 200 and alpha 255 - 30 = 225. Alpha
// stays between 56 and 255, and formats without an alpha channel drop it.
QImage pattern(int w, int h, QImage::Format format)
{
    QImage img(w, h, format);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixelColor(
                x, y, QColor((x * 7) % 256, (y * 13) % 256, (x * y) % 256, 255 - (x + y) % 200));
    return img;
}

// Returns the path so that a data row can save and name its file in one expression. The image is
// taken by value because its resolution may be changed; a dpi of 0 leaves that as it is.
std::string savedImage(const std::string& path, QImage img, const char* format, double dpi = 0)
{
    if (dpi > 0) {
        // Qt keeps whole dots per metre, so the figure is rounded: 300 dpi becomes 11811 and 96
        // dpi becomes 3780.
        img.setDotsPerMeterX(qRound(dpi / 0.0254));
        img.setDotsPerMeterY(qRound(dpi / 0.0254));
    }
    if (!img.save(QString::fromStdString(path), format))
        qWarning("cannot save %s", path.c_str());
    return path;
}

// Qt always records a resolution; files from elsewhere often carry none.
std::string withoutResolution(const std::string& path)
{
    // Edits the saved file in place and returns its path. A file that is neither a JPEG starting
    // with a JFIF segment nor a PNG with a pHYs chunk is written back unchanged.
    std::string data = readFile(path);
    if (data.compare(0, 4, "\xFF\xD8\xFF\xE0") == 0 && data.compare(6, 4, "JFIF") == 0) {
        // Byte 13 follows the start marker (2), segment marker (2), length (2), the name JFIF with
        // its zero (5) and the version (2).
        data[13] = 0; // density units: none, only an aspect ratio
    } else if (const auto phys = data.find("pHYs"); phys != std::string::npos) {
        // The search finds the chunk's type, and its length field sits 4 bytes before that.
        // Length, type, 9 bytes of data and checksum go together, 21 bytes, so the chunks around
        // it stay intact.
        data.erase(phys - 4, 4 + 4 + 9 + 4);
    }
    writeFile(path, data);
    return path;
}

// An Exif block naming the resolution in place of JFIF's, as cameras write it.
std::string withExifResolution(const std::string& path, std::uint32_t dpi)
{
    // The block is a small TIFF file in big-endian order whose directory starts at offset 8, right
    // after this header. Offsets inside it count from here, not from the start of the JPEG.
    std::string tiff("MM\0*\0\0\0\x08", 8);
    const auto be = [&tiff](std::uint32_t v, int bytes) {
        for (int i = bytes - 1; i >= 0; --i)
            tiff += char((v >> (8 * i)) & 0xff);
    };
    // Where the directory ends: 8 bytes of header, 2 for the entry count, three entries of 12 and
    // 4 for the next directory, which makes 50. The horizontal resolution is stored at 50 and the
    // vertical one at 58.
    const std::uint32_t rationals = 8 + 2 + 3 * 12 + 4;
    be(3, 2);
    for (std::uint32_t tag : {0x011Au, 0x011Bu}) {
        be(tag, 2);
        be(5, 2); // RATIONAL
        be(1, 4);
        // A rational takes 8 bytes and does not fit the entry's 4-byte value field, so the field
        // holds its offset instead.
        be(tag == 0x011A ? rationals : rationals + 8, 4);
    }
    be(0x0128, 2);
    be(3, 2); // SHORT
    be(1, 4);
    // A short does fit the value field and sits at its front, with two zero bytes to fill it up.
    be(2, 2); // inches
    be(0, 2);
    // No further directory follows.
    be(0, 4);
    for (int i = 0; i < 2; ++i) {
        // Numerator and denominator, so 200 dpi is written as 200/1.
        be(dpi, 4);
        be(1, 4);
    }
    const std::string segment = std::string("Exif\0\0", 6) + tiff;
    std::string exif("\xFF\xE1", 2);
    // The length counts its own two bytes but not the marker. The segment is 6 + 66 = 72 bytes
    // long, so 74 is written, high byte first.
    exif += char((segment.size() + 2) >> 8);
    exif += char((segment.size() + 2) & 0xff);
    // The JFIF resolution is taken out first, which leaves the Exif block as the one place that
    // names it. The segment then goes in right behind the two-byte start marker.
    std::string data = readFile(withoutResolution(path));
    data.insert(2, exif + segment);
    writeFile(path, data);
    return path;
}

// A PDF opened for checking. The page helpers and object handles refer into the QPDF object, so
// they may be used only while this struct lives; pdf is declared before pages so that it is
// destroyed after them. A file libqpdf cannot open ends in an exception from the constructor.
struct ReadBack
{
    QPDF pdf;
    std::vector<QPDFPageObjectHelper> pages;
    explicit ReadBack(const std::string& path)
    {
        pdf.processFile(path.c_str());
        pages = QPDFPageDocumentHelper(pdf).getAllPages();
    }
    // Relies on the converter giving each page's image the name /Im0. Pages count from 0, and one
    // out of range throws.
    QPDFObjectHandle image(std::size_t page)
    {
        return pages.at(page)
            .getObjectHandle()
            .getKey("/Resources")
            .getKey("/XObject")
            .getKey("/Im0");
    }
    // Width and height of the page in points, 72 to the inch.
    QSizeF size(std::size_t page)
    {
        const auto box = pages.at(page).getMediaBox().getArrayAsRectangle();
        return {box.urx - box.llx, box.ury - box.lly};
    }
};

// Reads the page count from the first %%Pages: comment, whose 9 characters including the space are
// skipped. Gives -1 when there is none, and 0 when the text behind it is not a number, as with a
// count deferred to the end of the file.
int postScriptPages(const std::string& ps)
{
    const std::string text = readFile(ps);
    const auto at = text.find("%%Pages: ");
    return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + 9);
}

} // namespace

// Holds the sample documents that the slots share. QtTest runs initTestCase first and
// cleanupTestCase last by their names, and the other slots in the order they are declared, each
// _data function just before the test it feeds. Moving a slot, or running one on its own, can
// therefore take away files it expects from an earlier one.
class MediaToPdfTest : public QObject
{
    Q_OBJECT

private:
    // Removes the folder and what it can name in it when the test object is destroyed.
    QTemporaryDir m_dir;
    std::string m_ps, m_pdf, m_eps, m_xps, m_tiff;

    // Builds the path only; nothing is created. The name is joined as bytes, so it need not be
    // valid UTF-8.
    std::string at(const std::string& name) const
    {
        return m_dir.path().toStdString() + "/" + name;
    }

private Q_SLOTS:
    // The PDF, EPS, XPS and TIFF samples are all derived from the one PostScript file, so its page
    // count is the expected count for the TIFF, XPS and PDF.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // A man page long enough for several pages, as groff sets it.
        std::string man = ".TH REPORT 1\n.SH NAME\nreport \\- a test document\n.SH DESCRIPTION\n";
        for (int i = 0; i < 45; ++i)
            man += ".PP\nParagraph " + std::to_string(i) +
                   ". The quick brown fox jumps over the lazy dog, again and again and again,"
                   " until the line wraps and the paragraph fills a good part of the page.\n";
        writeFile(at("report.man"), man);
        m_ps = at("report.ps");
        run(QStringLiteral("groff"), {QStringLiteral("-man"), QStringLiteral("-Tps")},
            at("report.man"), m_ps);
        // The tests on frames and on cancelling between pages need more than one page. A missing
        // page count, which reads as -1, fails here too.
        QVERIFY(postScriptPages(m_ps) >= 3);
        m_pdf = at("report.pdf");
        ghostscript(QStringLiteral("pdfwrite"), m_ps, m_pdf);
        m_eps = at("figure.eps");
        // An EPS file describes a single page, hence the stop after the first.
        ghostscript(QStringLiteral("eps2write"), m_ps, m_eps, {QStringLiteral("-dLastPage=1")});
        m_xps = at("report.xps");
        ghostscript(QStringLiteral("xpswrite"), m_ps, m_xps);
        m_tiff = at("report.tif");
        // At 20 dpi a page is only a few hundred pixels at most on each side, which keeps the
        // multi-page tests quick.
        ghostscript(QStringLiteral("tiff24nc"), m_ps, m_tiff, {QStringLiteral("-r20")});
    }

    // Rows create their files as they are added. Several of them, image.gif, readme.txt and the
    // PNG with the Latin-1 name among them, are read again by later tests.
    void sniffing_data()
    {
        QTest::addColumn<std::string>("path");
        QTest::addColumn<SourceKind>("kind");
        QTest::newRow("PDF") << m_pdf << SourceKind::Pdf;
        // The header need not be at offset 0: here it follows 300 line feeds.
        writeFile(at("late-header.bin"), std::string(300, '\n') + readFile(m_pdf));
        QTest::newRow("PDF header after leading bytes") << at("late-header.bin") << SourceKind::Pdf;
        QTest::newRow("PostScript") << m_ps << SourceKind::PostScript;
        QTest::newRow("EPS") << m_eps << SourceKind::Eps;
        // The DOS EPS binary header: magic, then where the PostScript part starts and how long.
        const std::string eps = readFile(m_eps);
        std::string dos("\xC5\xD0\xD3\xC6", 4);
        // The PostScript part starts at 30 because the header is 4 bytes of magic, six 4-byte
        // numbers and 2 more bytes. The four zeros say that no preview pictures are included.
        for (std::uint32_t v : {30u, std::uint32_t(eps.size()), 0u, 0u, 0u, 0u}) {
            for (int i = 0; i < 4; ++i)
                dos += char((v >> (8 * i)) & 0xff);
        }
        dos += "\xff\xff";
        writeFile(at("dos.eps"), dos + eps);
        QTest::newRow("DOS EPS") << at("dos.eps") << SourceKind::Eps;
        QTest::newRow("XPS from Ghostscript") << m_xps << SourceKind::Xps;
        // Neither the folder nor the part's name is the usual one, so the type of the relationship
        // is what identifies the package.
        writeFile(
            at("openxps.oxps"),
            makeZip({{"_rels/.rels",
                      relsPointingTo("http://schemas.openxps.org/oxps/v1.0/fixedrepresentation",
                                     "/Sequence/Main.fdseq")},
                     {"Sequence/Main.fdseq", "<FixedDocumentSequence/>"}}));
        QTest::newRow("OpenXPS named by its relationships")
            << at("openxps.oxps") << SourceKind::Xps;
        // Built the same way as the package above, with a relationships part of its own. Only the
        // relationship's type differs, so a check for the mere presence of _rels/.rels would take
        // it for XPS.
        writeFile(at("letter.docx"),
                  makeZip({{"_rels/.rels",
                            relsPointingTo("http://schemas.openxmlformats.org/officeDocument/"
                                           "2006/relationships/officeDocument",
                                           "word/document.xml")},
                           {"word/document.xml", "<document/>"}}));
        QTest::newRow("Office document") << at("letter.docx") << SourceKind::Unknown;
        writeFile(at("plain.zip"), makeZip({{"notes.txt", "hello"}}));
        QTest::newRow("plain ZIP") << at("plain.zip") << SourceKind::Unknown;
        const QImage img = pattern(16, 8, QImage::Format_RGB32);
        // The format name serves as the file's extension, as the writer Qt picks and as the row's
        // tag.
        for (const char* format : {"jpg", "png", "tif", "bmp"}) {
            const std::string path = at(std::string("image.") + format);
            QTest::newRow(format) << savedImage(path, img, format) << SourceKind::Image;
        }
        writeFile(at("image.gif"), twoFrameGif());
        QTest::newRow("gif") << at("image.gif") << SourceKind::Image;
        // Content decides and the name does not: a PNG must not go to the PDF engine because of
        // its extension.
        QTest::newRow("PNG named .pdf")
            << savedImage(at("disguised.pdf"), img, "png") << SourceKind::Image;
        QTest::newRow("PNG with a name that is not UTF-8")
            << savedImage(at("tmp-name"), img, "png") << SourceKind::Image;
        // Qt cannot be handed this name as a QString without changing the byte, so the image is
        // saved under a plain name and renamed with the system call. After that the path in the
        // row above no longer exists, and sniffing() puts the real one in its place.
        const std::string latin1 = at("caf\xe9.png");
        ::rename(at("tmp-name").c_str(), latin1.c_str());
        writeFile(at("readme.txt"), "Just some words.\nAnd another line.\n");
        QTest::newRow("text") << at("readme.txt") << SourceKind::Unknown;
        // A drawing has no pixels of its own, whatever reader Qt may have for it.
        writeFile(at("drawing.svg"), "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/"
                                     "2000/svg\" width=\"10\" height=\"10\"/>\n");
        QTest::newRow("SVG drawing") << at("drawing.svg") << SourceKind::Unknown;
        // This row and the next two have no content to judge. They must come back as Unknown
        // rather than crash or take a default kind.
        writeFile(at("empty"), "");
        QTest::newRow("empty file") << at("empty") << SourceKind::Unknown;
        QTest::newRow("missing file") << at("nothing-here") << SourceKind::Unknown;
        QTest::newRow("folder") << m_dir.path().toStdString() << SourceKind::Unknown;
    }

    void sniffing()
    {
        QFETCH(std::string, path);
        QFETCH(SourceKind, kind);
        // The match is on the row's tag, so that tag has to keep the text UTF-8 and no other row
        // may contain it.
        if (QByteArray(QTest::currentDataTag()).contains("UTF-8"))
            path = at("caf\xe9.png");
        QCOMPARE(kinds::DetectSourceKind(path), kind);
    }

    // The JPEG goes into the PDF byte for byte, described by its own frame header.
    void jpegEmbeddedAsItIs_data()
    {
        QTest::addColumn<std::string>("path");
        QTest::addColumn<QByteArray>("colorSpace");
        QTest::addColumn<bool>("inverted");
        QTest::addColumn<bool>("profile");
        QTest::addColumn<QSizeF>("pageSize");
        // 300 pixels at 150 dpi are 2 inches, or 144 points, and 150 pixels are 72. The test on
        // damaged input later cuts this file short.
        QTest::newRow("RGB, 150 dpi")
            << savedImage(at("rgb.jpg"), pattern(300, 150, QImage::Format_RGB32), "jpg", 150)
            << QByteArray("/DeviceRGB") << false << false << QSizeF(144, 72);
        {
            // Several scans, each with its own entropy-coded data to walk past.
            QImageWriter writer(QString::fromStdString(at("progressive.jpg")), "jpg");
            writer.setProgressiveScanWrite(true);
            QImage img = pattern(72, 36, QImage::Format_RGB32);
            img.setDotsPerMeterX(2835); // 72 dpi
            img.setDotsPerMeterY(2835);
            QVERIFY(writer.write(img));
            // Proves that the sample has a progressive frame header; otherwise the row could pass
            // on an ordinary baseline file.
            QVERIFY(readFile(at("progressive.jpg")).find("\xFF\xC2") != std::string::npos);
        }
        QTest::newRow("RGB, progressive") << at("progressive.jpg") << QByteArray("/DeviceRGB")
                                          << false << false << QSizeF(72, 36);
        // With no resolution the page falls back to 72 dpi, where one pixel is one point, so 60 x
        // 30 pixels give 60 x 30 points.
        QTest::newRow("grey, no resolution")
            << withoutResolution(savedImage(
                   at("grey.jpg"),
                   pattern(60, 30, QImage::Format_RGB32).convertToFormat(QImage::Format_Grayscale8),
                   "jpg"))
            << QByteArray("/DeviceGray") << false << false << QSizeF(60, 30);
        // 400 / 200 * 72 = 144. If the Exif block were overlooked, the page would come out at 400
        // x 200 points instead.
        QTest::newRow("RGB, 200 dpi in Exif only")
            << withExifResolution(
                   savedImage(at("exif.jpg"), pattern(400, 200, QImage::Format_RGB32), "jpg"), 200)
            << QByteArray("/DeviceRGB") << false << false << QSizeF(144, 72);
        // Ghostscript writes CMYK the way Adobe's applications do: inverted, with an APP14 marker,
        // and with its CMYK profile.
        writeFile(at("box.ps"),
                  "%!PS\n0.2 0.4 0.6 0.1 setcmykcolor 0 0 100 100 rectfill showpage\n");
        // At 36 dpi these 72 x 36 pixels stand for 144 x 72 points. The row still expects a page
        // of 72 x 36, since the file does not record the resolution.
        ghostscript(QStringLiteral("jpegcmyk"), at("box.ps"), at("cmyk.jpg"),
                    {QStringLiteral("-r36"), QStringLiteral("-g72x36")});
        QTest::newRow("CMYK from Ghostscript, no resolution")
            << at("cmyk.jpg") << QByteArray("/DeviceCMYK") << true << true << QSizeF(72, 36);
    }

    void jpegEmbeddedAsItIs()
    {
        QFETCH(std::string, path);
        QFETCH(QByteArray, colorSpace);
        QFETCH(bool, inverted);
        QFETCH(bool, profile);
        QFETCH(QSizeF, pageSize);
        // The rows share one output name, and each overwrites the result of the one before.
        const std::string out = at("jpeg-out.pdf");
        const auto result = convert::ImageToPdf(path, out);
        QVERIFY2(result, why(result).constData());
        QCOMPARE(result->pages, 1);
        ReadBack pdf(out);
        QCOMPARE(pdf.pages.size(), std::size_t(1));
        QCOMPARE(pdf.size(0), pageSize);
        QPDFObjectHandle image = pdf.image(0);
        // A lone name, not an array: a second filter wrapped around the JPEG would unparse as a
        // list and fail.
        QCOMPARE(QByteArray::fromStdString(image.getDict().getKey("/Filter").unparse()),
                 QByteArray("/DCTDecode"));
        // A profile the JPEG carries stays with it, over the device space it stands for.
        QPDFObjectHandle space = image.getDict().getKey("/ColorSpace");
        QCOMPARE(space.isArray(), profile);
        if (profile) {
            // The profile's array is /ICCBased followed by a stream, and that stream's dictionary
            // names the device space under /Alternate. Stepping into it lets the check below serve
            // rows with and without a profile.
            QCOMPARE(space.getArrayItem(0).getName(), std::string("/ICCBased"));
            space = space.getArrayItem(1).getDict().getKey("/Alternate");
        }
        QCOMPARE(QByteArray::fromStdString(space.unparse()), colorSpace);
        // Inverted CMYK needs a /Decode array to turn the values round, and for the other rows
        // such an array would itself invert the picture. Its presence is what is checked, not its
        // numbers.
        QCOMPARE(image.getDict().hasKey("/Decode"), inverted);
        // The raw data is the stream before its filter is undone, so it can be compared with the
        // whole file, including the markers and metadata around the scan.
        const auto raw = image.getRawStreamData();
        QVERIFY(std::string(reinterpret_cast<const char*>(raw->getBuffer()), raw->getSize()) ==
                readFile(path));
    }

    // The page is the image at its own resolution, 72 dpi when the file names none.
    void pageSizeFromResolution_data()
    {
        QTest::addColumn<std::string>("path");
        QTest::addColumn<QSizeF>("pageSize");
        // One image of 600 x 300 pixels serves the PNG and TIFF rows, so only the resolution
        // changes the page: 600 / 300 * 72 = 144 points, 600 / 200 * 72 = 216.
        const QImage img = pattern(600, 300, QImage::Format_RGB32);
        QTest::newRow("PNG 300 dpi")
            << savedImage(at("300.png"), img, "png", 300) << QSizeF(144, 72);
        // PNG stores 3780 dots per metre for this, which is 96.012 dpi and would give a width of
        // 449.94. The expected 450 holds only if the resolution is taken as the round 96.
        QTest::newRow("PNG 96 dpi") << savedImage(at("96.png"), img, "png", 96) << QSizeF(450, 225);
        QTest::newRow("PNG, no resolution")
            << withoutResolution(savedImage(at("bare.png"), img, "png")) << QSizeF(600, 300);
        QTest::newRow("TIFF 200 dpi")
            << savedImage(at("200.tif"), img, "tif", 200) << QSizeF(216, 108);
        // Written by sniffing_data, so that slot has to run first.
        QTest::newRow("GIF, no resolution") << at("image.gif") << QSizeF(1, 1);
    }

    void pageSizeFromResolution()
    {
        QFETCH(std::string, path);
        QFETCH(QSizeF, pageSize);
        const std::string out = at("size-out.pdf");
        const auto result = convert::ImageToPdf(path, out);
        QVERIFY2(result, why(result).constData());
        ReadBack pdf(out);
        QCOMPARE(pdf.size(0), pageSize);
    }

    // Every frame a page, with progress for each and cancel honoured between them.
    void framesArePages_data()
    {
        QTest::addColumn<std::string>("path");
        QTest::addColumn<int>("frames");
        // The expected count comes from the PostScript the TIFF was made from, not from the TIFF
        // itself.
        QTest::newRow("multi-page TIFF from Ghostscript") << m_tiff << postScriptPages(m_ps);
        QTest::newRow("animated GIF") << at("image.gif") << 2;
    }

    void framesArePages()
    {
        QFETCH(std::string, path);
        QFETCH(int, frames);
        const std::string out = at("frames.pdf");
        // Records each progress call as page and total, to be checked after the conversion.
        std::vector<std::pair<int, int>> seen;
        // The empty third argument means that nothing can cancel this run.
        const auto result = convert::ImageToPdf(
            path, out, {}, [&](int page, int total) { seen.emplace_back(page, total); });
        QVERIFY2(result, why(result).constData());
        QCOMPARE(result->pages, frames);
        ReadBack pdf(out);
        QCOMPARE(pdf.pages.size(), std::size_t(frames));
        // Each page shows its own frame, not the first one again.
        for (int i = 1; i < frames; ++i) {
            // Neighbouring pages are compared in their decoded form. The sizes come first, so
            // memcmp runs only on buffers of equal length and never reads past the shorter one.
            const auto a = pdf.image(std::size_t(i - 1)).getStreamData();
            const auto b = pdf.image(std::size_t(i)).getStreamData();
            QVERIFY(a->getSize() != b->getSize() ||
                    std::memcmp(a->getBuffer(), b->getBuffer(), a->getSize()) != 0);
        }
        QCOMPARE(int(seen.size()), frames);
        // Pages are reported counting from 1: the last call for two frames is 2 of 2, not 1 of 2.
        QCOMPARE(seen.back(), std::make_pair(frames, frames));
    }

    // Opaque images come back pixel for pixel when Ghostscript renders the page at the image's
    // own resolution.
    void losslessRoundTrip_data()
    {
        QTest::addColumn<QImage>("image");
        QTest::addColumn<QString>("format");
        // Odd sizes such as 97 x 41 bring out mistakes in row padding that multiples of 4 or 8
        // would hide.
        QTest::newRow("RGB") << pattern(97, 41, QImage::Format_RGB32) << "png";
        QTest::newRow("grey")
            << pattern(50, 20, QImage::Format_RGB32).convertToFormat(QImage::Format_Grayscale8)
            << "png";
        QTest::newRow("palette")
            << pattern(40, 40, QImage::Format_RGB32).convertToFormat(QImage::Format_Indexed8)
            << "png";
        // Bilevel images become CCITT Group 4, whichever of the two colours the file calls 1.
        const QImage bilevel = pattern(203, 37, QImage::Format_RGB32)
                                   .convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
        // Inverting the pixels and swapping the two colours cancel out: a pixel that was index 0
        // is now index 1, and entry 1 now holds the colour that entry 0 had. The picture is the
        // same with the opposite meaning of the bits. Its width of 203 pixels leaves 3 used bits
        // in the last of 26 bytes.
        QImage swapped = bilevel;
        swapped.invertPixels();
        swapped.setColorTable({bilevel.colorTable().at(1), bilevel.colorTable().at(0)});
        QTest::newRow("bilevel TIFF") << bilevel << "tif";
        QTest::newRow("bilevel BMP, 1 for white") << swapped << "bmp";
    }

    void losslessRoundTrip()
    {
        QFETCH(QImage, image);
        QFETCH(QString, format);
        // Saved at 72 dpi, so the page measures as many points as the image has pixels. Despite
        // the variable's name the file may also be a TIFF or BMP.
        const std::string png = savedImage(at("round." + format.toStdString()), image,
                                           format.toLatin1().constData(), 72);
        const std::string out = at("round.pdf");
        const auto result = convert::ImageToPdf(png, out);
        QVERIFY2(result, why(result).constData());
        // Only the bilevel rows must be fax-compressed; the pixel comparison alone would not
        // notice another lossless filter.
        if (image.format() == QImage::Format_Mono)
            QCOMPARE(ReadBack(out).image(0).getDict().getKey("/Filter").getName(),
                     std::string("/CCITTFaxDecode"));
        // Rendering at 72 dpi maps one point to one pixel, so nothing is scaled and the pixels can
        // be compared directly.
        ghostscript(QStringLiteral("png16m"), out, at("rendered.png"), {QStringLiteral("-r72")});
        const QImage rendered(QString::fromStdString(at("rendered.png")));
        QCOMPARE(rendered.size(), image.size());
        // Both sides are brought to one format, as the rendering is 24-bit colour while the source
        // may be grey, palette or bilevel.
        const QImage got = rendered.convertToFormat(QImage::Format_RGB32);
        const QImage want = image.convertToFormat(QImage::Format_RGB32);
        // Stops at the first pixel that differs and prints both colours in hex.
        for (int y = 0; y < want.height(); ++y)
            for (int x = 0; x < want.width(); ++x)
                if (got.pixel(x, y) != want.pixel(x, y))
                    QFAIL(qPrintable(QStringLiteral("pixel %1,%2: %3 instead of %4")
                                         .arg(x)
                                         .arg(y)
                                         .arg(got.pixel(x, y), 8, 16)
                                         .arg(want.pixel(x, y), 8, 16)));
    }

    // Transparency stays a soft mask and 16-bit samples stay 16-bit, both exactly.
    void alphaAndDepthKept_data()
    {
        QTest::addColumn<QImage>("image");
        QTest::addColumn<int>("bits");
        // Soft masks need PDF 1.4, 16-bit samples 1.5: the header must say so.
        QTest::addColumn<std::string>("version");
        // The version is the lowest one that has the features used. The 16-bit colour row has a
        // soft mask as well, and the higher of the two versions wins.
        QTest::newRow("RGBA 8-bit")
            << pattern(30, 20, QImage::Format_ARGB32) << 8 << std::string("1.4");
        QTest::newRow("RGBA 16-bit")
            << pattern(30, 20, QImage::Format_RGBA64) << 16 << std::string("1.5");
        QTest::newRow("grey 16-bit")
            << pattern(30, 20, QImage::Format_RGB32).convertToFormat(QImage::Format_Grayscale16)
            << 16 << std::string("1.5");
    }

    void alphaAndDepthKept()
    {
        QFETCH(QImage, image);
        QFETCH(int, bits);
        QFETCH(std::string, version);
        const std::string png = savedImage(at("depth.png"), image, "png");
        // The reference is the PNG as read back, not the image in memory, so both sides start from
        // what the file really holds.
        const QImage source(QString::fromStdString(png));
        const std::string out = at("depth.pdf");
        const auto result = convert::ImageToPdf(png, out);
        QVERIFY2(result, why(result).constData());
        ReadBack pdf(out);
        QCOMPARE(pdf.pdf.getPDFVersion(), version);
        QPDFObjectHandle xobject = pdf.image(0);
        QCOMPARE(xobject.getDict().getKey("/BitsPerComponent").getIntValue(), bits);
        // Asked of the file that was read, so the grey row expects no /SMask and the two RGBA rows
        // do.
        const bool alpha = source.hasAlphaChannel();
        QCOMPARE(xobject.getDict().hasKey("/SMask"), alpha);
        const auto colour = xobject.getStreamData();
        const int channels = source.isGrayscale() ? 1 : 3;
        // Rows follow one another without padding, and alpha is not among the channels: 30 x 20
        // pixels in 16-bit colour make 600 * 3 * 2 = 3600 bytes, in 8-bit colour 1800.
        QCOMPARE(int(colour->getSize()), source.width() * source.height() * channels * bits / 8);
        const auto* c = colour->getBuffer();
        // Held outside the loop so that the buffer stays alive while its bytes are read.
        const std::shared_ptr<Buffer> maskData =
            alpha ? xobject.getDict().getKey("/SMask").getStreamData() : nullptr;
        // Takes the index of a sample, not of a byte. PDF stores 16-bit samples with the high byte
        // first, so sample 5 is made of bytes 10 and 11.
        const auto sample = [bits](const unsigned char* p, int i) {
            return bits == 16 ? p[2 * i] << 8 | p[2 * i + 1] : p[i];
        };
        for (int y = 0; y < source.height(); ++y) {
            for (int x = 0; x < source.width(); ++x) {
                const QRgba64 px = source.pixelColor(x, y).rgba64();
                const int i = y * source.width() + x;
                // Qt widens 8-bit channels by repeating the byte, so the upper half is the exact
                // original: 200 becomes 0xC8C8 and shifts back to 200.
                const auto expect = [bits](quint16 v) { return bits == 16 ? v : v >> 8; };
                if (channels == 1) {
                    QCOMPARE(sample(c, i), int(expect(px.red())));
                } else {
                    // Red first and blue last also tells RGB from BGR order.
                    QCOMPARE(sample(c, 3 * i), int(expect(px.red())));
                    QCOMPARE(sample(c, 3 * i + 2), int(expect(px.blue())));
                }
                if (alpha)
                    QCOMPARE(sample(maskData->getBuffer(), i), int(expect(px.alpha())));
            }
        }
    }

    // Which pages of a package draw something, read from their markup, in the order the
    // fixed documents list them.
    void xpsMarkupTellsWhichPagesDraw_data()
    {
        QTest::addColumn<std::string>("markup");
        QTest::addColumn<bool>("draws");
        // The opening tag is left unclosed on purpose; the test adds the closing one behind each
        // row's markup.
        const std::string ns = "<FixedPage Width=\"96\" Height=\"96\" "
                               "xmlns=\"http://schemas.microsoft.com/xps/2005/06\">";
        QTest::newRow("a filled path")
            << ns + "<Path Fill=\"#FF000000\" Data=\"M 0,0 L 9,9 Z\"/>" << true;
        QTest::newRow("a stroked path in a canvas")
            << ns + "<Canvas><Path Stroke=\"sc#1,0,0\" Data=\"M 0,0 L 9,9\"/></Canvas>" << true;
        QTest::newRow("a path filled with an image")
            << ns + "<Path Data=\"M 0,0 L 9,0 L 9,9 Z\"><Path.Fill><ImageBrush "
                    "ImageSource=\"/a.png\" Viewbox=\"0,0,9,9\" Viewport=\"0,0,9,9\"/>"
                    "</Path.Fill></Path>"
            << true;
        QTest::newRow("glyphs") << ns + "<Glyphs Fill=\"#000000\" UnicodeString=\"Words\"/>"
                                << true;
        QTest::newRow("nothing") << ns << false;
        // The first two digits of an eight-digit colour are its alpha, so this red fill is
        // invisible.
        QTest::newRow("a transparent fill")
            << ns + "<Path Fill=\"#00FF0000\" Data=\"M 0,0 L 9,9 Z\"/>" << false;
        QTest::newRow("a path without a brush") << ns + "<Path Data=\"M 0,0 L 9,9 Z\"/>" << false;
        // The path alone would draw, but the opacity of the canvas around it applies to what it
        // contains.
        QTest::newRow("a canvas of opacity 0")
            << ns + "<Canvas Opacity=\"0\"><Path Fill=\"#000\" Data=\"M 0,0 L 9,9 Z\"/></Canvas>"
            << false;
        // The path that is complete has no brush and draws nothing, so the true comes from the
        // markup breaking off. A page that cannot be read to its end counts as drawing, so it is
        // never mistaken for a blank one.
        QTest::newRow("markup that stops halfway")
            << ns + "<Canvas><Path Data=\"M 0,0 L 9,9 Z\"/><Path" << true;
        QTest::newRow("glyphs without characters") << ns + "<Glyphs Fill=\"#000000\"/>" << false;
        // Defining a brush paints nothing until a path or glyphs use it.
        QTest::newRow("a brush only in the resources")
            << ns + "<FixedPage.Resources><ResourceDictionary "
                    "xmlns:x=\"http://schemas.microsoft.com/"
                    "xps/2005/06/resourcedictionary-key\"><SolidColorBrush "
                    "x:Key=\"b\" Color=\"#FF000000\"/></ResourceDictionary>"
                    "</FixedPage.Resources>"
            << false;
    }
    void xpsMarkupTellsWhichPagesDraw()
    {
        QFETCH(std::string, markup);
        QFETCH(bool, draws);
        const std::string rels = relsPointingTo(
            "http://schemas.microsoft.com/xps/2005/06/fixedrepresentation", "/Seq.fdseq");
        // The blank page first, then the page under test, in a second document whose parts
        // are named relative to it and with an escape.
        writeFile(at("markup.xps"),
                  makeZip({{"_rels/.rels", rels},
                           {"Seq.fdseq", "<FixedDocumentSequence><DocumentReference "
                                         "Source=\"A/Doc.fdoc\"/><DocumentReference "
                                         "Source=\"/B%20C/Doc.fdoc\"/></FixedDocumentSequence>"},
                           {"A/Doc.fdoc", "<FixedDocument><PageContent Source=\"1.fpage\"/>"
                                          "</FixedDocument>"},
                           {"A/1.fpage", "<FixedPage Width=\"9\" Height=\"9\"/>"},
                           {"B C/Doc.fdoc", "<FixedDocument><PageContent "
                                            "Source=\"./Pages/../Pages/2.fpage\"/>"
                                            "</FixedDocument>"},
                           {"B C/Pages/2.fpage", markup + "</FixedPage>"}}));
        // The first entry is the fixed blank page, the second the row's page. Getting there takes
        // the sequence's order, the %20 read as a space, and ./Pages/../Pages/2.fpage resolved
        // against the folder of its own document to B C/Pages/2.fpage.
        QCOMPARE(convert::XpsPagesWithContent(at("markup.xps")), (std::vector<bool>{false, draws}));
        // Ghostscript's XPS of the PostScript draws on every page.
        QCOMPARE(convert::XpsPagesWithContent(m_xps),
                 std::vector<bool>(std::size_t(postScriptPages(m_ps)), true));
    }

    // A PDF page whose content paints nothing is told from one that paints.
    void blankPdfPagesAreFound()
    {
        // Three pages: a word, nothing at all, and a single stroked line. The third shows that a
        // page without text is not taken for blank.
        const std::string ps = at("blank-second.ps");
        writeFile(ps, "%!PS\n/Times-Roman findfont 12 scalefont setfont 72 72 moveto (one) show "
                      "showpage\nshowpage\n0 0 moveto 9 9 lineto stroke showpage\n");
        const std::string pdf = at("blank-second.pdf");
        ghostscript(QStringLiteral("pdfwrite"), ps, pdf);
        // Pages are numbered from 1 here, so the blank second page is reported as 2.
        QCOMPARE(convert::BlankPdfPages(pdf), std::vector<int>{2});
        QCOMPARE(convert::BlankPdfPages(m_pdf), std::vector<int>{});
    }

    // Damaged input ends in a sentence for the user that names the file, never in a crash or a
    // success; what the system or the image reader said of it is the detail.
    void damagedInputIsAnError_data()
    {
        // The last column says whether the failure must carry a detail text besides its sentence:
        // true demands one and false demands that there is none.
        QTest::addColumn<bool>("xps");
        QTest::addColumn<std::string>("path");
        QTest::addColumn<std::string>("pattern");
        QTest::addColumn<bool>("detail");
        // Patterns are compared with their placeholders still unfilled; the file name that belongs
        // there is checked separately in the arguments.
        const std::string unreadable = "The document “%@” cannot be read.";
        const std::string damagedImage = "The image “%@” is damaged or incomplete.";
        const std::string xps = readFile(m_xps);
        // A ZIP keeps its directory at the end, so half a file has lost it.
        writeFile(at("cut.xps"), xps.substr(0, xps.size() / 2));
        QTest::newRow("XPS cut in half")
            << true << at("cut.xps")
            << std::string("The XPS document “%@” is damaged or incomplete.") << false;
        QTest::newRow("XPS that is missing") << true << at("gone.xps") << unreadable << true;
        // Needs rgb.jpg from jpegEmbeddedAsItIs_data. Cut at two thirds it keeps its headers and
        // loses the end of the picture data, while the first 200 bytes alone hold no complete
        // picture.
        const std::string jpeg = readFile(at("rgb.jpg"));
        writeFile(at("cut.jpg"), jpeg.substr(0, jpeg.size() * 2 / 3));
        QTest::newRow("JPEG cut short") << false << at("cut.jpg") << damagedImage << false;
        writeFile(at("head.jpg"), jpeg.substr(0, 200));
        QTest::newRow("JPEG header only") << false << at("head.jpg") << damagedImage << false;
        // Needs 300.png from pageSizeFromResolution_data.
        const std::string png = readFile(at("300.png"));
        writeFile(at("cut.png"), png.substr(0, png.size() / 2));
        QTest::newRow("PNG cut in half")
            << false << at("cut.png") << std::string("The image “%@” cannot be read.") << true;
        QTest::newRow("text as an image")
            << false << at("readme.txt") << std::string("“%@” is not an image that can be read.")
            << false;
        QTest::newRow("image that is missing") << false << at("gone.png") << unreadable << true;
        QTest::newRow("folder as an image")
            << false << m_dir.path().toStdString() << unreadable << true;
    }

    void damagedInputIsAnError()
    {
        QFETCH(bool, xps);
        QFETCH(std::string, path);
        QFETCH(std::string, pattern);
        QFETCH(bool, detail);
        const std::string out = at("damaged.pdf");
        ::unlink(out.c_str());
        // Both calls return the same result type, so one set of checks serves both. For XPS the
        // package is only checked, and no PDF is asked for.
        const auto result = xps ? convert::CheckXpsPackage(path) : convert::ImageToPdf(path, out);
        QVERIFY(!result);
        QCOMPARE(result.failure().pattern, pattern);
        // The argument is the last part of the path, which for the folder row is the folder's own
        // name.
        QCOMPARE(result.failure().args, std::vector<std::string>{path.substr(path.rfind('/') + 1)});
        // Holds when the presence of a detail matches the column: with detail true, empty() has to
        // be false.
        QVERIFY2(result.failure().detail.empty() != detail, why(result).constData());
    }

    void cancelStopsBetweenPages()
    {
        const std::string out = at("cancelled.pdf");
        int pagesDone = 0;
        // Answers yes as soon as the progress callback has reported the first page, so the stop
        // falls between page one and page two.
        const auto cancelled = [&] { return pagesDone >= 1; };
        const auto progress = [&](int page, int) { pagesDone = page; };
        const auto result = convert::ImageToPdf(m_tiff, out, cancelled, progress);
        // A cancel is not a failure: the result is good and has its cancelled flag set.
        QVERIFY(result);
        QVERIFY(result->cancelled);
        QCOMPARE(pagesDone, 1);
    }

    // A large page is converted a batch of rows at a time, and a cancel stops it within the
    // page rather than after it.
    void cancelStopsWithinAPage()
    {
        // Nine million pixels, enough for many batches of rows, while the single colour lets the
        // PNG compress to a small file.
        QImage big(3000, 3000, QImage::Format_RGB32);
        big.fill(Qt::darkCyan);
        const std::string path = at("big.png");
        QVERIFY(big.save(QString::fromStdString(path)));
        // Asked many times for its one page: while it is read and while its rows are written.
        int asked = 0;
        // Counts how often it is asked and never says yes, since the counter only rises from 0.
        QVERIFY(convert::ImageToPdf(path, at("big.pdf"), [&] { return ++asked < 0; }));
        QVERIFY2(asked > 4, std::to_string(asked).c_str());
        asked = 0;
        bool progressed = false;
        // Cancels from the third question on. The run above was asked more than four times for the
        // same page, so this comes before the page is finished: no progress is reported and no
        // page is counted.
        const auto result = convert::ImageToPdf(
            path, at("big.pdf"), [&] { return ++asked >= 3; },
            [&](int, int) { progressed = true; });
        QVERIFY(result && result->cancelled);
        QVERIFY(!progressed);
        QCOMPARE(result->pages, 0);
    }

    // Each limit refuses what is over it with a sentence that names it, and lets through what
    // is at it.
    void limitsNameWhatIsOver_data()
    {
        QTest::addColumn<int>("framesPerFile");
        QTest::addColumn<qint64>("pixelsPerPage");
        QTest::addColumn<qint64>("pixelsPerDocument");
        QTest::addColumn<std::string>("pattern"); // empty: converted
        QTest::addColumn<std::vector<std::string>>("args");
        // The animated GIF: two frames of one pixel.
        QTest::newRow("frames and pixels at their limits")
            << 2 << qint64(1) << qint64(2) << std::string() << std::vector<std::string>{};
        QTest::newRow("one frame too many")
            << 1 << qint64(1) << qint64(2)
            << std::string("The image “%@” has %@ frames, more than the %@ pages one image can "
                           "become.")
            << std::vector<std::string>{"image.gif", "2", "1"};
        // A limit of 0 pixels makes even a 1 x 1 frame too large, and the message gives it as 0
        // megapixels.
        QTest::newRow("page over its limit")
            << 2 << qint64(0) << qint64(2)
            << std::string("The image “%@” is %@ × %@ pixels, more than the %@ megapixels a page "
                           "can have.")
            << std::vector<std::string>{"image.gif", "1", "1", "0"};
        // Each frame passes on its own; it is their sum of 2 pixels that exceeds 1. The limit is
        // shown with one decimal, so a single pixel reads 0.0.
        QTest::newRow("frames over the document's limit")
            << 2 << qint64(1) << qint64(1)
            << std::string("The frames of the image “%@” hold more than the %@ megapixels one "
                           "conversion can take.")
            << std::vector<std::string>{"image.gif", "0.0"};
    }
    void limitsNameWhatIsOver()
    {
        QFETCH(int, framesPerFile);
        QFETCH(qint64, pixelsPerPage);
        QFETCH(qint64, pixelsPerDocument);
        QFETCH(std::string, pattern);
        QFETCH(std::vector<std::string>, args);
        // The limits belong to the whole process, so they are saved and only three fields of the
        // copy are changed.
        const convert::MediaLimits saved = convert::CurrentMediaLimits();
        convert::MediaLimits limits = saved;
        limits.framesPerFile = framesPerFile;
        limits.pixelsPerPage = pixelsPerPage;
        limits.pixelsPerDocument = pixelsPerDocument;
        convert::SetMediaLimits(limits);
        const auto result = convert::ImageToPdf(at("image.gif"), at("limits.pdf"));
        // Restored before the first check: a failed check returns at once and would leave the tiny
        // limits in force for the tests that follow.
        convert::SetMediaLimits(saved);
        QCOMPARE(bool(result), pattern.empty());
        // Also read after a success, where pattern and arguments are expected to be empty.
        QCOMPARE(result.failure().pattern, pattern);
        QCOMPARE(result.failure().args, args);
    }

    // What a package unpacks to is counted from its data, part by part and in all.
    void packagesAreCountedFromTheirData_data()
    {
        QTest::addColumn<std::string>("path");
        QTest::addColumn<std::string>("pattern");
        QTest::addColumn<std::vector<std::string>>("args");
        const std::string partTooLarge = "The XPS document “%@” holds a part that unpacks to more "
                                         "than %@ MB, more than one part can have.";
        // Writes a package with one resource of the given size in KB per list entry and returns
        // its path. The entries are stored, so their size in the file is what they unpack to.
        const auto package = [this](const char* name, std::vector<int> kilobytes) {
            std::vector<std::pair<std::string, std::string>> entries{
                {"FixedDocumentSequence.fdseq", "<FixedDocumentSequence/>"}};
            for (std::size_t i = 0; i < kilobytes.size(); ++i)
                entries.emplace_back("Resources/" + std::to_string(i),
                                     std::string(std::size_t(kilobytes[i]) * 1024, 'x'));
            writeFile(at(name), makeZip(entries));
            return at(name);
        };
        // 1500 KB against the 1024 KB that the test allows one part; the message gives the limit
        // as 1 MB.
        QTest::newRow("one part over its limit") << package("big-part.xps", {1500}) << partTooLarge
                                                 << std::vector<std::string>{"big-part.xps", "1"};
        // At 900 KB each part is within its limit, but the three together hold 2700 KB and the
        // package may have 2048.
        QTest::newRow("parts over the package's limit")
            << package("many-parts.xps", {900, 900, 900})
            << std::string("The XPS document “%@” unpacks to more than %@ MB, more than one "
                           "document can have.")
            << std::vector<std::string>{"many-parts.xps", "2"};
        // The two pieces form one part named Resources/scan.png. Each has 700 KB and would pass
        // alone; together they are 1400 KB, over the limit for a part but under the one for the
        // package.
        writeFile(at("pieces.xps"),
                  makeZip({{"FixedDocumentSequence.fdseq", "<a/>"},
                           {"Resources/scan.png/[0].piece", std::string(700 * 1024, 'x')},
                           {"Resources/scan.png/[1].last.piece", std::string(700 * 1024, 'x')}}));
        QTest::newRow("one part in pieces over its limit")
            << at("pieces.xps") << partTooLarge << std::vector<std::string>{"pieces.xps", "1"};
        // Readers that go by the directory would see one part, those that walk the file two.
        writeFile(at("twice.xps"), makeZip({{"FixedDocumentSequence.fdseq", "<a/>"},
                                            {"Pages/1.fpage", "<FixedPage/>"},
                                            {"pages/1.FPAGE", std::string(4096, 'x')}}));
        QTest::newRow("a part listed twice")
            << at("twice.xps") << std::string("The XPS document “%@” is damaged or incomplete.")
            << std::vector<std::string>{"twice.xps"};
    }
    void packagesAreCountedFromTheirData()
    {
        QFETCH(std::string, path);
        QFETCH(std::string, pattern);
        QFETCH(std::vector<std::string>, args);
        const convert::MediaLimits saved = convert::CurrentMediaLimits();
        convert::MediaLimits limits = saved;
        // 1 MB for a part and 2 MB for the package, small enough for the rows to exceed with
        // little data.
        limits.bytesPerEntry = 1024 * 1024;
        limits.bytesPerPackage = 2 * 1024 * 1024;
        convert::SetMediaLimits(limits);
        const auto result = convert::CheckXpsPackage(path);
        // Put back before the checks, which may leave the function early.
        convert::SetMediaLimits(saved);
        QVERIFY(!result);
        QCOMPARE(result.failure().pattern, pattern);
        QCOMPARE(result.failure().args, args);
    }

    // Called after the last test whatever its place in the class, so the files are still there for
    // the slot declared below it.
    void cleanupTestCase()
    {
        // QTemporaryDir cannot name these to remove them.
        ::unlink(at("caf\xe9.png").c_str());
        ::unlink(at("r\xe9sultat.pdf").c_str());
    }

    void namesThatAreNotUtf8()
    {
        // The PNG that sniffing_data renamed. Both paths are passed on as bytes, and neither is
        // valid UTF-8.
        const std::string source = at("caf\xe9.png");
        const std::string out = at("r\xe9sultat.pdf");
        const auto result = convert::ImageToPdf(source, out);
        QVERIFY2(result, why(result).constData());
        // Checked with stat rather than through Qt, whose strings could not carry this name
        // unchanged.
        QVERIFY(exists(out));
        QCOMPARE(ReadBack(out).pages.size(), std::size_t(1));
    }
};

// The class is declared in a source file and not in a header, so its generated meta-object code
// has to be included below, after the class is complete.
QTEST_MAIN(MediaToPdfTest)
#include "tst_media_to_pdf.moc"
