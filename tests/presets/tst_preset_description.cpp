// The description reader: which "Desc" a preset file gives, and that a hostile, broken or
// strange file gives nothing, fetches nothing and neither crashes nor hangs.
#include "presets/PresetSettingsData.h"
#include "support/TestSupport.h"

#include <QtTest>

#include <libxml/parser.h>
#include <libxml/xmlIO.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using platform::Path;
using testsupport::Sandbox;

namespace {
// Every resource libxml2 tries to open by name (any DTD or external entity) passes through
// here first; the reader itself opens the preset by descriptor.
QStringList& fetchAttempts()
{
    // One list serves the whole program: the libxml2 callback appends to it and the tests read it.
    // As a local static it is built on first use, so no initialisation order matters.
    static QStringList attempts;
    return attempts;
}

// Fits libxml2's match callback, which answers whether a handler wants a name. Returning 0 for
// each name makes this a pure observer: libxml2 goes on to the handlers registered earlier, so the
// reader behaves as it would without the test.
int recordFetch(const char* uri)
{
    fetchAttempts().append(QString::fromUtf8(uri));
    return 0; // leave the opening to libxml2's own handlers
}

// A fresh object per call, with InitData before ParseFile, so no earlier description can show
// through. An empty result means either that nothing was read or that the description is empty;
// the log tests further down tell these apart.
std::string describe(const Path& path)
{
    PresetSettingsData data;
    data.InitData();
    data.ParseFile(path);
    return data.description();
}

// Each entity refers ten times to the one before it, so l1 is 10 copies of "lol", l2 is 100, and
// l9 is 1,000,000,000, about 3 GB of text from roughly half a kilobyte of declarations. The use
// string follows the DTD and has to be the document's root element.
QByteArray billionLaughs(const char* use)
{
    QByteArray dtd = "<!DOCTYPE P [<!ENTITY l0 \"lol\">";
    for (int i = 1; i <= 9; ++i) {
        dtd += "<!ENTITY l" + QByteArray::number(i) + " \"";
        for (int k = 0; k < 10; ++k)
            dtd += "&l" + QByteArray::number(i - 1) + ";";
        dtd += "\">";
    }
    return dtd + "]>" + use;
}

// Puts the little-endian byte order mark before the string's own memory. The size is in 16-bit
// units, hence the doubling. The units are copied in host order, so the mark fits them on a
// little-endian machine.
QByteArray utf16le(const QString& text)
{
    return QByteArray("\xff\xfe") +
           QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

QByteArray repeated(const QByteArray& piece, int times)
{
    return piece.repeated(times);
}
} // namespace

class PresetDescriptionTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    // Qt Test pairs a slot with the one of the same name plus "_data" and runs it once per row,
    // with init() before each row. Renaming one means renaming the other.
    void description_data();
    void description();
    void noDocumentKeepsTheDescription();
    void files_data();
    void files();
    void problemsGoToTheLogWithoutTheFilesContent_data();
    void problemsGoToTheLogWithoutTheFilesContent();
};

void PresetDescriptionTest::initTestCase()
{
    // Goes first, so that the library's own handlers are already registered. libxml2 asks the
    // newest handler first, which lets recordFetch see a name before a built-in handler can open
    // it.
    xmlInitParser();
    // Since recordFetch declines each name, the open, read and close callbacks have nothing to do
    // and merely fill the signature. Registration returns a negative number when it fails; without
    // this check the fetch tests would pass with nobody watching.
    QVERIFY(xmlRegisterInputCallbacks(
                recordFetch, [](const char*) -> void* { return nullptr; },
                [](void*, char*, int) { return -1; }, [](void*) { return 0; }) >= 0);
}

void PresetDescriptionTest::init()
{
    // Runs before each data row, so a fetch recorded for one row cannot fail the next.
    fetchAttempts().clear();
}

