// The preset file as the editor changes it: values read where the converter reads them, only
// allowed values stored, everything else in the file kept, and the file replaced in one step.
#include "presets/PresetDocument.h"
#include "support/TestSupport.h"

#include <QtTest>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

using platform::Path;
using presets::AttributeRule;
using presets::PresetDocument;
using testsupport::readFile;
using testsupport::Sandbox;

namespace {

// Both names are compared as text. A pair that is not in presets::Attributes() ends the whole
// program, so a mistyped name cannot pass for a refused value. The result refers into that table,
// which has to outlive the call.
const AttributeRule& rule(const char* element, const char* name)
{
    for (const AttributeRule& r : presets::Attributes()) {
        if (QLatin1String(r.element) == QLatin1String(element) &&
            QLatin1String(r.name) == QLatin1String(name))
            return r;
    }
    qFatal("no attribute %s/%s", element, name);
}

// Only the first character of each relative path counts: ".x" is found, "sub/.x" is not. That is
// enough for a leftover beside the preset itself.
std::vector<std::string> hiddenFiles(const Path& dir)
{
    std::vector<std::string> found;
    for (const Path& p : platform::subpathsAtPath(dir)) {
        if (!p.empty() && p[0] == '.')
            found.push_back(p);
    }
    return found;
}

} // namespace

class PresetDocumentTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test pairs this with the slot of the same name without "_data" and runs that slot once
    // for each row.
    void readsAndWritesWhereTheConverterReads_data();
    void readsAndWritesWhereTheConverterReads();
    void storesOnlyAllowedValues();
    void keepsWhatItDoesNotKnow();
    void replacesTheFileInOneStep();
    void failedWriteLeavesNothingBehind();
};

void PresetDocumentTest::readsAndWritesWhereTheConverterReads_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("resolution"); // Images/ColorResolution as the converter takes it
    QTest::newRow("a group twice, the later wins")
        << QByteArray("<PresetSettings><Images ColorResolution=\"100\"/>"
                      "<Images ColorResolution=\"200\"/></PresetSettings>")
        << 200;
    // The later group wins attribute by attribute, not as a whole: the second Images has no
    // ColorResolution, so the 100 from the first still holds.
    QTest::newRow("a later group without the attribute")
        << QByteArray("<PresetSettings><Images ColorResolution=\"100\"/>"
                      "<Images Downsample=\"none\"/></PresetSettings>")
        << 100;
    // Images counts only directly below the root. The 100 under Old is passed over and the default
    // 150 remains.
    QTest::newRow("a group below another element is not read")
        << QByteArray("<PresetSettings><Old><Images ColorResolution=\"100\"/></Old>"
                      "</PresetSettings>")
        << 150;
    QTest::newRow("no group") << QByteArray("<PresetSettings><Description Desc=\"d\"/>"
                                            "</PresetSettings>")
                              << 150;
}

void PresetDocumentTest::readsAndWritesWhereTheConverterReads()
{
    QFETCH(QByteArray, content);
    QFETCH(int, resolution);
    Sandbox sandbox;
    const Path file = sandbox.makeFile("p.xml", content.toStdString());
    PresetDocument doc;
    QVERIFY(doc.read(file));
    // The converter's own reader is the yardstick. It is held to the row's number first, so the
    // two readers cannot pass by agreeing on a wrong value.
    const auto converter = presets::ReadPresetSettings(file);
    QVERIFY(converter);
    QCOMPARE(converter->images.colorResolution, resolution);
    QVERIFY(doc.settings() == *converter);

    // No row uses 321, and it has to land where the reader looks: put into the first of two Images
    // groups, it would be hidden by the later 200. No row has a Fonts group either, so the next
    // call has to work without one.
    QVERIFY(doc.setValue(rule("Images", "ColorResolution"), "321"));
    QVERIFY(doc.setValue(rule("Fonts", "EmbedAll"), "false"));
    const auto written = doc.write(file);
    QVERIFY2(written, qPrintable(platform::loggedText(written.failure())));
    const auto after = presets::ReadPresetSettings(file);
    QVERIFY(after);
    // Starting from the settings read before the change, the comparison of the whole structure
    // also shows that no other setting moved.
    presets::PresetSettings expected = *converter;
    expected.images.colorResolution = 321;
    expected.fonts.embedAll = false;
    QVERIFY(*after == expected);
}

void PresetDocumentTest::storesOnlyAllowedValues()
{
    PresetDocument doc;
    const AttributeRule& dpi = rule("Images", "ColorResolution");
    // 8 and 4801 are numbers out of range, while 4800 is accepted below, so the upper limit is
    // inclusive. The others are not plain whole numbers: a trailing blank or an exponent is
    // refused, not trimmed or converted.
    for (const char* refused : {"8", "4801", "abc", "", "150 ", "1e3"})
        QVERIFY2(!doc.setValue(dpi, refused), refused);
    QVERIFY(!doc.setValue(rule("General", "Compatibility"), "2.0"));
    QVERIFY(!doc.setValue(rule("Security", "Encrypt"), "yes"));
    // Nothing was read into this document, so a stored value here could only come from one of the
    // refused calls.
    QVERIFY(!doc.storedValue(dpi));
    QVERIFY(doc.setValue(dpi, "4800"));
    QCOMPARE(doc.storedValue(dpi), std::string("4800"));
    // The part number is taken out of the conformance name: "PDF/A-2b" gives 2.
    QVERIFY(doc.setValue(rule("Standards", "Conformance"), "PDF/A-2b"));
    QCOMPARE(doc.settings().pdfaPart(), 2);
}

