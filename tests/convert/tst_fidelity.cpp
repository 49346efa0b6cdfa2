// What each preset promises, checked on each kind of document with the tools a reviewer uses
// (qpdf --check, pdffonts, pdfimages, pdftotext, pdfinfo): one table of inputs × the five
// presets, the expectations read from the preset itself. Inputs are made by real tools (groff,
// Ghostscript and its xpswrite, Qt's image writers, Python's zipfile) or shipped by Debian
// (groff's own slide deck, the DejaVu fonts).
#include "ConvertSupport.h"
#include "convert/Converter.h"
#include "convert/Ghostscript.h"
#include "convert/PdfQueries.h"
#include "convert/PdfSteps.h"
#include "presets/PresetSettings.h"
#include "tests/support/TestSupport.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFEmbeddedFileDocumentHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <QBuffer>
#include <QColorSpace>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QRandomGenerator>
#include <QRawFont>
#include <QtTest>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include <zlib.h>

using namespace convert;
using namespace convertsupport;
using testsupport::readFile;
using testsupport::Sandbox;
using testsupport::writeFile;

namespace {

// A preset of the test's own that leaves images as they are: lossless, no downsampling, no
// page size, colours unchanged.
constexpr const char* kLossless = "Lossless";

const char* const kPresets[] = {"Standard", "High Quality Print", "Smallest File Size",
                                "USPTO",    "PDF-A-1b",           kLossless};

const std::string kXdvipdfmx = "xdvipdfmx PDF with bookmarks and links";
const std::string kSharedImage = "PDF showing one picture on every page";

const std::string kPdftex = "pdfTeX PDF with angle brackets";

const std::string kNamedFont = "PDF naming a font it leaves out";
const std::string kFormNamedFont = "PDF form naming a font it leaves out";

const std::string kViewerLinks = "PDF with links to viewer commands";

const std::string kNestedOutline = "PDF with a closed bookmark two levels deep";
const std::string kAttachments = "PDF with attached files and a note";

const std::string kFarShapes = "PDF drawing far past its page";

const std::string kLigatures = "PDF by Qt with ligatures";
// What a reader copies from it: DejaVu Sans's ligature glyphs, read as the ligature characters.
const std::string kLigatureWords = "The \uFB01rst o\uFB03ce \uFB01les \uFB02owed";
const std::string kLigatureLetters = "PDF by Qt with ligatures read as letters";
const std::string kType3 = "PDF with a Type 3 font";
// Simple TrueType fonts without a map, as Mac OS X's Quartz writes them: a reader takes their
// text from their encoding's glyph names.
const std::string kMacRoman = "PDF in a MacRoman TrueType font without a map";
const std::string kDifferences = "PDF in a TrueType font with differences and without a map";
// The words of both: a ligature and curly quotes, which MacRoman places where WinAnsi has other
// letters.
const std::string kEncodedWords = "The \uFB01rst \u201Cquoted\u201D word\u2019s";

const std::string kShadings = "PDF with gradients in a spot colour and in CMYK";

const std::string kCairo = "Cairo drawing with gradients and transparency";

const std::string kForeignTitle = "Überblick – Größen 中文";

const std::set<std::string> kStandardFonts = {
    "Courier",     "Courier-Bold",   "Courier-Oblique",   "Courier-BoldOblique",
    "Helvetica",   "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique",
    "Times-Roman", "Times-Bold",     "Times-Italic",      "Times-BoldItalic",
    "Symbol",      "ZapfDingbats"};

std::string output(const std::vector<std::string>& argv)
{
    std::string text;
    run(argv, &text);
    return text;
}

// The fields of each line pdfimages lists for an image (not its soft mask): "color" is
// field 5, "x-ppi" field 12.
std::vector<std::vector<std::string>> listedImages(const std::string& pdf)
{
    std::vector<std::vector<std::string>> images;
    std::istringstream lines(output({"pdfimages", "-list", pdf}));
    std::string line;
    for (int n = 0; std::getline(lines, line); ++n) {
        if (n < 2 || line.empty())
            continue;
        std::istringstream fields(line);
        std::vector<std::string> f;
        for (std::string w; fields >> w;)
            f.push_back(w);
        if (f.size() >= 14 && f[2] == "image")
            images.push_back(f);
    }
    return images;
}

// The bytes of every image and soft mask, as pdfimages counts them ("1554B", "12.9K").
double imageBytes(const std::string& pdf)
{
    double total = 0;
    std::istringstream lines(output({"pdfimages", "-list", pdf}));
    std::string line;
    for (int n = 0; std::getline(lines, line); ++n) {
        std::istringstream fields(line);
        std::vector<std::string> f;
        for (std::string w; fields >> w;)
            f.push_back(w);
        if (n < 2 || f.size() < 16)
            continue;
        const double value = std::stod(f[14]);
        const char unit = f[14].back();
        total += unit == 'K' ? value * 1024 : unit == 'M' ? value * 1024 * 1024 : value;
    }
    return total;
}

std::string pngChunk(const std::string& type, const std::string& data)
{
    const auto be32 = [](std::uint32_t v) {
        return std::string{char(v >> 24), char(v >> 16 & 0xff), char(v >> 8 & 0xff),
                           char(v & 0xff)};
    };
    const std::string body = type + data;
    return be32(std::uint32_t(data.size())) + body +
           be32(std::uint32_t(
               crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
}

// A grey PNG with an alpha channel (colour type 4), which Qt writes only as RGBA.
std::string greyAlphaPng(int width, int height)
{
    std::string rows;
    auto* random = QRandomGenerator::global();
    for (int y = 0; y < height; ++y) {
        rows += '\0';
        for (int x = 0; x < width; ++x) {
            const int dx = x - width / 2;
            const int dy = y - height / 2;
            rows += char((x + y + random->bounded(24)) % 256);
            rows += char(std::max(0, 255 - (dx * dx + dy * dy) / 40));
        }
    }
    std::string packed(compressBound(uLong(rows.size())), '\0');
    uLongf size = uLongf(packed.size());
    compress2(reinterpret_cast<Bytef*>(packed.data()), &size,
              reinterpret_cast<const Bytef*>(rows.data()), uLong(rows.size()), 9);
    packed.resize(size);
    const std::string header{0,
                             0,
                             char(width >> 8),
                             char(width & 0xff),
                             0,
                             0,
                             char(height >> 8),
                             char(height & 0xff),
                             8,
                             4,
                             0,
                             0,
                             0};
    return "\x89PNG\r\n\x1a\n" + pngChunk("IHDR", header) + pngChunk("IDAT", packed) +
           pngChunk("IEND", "");
}

// The compressed rows of a PNG file: all that img2pdf keeps of it.
std::size_t pngRowBytes(const std::string& png)
{
    std::size_t total = 0;
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::size_t length = std::size_t(std::uint8_t(png[at])) << 24 |
                                   std::size_t(std::uint8_t(png[at + 1])) << 16 |
                                   std::size_t(std::uint8_t(png[at + 2])) << 8 |
                                   std::uint8_t(png[at + 3]);
        if (png.compare(at + 4, 4, "IDAT") == 0)
            total += length;
        at += 12 + length;
    }
    return total;
}

// What img2pdf makes of a PNG is its compressed rows (of the colour and, apart, of the alpha
// channel, each written as a PNG of its own by an ordinary PNG encoder) and its colour profile
// in about 1.4 KB of PDF.
std::size_t img2pdfSize(const std::string& path)
{
    const QImage image(QString::fromStdString(path));
    const std::size_t profile =
        image.colorSpace().isValid() && image.colorSpace() != QColorSpace::SRgb
            ? std::size_t(qCompress(image.colorSpace().iccProfile()).size())
            : 0;
    if (!image.hasAlphaChannel())
        return pngRowBytes(readFile(path)) + profile + 1400;
    const auto planeBytes = [](const QImage& plane) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        plane.save(&buffer, "PNG");
        return pngRowBytes(bytes.toStdString());
    };
    // Planes as deep as the image's samples.
    const bool deep = image.depth() == 64;
    QImage colour = image.convertToFormat(deep ? QImage::Format_RGBX64 : QImage::Format_RGB888);
    QImage alpha(image.size(), deep ? QImage::Format_Grayscale16 : QImage::Format_Grayscale8);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            if (deep)
                reinterpret_cast<quint16*>(alpha.scanLine(y))[x] =
                    image.pixelColor(x, y).rgba64().alpha();
            else
                alpha.scanLine(y)[x] = uchar(qAlpha(image.pixel(x, y)));
        }
    if (image.allGray())
        colour =
            colour.convertToFormat(deep ? QImage::Format_Grayscale16 : QImage::Format_Grayscale8);
    return planeBytes(colour) + planeBytes(alpha) + profile + 1400;
}

// A PNG of 16 bits a sample in Adobe RGB, as scanners and raw developers write them: a
// gradient with noise, with or without an alpha channel that fades it out towards the corners.
std::string sixteenBitPng(const std::string& path, bool alpha)
{
    QImage image(160, 100, alpha ? QImage::Format_RGBA64 : QImage::Format_RGBX64);
    image.setColorSpace(QColorSpace(QColorSpace::AdobeRgb));
    auto* random = QRandomGenerator::global();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const int dx = x - 80;
            const int dy = y - 50;
            const auto a = quint16(alpha ? std::max(0, 65535 - (dx * dx + dy * dy) * 9) : 65535);
            image.setPixelColor(x, y,
                                QColor::fromRgba64(quint16(x * 409), quint16(y * 655),
                                                   quint16(random->bounded(65536)), a));
        }
    image.save(QString::fromStdString(path), "PNG");
    return readFile(path);
}

// A photograph as a camera held sideways or upside down stores it: its rows turned or mirrored
// so that Exif's orientation `o` shows them as `upright`. Exif names where the stored first row
// and first column show: 1 top and left, 2 top and right, 3 bottom and right, 4 bottom and left,
// 5 left and top, 6 right and top, 7 right and bottom, 8 left and bottom.
std::string orientedJpeg(const QImage& upright, int o)
{
    const bool across = o >= 5;
    const int w = across ? upright.height() : upright.width();
    const int h = across ? upright.width() : upright.height();
    QImage stored(w, h, QImage::Format_RGB32);
    for (int row = 0; row < h; ++row)
        for (int col = 0; col < w; ++col) {
            const QPoint shown[8] = {
                {col, row}, {w - 1 - col, row}, {w - 1 - col, h - 1 - row}, {col, h - 1 - row},
                {row, col}, {h - 1 - row, col}, {h - 1 - row, w - 1 - col}, {row, w - 1 - col}};
            stored.setPixel(col, row, upright.pixel(shown[o - 1]));
        }
    // 72 dpi: a point a pixel.
    stored.setDotsPerMeterX(2835);
    stored.setDotsPerMeterY(2835);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    stored.save(&buffer, "JPG", 95);
    // An APP1 segment after the start of image: a big-endian TIFF directory with one entry,
    // Orientation (0x0112), a SHORT.
    const std::string exif =
        std::string("Exif\0\0MM\0\x2a\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0", 25) + char(o) +
        std::string(6, '\0');
    const std::string segment = std::string("\xFF\xE1") + char((exif.size() + 2) >> 8) +
                                char((exif.size() + 2) & 0xff) + exif;
    return jpeg.left(2).toStdString() + segment + jpeg.mid(2).toStdString();
}

