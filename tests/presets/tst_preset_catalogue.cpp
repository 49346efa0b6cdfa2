// The preset catalogue: the user preset folder and its listing, the titles of a rebuild, and
// the file each entry stands for.
#include "presets/CCommonMethod.h"
#include "presets/PresetCatalogue.h"
#include "support/TestSupport.h"

#include <QtTest>

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

using platform::Path;
using testsupport::Sandbox;

namespace {
// The order matters, as the tests compare it as it stands. "PDF/A-1b" is a title only: its slash
// cannot be part of a file name, so the preset's file is PDF-A-1b.xml.
const QStringList kBuiltInTitles = {"High Quality Print", "PDF/A-1b", "Smallest File Size",
                                    "Standard", "USPTO"};

// Entries below the user preset folder; a trailing "/" makes a folder.
void populate(const Sandbox& sandbox, const QStringList& entries)
{
    // Relative to the sandbox root, and the same folder that userPresetDir() names; the two must
    // stay in step.
    const std::string below = "data/Orlix Software/Pressline/VN/SettingTemplate/";
    for (const QString& entry : entries) {
        if (entry.endsWith('/'))
            sandbox.makeDir(below + entry.toStdString());
        else
            sandbox.makeFile(below + entry.toStdString(), "<Description Desc=\"x\"/>");
    }
}

// Works on its own copy, so the caller's list keeps its order.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// Runs the program's own listing, which also creates the preset folder when it is missing.
std::vector<Path> listUserPresets()
{
    std::vector<Path> paths;
    CCommonMethod::GetXmlDirAllFilePath(&paths);
    return paths;
}
} // namespace

// Follows a preset from disk to menu and back: GetXmlDirAllFilePath collects paths,
// CatalogueTitles turns them into titles behind the five built-ins, and UserPresetPath leads from
// a title to a file. Each test works in a sandbox of its own, or on paths that need not exist.
class PresetCatalogueTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void listing_data();
    void listing();
    void titlesKeepTheListingOrder();
    void missingFolderIsCreated();
    void unusableFolderGivesTheBuiltIns_data();
    void unusableFolderGivesTheBuiltIns();
    void presetFilePaths();
    void fileNamesThatAreNotUtf8LeadBackToTheirFile_data();
    void fileNamesThatAreNotUtf8LeadBackToTheirFile();
};

void PresetCatalogueTest::listing_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QStringList>("listed"); // relative to the user preset folder
    QTest::addColumn<QStringList>("titles"); // the user entries after the five built-ins

    QTest::newRow("a preset file")
        << QStringList{"Draft.xml"} << QStringList{"Draft.xml"} << QStringList{"Draft"};
    // The extension must be exactly ".xml" at the end of the name, in lower case.
    QTest::newRow("other extensions are no presets")
        << QStringList{"Draft.XML", "Draft.xml.bak", "Draft"} << QStringList{} << QStringList{};
    QTest::newRow("one extension is removed")
        << QStringList{"A.b.xml"} << QStringList{"A.b.xml"} << QStringList{"A.b"};
    QTest::newRow("in a sub-folder")
        << QStringList{"Old/Draft.xml"} << QStringList{"Old/Draft.xml"} << QStringList{"Draft"};
    // The listing keeps both files while the titles are made unique, so its length can exceed the
    // number of user entries.
    QTest::newRow("same name in two sub-folders")
        << QStringList{"a/Dup.xml", "b/Dup.xml"} << QStringList{"a/Dup.xml", "b/Dup.xml"}
        << QStringList{"Dup"};
    // The listing goes by name alone, so a folder with the extension counts as a preset.
    QTest::newRow("a folder named Set.xml")
        << QStringList{"Set.xml/"} << QStringList{"Set.xml"} << QStringList{"Set"};
    // Both files are listed, but their titles are taken by built-ins, so no entry is added.
    QTest::newRow("named like a built-in title")
        << QStringList{"Standard.xml", "USPTO.xml"} << QStringList{"Standard.xml", "USPTO.xml"}
        << QStringList{};
    // Duplicates are found by title: "PDF-A-1b" differs from the built-in "PDF/A-1b", although it
    // equals the base name of that preset's file.
    QTest::newRow("a built-in base name is not a title")
        << QStringList{"PDF-A-1b.xml"} << QStringList{"PDF-A-1b.xml"} << QStringList{"PDF-A-1b"};
}