void PresetDescriptionTest::description_data()
{
    QTest::addColumn<QByteArray>("content"); // "SECRET" stands for a local file's path
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("root element") << QByteArray("<Description Desc=\"Root text\"/>")
                                  << QByteArray("Root text");
    QTest::newRow("any root name")
        << QByteArray("<Preset><General/><Description Desc=\"Inside\"/></Preset>")
        << QByteArray("Inside");
    QTest::newRow("the second of two wins")
        << QByteArray("<P><Description Desc=\"first\"/><Description Desc=\"second\"/></P>")
        << QByteArray("second");
    // The outer start tag comes earlier in the document than the inner one, so the inner element
    // counts as the later.
    QTest::newRow("the nested second wins")
        << QByteArray("<Description Desc=\"outer\"><Description Desc=\"inner\"/></Description>")
        << QByteArray("inner");
    QTest::newRow("document order across depths")
        << QByteArray("<P><A><Description Desc=\"deep\"/></A><Description Desc=\"last\"/></P>")
        << QByteArray("last");
    // Only an element that has a Desc replaces the earlier value. Compare "an empty Desc" below,
    // where the attribute is present and its empty text does replace "x".
    QTest::newRow("one without Desc keeps the earlier")
        << QByteArray("<P><Description Desc=\"kept\"/><Description Note=\"n\"/></P>")
        << QByteArray("kept");
    QTest::newRow("wrong case is ignored")
        << QByteArray("<P><description Desc=\"a\"/><DESCRIPTION Desc=\"b\"/>"
                      "<Description desc=\"c\"/></P>")
        << QByteArray();
    QTest::newRow("an empty Desc")
        << QByteArray("<P><Description Desc=\"x\"/><Description Desc=\"\"/></P>") << QByteArray();
    // The result is UTF-8 after all decoding: &#233; becomes the bytes C3 A9 and &#x263A; becomes
    // E2 98 BA. The &amp; inside the entity's own text is decoded as well.
    QTest::newRow("references decoded")
        << QByteArray("<!DOCTYPE P [<!ENTITY co \"Orlix &amp; Co\">]>"
                      "<P><Description Desc=\"&lt;b&gt; &amp; &#233; &#x263A; &co;\"/></P>")
        << QByteArray("<b> & \xc3\xa9 \xe2\x98\xba Orlix & Co");
    QTest::newRow("UTF-16 with a byte order mark")
        << utf16le("<?xml version=\"1.0\" encoding=\"UTF-16\"?><Description Desc=\"Grüße\"/>")
        << QByteArray("Grüße");
    // The Desc is complete before the error, yet the result is empty: nothing found in a document
    // that fails to parse is used.
    QTest::newRow("not well-formed")
        << QByteArray("<P><Description Desc=\"x\"></P>") << QByteArray();
    QTest::newRow("not XML at all") << QByteArray("Desc=\"x\"") << QByteArray();
    QTest::newRow("empty file") << QByteArray() << QByteArray();

    // Depth: libxml2 refuses more than 256 levels, which is what bounds the walk.
    QTest::newRow("deep but allowed")
        << repeated("<a>", 200) + "<Description Desc=\"deep\"/>" + repeated("</a>", 200)
        << QByteArray("deep");
    // The tags come to 300,000 + 400,000 bytes, under the 1 MiB file limit, so it is the depth and
    // not the size that gets this file refused.
    QTest::newRow("nested past any limit")
        << repeated("<a>", 100000) + "<Description Desc=\"deep\"/>" + repeated("</a>", 100000)
        << QByteArray();
    QTest::newRow("the longest description")
        << "<Description Desc=\"" + QByteArray(PresetSettingsData::kMaxDescriptionBytes, 'x') +
               "\"/>"
        << QByteArray(PresetSettingsData::kMaxDescriptionBytes, 'x');
    // One byte over the limit that the row above just meets. The long Desc is passed over as if it
    // were absent, so "kept" survives; the document as a whole is not refused.
    QTest::newRow("a Desc longer than any description")
        << "<P><Description Desc=\"kept\"/><Description Desc=\"" +
               QByteArray(PresetSettingsData::kMaxDescriptionBytes + 1, 'x') + "\"/></P>"
        << QByteArray("kept");

    // Entities.
    QTest::newRow("entity references are not walked into")
        << QByteArray("<!DOCTYPE P [<!ENTITY d \"<Description Desc='from the entity'/>\">"
                      "<!ENTITY e \"&d;&d;\">]><P><Description Desc=\"own\"/><t>&e;&d;</t></P>")
        << QByteArray("own");
    QTest::newRow("billion laughs in Desc")
        << billionLaughs("<Description Desc=\"&l9;\"/>") << QByteArray();
    // The Desc is harmless and comes first, but the expansion in the content still costs the whole
    // document its result.
    QTest::newRow("billion laughs in content")
        << billionLaughs("<P><Description Desc=\"a\"/><t>&l9;</t></P>") << QByteArray();
    // About 105 kB of file stands for 5,000 x 20,000 = 100,000,000 characters, so the size of the
    // file says nothing about the size of the value.
    QTest::newRow("a large entity repeated in Desc")
        << "<!DOCTYPE P [<!ENTITY big \"" + QByteArray(5000, 'x') + "\">]><Description Desc=\"" +
               repeated("&big;", 20000) + "\"/>"
        << QByteArray();
    // At three bytes each the references alone take 3,000,000 bytes, so this file is over the size
    // limit as well as the reference limit.
    QTest::newRow("a million short references in Desc")
        << "<!DOCTYPE P [<!ENTITY x \"x\">]><Description Desc=\"" + repeated("&x;", 1'000'000) +
               "\"/>"
        << QByteArray();
    // This row and the next sit one below and one above the reference limit. Each reference yields
    // one character, so the expected value also shows that none was dropped.
    QTest::newRow("short references within the limit")
        << "<!DOCTYPE P [<!ENTITY x \"x\">]><Description Desc=\"" +
               repeated("&x;", int(PresetSettingsData::kMaxEntityReferences) - 1) + "\"/>"
        << QByteArray(int(PresetSettingsData::kMaxEntityReferences) - 1, 'x');
    QTest::newRow("more references than any preset has")
        << "<!DOCTYPE P [<!ENTITY x \"x\">]><Description Desc=\"" +
               repeated("&x;", int(PresetSettingsData::kMaxEntityReferences) + 1) + "\"/>"
        << QByteArray();
    QTest::newRow("external entity to a file, in content")
        << QByteArray("<!DOCTYPE P [<!ENTITY s SYSTEM \"file://SECRET\">]>"
                      "<P><Description Desc=\"safe\"/><t>&s;</t></P>")
        << QByteArray("safe");
    // XML forbids a reference to an external entity in an attribute value, directly or through
    // another entity as in the next row. That makes the document ill-formed and the result empty,
    // whereas in content, as above, the reference is merely left unresolved.
    QTest::newRow("external entity to a file, in Desc")
        << QByteArray("<!DOCTYPE P [<!ENTITY s SYSTEM \"SECRET\">]><Description Desc=\"&s;\"/>")
        << QByteArray();
    QTest::newRow("external entity to a file, through an internal one")
        << QByteArray("<!DOCTYPE P [<!ENTITY s SYSTEM \"SECRET\"><!ENTITY i \"&s;\">]>"
                      "<Description Desc=\"&i;\"/>")
        << QByteArray();
    // A parameter entity would bring in declarations while the DTD is being read, before any
    // element is seen. It stays unloaded and the rest of the document is still read.
    QTest::newRow("external parameter entity to a file")
        << QByteArray("<!DOCTYPE P [<!ENTITY % p SYSTEM \"file://SECRET\"> %p;]>"
                      "<P><Description Desc=\"safe\"/></P>")
        << QByteArray("safe");
    QTest::newRow("external entity to a URL")
        << QByteArray("<!DOCTYPE P [<!ENTITY u SYSTEM \"http://127.0.0.1:9/preset\">]>"
                      "<P><Description Desc=\"safe\"/><t>&u;</t></P>")
        << QByteArray("safe");
    QTest::newRow("external DTD at a URL")
        << QByteArray("<!DOCTYPE P SYSTEM \"http://127.0.0.1:9/preset.dtd\">"
                      "<P><Description Desc=\"safe\"/></P>")
        << QByteArray("safe");
}