// The colours of a picture's four quarters, each taken at its centre, read left to right and
// top to bottom; the picture found as the part of the page that is not white.
std::vector<QRgb> quarters(const QImage& page)
{
    QRect box;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            if (qGray(page.pixel(x, y)) < 240)
                box |= QRect(x, y, 1, 1);
    if (box.width() < 4 || box.height() < 4)
        return {};
    std::vector<QRgb> colours;
    for (const double fy : {0.25, 0.75})
        for (const double fx : {0.25, 0.75})
            colours.push_back(
                page.pixel(box.left() + int(fx * box.width()), box.top() + int(fy * box.height())));
    return colours;
}

// Gradients as TeX's and print shops' PDFs draw them: an axial one in a spot colour whose tint
// transform is a PostScript calculator function, as xdvipdfmx writes it, a radial one in CMYK
// through a stitching function, and an axial one in ICC-based RGB.
void makeShadingsPdf(const std::string& path)
{
    const std::string drawn = path + ".drawn.pdf";
    makeDrawnPdf(drawn, {"BT /F1 20 Tf 72 700 Td (Gradient page words) Tj ET\n"
                         "q 1 0 0 1 72 560 cm 0 0 320 60 re W n /Spot sh Q\n"
                         "q 72 200 300 300 re W n /Round sh Q\n"
                         "q 1 0 0 1 72 100 cm 0 0 320 40 re W n /Icc sh Q\n"});
    QPDF q;
    q.processFile(drawn.c_str());
    QPDFObjectHandle tint = QPDFObjectHandle::newStream(&q, "{0 exch dup 0.62 mul exch 0}");
    tint.replaceDict(
        QPDFObjectHandle::parse("<< /FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1 0 1] >>"));
    QPDFObjectHandle spot =
        QPDFObjectHandle::parse("<< /ShadingType 2 /Coords [0 0 320 60] /Extend [true true] "
                                "/Function << /FunctionType 2 /Domain [0 1] /N 1 >> >>");
    spot.replaceKey("/ColorSpace",
                    QPDFObjectHandle::newArray({QPDFObjectHandle::newName("/Separation"),
                                                QPDFObjectHandle::newName("/Orange"),
                                                QPDFObjectHandle::newName("/DeviceCMYK"), tint}));
    QPDFObjectHandle round = QPDFObjectHandle::parse(
        "<< /ShadingType 3 /ColorSpace /DeviceCMYK /Coords [222 350 0 222 350 150] "
        "/Function << /FunctionType 3 /Domain [0 1] /Bounds [0.5] /Encode [0 1 0 1] "
        "/Functions [<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [1 0 0 0] /N 1 >> "
        "<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0 0] /C1 [0 1 1 0] /N 1 >>] >> >>");
    QPDFObjectHandle profile = QPDFObjectHandle::newStream(&q, readFile(FindSrgbProfile()));
    profile.getDict().replaceKey("/N", QPDFObjectHandle::newInteger(3));
    QPDFObjectHandle icc = QPDFObjectHandle::parse(
        "<< /ShadingType 2 /Coords [0 0 320 0] /Function << /FunctionType 2 /Domain [0 1] "
        "/C0 [0.1 0.6 0.2] /C1 [0.9 0.2 0.7] /N 1 >> >>");
    icc.replaceKey("/ColorSpace",
                   QPDFObjectHandle::newArray({QPDFObjectHandle::newName("/ICCBased"), profile}));
    QPDFObjectHandle page = q.getAllPages().front();
    QPDFObjectHandle resources = page.getKey("/Resources");
    resources.replaceKey("/Shading", QPDFObjectHandle::newDictionary(
                                         {{"/Spot", spot}, {"/Round", round}, {"/Icc", icc}}));
    QPDFWriter writer(q, path.c_str());
    writer.write();
    std::filesystem::remove(drawn);
}

// The first page as a reader shows it, at 36 dpi.
QImage renderedPage(const std::string& pdf)
{
    const std::string root = pdf + "-page";
    if (!run({"pdftoppm", "-r", "36", "-singlefile", pdf, root}))
        return {};
    return QImage(QString::fromStdString(root + ".ppm"));
}

// How many pixels of a rendered page are not white.
int inkedPixels(const QImage& page)
{
    int count = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            count += qGray(page.pixel(x, y)) < 240 ? 1 : 0;
    return count;
}

// Whether a rendered page shows anything but white.
bool inked(const QImage& page)
{
    return inkedPixels(page) > 0;
}

// "Page size: 612 x 792 pts" of each page.
std::vector<std::string> pageSizes(const std::string& pdf)
{
    std::vector<std::string> sizes;
    std::istringstream lines(output({"pdfinfo", "-f", "1", "-l", "9999", pdf}));
    for (std::string line; std::getline(lines, line);) {
        const auto at = line.find(" size:");
        if (line.rfind("Page", 0) == 0 && at != std::string::npos) {
            std::istringstream rest(line.substr(at + 6));
            double w = 0;
            double h = 0;
            std::string x;
            rest >> w >> x >> h;
            sizes.push_back(std::to_string(int(w + 0.5)) + "x" + std::to_string(int(h + 0.5)));
        }
    }
    return sizes;
}

// What Apache PDFBox's Preflight, an independent PDF/A-1b validator, finds wrong with `pdf`:
// empty when it calls the file valid.
std::string preflightErrors(const std::string& pdf)
{
    std::string classPath;
    for (const char* jar : {"preflight", "pdfbox2", "xmpbox", "fontbox2", "commons-logging",
                            "javax.activation", "jaxb-api"})
        classPath += std::string(classPath.empty() ? "" : ":") + "/usr/share/java/" + jar + ".jar";
    std::string said;
    if (run({"java", "-cp", classPath, "org.apache.pdfbox.preflight.Validator_A1b", pdf}, &said) &&
        said.find("is a valid PDF/A-1b file") != std::string::npos)
        return {};
    return said.empty() ? "PDFBox Preflight did not run" : said;
}

// The title in a PDF's document information and in its XMP metadata's dc:title, as pdfinfo
// reads them.
std::string infoTitle(const std::string& pdf)
{
    std::istringstream lines(output({"pdfinfo", pdf}));
    for (std::string line; std::getline(lines, line);) {
        // An empty title is a line of spaces.
        if (const auto at = line.find_first_not_of(' ', 6); line.rfind("Title:", 0) == 0)
            return at == std::string::npos ? std::string() : line.substr(at);
    }
    return {};
}
std::string xmpTitle(const std::string& pdf)
{
    const std::string xmp = output({"pdfinfo", "-meta", pdf});
    static const std::regex title(R"(<dc:title>[\s\S]*?<rdf:li[^>]*>([^<]*)</rdf:li>)");
    std::smatch m;
    return std::regex_search(xmp, m, title) ? m[1].str() : std::string();
}

// Each page's size as a viewer shows it, "842x595": its media box turned by its /Rotate.
std::vector<std::string> shownPageSizes(const std::string& pdf)
{
    std::vector<std::string> sizes = pageSizes(pdf);
    std::istringstream lines(output({"pdfinfo", "-f", "1", "-l", "9999", pdf}));
    std::size_t page = 0;
    for (std::string line; std::getline(lines, line);) {
        const auto at = line.find(" rot:");
        if (line.rfind("Page", 0) != 0 || at == std::string::npos || page >= sizes.size())
            continue;
        if (std::stoi(line.substr(at + 5)) % 180 != 0) {
            const std::string& size = sizes[page];
            const auto x = size.find('x');
            sizes[page] = size.substr(x + 1) + "x" + size.substr(0, x);
        }
        ++page;
    }
    return sizes;
}

// The rightmost edge of any word on the pages, in points.
double rightmostWord(const std::string& pdf)
{
    double right = 0;
    std::istringstream lines(output({"pdftotext", "-bbox", pdf, "-"}));
    for (std::string line; std::getline(lines, line);) {
        const auto at = line.find("xMax=\"");
        if (line.find("<word") != std::string::npos && at != std::string::npos)
            right = std::max(right, std::stod(line.substr(at + 6)));
    }
    return right;
}

// What a reader copies of `pdf`'s text, a ligature as the letters it joins.
QString copiedText(const std::string& pdf)
{
    return QString::fromStdString(output({"pdftotext", pdf, "-"}))
        .normalized(QString::NormalizationForm_KC);
}

// A page of `words` in DejaVu Sans as a simple TrueType font of the encoding `encoding`, its
// codes `codes` (one for each character of `words` past ASCII), without a map to Unicode.
void makeEncodedTrueTypePdf(const std::string& path, const std::string& encoding,
                            const QString& words, const std::map<char16_t, char>& codes)
{
    const std::string program = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    const QRawFont raw(QString::fromStdString(program), 1000);
    std::string shown;
    std::map<int, double> widths;
    for (const QChar c : words) {
        const auto coded = codes.find(c.unicode());
        const char code = coded != codes.end() ? coded->second : char(c.unicode());
        shown += code;
        const QList<quint32> glyph = raw.glyphIndexesForString(QString(c));
        widths[static_cast<unsigned char>(code)] = raw.advancesForGlyphIndexes(glyph).value(0).x();
    }
    std::string widthArray = "[";
    for (int code = 32; code <= 255; ++code)
        widthArray += " " + std::to_string(std::lround(widths.count(code) ? widths[code] : 0));
    QPDF q;
    q.emptyPDF();
    const std::string data = readFile(program);
    QPDFObjectHandle file = QPDFObjectHandle::newStream(&q, data);
    file.getDict().replaceKey("/Length1",
                              QPDFObjectHandle::newInteger(static_cast<long long>(data.size())));
    QPDFObjectHandle descriptor = QPDFObjectHandle::parse(
        "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox [-1021 -463 1793 "
        "1232] /ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 >>");
    descriptor.replaceKey("/FontFile2", file);
    QPDFObjectHandle font = QPDFObjectHandle::parse(
        "<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /FirstChar 32 /LastChar 255 "
        "/Widths " +
        widthArray + " ] /Encoding " + encoding + " >>");
    font.replaceKey("/FontDescriptor", q.makeIndirectObject(descriptor));
    const std::string content =
        "BT /F2 24 Tf 72 700 Td " + QPDFObjectHandle::newString(shown).unparseBinary() + " Tj ET\n";
    QPDFObjectHandle page = q.makeIndirectObject(QPDFObjectHandle::newDictionary(
        {{"/Type", QPDFObjectHandle::newName("/Page")},
         {"/MediaBox", QPDFObjectHandle::parse("[0 0 612 792]")},
         {"/Resources", QPDFObjectHandle::parse("<< /Font << >> >>")},
         {"/Contents", QPDFObjectHandle::newStream(&q, content)}}));
    page.getKey("/Resources").getKey("/Font").replaceKey("/F2", q.makeIndirectObject(font));
    QPDFPageDocumentHelper(q).addPage(QPDFPageObjectHelper(page), false);
    QPDFWriter writer(q, path.c_str());
    writer.write();
}