void PresetCatalogueTest::listing()
{
    QFETCH(QStringList, entries);
    QFETCH(QStringList, listed);
    QFETCH(QStringList, titles);
    Sandbox sandbox;
    populate(sandbox, entries);

    const std::vector<Path> paths = listUserPresets();
    QStringList relative;
    for (const Path& path : paths) {
        QVERIFY(path.starts_with(sandbox.userPresetDir() + "/"));
        // The 1 drops the slash behind the folder, so "<folder>/Old/Draft.xml" becomes
        // "Old/Draft.xml".
        relative.append(platform::toDisplay(path.substr(sandbox.userPresetDir().size() + 1)));
    }
    // Sorted on both sides because the order of a folder's entries is up to the file system.
    QCOMPARE(sorted(relative), sorted(listed));

    const QStringList catalogue = presets::CatalogueTitles(paths);
    // The built-ins are compared unsorted, since their place and order at the top are part of the
    // rule.
    QCOMPARE(catalogue.mid(0, 5), kBuiltInTitles);
    QCOMPARE(sorted(catalogue.mid(5)), sorted(titles));
}

void PresetCatalogueTest::titlesKeepTheListingOrder()
{
    // These paths exist nowhere: titles come from the strings alone. The second Zeta and Standard
    // are skipped, and the rest keeps its order instead of being sorted.
    const QStringList titles = presets::CatalogueTitles(
        {"/p/Zeta.xml", "/p/Alpha.xml", "/p/old/Zeta.xml", "/p/Standard.xml", "/p/Mid.xml"});
    QCOMPARE(titles, (kBuiltInTitles + QStringList{"Zeta", "Alpha", "Mid"}));
}

void PresetCatalogueTest::missingFolderIsCreated()
{
    Sandbox sandbox;
    // Makes sure that the sandbox starts without a data folder; otherwise the checks below could
    // not show who created it.
    QVERIFY(!platform::fileExistsAtPath(sandbox.dataHome()));

    CCommonMethod::GetXmlDirAllFilePath(nullptr);
    QVERIFY2(!platform::fileExistsAtPath(sandbox.dataHome()), "a null list must do nothing");

    const std::vector<Path> paths = listUserPresets();
    bool isDirectory = false;
    QVERIFY(platform::fileExistsAtPath(sandbox.userPresetDir(), &isDirectory) && isDirectory);
    QVERIFY(paths.empty());
    QCOMPARE(presets::CatalogueTitles(paths), kBuiltInTitles);
    QCOMPARE(CCommonMethod::GetEditXmlDirectory(), sandbox.userPresetDir());
}

void PresetCatalogueTest::unusableFolderGivesTheBuiltIns_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("the data folder is a file") << "data file";
    QTest::newRow("the preset folder is a file") << "preset file";
    QTest::newRow("the preset folder cannot be read") << "unreadable";
}

void PresetCatalogueTest::unusableFolderGivesTheBuiltIns()
{
    QFETCH(QString, how);
    Sandbox sandbox;
    // A file stands where a parent folder is needed, so the preset folder cannot even be created.
    if (how == "data file") {
        sandbox.makeFile("data", "not a folder");
    } else if (how == "preset file") {
        sandbox.makeFile("data/Orlix Software/Pressline/VN/SettingTemplate", "not a folder");
    } else {
        // The superuser reads a folder whatever its mode, so the case cannot be produced there.
        if (::geteuid() == 0)
            QSKIP("permissions do not hold back the superuser");
        populate(sandbox, {"Draft.xml"});
        ::chmod(sandbox.userPresetDir().c_str(), 0);
    }
    // Listed while the folder is locked. The mode is put back before the first check, because a
    // failing QVERIFY leaves the function at once and the folder would stay locked.
    const std::vector<Path> paths = listUserPresets();
    ::chmod(sandbox.userPresetDir().c_str(), 0700);
    QVERIFY(paths.empty());
    QCOMPARE(presets::CatalogueTitles(paths), kBuiltInTitles);
    // The folder's path is still reported, although nothing could be read from it.
    QCOMPARE(CCommonMethod::GetEditXmlDirectory(), sandbox.userPresetDir());
}

