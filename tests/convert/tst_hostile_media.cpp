// Images and XPS packages made to cost far more than their size (decompression bombs) or to be
// taken for more than they hold, run through the real converter as the desktop starts it. Each
// must be refused with a sentence that names why, while the converter and everything it runs
// stay small, and the destination folder must stay as it was, byte for byte.
#include "ConvertSupport.h"
#include "tests/support/TestSupport.h"

#include <QtTest>

#include <zlib.h>

#include <filesystem>
#include <map>

using namespace convertsupport;
using testsupport::readFile;
using testsupport::Sandbox;
using testsupport::writeFile;

namespace {

std::string le16(unsigned v)
{
    return {char(v & 0xff), char((v >> 8) & 0xff)};
}

std::string le32(unsigned long v)
{
    return le16(unsigned(v & 0xffff)) + le16(unsigned((v >> 16) & 0xffff));
}

std::string be32(unsigned long v)
{
    return {char((v >> 24) & 0xff), char((v >> 16) & 0xff), char((v >> 8) & 0xff), char(v & 0xff)};
}

// One frame of a single pixel, placed on a screen of the given size.
std::string gifFrame()
{
    // Image descriptor at 0,0, 1x1, then LZW codes clear, 0, end in 3 bits each.
    return std::string("\x2C\0\0\0\0\x01\0\x01\0\0\x02\x02\x44\x01\0", 15);
}

std::string gif(unsigned width, unsigned height, int frames)
{
    std::string g = "GIF89a" + le16(width) + le16(height) + std::string("\x80\0\0", 3) +
                    std::string("\0\0\0\xff\xff\xff", 6);
    for (int i = 0; i < frames; ++i)
        g += gifFrame();
    return g + ";";
}

std::string pngChunk(const std::string& type, const std::string& data)
{
    const std::string body = type + data;
    return be32(data.size()) + body +
           be32(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size())));
}

// A grey PNG of the given size whose pixels are all black: a few hundred kilobytes that decode
// to a quarter gigabyte and more.
std::string pngBomb(unsigned width, unsigned height)
{
    std::string ihdr = be32(width) + be32(height) + std::string("\x08\x00\x00\x00\x00", 5);
    z_stream z{};
    deflateInit(&z, 9);
    const std::string row(width + 1, '\0');
    std::string packed;
    char out[65536];
    for (unsigned y = 0; y <= height; ++y) {
        const bool last = y == height;
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(row.data()));
        z.avail_in = last ? 0 : uInt(row.size());
        do {
            z.next_out = reinterpret_cast<Bytef*>(out);
            z.avail_out = sizeof out;
            deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            packed.append(out, sizeof out - z.avail_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    return "\x89PNG\r\n\x1a\n" + pngChunk("IHDR", ihdr) + pngChunk("IDAT", packed) +
           pngChunk("IEND", "");
}

// An 8-bit run-length bitmap whose whole data is the end-of-bitmap code.
std::string rleBmpBomb(unsigned width, unsigned height)
{
    const std::string palette = std::string("\0\0\0\0\xff\xff\xff\0", 8);
    const std::string data = std::string("\0\x01", 2);
    const unsigned offset = 14 + 40 + unsigned(palette.size());
    return "BM" + le32(offset + data.size()) + le32(0) + le32(offset) + le32(40) + le32(width) +
           le32(height) + le16(1) + le16(8) + le32(1) + le32(data.size()) + le32(2835) +
           le32(2835) + le32(2) + le32(0) + palette + data;
}

// A 24-bit bitmap that stops halfway through its rows.
std::string truncatedBmp()
{
    const unsigned width = 64, height = 64, rowBytes = width * 3;
    std::string bmp = "BM" + le32(54 + rowBytes * height) + le32(0) + le32(54) + le32(40) +
                      le32(width) + le32(height) + le16(1) + le16(24) + le32(0) +
                      le32(rowBytes * height) + le32(2835) + le32(2835) + le32(0) + le32(0);
    return bmp + std::string(rowBytes * height / 2, '\x7f');
}

// 47 bytes that declare a 65535 x 65535 baseline frame, a scan of a few bytes and the end.
std::string tinyHugeJpeg()
{
    std::string j("\xFF\xD8", 2);
    j += std::string("\xFF\xC0\x00\x0B\x08\xFF\xFF\xFF\xFF\x01\x01\x11\x00", 13);
    j += std::string("\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00", 10);
    j += std::string(20, '\x55');
    return j + "\xFF\xD9";
}

struct ZipEntry
{
    std::string name;
    std::string data; // as stored: compressed when deflated
    bool deflated = false;
    unsigned long crc = 0;
    unsigned long size = 0; // what the directory states
};

ZipEntry stored(const std::string& name, const std::string& data)
{
    return {name, data, false,
            crc32(0, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size())), data.size()};
}

std::string zip(const std::vector<ZipEntry>& entries)
{
    std::string out, directory;
    for (const ZipEntry& e : entries) {
        const unsigned long offset = out.size();
        const std::string common = le16(20) + le16(0) + le16(e.deflated ? 8 : 0) + le16(0) +
                                   le16(0x21) + le32(e.crc) + le32(e.data.size()) + le32(e.size) +
                                   le16(unsigned(e.name.size())) + le16(0);
        out += "PK\x03\x04" + common + e.name + e.data;
        directory += "PK\x01\x02" + le16(20) + common + le16(0) + le16(0) + le16(0) + le32(0) +
                     le32(offset) + e.name;
    }
    const unsigned long dirOffset = out.size();
    return out + directory + "PK\x05\x06" + le16(0) + le16(0) + le16(unsigned(entries.size())) +
           le16(unsigned(entries.size())) + le32(directory.size()) + le32(dirOffset) + le16(0);
}

// The part that makes a ZIP an XPS package.
ZipEntry sequence()
{
    return stored("FixedDocumentSequence.fdseq", "<FixedDocumentSequence/>");
}

// An XPS package with a part of `megabytes` MiB of zeros. Its directory states `statedSize`,
// or the true size when that is 0.
std::string xpsBomb(unsigned megabytes, unsigned long statedSize)
{
    // Each MiB of zeros compressed on its own and ended by a full flush: the same bytes each
    // time, which decode independently, so the stream is those bytes repeated.
    const std::string mib(1 << 20, '\0');
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    std::string chunk(compressBound(uLong(mib.size())) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(mib.data()));
    z.avail_in = uInt(mib.size());
    z.next_out = reinterpret_cast<Bytef*>(chunk.data());
    z.avail_out = uInt(chunk.size());
    deflate(&z, Z_FULL_FLUSH);
    chunk.resize(chunk.size() - z.avail_out);
    deflateEnd(&z);
    ZipEntry page{"Documents/1/Pages/1.fpage", {}, true, crc32(0, nullptr, 0), 0};
    const uLong chunkCrc = crc32(0, reinterpret_cast<const Bytef*>(mib.data()), uInt(mib.size()));
    for (unsigned i = 0; i < megabytes; ++i) {
        page.data += chunk;
        page.crc = crc32_combine(page.crc, chunkCrc, z_off_t(mib.size()));
    }
    page.data += std::string("\x03\x00", 2); // a final, empty block
    page.size = statedSize ? statedSize : (unsigned long)megabytes << 20;
    return zip({sequence(), page});
}

// An XPS package with a PNG that declares 20000 x 20000 pixels in a few bytes.
std::string xpsWithHugeImage()
{
    const std::string png =
        "\x89PNG\r\n\x1a\n" +
        pngChunk("IHDR", be32(20000) + be32(20000) + std::string("\x08\x02\x00\x00\x00", 5)) +
        pngChunk("IDAT", std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8)) + pngChunk("IEND", "");
    return zip({sequence(), stored("Resources/scan.png", png)});
}

} // namespace

class HostileMediaTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void refusedWithItsReason_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("reason");
        const auto bytes = [](const std::string& s) { return QByteArray::fromStdString(s); };
        QTest::newRow("GIF screen of 256 megapixels")
            << "screen.gif" << bytes(gif(16000, 16000, 1)) << "megapixels a page";
        QTest::newRow("PNG of 268 megapixels")
            << "black.png" << bytes(pngBomb(16384, 16384)) << "megapixels a page";
        QTest::newRow("RLE BMP of 268 megapixels")
            << "runs.bmp" << bytes(rleBmpBomb(16384, 16384)) << "megapixels a page";
        QTest::newRow("GIF of 3000 frames")
            << "flipbook.gif" << bytes(gif(1, 1, 3000)) << "3000 frames";
        QTest::newRow("XPS with a part of 1100 MB")
            << "big-part.xps" << bytes(xpsBomb(1100, 0)) << "more than 1024 MB";
        QTest::newRow("XPS whose part is larger than it says")
            << "lying-part.xps" << bytes(xpsBomb(1100, 4096)) << "more than 1024 MB";
        QTest::newRow("JPEG of 47 bytes declaring 65535 x 65535")
            << "tiny.jpg" << bytes(tinyHugeJpeg()) << "damaged or incomplete";
        QTest::newRow("XPS with an image of 400 megapixels")
            << "scan.xps" << bytes(xpsWithHugeImage()) << "megapixels a page";
        QTest::newRow("BMP cut off halfway")
            << "cut.bmp" << bytes(truncatedBmp()) << "damaged or incomplete";
    }
    void refusedWithItsReason()
    {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);
        const std::string run = std::to_string(++m_run);
        const std::string tmp = m_box.makeDir("tmp-" + run);
        const std::string dest = m_box.makeDir("dest-" + run);
        writeFile(dest + "/Result.pdf", "the previous result");
        writeFile(dest + "/notes.txt", "kept");
        const Folder before = snapshot(dest);
        const std::string source = m_box.makeDir("in-" + run) + "/" + fileName.toStdString();
        writeFile(source, content.toStdString());

        const ConverterRun r =
            runConverter(requestText(presetFile("Standard"), source, dest + "/Result.pdf"),
                         m_box.root() + "/stderr-" + run,
                         {"TMPDIR=" + tmp, "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"});
        QVERIFY2(r.status == 1, r.standardError.c_str());
        QVERIFY2(r.standardError.find(reason.toStdString()) != std::string::npos,
                 r.standardError.c_str());
        QVERIFY2(r.standardError.find(fileName.toStdString()) != std::string::npos,
                 r.standardError.c_str());
        // Refused before the cost, not after it.
        QVERIFY2(r.peakKb < 512 * 1024, std::to_string(r.peakKb).c_str());
        QCOMPARE(snapshot(dest), before);
        QCOMPARE(folderEntries(tmp), std::vector<std::string>{});
    }

private:
    Sandbox m_box;
    int m_run = 0;
};

QTEST_MAIN(HostileMediaTest)
#include "tst_hostile_media.moc"