void PresetDescriptionTest::description()
{
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, expected);
    Sandbox sandbox;
    // The secret holds a declaration too, so that it would show if it were ever read as a DTD.
    const Path secret = sandbox.makeFile("secret.txt", "<!ENTITY leak \"TOPSECRET\">TOPSECRET");
    // The path is known only once the sandbox exists, so it is filled in here, before the preset
    // is written. The replacement also works inside longer words, so a row containing TOPSECRET
    // would be altered too.
    content.replace("SECRET", QByteArray::fromStdString(secret));
    const Path preset = sandbox.makeFile("preset.xml", content.toStdString());

    const std::string description = describe(preset);
    QCOMPARE(QByteArray::fromStdString(description), expected);
    QVERIFY(description.find("TOPSECRET") == std::string::npos);
    // A fetch that was tried and failed could leave the description correct, so the attempts are
    // checked separately.
    QCOMPARE(fetchAttempts(), QStringList());
}

// One object reads four files in turn with no InitData in between, unlike describe(). A file that
// is broken or missing leaves the previous description standing; only a document that was read can
// change it.
void PresetDescriptionTest::noDocumentKeepsTheDescription()
{
    Sandbox sandbox;
    PresetSettingsData data;
    data.InitData();
    data.ParseFile(sandbox.makeFile("good.xml", "<Description Desc=\"good\"/>"));
    data.ParseFile(sandbox.makeFile("bad.xml", "<Description Desc="));
    data.ParseFile(sandbox.root() + "/missing.xml");
    QCOMPARE(data.description(), std::string("good"));
    // A document without a usable pair empties it.
    data.ParseFile(sandbox.makeFile("none.xml", "<P/>"));
    QCOMPARE(data.description(), std::string());
}