// The files attached to `pdf`, to the document or to a page, that are not described as PDF/A-3
// asks, each with what it lacks: both names (/F, /UF), how it relates to the document
// (/AFRelationship), its type (the embedded file's /Subtype), a place in the catalogue's /AF.
std::vector<std::string> undescribedAttachments(const std::string& pdf)
{
    QPDF q;
    q.processFile(pdf.c_str());
    std::vector<QPDFObjectHandle> specs;
    for (const auto& [name, spec] : QPDFEmbeddedFileDocumentHelper(q).getEmbeddedFiles())
        specs.push_back(spec->getObjectHandle());
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(q).getAllPages())
        for (QPDFAnnotationObjectHelper& annot : page.getAnnotations("/FileAttachment"))
            specs.push_back(annot.getObjectHandle().getKey("/FS"));
    std::set<QPDFObjGen> associated;
    QPDFObjectHandle af = q.getRoot().getKey("/AF");
    for (int i = 0; af.isArray() && i < af.getArrayNItems(); ++i)
        associated.insert(af.getArrayItem(i).getObjGen());
    std::vector<std::string> lacking;
    for (QPDFObjectHandle spec : specs) {
        std::string lacks;
        if (!spec.getKey("/F").isString() || !spec.getKey("/UF").isString())
            lacks += " names";
        if (!spec.getKey("/AFRelationship").isName())
            lacks += " relationship";
        if (!spec.getKey("/EF").getKey("/F").isStream() ||
            !spec.getKey("/EF").getKey("/F").getDict().getKey("/Subtype").isName())
            lacks += " type";
        if (!spec.isIndirect() || !associated.count(spec.getObjGen()))
            lacks += " /AF";
        if (!lacks.empty())
            lacking.push_back(spec.getKey("/F").unparse() + ":" + lacks);
    }
    return lacking;
}

} // namespace

class FidelityTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        const std::string dir = m_box.makeDir("inputs");
        // A man page set in Palatino: fonts no reader can be assumed to have.
        const std::string man = dir + "/palatino.man";
        writeFile(man, ".TH FIDELITY 1\n.SH NAME\nfidelity \\- Palatino words\n.SH TEXT\n"
                       "\\fBBold\\fR and \\fIitalic\\fR Palatino words on a man page.\n");
        std::string ps;
        QVERIFY(run({"groff", "-man", "-Tps", "-fP", man}, &ps));
        m_inputs["man page in Palatino"] = {dir + "/palatino.ps", "Palatino words"};
        writeFile(m_inputs["man page in Palatino"].path, ps);

        // A PDF that leaves its standard fonts out, as /screen makes them.
        const std::string courier = dir + "/courier.ps";
        writeFile(courier, "%!PS\n/Courier findfont 14 scalefont setfont 72 700 moveto "
                           "(Courier words left out) show\n/Times-Roman findfont 14 scalefont "
                           "setfont 72 680 moveto (Times words too) show showpage\n");
        m_inputs["PDF without its standard fonts"] = {dir + "/unembedded.pdf", "Times words too"};
        QVERIFY(run({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pdfwrite",
                     "-dPDFSETTINGS=/screen", "-sOutputFile=" + dir + "/unembedded.pdf", courier}));

        // An A4 landscape PostScript page with words at both edges.
        m_inputs["A4 landscape PostScript"] = {dir + "/landscape.ps", "RIGHTWORD"};
        writeFile(dir + "/landscape.ps",
                  "%!PS\n<< /PageSize [842 595] >> setpagedevice\n/Times-Roman findfont 24 "
                  "scalefont setfont 10 300 moveto (LEFTWORD in the middle of the page "
                  "RIGHTWORD) show showpage\n");

        // A portrait page that its /Rotate shows as landscape, as scanners and PDF editors
        // turn pages.
        const std::string upright = dir + "/upright.pdf";
        writeFile(dir + "/upright.ps", "%!PS\n/Times-Roman findfont 20 scalefont setfont 72 700 "
                                       "moveto (Turned page words) show showpage\n");
        QVERIFY(run({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pdfwrite",
                     "-sOutputFile=" + upright, dir + "/upright.ps"}));
        m_inputs["PDF page turned by its rotation"] = {dir + "/turned.pdf", "Turned page words"};
        QVERIFY(run({"qpdf", "--rotate=+90:1", upright, dir + "/turned.pdf"}));

        // A PDF whose title is not plain ASCII, which Ghostscript cannot put into PDF/A's XMP.
        writeFile(dir + "/titled.ps",
                  "%!PS\n[ /Title " + convert::PdfTextString(kForeignTitle) +
                      " /DOCINFO pdfmark\n/Times-Roman findfont 20 scalefont setfont 72 700 "
                      "moveto (Titled page words) show showpage\n");
        m_inputs["PDF with a title in Unicode"] = {dir + "/titled.pdf", "Titled page words"};
        QVERIFY(run({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pdfwrite",
                     "-sOutputFile=" + dir + "/titled.pdf", dir + "/titled.ps"}));

        // Two pages with a web link and a link to the second page.
        m_inputs["PDF with links"] = {dir + "/links.pdf", "Linked page words"};
        makeLinkedPdf(dir + "/links.pdf");

        // Links that give the viewer commands, of which PDF/A-1 allows only turning pages.
        m_inputs[kViewerLinks] = {dir + "/viewer-links.pdf", "Viewer links page words"};
        makeViewerLinksPdf(m_inputs[kViewerLinks].path);

        // Files attached to a page and to the document, and a note, as readers leave them.
        m_inputs[kAttachments] = {dir + "/attachments.pdf", "Attachment page words"};
        makeAttachmentsPdf(m_inputs[kAttachments].path);

        // Apache FOP's outlines, which count all the bookmarks below a closed one.
        m_inputs[kNestedOutline] = {dir + "/nested-outline.pdf", "Outline page words"};
        makeNestedOutlinePdf(m_inputs[kNestedOutline].path);

        // XeLaTeX's PDFs, whose bookmarks and links lead through named destinations.
        m_inputs[kXdvipdfmx] = {dir + "/xdvipdfmx.pdf", "Xdvipdfmx page words"};
        m_xdvipdfmxMade = makeXdvipdfmxPdf(m_inputs[kXdvipdfmx].path);

        // LaTeX's manuals: the math font's angle brackets are glyphs that only the PDF's own
        // /ToUnicode maps read as "⟨" and "⟩", which pdfTeX writes when asked.
        const std::string tex = m_box.makeDir("pdftex");
        writeFile(tex + "/brackets.tex", "\\pdfgentounicode=1 \\input glyphtounicode\n"
                                         "Given as $\\langle$argument$\\rangle$ words\n\\bye\n");
        m_inputs[kPdftex] = {tex + "/brackets.pdf", "Given as ⟨argument⟩ words"};
        m_pdftexMade = run({"pdftex", "-interaction=batchmode", "-output-directory=" + tex,
                            tex + "/brackets.tex"});

        // A word in a Type 3 font whose glyphs bear the names of the letters they stand for, as
        // bitmap fonts of TeX are: Ghostscript writes its encoding on a base encoding, which
        // PDFBox Preflight cannot read in a Type 3 font. Its glyph space has a thousand units to
        // the em, as most fonts' have, which Ghostscript writes at a hundred times that; and its
        // glyphs' width has a fraction, which Ghostscript rounds in each glyph.
        writeFile(dir + "/type3.ps",
                  "%!PS\n/BoxFont 8 dict def BoxFont begin /FontType 3 def\n"
                  "/FontMatrix [0.001 0 0 0.001 0 0] def /FontBBox [0 0 500 700] def\n"
                  "/Encoding StandardEncoding def /CharProcs 6 dict def CharProcs begin\n"
                  "/.notdef {} def\n"
                  "[/B /o /x /e /d] {{0 0 500 700 rectfill} def} forall end\n"
                  "/BuildGlyph {611.5 0 0 0 500 700 setcachedevice exch /CharProcs get exch\n"
                  "2 copy known not {pop /.notdef} if get exec} def\n"
                  "/BuildChar {1 index /Encoding get exch get 1 index /BuildGlyph get exec} def\n"
                  "end /BoxFont BoxFont definefont pop\n"
                  "/BoxFont findfont 48 scalefont setfont 72 600 moveto (Boxed) show showpage\n");
        m_inputs[kType3] = {dir + "/type3.pdf", "Boxed"};
        QVERIFY(run({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pdfwrite",
                     "-sOutputFile=" + m_inputs[kType3].path, dir + "/type3.ps"}));

        // A small page with a crop box, as LaTeX's and Cairo's PDFs have them.
        writeFile(dir + "/small.ps", "%!PS\n<< /PageSize [81 96] >> setpagedevice\n[ /CropBox "
                                     "[0 0 81 96] /TrimBox [0 0 81 96] /PAGE pdfmark\n"
                                     "/Times-Roman findfont 10 scalefont setfont 5 50 moveto "
                                     "(Small) show showpage\n");
        m_inputs["small PDF page with a crop box"] = {dir + "/small.pdf", "Small"};
        QVERIFY(run({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pdfwrite",
                     "-sOutputFile=" + dir + "/small.pdf", dir + "/small.ps"}));

        // A page whose blue background reaches far past it, clipped to the page, as LuaTeX draws
        // table rows: Ghostscript scales its corners past PDF/A-1's limit on real numbers.
        m_inputs[kFarShapes] = {dir + "/far.pdf", "Far shapes page words"};
        makeDrawnPdf(m_inputs[kFarShapes].path,
                     {"BT /F1 20 Tf 72 700 Td (Far shapes page words) Tj ET\nq 72 72 468 648 re "
                      "W n 0 0 1 rg 100.5 400.25 3000.5 -5000.75 re f Q\n"});

        // A Qt application's PDF export: DejaVu Sans as a CID-keyed TrueType font, shaped with its
        // ligatures, whose map to Unicode reads each ligature glyph as its character (U+FB01),
        // which Ghostscript writes as its first byte ("û").
        m_inputs[kLigatures] = {dir + "/ligatures.pdf", kLigatureWords};
        {
            const int id = QFontDatabase::addApplicationFont(
                QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
            QPdfWriter writer(QString::fromStdString(m_inputs[kLigatures].path));
            QPainter painter(&writer);
            painter.setFont(QFont(QFontDatabase::applicationFontFamilies(id).value(0), 24));
            painter.drawText(200, 400, QStringLiteral("The first office files flowed"));
        }
        QCOMPARE(
            output({"pdftotext", m_inputs[kLigatures].path, "-"}).substr(0, kLigatureWords.size()),
            kLigatureWords);
        // The same, its map reading each ligature glyph as the letters it joins ("fi"), as LuaTeX
        // writes them, which Ghostscript turns into other characters ("椀", "orst").
        m_inputs[kLigatureLetters] = {dir + "/ligature-letters.pdf", "The first office files"};
        {
            QPDF q;
            q.processFile(m_inputs[kLigatures].path.c_str());
            for (QPDFObjectHandle font : q.getAllObjects()) {
                if (!font.isDictionary() || !font.getKey("/Subtype").isNameAndEquals("/Type0") ||
                    !font.getKey("/ToUnicode").isStream())
                    continue;
                const auto data = font.getKey("/ToUnicode").getStreamData();
                std::string map(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
                for (const auto& [ligature, letters] :
                     {std::pair<std::string, std::string>{"<FB01>", "<00660069>"},
                      {"<FB02>", "<0066006C>"},
                      {"<FB03>", "<006600660069>"}})
                    if (const auto at = map.find(ligature); at != std::string::npos)
                        map.replace(at, ligature.size(), letters);
                font.getKey("/ToUnicode")
                    .replaceStreamData(map, QPDFObjectHandle::newNull(),
                                       QPDFObjectHandle::newNull());
            }
            QPDFWriter writer(q, m_inputs[kLigatureLetters].path.c_str());
            writer.write();
        }
        QCOMPARE(output({"pdftotext", m_inputs[kLigatureLetters].path, "-"}).substr(0, 29),
                 std::string("The first office files flowed"));

        // Smooth gradients in colour spaces other than RGB or grey.
        m_inputs[kShadings] = {dir + "/shadings.pdf", "Gradient page words"};
        makeShadingsPdf(m_inputs[kShadings].path);

        // A drawing as rsvg-convert makes one with Cairo: gradients, and shapes seen through.
        const std::string svg = dir + "/drawing.svg";
        writeFile(svg, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"320\" height=\"240\">"
                       "<defs><linearGradient id=\"sky\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\">"
                       "<stop offset=\"0\" stop-color=\"#1a3d7c\"/><stop offset=\"1\" "
                       "stop-color=\"#9cc3e6\"/></linearGradient><radialGradient id=\"sun\">"
                       "<stop offset=\"0\" stop-color=\"#fff3b0\"/><stop offset=\"1\" "
                       "stop-color=\"#ffb000\" stop-opacity=\"0\"/></radialGradient></defs>"
                       "<rect width=\"320\" height=\"240\" fill=\"url(#sky)\"/>"
                       "<circle cx=\"220\" cy=\"80\" r=\"60\" fill=\"url(#sun)\"/>"
                       "<path d=\"M0 200 Q80 140 160 190 T320 170 V240 H0 Z\" fill=\"#2d6a2d\" "
                       "fill-opacity=\"0.7\"/><text x=\"20\" y=\"40\" font-family=\"DejaVu Sans\" "
                       "font-size=\"18\" fill=\"white\">Cairo drawing words</text></svg>\n");
        if (run({"rsvg-convert", "-f", "pdf", "-o", dir + "/cairo.pdf", svg}))
            m_inputs["Cairo drawing with gradients and transparency"] = {dir + "/cairo.pdf",
                                                                         "Cairo drawing words"};

        // MacRoman's codes for the ligature and the curly quotes, which Ghostscript writes as
        // WinAnsi's ("Þ", "Ò", "Ó", "Õ"); the same glyphs by /Differences over WinAnsi, one of
        // them by its character's number as the Adobe Glyph List reads such names.
        const QString encoded = QString::fromStdString(kEncodedWords);
        m_inputs[kMacRoman] = {dir + "/macroman.pdf", "quoted"};
        makeEncodedTrueTypePdf(
            m_inputs[kMacRoman].path, "/MacRomanEncoding", encoded,
            {{u'\uFB01', '\xDE'}, {u'\u201C', '\xD2'}, {u'\u201D', '\xD3'}, {u'\u2019', '\xD5'}});
        m_inputs[kDifferences] = {dir + "/differences.pdf", "quoted"};
        makeEncodedTrueTypePdf(
            m_inputs[kDifferences].path,
            "<< /BaseEncoding /WinAnsiEncoding /Differences [222 /uniFB01 210 "
            "/quotedblleft /quotedblright 213 /quoteright] >>",
            encoded,
            {{u'\uFB01', '\xDE'}, {u'\u201C', '\xD2'}, {u'\u201D', '\xD3'}, {u'\u2019', '\xD5'}});
        const QString copied = encoded.normalized(QString::NormalizationForm_KC);
        for (const std::string& input : {kMacRoman, kDifferences})
            QCOMPARE(copiedText(m_inputs[input].path).left(copied.size()), copied);

        // A form with a filled-in text field.
        m_inputs["PDF form"] = {dir + "/form.pdf", "Filled in"};
        makeFormPdf(dir + "/form.pdf");
        // The same, signed: a signature holds only for the file as it was.
        m_inputs["signed PDF form"] = {dir + "/signed-form.pdf", "Filled in"};
        makeFormPdf(dir + "/signed-form.pdf", true);
        // The same, its fields typed in a font it only names, as CUPS's forms are.
        m_inputs[kFormNamedFont] = {dir + "/arial-form.pdf", "Filled in"};
        makeFormPdf(m_inputs[kFormNamedFont].path, false, "ArialMT");

        // Three pages that all declare transparency, as pgf's do, of which only the second
        // draws with it.
        m_inputs["PDF declaring transparency on every page"] = {dir + "/declared.pdf",
                                                                "Words on page 3"};
        makeTransparencyPdf(dir + "/declared.pdf", 3, {2});

        // A PDF that names a font it does not hold, which is not one of the standard 14: the
        // engine embeds a font of this computer's in its place.
        m_inputs[kNamedFont] = {dir + "/arial.pdf", "Words on page 1"};
        makeTransparencyPdf(m_inputs[kNamedFont].path, 1, {}, "ArialMT");

        // A picture with a soft mask on every page, which Ghostscript writes anew each time.
        m_inputs[kSharedImage] = {dir + "/shared-image.pdf", "Words on page 3"};
        makeSharedImagePdf(m_inputs[kSharedImage].path, 3);

        // groff's own slide deck, whose shared resources list transparent objects, as Debian
        // ships it.
        const std::string deck = "/usr/share/doc/groff-base/examples/mom/slide-demo.pdf.gz";
        if (std::filesystem::exists(deck)) {
            std::string pdf;
            QVERIFY(run({"gzip", "-dc", deck}, &pdf));
            m_inputs["groff slide deck with transparency"] = {dir + "/slide-demo.pdf",
                                                              "presentations"};
            writeFile(dir + "/slide-demo.pdf", pdf);
        }

        // Ghostscript's xpswrite of the same deck: each page one bitmap, which the XPS
        // reader must draw (xpswrite keeps no text, so there are no words to look for).
        if (m_inputs.count("groff slide deck with transparency")) {
            m_inputs["XPS of the slide deck"] = {dir + "/slide-demo.xps", ""};
            QVERIFY(run({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=xpswrite",
                         "-sOutputFile=" + dir + "/slide-demo.xps", dir + "/slide-demo.pdf"}));
        }

        // An XPS page with words in an embedded TrueType font over a bitmap at 300 ppi, and a
        // page with a drawing.
        QImage bitmap(900, 900, QImage::Format_RGB32);
        for (int y = 0; y < bitmap.height(); ++y)
            for (int x = 0; x < bitmap.width(); ++x)
                bitmap.setPixel(x, y, qRgb(x % 256, (x + y) % 256, (y * 3) % 256));
        QByteArray png;
        QBuffer pngBuffer(&png);
        QVERIFY(pngBuffer.open(QIODevice::WriteOnly) && bitmap.save(&pngBuffer, "PNG"));
        const std::string font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
        m_inputs["XPS with a bitmap and words"] = {dir + "/bitmap.xps", "Orlix glyph words"};
        makeXps(
            dir + "/bitmap.xps",
            {"<Path Data=\"M 96,96 L 384,96 L 384,384 L 96,384 Z\"><Path.Fill><ImageBrush "
             "ImageSource=\"/Resources/bitmap.png\" Viewbox=\"0,0,900,900\" ViewboxUnits="
             "\"Absolute\" Viewport=\"96,96,288,288\" ViewportUnits=\"Absolute\"/></Path.Fill>"
             "</Path><Glyphs Fill=\"#FF000000\" FontUri=\"/Resources/font.ttf\" "
             "FontRenderingEmSize=\"24\" OriginX=\"96\" OriginY=\"480\" "
             "UnicodeString=\"Orlix glyph words\"/>",
             "<Path Stroke=\"#FF0000A0\" StrokeThickness=\"4\" Data=\"M 96,96 L 700,900\"/>"},
            {{"Resources/bitmap.png", png.toStdString()}, {"Resources/font.ttf", readFile(font)}});

        // A photograph-like JPEG at 300 ppi, and a drawing with alpha.
        QImage photo(1200, 900, QImage::Format_RGB32);
        auto* random = QRandomGenerator::global();
        for (int y = 0; y < photo.height(); ++y)
            for (int x = 0; x < photo.width(); ++x)
                photo.setPixel(
                    x, y,
                    qRgb((x + random->bounded(40)) % 256, (y / 4) % 256, random->bounded(256)));
        photo.setDotsPerMeterX(11811);
        photo.setDotsPerMeterY(11811);
        m_inputs["photo at 300 ppi"] = {dir + "/photo.jpg", ""};
        QVERIFY(photo.save(QString::fromStdString(dir + "/photo.jpg"), "JPG", 90));
        QImage drawing(300, 200, QImage::Format_ARGB32);
        drawing.fill(Qt::transparent);
        QPainter painter(&drawing);
        painter.setBrush(QColor(200, 30, 30, 160));
        painter.drawEllipse(20, 20, 260, 160);
        painter.end();
        m_inputs["PNG with alpha"] = {dir + "/drawing.png", ""};
        QVERIFY(drawing.save(QString::fromStdString(dir + "/drawing.png"), "PNG"));

        // Grey with alpha, and a photograph-like RGB PNG.
        m_inputs["grey PNG with alpha"] = {dir + "/grey-alpha.png", ""};
        writeFile(dir + "/grey-alpha.png", greyAlphaPng(320, 200));
        QImage rgb(400, 300, QImage::Format_RGB32);
        for (int y = 0; y < rgb.height(); ++y)
            for (int x = 0; x < rgb.width(); ++x)
                rgb.setPixel(x, y,
                             qRgb((x + random->bounded(16)) % 256, (x + y) / 3 % 256,
                                  (y + random->bounded(16)) % 256));
        m_inputs["RGB PNG"] = {dir + "/rgb.png", ""};
        QVERIFY(rgb.save(QString::fromStdString(dir + "/rgb.png"), "PNG"));

        // The photograph of a landscape, in four coloured quarters, as cameras store it in each
        // of Exif's eight orientations.
        m_upright = QImage(240, 160, QImage::Format_RGB32);
        for (int y = 0; y < m_upright.height(); ++y)
            for (int x = 0; x < m_upright.width(); ++x)
                m_upright.setPixel(x, y,
                                   y < 80 ? (x < 120 ? qRgb(220, 30, 30) : qRgb(30, 180, 30))
                                          : (x < 120 ? qRgb(30, 30, 220) : qRgb(20, 20, 20)));
        for (int o = 1; o <= 8; ++o) {
            const std::string name = "photo with Exif orientation " + std::to_string(o);
            m_inputs[name] = {dir + "/oriented-" + std::to_string(o) + ".jpg", ""};
            writeFile(m_inputs[name].path, orientedJpeg(m_upright, o));
        }

        // A print shop's CMYK JPEG, with Adobe's inverted samples as libjpeg writes them: a red
        // square on paper white.
        writeFile(dir + "/red.ps", "%!PS\n<< /PageSize [144 144] >> setpagedevice\n"
                                   "0 1 1 0 setcmykcolor 36 36 72 72 rectfill showpage\n");
        m_inputs["CMYK JPEG"] = {dir + "/cmyk.jpg", ""};
        QVERIFY(run({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=jpegcmyk", "-r72",
                     "-sOutputFile=" + dir + "/cmyk.jpg", dir + "/red.ps"}));

        // A small drawing with a palette and a transparent colour, as icons and diagrams are.
        QImage icon(120, 90, QImage::Format_ARGB32);
        icon.fill(Qt::transparent);
        QPainter iconPainter(&icon);
        iconPainter.setPen(QPen(QColor(20, 60, 160), 3));
        iconPainter.setBrush(QColor(250, 200, 40));
        iconPainter.drawRoundedRect(10, 10, 100, 70, 12, 12);
        iconPainter.drawLine(10, 45, 110, 45);
        iconPainter.end();
        m_inputs["indexed PNG with transparency"] = {dir + "/icon.png", ""};
        QVERIFY(icon.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither)
                    .save(QString::fromStdString(dir + "/icon.png"), "PNG"));

        // A typed letter as a scanner's black-and-white mode stores it: CCITT Group 4 at 600 dpi.
        std::string letter = "%!PS\n<< /PageSize [432 288] >> setpagedevice\n"
                             "/Times-Roman findfont 7 scalefont setfont\n";
        for (int line = 0; line < 36; ++line)
            letter += "12 " + std::to_string(276 - line * 7.5) + " moveto (Line " +
                      std::to_string(line) +
                      " of a typed letter to the tax office, scanned in black and white "
                      "as offices keep their mail.) show\n";
        writeFile(dir + "/letter.ps", letter + "showpage\n");
        m_inputs["G4 TIFF at 600 dpi"] = {dir + "/scan.tif", ""};
        QVERIFY(run({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=tiffg4", "-r600",
                     "-sOutputFile=" + dir + "/scan.tif", dir + "/letter.ps"}));

        // Deep images, which Ghostscript cannot take as they are. Byte 24 is the header's
        // bit depth.
        m_inputs["16-bit PNG"] = {dir + "/deep.png", ""};
        QCOMPARE(int(sixteenBitPng(dir + "/deep.png", false).at(24)), 16);
        m_inputs["16-bit PNG with alpha"] = {dir + "/deep-alpha.png", ""};
        QCOMPARE(int(sixteenBitPng(dir + "/deep-alpha.png", true).at(24)), 16);

        // Lossless images as documents carry them (img2pdf keeps a PNG's compressed rows, as
        // pdfTeX does): a screenshot, a small gradient and a drawing with a palette.
        QImage screen(800, 500, QImage::Format_RGB32);
        screen.fill(QColor(246, 246, 246));
        QPainter screenPainter(&screen);
        screenPainter.fillRect(0, 0, 800, 32, QColor(48, 96, 192));
        screenPainter.fillRect(16, 48, 260, 436, Qt::white);
        for (int line = 0; line < 14; ++line)
            screenPainter.drawText(28, 72 + line * 28,
                                   QString("Item %1 of a list in a window").arg(line));
        screenPainter.end();
        QImage ramp(64, 64, QImage::Format_RGB32);
        QPainter rampPainter(&ramp);
        QLinearGradient gradient(0, 0, 64, 0);
        gradient.setColorAt(0, QColor(200, 30, 30));
        gradient.setColorAt(1, QColor(30, 30, 200));
        rampPainter.fillRect(ramp.rect(), gradient);
        rampPainter.end();
        QImage palette(240, 180, QImage::Format_RGB32);
        palette.fill(Qt::white);
        QPainter palettePainter(&palette);
        palettePainter.setPen(QPen(QColor(20, 60, 160), 3));
        palettePainter.setBrush(QColor(250, 200, 40));
        palettePainter.drawRoundedRect(20, 20, 200, 140, 24, 24);
        palettePainter.end();
        const std::pair<const char*, QImage> lossless[] = {
            {"screenshot in a PDF", screen},
            {"small gradient in a PDF", ramp},
            {"indexed image in a PDF",
             palette.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither)}};
        for (const auto& [name, image] : lossless) {
            const std::string drawn = dir + "/" + name + ".png";
            QVERIFY(image.save(QString::fromStdString(drawn), "PNG"));
            m_inputs[name] = {dir + "/" + name + ".pdf", ""};
            QVERIFY(run({"img2pdf", drawn, "-o", m_inputs[name].path}));
        }
        // And a text PDF as groff writes it, with the standard fonts left out.
        std::string manual = ".TH SIZES 1\n.SH NAME\nsizes \\- words in a text PDF\n";
        for (int section = 0; section < 8; ++section) {
            manual += ".SH SECTION " + std::to_string(section) + "\n";
            for (int line = 0; line < 12; ++line)
                manual += "Line " + std::to_string(line) +
                          " of a manual page, set in \\fBbold\\fR and \\fIitalic\\fR words.\n";
        }
        writeFile(dir + "/sizes.man", manual);
        std::string textPdf;
        QVERIFY(run({"groff", "-man", "-Tpdf", dir + "/sizes.man"}, &textPdf));
        m_inputs["text PDF by groff"] = {dir + "/sizes.pdf", "SECTION 3"};
        writeFile(m_inputs["text PDF by groff"].path, textPdf);

        writeFile(m_lossless,
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                  "<PresetSettings Version=\"1\">\n"
                  "  <Description Desc=\"Images as they are.\"/>\n"
                  "  <General Compatibility=\"1.6\" ObjectCompression=\"true\" "
                  "Optimize=\"false\"/>\n"
                  "  <Images ColorResolution=\"1200\" GrayResolution=\"1200\" "
                  "MonoResolution=\"1200\" Downsample=\"none\" Compression=\"flate\" "
                  "Quality=\"high\"/>\n"
                  "  <Fonts EmbedAll=\"true\" Subset=\"true\" SubsetBelowPercent=\"100\"/>\n"
                  "  <Color Conversion=\"none\"/>\n"
                  "  <Security Encrypt=\"false\"/>\n"
                  "</PresetSettings>\n");
    }

    // A preset that leaves an image's pixels alone still promises encryption.
    void imageLockedWhenThePresetEncrypts()
    {
        std::string locked = readFile(m_lossless);
        const std::string open = "<Security Encrypt=\"false\"/>";
        locked.replace(locked.find(open), open.size(), "<Security Encrypt=\"true\"/>");
        const std::string preset = m_box.makeDir("locked-preset") + "/Locked.xml";
        writeFile(preset, locked);
        const std::string out = m_box.makeDir("locked") + "/Result.pdf";
        const std::atomic<bool> cancel{false};
        const Outcome o = Convert(requestFor(preset, m_inputs.at("RGB PNG").path, out), cancel);
        QVERIFY2(o.done(), (o.failure.pattern + " | " + o.failure.detail).c_str());
        std::string encryption;
        QVERIFY(run({"qpdf", "--show-encryption", out}, &encryption));
        QVERIFY2(encryption.find("not encrypted") == std::string::npos, encryption.c_str());
    }

    void presetKeepsItsPromise_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("presetName");
        for (const auto& [input, file] : m_inputs)
            for (const char* preset : kPresets)
                QTest::addRow("%s, %s", input.c_str(), preset)
                    << QString::fromStdString(input) << preset;
    }
    void presetKeepsItsPromise()
    {
        QFETCH(QString, input);
        QFETCH(QString, presetName);
        const Input& in = m_inputs.at(input.toStdString());
        if (input.toStdString() == kXdvipdfmx && !m_xdvipdfmxMade)
            QSKIP("Making this document needs xdvipdfmx (texlive-binaries) and plain TeX "
                  "(texlive-base).");
        if (input.toStdString() == kPdftex && !m_pdftexMade)
            QSKIP("Making this document needs pdfTeX (texlive-binaries) and plain TeX "
                  "(texlive-base).");
        const std::string preset =
            presetName == kLossless ? m_lossless : presetFile(presetName.toStdString());
        const presets::PresetSettings s = *presets::ReadPresetSettings(preset);
        const std::string out = m_box.makeDir("out-" + std::to_string(++m_run)) + "/Result.pdf";
        const request::Request r = requestFor(preset, in.path, out);
        const std::atomic<bool> cancel{false};
        const Outcome o = Convert(r, cancel);
        QVERIFY2(o.done(), (o.failure.pattern + " | " + o.failure.detail).c_str());
        const auto noticeSays = [&o](const std::string& words) {
            return std::any_of(o.notices.begin(), o.notices.end(), [&](const auto& notice) {
                return notice.pattern.find(words) != std::string::npos;
            });
        };

        // A file every reader opens without a word.
        std::string check;
        QVERIFY2(run({"qpdf", "--check", out}, &check), check.c_str());
        QVERIFY2(check.find("WARNING") == std::string::npos, check.c_str());
        const std::string info = output({"pdfinfo", out});
        QVERIFY2(info.find("Title:") != std::string::npos &&
                     info.find("Title:           \n") == std::string::npos,
                 info.c_str());

        // Fonts: all embedded, or all but the standard 14 where the preset allows that; on the
        // pages and in what their annotations show (a form's fields), as pdffonts lists them; or,
        // where the preset puts size first and does not embed them all, the fonts the source
        // only names, as it left them.
        const bool sizeFirst = s.images.compression == "jpeg" &&
                               (s.images.quality == "low" || s.images.quality == "minimum");
        const bool pdfSource =
            in.path.size() > 4 && in.path.compare(in.path.size() - 4, 4, ".pdf") == 0;
        std::vector<std::string> leftOut;
        if (pdfSource) {
            leftOut = fontsNotEmbedded(in.path);
            for (const std::string& font : fontsListedNotEmbedded(in.path))
                leftOut.push_back(font);
        }
        std::vector<std::string> unembedded = fontsNotEmbedded(out);
        for (const std::string& font : fontsListedNotEmbedded(out))
            unembedded.push_back(font);
        for (std::string font : unembedded) {
            const bool asTheSource =
                sizeFirst && !s.fonts.embedAll &&
                std::find(leftOut.begin(), leftOut.end(), font) != leftOut.end();
            font.erase(0, font.find_first_not_of('/'));
            QVERIFY2(asTheSource ||
                         (!s.fonts.embedAll && s.pdfaPart() == 0 && kStandardFonts.count(font)),
                     font.c_str());
        }

        // The page size, with nothing pushed off the page.
        if (!s.general.pageSize.empty()) {
            for (const std::string& size : pageSizes(out))
                QCOMPARE(size, std::string("612x792"));
            // A landscape page may be turned to fit: the words then run across the long side.
            const bool turned =
                output({"pdfinfo", out}).find("Page rot:        90") != std::string::npos;
            QVERIFY(rightmostWord(out) <= (turned ? 792 : 612));
        }

        // A document's own title is kept, whatever its script.
        if (input == "PDF with a title in Unicode")
            QCOMPARE(infoTitle(out), kForeignTitle);

        // A PDF's bookmarks and links are all there, and those to its own pages still lead
        // there, whatever made the PDF; pages fitted to a page size of another shape lose them,
        // and the notice says so.
        const bool navigationLost =
            input.toStdString() == kXdvipdfmx && !s.general.pageSize.empty();
        if (input.toStdString() == kXdvipdfmx) {
            QCOMPARE(bookmarkCount(in.path), 4);
            QCOMPARE(internalLinkCount(in.path), 5);
            QCOMPARE(noticeSays("bookmarks and links"), navigationLost);
        }
        if ((input == "PDF with links" || input.toStdString() == kXdvipdfmx ||
             input.toStdString() == kViewerLinks || input.toStdString() == kNestedOutline) &&
            !navigationLost) {
            QCOMPARE(linkCount(out), linkCount(in.path));
            QCOMPARE(internalLinkCount(out), internalLinkCount(in.path));
            QCOMPARE(bookmarkCount(out), bookmarkCount(in.path));
            QCOMPARE(outlineTree(out), outlineTree(in.path));
        }
        // A link whose action PDF/A-1 does not allow stays, doing nothing, and the notice says so.
        const bool actionLeftOut = input.toStdString() == kViewerLinks && s.pdfaPart() == 1;
        QCOMPARE(noticeSays("kept without"), actionLeftOut);
        // Attached files stay, on the page and in the document, but PDF/A-1 allows none: they are
        // left out, the page's file counted once though the document lists it too, and the
        // notice says how many. The note stays.
        const bool attachmentsLeftOut = input.toStdString() == kAttachments && s.pdfaPart() == 1;
        QCOMPARE(noticeSays("attachments of"), attachmentsLeftOut);
        if (input.toStdString() == kAttachments) {
            QCOMPARE(annotationsPerPage(out, "/FileAttachment"),
                     std::vector<int>{attachmentsLeftOut ? 0 : 1});
            QCOMPARE(documentAttachments(out), attachmentsLeftOut ? std::vector<std::string>{}
                                                                  : documentAttachments(in.path));
            QCOMPARE(annotationsPerPage(out, "/Text"), std::vector<int>{1});
            // Each popup stays linked to what it shows, and goes with it: the note keeps its
            // own, and a file left out takes its popup along.
            QCOMPARE(linkedPopupsPerPage(in.path), std::vector<int>{2});
            const std::vector<int> popups{attachmentsLeftOut ? 1 : 2};
            QCOMPARE(annotationsPerPage(out, "/Popup"), popups);
            QCOMPARE(linkedPopupsPerPage(out), popups);
        }
        if (attachmentsLeftOut)
            QCOMPARE(o.notices.back().args.front(), std::string("2"));

        // A PDF's pages are shown as they were, turned or not.
        if (in.path.size() > 4 && in.path.compare(in.path.size() - 4, 4, ".pdf") == 0 &&
            s.general.pageSize.empty())
            QCOMPARE(shownPageSizes(out), shownPageSizes(in.path));

        // Images no finer than the preset's resolution, past Ghostscript's threshold of 1.5;
        // bilevel ones at the preset's monochrome resolution.
        if (s.images.downsample != "none") {
            for (const auto& f : listedImages(out)) {
                const int ppi = std::stoi(f[12]);
                const int wanted = f[7] == "1" ? s.images.monoResolution : s.images.colorResolution;
                QVERIFY2(ppi <= 1.5 * wanted + 1, std::to_string(ppi).c_str());
            }
        }

        // A bilevel scan stays bilevel, in CCITT's coding, black on white; where nothing is
        // downsampled, no larger than it came.
        if (input == "G4 TIFF at 600 dpi") {
            for (const auto& f : listedImages(out)) {
                QCOMPARE(f[7], std::string("1"));
                QCOMPARE(f[8], std::string("ccitt"));
            }
            const QImage page = renderedPage(out);
            QVERIFY(inked(page));
            QVERIFY(qGray(page.scaled(1, 1, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                              .pixel(0, 0)) > 200);
            if (s.images.downsample == "none" || 600 <= 1.5 * s.images.monoResolution) {
                const std::size_t size = std::filesystem::file_size(out);
                const std::size_t source = std::filesystem::file_size(in.path);
                QVERIFY2(size <= source * 11 / 10,
                         (std::to_string(size) + " > 1.1 × " + std::to_string(source)).c_str());
            }
        }
        // A JPEG the preset would not change is embedded as it is.
        if (input == "photo at 300 ppi" && 300 <= 1.5 * s.images.colorResolution &&
            s.pdfaPart() == 0 && s.general.pageSize.empty() && s.color.conversion != "gray")
            QVERIFY(readFile(out).find(readFile(in.path)) != std::string::npos);

        // An image becomes a page that shows it: as an image, never drawn pixel by pixel, and
        // never a blank page.
        if (isImage(in.path)) {
            QVERIFY2(!listedImages(out).empty(), output({"pdfimages", "-list", out}).c_str());
            QVERIFY(inked(renderedPage(out)));
        }

        // A photograph shows upright, however the camera stored it: the page as wide as the
        // picture is, each quarter where it belongs. A preset's page size turns landscape
        // pages to fit its portrait paper, as it turns the upright photograph.
        if (input.startsWith(QLatin1String("photo with Exif orientation"))) {
            const std::vector<QRgb> shown = quarters(renderedPage(out));
            const auto looksLike = [&shown](const QImage& picture) {
                const std::vector<QRgb> meant = quarters(picture);
                bool same = shown.size() == meant.size();
                for (std::size_t i = 0; same && i < shown.size(); ++i)
                    same = std::abs(qRed(shown[i]) - qRed(meant[i])) +
                               std::abs(qGreen(shown[i]) - qGreen(meant[i])) +
                               std::abs(qBlue(shown[i]) - qBlue(meant[i])) <
                           90;
                return same;
            };
            const bool fitted = !s.general.pageSize.empty();
            QVERIFY(looksLike(m_upright) ||
                    (fitted && looksLike(m_upright.transformed(QTransform().rotate(-90)))));
            if (!fitted)
                QCOMPARE(pageSizes(out).at(0), std::string("240x160"));
        }

        // CMYK becomes sRGB where the preset says so, in the colours it printed in.
        if (input == "CMYK JPEG") {
            for (const auto& f : listedImages(out))
                QCOMPARE(f[5] == "rgb", s.color.conversion == "sRGB");
            const QImage page = renderedPage(out);
            const QRgb centre = page.pixel(page.width() / 2, page.height() / 2);
            QVERIFY2(qRed(centre) > 180 && qGreen(centre) < 110 && qBlue(centre) < 110,
                     QColor(centre).name().toStdString().c_str());
        }

        // A small lossless image is never made larger by a lossy encoding: its images take no
        // more bytes than when they are left as they are.
        if (input == "indexed PNG with transparency") {
            const std::string lossless =
                m_box.makeDir("lossless-" + std::to_string(m_run)) + "/Result.pdf";
            QVERIFY(Convert(requestFor(m_lossless, in.path, lossless), cancel).done());
            QVERIFY2(
                imageBytes(out) <= imageBytes(lossless),
                (std::to_string(imageBytes(out)) + " > " + std::to_string(imageBytes(lossless)))
                    .c_str());
        }

        // Images lossless in a PDF stay lossless where the preset compresses losslessly, and
        // no larger than they came.
        if (input.endsWith(QLatin1String(" in a PDF")) ||
            input == QLatin1String("text PDF by groff")) {
            if (s.images.compression == "flate" || presetName == "High Quality Print") {
                for (const auto& f : listedImages(out))
                    QVERIFY2(f[8] != "jpeg", output({"pdfimages", "-list", out}).c_str());
                QVERIFY2(
                    imageBytes(out) <= imageBytes(in.path) * 1.05 + 64,
                    (std::to_string(imageBytes(out)) + " > " + std::to_string(imageBytes(in.path)))
                        .c_str());
            }
        }
        // A preset that puts size first never writes a PDF larger than the source written again
        // losslessly, but for the title entry that a source without one is given (with a
        // document information dictionary, 48 bytes, where it has none).
        // What the converter changes and says it did (a signed form's fields drawn onto its
        // pages) may cost the bytes it takes.
        if (sizeFirst && pdfSource && o.notices.empty()) {
            const std::string rewritten = out + "-lossless.pdf";
            QVERIFY(run(
                {"qpdf", "--object-streams=generate", "--recompress-flate", in.path, rewritten}));
            const auto size = std::filesystem::file_size(out);
            auto lossless = std::filesystem::file_size(rewritten);
            if (infoTitle(in.path).empty()) {
                QPDF source;
                source.processFile(in.path.c_str());
                lossless += std::string(" /Title ()").size() + 2 * infoTitle(out).size() +
                            (source.getTrailer().hasKey("/Info") ? 0 : 48);
            }
            QVERIFY2(size <= lossless,
                     (std::to_string(size) + " > " + std::to_string(lossless)).c_str());
        }

        // Grey stays grey, whatever the preset does to the image; and an image the preset
        // leaves alone is stored as compactly as img2pdf would.
        if (input == "grey PNG with alpha") {
            for (const auto& f : listedImages(out))
                QCOMPARE(f[5], std::string("gray"));
        }
        const bool imagesLeftAlone = s.images.downsample == "none" &&
                                     s.images.compression == "flate" &&
                                     s.general.pageSize.empty() && s.pdfaPart() == 0;
        if (imagesLeftAlone && in.path.size() > 4 &&
            in.path.compare(in.path.size() - 4, 4, ".png") == 0) {
            const std::size_t size = std::filesystem::file_size(out);
            QVERIFY2(size <= img2pdfSize(in.path),
                     (std::to_string(size) + " > " + std::to_string(img2pdfSize(in.path))).c_str());
        }

        // PDF/A: identified, with its output intent; and text that PDF/A-1 cannot keep is
        // named, never dropped silently.
        const bool flattened = noticeSays("turned into");
        // A font the document names but does not hold, when one stands in for it, is named.
        // Under a preset that puts size first the font that would stand in takes more room
        // than the size allows, so the font stays as the source left it, and nothing is said.
        const bool substituted =
            (input.toStdString() == kNamedFont || input.toStdString() == kFormNamedFont) &&
            !sizeFirst;
        QCOMPARE(noticeSays("does not hold the fonts it names"), substituted);
        if (substituted)
            QCOMPARE(o.notices.back().args.back(), std::string("ArialMT"));
        // A form stays fillable, what was filled in kept, where the preset allows it: all but
        // PDF/A-1, on pages the same size as the form's, and not signed. Elsewhere its fields
        // are drawn onto the pages, and the user hears that it can no longer be filled in.
        // Nothing else is said of a document that lost nothing.
        if (input == "PDF form" || input == "signed PDF form" ||
            input.toStdString() == kFormNamedFont) {
            const bool fillable =
                input != "signed PDF form" && s.pdfaPart() != 1 && s.general.pageSize.empty();
            QCOMPARE(formFieldValues(out),
                     fillable ? formFieldValues(in.path) : std::vector<std::string>{});
            const std::vector<int> noWidgets(widgetsPerPage(in.path).size(), 0);
            QCOMPARE(widgetsPerPage(out), fillable ? widgetsPerPage(in.path) : noWidgets);
            QCOMPARE(output({"pdfinfo", out}).find("AcroForm") != std::string::npos, fillable);
            QCOMPARE(o.notices.size(), std::size_t((fillable ? 0 : 1) + (substituted ? 1 : 0)));
            QCOMPARE(noticeSays("form fields"), !fillable);
            if (input.toStdString() == kFormNamedFont)
                QCOMPARE(fieldFonts(in.path).front(), std::string("/ArialMT (not embedded)"));
            // What is typed into a field is shown in the font its default appearance names,
            // which the form's resources hold, embedded as the preset embeds fonts: a font the
            // form only names has a stand-in embedded, named above; where size comes first,
            // the source may be kept as it was, fonts and all.
            const std::vector<std::string> sourceFonts = fieldFonts(in.path);
            for (const std::string& font :
                 fillable ? fieldFonts(out) : std::vector<std::string>{}) {
                const bool standard = kStandardFonts.count(font.substr(1, font.find(' ') - 1)) > 0;
                const bool asTheSource =
                    sizeFirst &&
                    std::find(sourceFonts.begin(), sourceFonts.end(), font) != sourceFonts.end();
                QVERIFY2(font != "?" && (font.find("not embedded") == std::string::npos ||
                                         (!s.fonts.embedAll && (standard || asTheSource))),
                         font.c_str());
            }
        } else
            QCOMPARE(o.notices.size(), std::size_t((flattened ? 1 : 0) + (navigationLost ? 1 : 0) +
                                                   (substituted ? 1 : 0) + (actionLeftOut ? 1 : 0) +
                                                   (attachmentsLeftOut ? 1 : 0)));
        if (const int part = s.pdfaPart()) {
            const PdfaIdentification id = ReadPdfaIdentification(out);
            QCOMPARE(id.part, part);
            QVERIFY(id.outputIntent);
            // One title, the same in both places.
            QCOMPARE(xmpTitle(out), infoTitle(out));
            if (part == 1) {
                const std::string errors = preflightErrors(out);
                QVERIFY2(errors.empty(), errors.c_str());
            }
        }
        // Only the pages that draw with transparency become images, and the notice names them,
        // one page as one. The slide deck's pages share resources that list transparent
        // objects, but none of its pages draws one.
        QCOMPARE(flattened,
                 s.pdfaPart() == 1 &&
                     (input == "PDF declaring transparency on every page" ||
                      input.toStdString() == kSharedImage || input.toStdString() == kCairo));
        if (flattened && input.toStdString() != kSharedImage && input.toStdString() != kCairo) {
            QCOMPARE(o.notices.front().args.front(), std::string("2"));
            QVERIFY(o.notices.front().pattern.rfind("Page %@ was", 0) == 0);
            const std::string text = output({"pdftotext", out, "-"});
            QVERIFY2(text.find("Words on page 1") != std::string::npos &&
                         text.find("Words on page 3") != std::string::npos &&
                         text.find("Words on page 2") == std::string::npos,
                     text.c_str());
        }

        // A picture shown on every page is in the PDF once, as in the document: no two of its
        // image objects alike, and one alone where the preset keeps it lossless. (Ghostscript's
        // JPEG of the first page's picture is not the later pages', pixels too, so it stays apart.)
        if (input.toStdString() == kSharedImage && !flattened) {
            std::set<std::string> objects;
            std::map<std::string, std::set<std::string>> objectsAlike;
            for (const auto& f : listedImages(out)) {
                objects.insert(f[10]);
                objectsAlike[f[2] + " " + f[3] + "x" + f[4] + " " + f[8] + " " + f[14]].insert(
                    f[10]);
            }
            const std::string listed = output({"pdfimages", "-list", out});
            for (const auto& [look, alike] : objectsAlike)
                QVERIFY2(alike.size() == 1, listed.c_str());
            if (s.images.compression == "flate")
                QVERIFY2(objects.size() == 1, listed.c_str());
        }

        // A shape drawn far past the page still shows where the page clips it, and only there.
        if (input.toStdString() == kFarShapes) {
            const QImage page = renderedPage(out);
            QVERIFY(qGray(page.pixel(150, 296)) < 200);
            QVERIFY(qGray(page.pixel(150, 376)) > 240);
        }

        // A Type 3 font's glyphs draw as they did, whatever its encoding became.
        if (input.toStdString() == kType3 && s.general.pageSize.empty()) {
            const int before = inkedPixels(renderedPage(in.path));
            const int after = inkedPixels(renderedPage(out));
            QVERIFY(before > 0);
            QVERIFY2(std::abs(after - before) * 10 <= before,
                     (std::to_string(after) + " inked pixels, " + std::to_string(before) +
                      " in the source")
                         .c_str());
        }

        // A gradient stays a gradient, whatever colour it is drawn in and whatever colours the
        // preset makes, never a picture of one, and in the colours Ghostscript draws it in.
        if (input.toStdString() == kShadings) {
            QVERIFY2(listedImages(out).empty(), output({"pdfimages", "-list", out}).c_str());
            // Both drawn by Ghostscript, whose colour profiles converted the result's colours.
            const auto drawn = [](const std::string& pdf) {
                const std::string ppm = pdf + "-drawn.ppm";
                return run({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=ppmraw",
                            "-r36", "-sOutputFile=" + ppm, pdf})
                           ? QImage(QString::fromStdString(ppm))
                           : QImage();
            };
            const QImage before = drawn(in.path);
            const QImage after = drawn(out);
            QCOMPARE(after.size(), before.size());
            // Along the spot colour's axis, out from the radial one's centre, along the ICC one.
            for (const QPoint at :
                 {QPoint(40, 101), QPoint(110, 101), QPoint(190, 101), QPoint(111, 221),
                  QPoint(136, 221), QPoint(171, 221), QPoint(40, 336), QPoint(190, 336)}) {
                const QRgb a = before.pixel(at), b = after.pixel(at);
                const int apart = std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
                                  std::abs(qBlue(a) - qBlue(b));
                QVERIFY2(apart < 40,
                         QString(QColor(a).name() + " " + QColor(b).name()).toStdString().c_str());
            }
        }

        // Text in a font without a map reads as the source's did, ligature and quotes.
        if (input.toStdString() == kMacRoman || input.toStdString() == kDifferences)
            QCOMPARE(copiedText(out), copiedText(in.path));

        // Every page of an XPS document shows what its markup draws.
        if (input.startsWith(QLatin1String("XPS")))
            QCOMPARE(blankPages(out), std::vector<int>{});

        // Words kept, but on pages the notice names.
        if (!in.words.empty() && !flattened) {
            const std::string text = output({"pdftotext", out, "-"});
            QVERIFY2(text.find(in.words) != std::string::npos, text.c_str());
        }
    }

    // PDF/A-2 allows attached files that are PDF/A themselves, PDF/A-3 any that are described as
    // it asks; both are the preset editor's, made here as it makes them (PDF/A-1b's preset at
    // the part's PDF version). What a part does not allow is left out and counted.
    void attachmentsKeptAsPdfaPartAllows_data()
    {
        QTest::addColumn<int>("part");
        QTest::newRow("PDF/A-2b") << 2;
        QTest::newRow("PDF/A-3b") << 3;
    }
    void attachmentsKeptAsPdfaPartAllows()
    {
        QFETCH(int, part);
        const std::string dir = m_box.makeDir("attached-" + std::to_string(++m_run));
        const std::atomic<bool> cancel{false};
        // A PDF/A file of its own, as archives attach them, beside the text files.
        const std::string archived = dir + "/archived.pdf";
        makeDrawnPdf(dir + "/plain.pdf", {"BT /F1 20 Tf 72 700 Td (Archived words) Tj ET"});
        QVERIFY(Convert(requestFor(presetFile("PDF-A-1b"), dir + "/plain.pdf", archived), cancel)
                    .done());
        QCOMPARE(ReadPdfaIdentification(archived).part, 1);
        const std::string source = dir + "/attachments.pdf";
        makeAttachmentsPdf(source, {{"archived.pdf", readFile(archived)}});
        std::string settings = readFile(presetFile("PDF-A-1b"));
        for (const auto& [from, to] :
             {std::pair<std::string, std::string>{"Compatibility=\"1.4\"", "Compatibility=\"1.7\""},
              {"PDF/A-1b:2005", "PDF/A-" + std::to_string(part) + "b"}})
            settings.replace(settings.find(from), from.size(), to);
        const std::string preset = dir + "/PDF-A-" + std::to_string(part) + "b.xml";
        writeFile(preset, settings);

        const std::string out = dir + "/Result.pdf";
        const Outcome o = Convert(requestFor(preset, source, out), cancel);
        QVERIFY2(o.done(), (o.failure.pattern + " | " + o.failure.detail).c_str());
        QCOMPARE(ReadPdfaIdentification(out).part, part);
        std::string check;
        QVERIFY2(run({"qpdf", "--check", out}, &check) &&
                     check.find("WARNING") == std::string::npos,
                 check.c_str());
        // The note and its popup stay whatever the part.
        QCOMPARE(annotationsPerPage(out, "/Text"), std::vector<int>{1});
        if (part == 2) {
            // The text files are left out, the page's counted once though the document lists
            // it too, with its popup; the PDF/A file stays.
            QCOMPARE(documentAttachments(out), std::vector<std::string>{"archived.pdf"});
            QCOMPARE(annotationsPerPage(out, "/FileAttachment"), std::vector<int>{0});
            QCOMPARE(linkedPopupsPerPage(out), std::vector<int>{1});
            QCOMPARE(o.notices.size(), std::size_t(1));
            QVERIFY(o.notices.back().pattern.find("attachments of") != std::string::npos);
            QCOMPARE(o.notices.back().args.front(), std::string("2"));
        } else {
            QCOMPARE(documentAttachments(out), documentAttachments(source));
            QCOMPARE(annotationsPerPage(out, "/FileAttachment"), std::vector<int>{1});
            QCOMPARE(linkedPopupsPerPage(out), std::vector<int>{2});
            QCOMPARE(o.notices.size(), std::size_t(0));
        }
        if (part == 3)
            QCOMPARE(undescribedAttachments(out), std::vector<std::string>{});
    }

    // The numbers a PDF/A-1 file's pages, forms and glyphs draw with are within PDF/A-1's limits:
    // those past them are written as the nearest integer, or the integer bound, and nothing
    // else changes; a content stream that cannot be read is a failure, never passed as valid.
    void numbersKeptWithinPdfa1Limits_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<bool>("inForm");
        QTest::addColumn<bool>("damaged");
        QTest::addColumn<int>("rewritten");
        QTest::addColumn<QString>("written");
        const QString far = "q 1 0 0 rg 40000.5 -50007.5 m 0 0 l S Q";
        QTest::newRow("within") << "1 0 0 rg 32767 -32767 m 32767.0 0.5 l S" << false << false << 0
                                << "1 0 0 rg 32767 -32767 m 32767.0 0.5 l S";
        QTest::newRow("real past")
            << far << false << false << 2 << "q 1 0 0 rg 40001 -50008 m 0 0 l S Q";
        QTest::newRow("real past, in a form")
            << far << true << false << 2 << "q 1 0 0 rg 40001 -50008 m 0 0 l S Q";
        QTest::newRow("real past any integer")
            << "-99999999999.5 +00032768.25 m" << false << false << 2 << "-2147483647 32768 m";
        QTest::newRow("integer past") << "3000000000 -2147483648 m 2147483647 0 l" << false << false
                                      << 2 << "2147483647 -2147483647 m 2147483647 0 l";
        QTest::newRow("in a kerned string")
            << "BT /F1 12 Tf [(A) -40000.25 (B) 5.5] TJ ET" << false << false << 1
            << "BT /F1 12 Tf [(A) -40000 (B) 5.5] TJ ET";
        QTest::newRow("damaged") << far << false << true << -1 << "";
    }
    void numbersKeptWithinPdfa1Limits()
    {
        QFETCH(QString, content);
        QFETCH(bool, inForm);
        QFETCH(bool, damaged);
        QFETCH(int, rewritten);
        QFETCH(QString, written);
        const std::string pdf = m_box.makeDir("limits-" + std::to_string(++m_run)) + "/in.pdf";
        makeDrawnPdf(pdf, {inForm ? std::string("/Fm Do") : content.toStdString()});
        EnginePdf result;
        QVERIFY(result.open(pdf, "in.pdf"));
        QPDFObjectHandle page = result.document().getAllPages().front();
        QPDFObjectHandle stream = page.getKey("/Contents");
        if (inForm) {
            stream = QPDFObjectHandle::newStream(&result.document(), content.toStdString());
            stream.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
            stream.getDict().replaceKey("/BBox", QPDFObjectHandle::parse("[0 0 612 792]"));
            page.getKey("/Resources")
                .replaceKey("/XObject", QPDFObjectHandle::newDictionary({{"/Fm", stream}}));
        }
        if (damaged)
            stream.replaceStreamData("not deflated", QPDFObjectHandle::newName("/FlateDecode"),
                                     QPDFObjectHandle::newNull());
        const platform::Expected<int> kept = result.keepPdfa1NumberLimits();
        QCOMPARE(kept ? *kept : -1, rewritten);
        if (!kept)
            return;
        const auto data = stream.getStreamData();
        QCOMPARE(QString::fromLatin1(reinterpret_cast<const char*>(data->getBuffer()),
                                     qsizetype(data->getSize())),
                 written);
    }

    // What Ghostscript writes into a PDF/A file's Type 3 fonts that validators reject is set
    // right, each code drawing what it drew: an encoding on a base encoding written out in full
    // (codes whose base name is a glyph of the font kept, others the standard encoding would
    // give a glyph made .notdef), and a glyph's rounded width made the font's.
    void type3FontsSettled_data()
    {
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<QString>("widths");
        QTest::addColumn<int>("settled");
        QTest::addColumn<QString>("differences");
        QTest::addColumn<QString>("glyph");
        QTest::newRow("on a base encoding")
            << "<< /BaseEncoding /WinAnsiEncoding /Differences [65 /square] >>"
            << "[383.33]" << 1 << "[ 65 /square /B 124 /bar 164 /currency 168 /.notdef ]"
            << "383.33 0 0 0 300 700 d1 0 0 300 700 re f";
        QTest::newRow("width rounded in the glyph") << "<< /Differences [65 /square] >>"
                                                    << "[3.8333]" << 1 << "[ 65 /square ]"
                                                    << "3.8333 0 0 0 300 700 d1 0 0 300 700 re f";
        QTest::newRow("nothing to set right") << "<< /Differences [65 /square] >>"
                                              << "[383.33]" << 0 << "[ 65 /square ]"
                                              << "383.33 0 0 0 300 700 d1 0 0 300 700 re f";
    }
    void type3FontsSettled()
    {
        QFETCH(QString, encoding);
        QFETCH(QString, widths);
        QFETCH(int, settled);
        QFETCH(QString, differences);
        QFETCH(QString, glyph);
        const std::string pdf = m_box.makeDir("type3-" + std::to_string(++m_run)) + "/in.pdf";
        makeDrawnPdf(pdf, {"BT /T3 48 Tf 72 600 Td (A) Tj ET"});
        EnginePdf result;
        QVERIFY(result.open(pdf, "in.pdf"));
        QPDF& q = result.document();
        // Glyphs with Ghostscript's rounded width in them: B and bar, which WinAnsiEncoding
        // names at 66 and 124, and currency, which it names at 164 and StandardEncoding at 168.
        const auto drawn = [&q](const std::string& width) {
            return QPDFObjectHandle::newStream(&q, width + " 0 0 0 300 700 d1 0 0 300 700 re f");
        };
        QPDFObjectHandle font = q.makeIndirectObject(QPDFObjectHandle::parse(
            "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 300 700] /FontMatrix [0.001 0 0 "
            "0.001 0 0] /FirstChar 65 /LastChar 65 /Widths " +
            widths.toStdString() + " /Encoding " + encoding.toStdString() + " >>"));
        font.replaceKey("/CharProcs",
                        QPDFObjectHandle::newDictionary({{"/square", drawn("383.33")},
                                                         {"/B", drawn("383.33")},
                                                         {"/bar", drawn("383.33")},
                                                         {"/currency", drawn("383.33")}}));
        QPDFObjectHandle page = q.getAllPages().front();
        page.getKey("/Resources")
            .replaceKey("/Font", QPDFObjectHandle::newDictionary({{"/T3", font}}));
        QCOMPARE(result.settleType3Fonts(), settled);
        QCOMPARE(QString::fromStdString(font.getKey("/Encoding").getKey("/Differences").unparse()),
                 differences);
        QVERIFY(!font.getKey("/Encoding").hasKey("/BaseEncoding"));
        const auto data = font.getKey("/CharProcs").getKey("/square").getStreamData();
        QCOMPARE(QString::fromLatin1(reinterpret_cast<const char*>(data->getBuffer()),
                                     qsizetype(data->getSize())),
                 glyph);
    }

private:
    static bool isImage(const std::string& path)
    {
        const std::string extension = std::filesystem::path(path).extension().string();
        return extension == ".png" || extension == ".jpg" || extension == ".tif";
    }

    struct Input
    {
        std::string path;
        std::string words; // found in the text of every result
    };
    Sandbox m_box;
    std::string m_lossless = m_box.makeDir("presets") + "/Lossless.xml";
    std::map<std::string, Input> m_inputs;
    QImage m_upright;
    bool m_xdvipdfmxMade = false;
    bool m_pdftexMade = false;
    int m_run = 0;
};

QTEST_MAIN(FidelityTest)
#include "tst_fidelity.moc"