void PresetDocumentTest::keepsWhatItDoesNotKnow()
{
    Sandbox sandbox;
    const Path file =
        sandbox.makeFile("p.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                  "<!DOCTYPE PresetSettings [<!ENTITY maker \"Orlix\">]>\n"
                                  "<?orlix hint=\"1\"?>\n"
                                  "<PresetSettings Version=\"3\" xmlns:x=\"urn:x\" x:extra=\"e\">\n"
                                  "  <!-- kept -->\n"
                                  "  <Description Desc=\"By &maker;\" Lang=\"en\"/>\n"
                                  "  <Images ColorResolution=\"99999\" Sharpen=\"2\"/>\n"
                                  "  <Later><Deeper Value=\"&#169;\">text</Deeper></Later>\n"
                                  "</PresetSettings>\n");
    PresetDocument doc;
    QVERIFY(doc.read(file));
    // The entity is resolved for the caller, yet the saved text must still hold "&maker;" and not
    // its replacement.
    QCOMPARE(doc.description(), std::string("By Orlix"));
    QCOMPARE(doc.storedValue(rule("Images", "ColorResolution")), std::string("99999"));
    // Not allowed: read as "Standard", and kept in the file.
    QCOMPARE(doc.value(rule("Images", "ColorResolution")), std::string("150"));
    // This changes the same Images element that holds the refused 99999 and the unknown Sharpen,
    // so storing one attribute must leave its neighbours alone.
    QVERIFY(doc.setValue(rule("Images", "Downsample"), "average"));
    doc.setBasedOn("Standard");
    QVERIFY(doc.write(file));
    const std::string text = readFile(file);
    for (const char* kept : {"<!ENTITY maker \"Orlix\">", "<?orlix hint=\"1\"?>", "Version=\"3\"",
                             "x:extra=\"e\"", "<!-- kept -->", "Desc=\"By &maker;\"", "Lang=\"en\"",
                             "ColorResolution=\"99999\"", "Sharpen=\"2\"", "Downsample=\"average\"",
                             "<Deeper Value=\"", ">text</Deeper>", "BasedOn=\"Standard\""})
        QVERIFY2(text.find(kept) != std::string::npos, (std::string(kept) + "\n" + text).c_str());
    // A fresh document shows that both values come from the file, and that the entity still
    // resolves after the rewrite.
    PresetDocument again;
    QVERIFY(again.read(file));
    QCOMPARE(again.basedOn(), std::string("Standard"));
    QCOMPARE(again.description(), std::string("By Orlix"));
}

void PresetDocumentTest::replacesTheFileInOneStep()
{
    Sandbox sandbox;
    const Path dir = sandbox.makeDir("presets");
    const Path file = dir + "/Mine.xml";
    testsupport::writeFile(file, "<PresetSettings><Images ColorResolution=\"100\"/>"
                                 "</PresetSettings>");
    // A second name for the old file: a file rewritten in place would change under it too.
    const Path oldName = sandbox.root() + "/old.xml";
    QCOMPARE(::link(file.c_str(), oldName.c_str()), 0);
    const std::string old = readFile(file);

    PresetDocument doc;
    QVERIFY(doc.read(file));
    QVERIFY(doc.setValue(rule("Images", "ColorResolution"), "300"));
    QVERIFY(doc.write(file));
    // Equal only if a new file took over the name Mine.xml. Truncating and rewriting the old one
    // would show 300 under both names.
    QCOMPARE(readFile(oldName), old);
    QVERIFY(readFile(file).find("ColorResolution=\"300\"") != std::string::npos);
    QVERIFY(hiddenFiles(dir).empty());
}

void PresetDocumentTest::failedWriteLeavesNothingBehind()
{
    Sandbox sandbox;
    const Path dir = sandbox.makeDir("presets");
    // A folder where the preset would go cannot be replaced by a file.
    const Path folder = sandbox.makeDir("presets/Taken.xml");
    // The file inside makes the folder non-empty and shows afterwards that write() did not clear
    // it out of the way.
    sandbox.makeFile("presets/Taken.xml/inside", "kept");
    PresetDocument doc;
    const auto overFolder = doc.write(folder);
    QVERIFY(!overFolder);
    // The detail is the system's own error text, so it is compared with strerror() and not with
    // fixed English words.
    QCOMPARE(overFolder.failure().detail, std::string(std::strerror(EISDIR)));
    QCOMPARE(readFile(folder + "/inside"), std::string("kept"));
    QVERIFY(hiddenFiles(dir).empty());

    // write() does not create missing parent folders; it reports ENOENT.
    const auto inMissingFolder = doc.write(sandbox.root() + "/missing/Mine.xml");
    QVERIFY(!inMissingFolder);
    // The failure names the path the caller asked for, not that of any temporary file.
    QCOMPARE(inMissingFolder.failure().args,
             std::vector<std::string>{sandbox.root() + "/missing/Mine.xml"});
    QCOMPARE(inMissingFolder.failure().detail, std::string(std::strerror(ENOENT)));
}

QTEST_MAIN(PresetDocumentTest)
#include "tst_preset_document.moc"