void PresetCatalogueTest::presetFilePaths()
{
    Sandbox sandbox;
    const Path data = testsupport::buildDataDirectory();
    // In the order of kBuiltInTitles, since the loop uses one index for both the preset and its
    // file.
    const char* const files[] = {"High Quality Print.xml", "PDF-A-1b.xml", "Smallest File Size.xml",
                                 "Standard.xml", "USPTO.xml"};
    for (int i = 0; i < presets::kBuiltInCount; ++i) {
        const Path expected = data + "/" + files[i];
        QCOMPARE(presets::ComposedBuiltInPresetPath(i), expected);
        QCOMPARE(presets::LookedUpBuiltInPresetPath(i), std::optional<Path>(expected));
    }
    // Valid indexes run from 0 to 4; one step outside on either side gives no path.
    QCOMPARE(presets::LookedUpBuiltInPresetPath(-1), std::nullopt);
    QCOMPARE(presets::LookedUpBuiltInPresetPath(5), std::nullopt);

    // Without the resource file only the composed form gives a path.
    const Path empty = sandbox.makeDir("no-resources");
    platform::setResourcesDirectoryForTesting(empty);
    // The composed form only joins folder and name, so it answers for a file that is not there,
    // while the looked-up form requires the file.
    QCOMPARE(presets::ComposedBuiltInPresetPath(1), empty + "/PDF-A-1b.xml");
    QCOMPARE(presets::LookedUpBuiltInPresetPath(1), std::nullopt);

    // A user preset's file lies directly in the folder, also for one found in a sub-folder.
    populate(sandbox, {"A.b.xml", "Old/Draft.xml"});
    const QStringList titles = presets::CatalogueTitles(listUserPresets());
    QVERIFY(titles.contains("A.b") && titles.contains("Draft"));
    // The ".xml" is appended to the whole title, so the dot inside "A.b" does no harm.
    QCOMPARE(presets::UserPresetPath("A.b"), sandbox.userPresetDir() + "/A.b.xml");
    QCOMPARE(presets::UserPresetPath("Draft"), sandbox.userPresetDir() + "/Draft.xml");
}

void PresetCatalogueTest::fileNamesThatAreNotUtf8LeadBackToTheirFile_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("title");
    QTest::newRow("UTF-8") << QByteArray("Caf\xc3\xa9 \xf0\x9f\x98\x80") << QString("Café 😀");
    // A byte that cannot be decoded is shown as the character 0xDC00 plus the byte, so E9 becomes
    // 0xDCE9. Such a lone low surrogate never comes out of valid UTF-8, which is what makes the
    // way back unambiguous.
    QTest::newRow("Latin-1") << QByteArray("Caf\xe9") << QString("Caf") + QChar(0xDCE9);
    QTest::newRow("overlong") << QByteArray("a\xc0\xaf")
                              << QString("a") + QChar(0xDCC0) + QChar(0xDCAF);
    // Decoded loosely, ED A0 80 would be the surrogate 0xD800. It is refused, and each of its
    // three bytes is carried over singly.
    QTest::newRow("encoded surrogate")
        << QByteArray("\xed\xa0\x80") << QString() + QChar(0xDCED) + QChar(0xDCA0) + QChar(0xDC80);
    // E2 82 begins a three-byte character whose last byte is missing, so both bytes are carried
    // over singly.
    QTest::newRow("cut short") << QByteArray("x\xe2\x82")
                               << QString("x") + QChar(0xDCE2) + QChar(0xDC82);
}

void PresetCatalogueTest::fileNamesThatAreNotUtf8LeadBackToTheirFile()
{
    QFETCH(QByteArray, name);
    QFETCH(QString, title);
    Sandbox sandbox;
    // Built from the raw bytes, without passing through QString, so the expected path does not
    // rest on the conversion being tested.
    const Path file = sandbox.userPresetDir() + "/" + name.toStdString() + ".xml";
    sandbox.makeDir("data/Orlix Software/Pressline/VN/SettingTemplate");
    testsupport::writeFile(file, "<Description Desc=\"x\"/>");

    const QStringList titles = presets::CatalogueTitles(listUserPresets());
    QCOMPARE(titles.mid(5), QStringList{title});
    // The title alone has to give back the exact bytes of the file name, since that is all a
    // chosen entry offers.
    QCOMPARE(presets::UserPresetPath(title), file);
}

QTEST_MAIN(PresetCatalogueTest)
#include "tst_preset_catalogue.moc"