// The kind is a tag that files() turns into something on disk. "missing" has no branch there: the
// default path is simply never created.
void PresetDescriptionTest::files_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("missing") << "missing" << QByteArray();
    QTest::newRow("a folder") << "folder" << QByteArray();
    QTest::newRow("a FIFO (would block)") << "fifo" << QByteArray();
    QTest::newRow("unreadable") << "unreadable" << QByteArray();
    QTest::newRow("larger than any preset") << "huge" << QByteArray();
    QTest::newRow("a name that is not UTF-8") << "latin1" << QByteArray("found");
}

void PresetDescriptionTest::files()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, expected);
    Sandbox sandbox;
    const std::string good = "<Description Desc=\"found\"/>";
    Path path = sandbox.root() + "/preset.xml";
    if (kind == "folder") {
        path = sandbox.makeDir("Set.xml");
    } else if (kind == "fifo") {
        // Opening a FIFO for reading normally waits until someone opens it for writing, and nobody
        // does here. A reader that waited would hang the test instead of failing it.
        QCOMPARE(::mkfifo(path.c_str(), 0600), 0);
    } else if (kind == "unreadable") {
        // Root can read a file with mode 0, so the row would yield "found". QSKIP leaves the
        // function at once.
        if (::geteuid() == 0)
            QSKIP("permissions do not hold back the superuser");
        // Written before the permissions are taken away, as the test could not open the file
        // afterwards.
        testsupport::writeFile(path, good);
        ::chmod(path.c_str(), 0);
    } else if (kind == "huge") {
        // Well-formed, with the description first: only the size keeps it from being read.
        testsupport::writeFile(path, "<P><Description Desc=\"found\"/>" +
                                         std::string(PresetSettingsData::kMaxFileBytes, ' ') +
                                         "</P>");
    } else if (kind == "latin1") {
        // The lone byte E9 is valid Latin-1 but not UTF-8. The name has to reach the system byte
        // for byte; a detour through QString would replace the byte and the file would not be
        // found.
        path = sandbox.root() + "/Caf\xe9.xml";
        testsupport::writeFile(path, good);
    }
    QCOMPARE(QByteArray::fromStdString(describe(path)), expected);
}

void PresetDescriptionTest::problemsGoToTheLogWithoutTheFilesContent_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("logged");
    QTest::newRow("a tag left open") << QByteArray("<P>\n<Description Desc=\"TOPSECRET\">\n</P>")
                                     << "not read: 2 XML error(s), the first at line 3";
    QTest::newRow("not XML") << QByteArray("TOPSECRET, and more TOPSECRET")
                             << "not read: 1 XML error(s), the first at line 1";
    // libxml2's own message for this error quotes the entity's name, which here is the text that
    // must not reach the log.
    QTest::newRow("an undeclared entity")
        << QByteArray("<P><Description Desc=\"&TOPSECRET;\"/></P>") << "XML error(s)";
    // Each reference is 11 bytes, about 330 kB in all and well below the file limit, so the count
    // is what refuses this file.
    QTest::newRow("too many references")
        << "<!DOCTYPE P [<!ENTITY TOPSECRET \"\">]><P><Description Desc=\"" +
               repeated("&TOPSECRET;", 30'000) + "\"/></P>"
        << "not read: 30000 entity references, more than 20000 is no preset";
    // The padding alone fills the limit; the tags around it push the file over.
    QTest::newRow("just over 1 MiB")
        << "<P><Description Desc=\"TOPSECRET\"/>" +
               QByteArray(int(PresetSettingsData::kMaxFileBytes), ' ') + "</P>"
        << "not read: it is larger than any preset (the limit is 1 MiB)";
}

void PresetDescriptionTest::problemsGoToTheLogWithoutTheFilesContent()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, logged);
    Sandbox sandbox;
    const Path preset = sandbox.makeFile("Hostile.xml", content.toStdString());
    // Whatever libxml2 would print on its own lands here instead of in the test's output.
    std::string description;
    const std::string printed = testsupport::standardErrorOf(
        [&] { description = describe(preset); }, sandbox.root() + "/stderr");

    QCOMPARE(description, std::string());
    // By default libxml2 prints parse errors to standard error along with the offending piece of
    // the input, so any output here could carry file content past the log.
    QCOMPARE(printed, std::string());
    // One line per file, however many errors there were: the "a tag left open" row has two.
    QCOMPARE(sandbox.logLines.size(), 1);
    const QString line = sandbox.logLines.first();
    QVERIFY2(line.startsWith("preset " + platform::toDisplay(preset) + ": "), qPrintable(line));
    QVERIFY2(line.contains(logged), qPrintable(line));
    QVERIFY(!line.contains("TOPSECRET"));
}

// The class with Q_OBJECT is declared in this source file, so the moc output has to be included
// below it.
QTEST_MAIN(PresetDescriptionTest)
#include "tst_preset_description.moc"
