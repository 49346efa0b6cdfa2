// The save panel's delegate at the moment a name is confirmed, with real items in a temporary
// folder, and the digest that names an item set aside.
#include "support/FolderContents.h"

#include "destination/CustomSavePanelDelegate.h"
#include "destination/SetAside.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>

using namespace testsupport;

namespace {
// The digits must be lowercase and exactly 32 in number, which is what the 16 bytes of an MD5 hash
// give in hex.
const QRegularExpression kDigest(QStringLiteral("^[0-9a-f]{32}$"));

// Builds the expected digest without the delegate's help. The hash covers the formatted text, so a
// different pattern, locale or encoding on either side would change all of it.
QString md5OfFormatted(const QDateTime& when)
{
    const QString text = QLocale::system().toString(when, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}
} // namespace

class TestSavePanelDelegate : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void confirmation_data();
    void confirmation();
    void withoutPanelNothingHappens();
    void secondConfirmationReplacesTheMovedAsidePath();
    void startsWithOverwriteAndNoPath();
    void digestOfCurrentDateTime();
};

// An entry ending in "/" stands for a folder and "name -> target" for a link. Under policy 1 an
// item found at the URL is renamed for good, under policy 0 only until settling, and under the
// other policies it stays where it is.
void TestSavePanelDelegate::confirmation_data()
{
    // QtTest wants the streamed type to match the column's exactly, hence the qint64(...) around
    // each literal below.
    QTest::addColumn<qint64>("policy");
    QTest::addColumn<QByteArrayList>("before");
    QTest::addColumn<QByteArray>("confirmed"); // the panel's URL, below the folder
    QTest::addColumn<QString>("entered");
    QTest::addColumn<bool>("okFlag");
    // After the call: the folder's entries, with "*" in place of a digest name.
    QTest::addColumn<QByteArrayList>("after");

    const QByteArrayList report{"Report.pdf", "keep.pdf"};
    QTest::newRow("suffix: file set aside")
        << qint64(1) << report << QByteArray("Report.pdf") << "Report.pdf" << true
        << QByteArrayList{"*.pdf", "keep.pdf"};
    // The new name is digest, dot, extension. With an empty extension the dot still stands, so
    // "Report" ends up as 32 digits and a trailing dot.
    QTest::newRow("suffix: no extension gets a bare dot")
        << qint64(1) << QByteArrayList{"Report"} << QByteArray("Report") << "Report" << true
        << QByteArrayList{"*."};
    // The lone byte E9 is not valid UTF-8, so the entered text holds U+FFFD in its place. The item
    // can be found only through the raw bytes of the URL, not through the text.
    QTest::newRow("suffix: name not UTF-8")
        << qint64(1) << QByteArrayList{"R\xe9port.pdf"} << QByteArray("R\xe9port.pdf")
        << "R\uFFFDport.pdf" << true << QByteArrayList{"*.pdf"};
    QTest::newRow("suffix: nothing there")
        << qint64(1) << QByteArrayList{"keep.pdf"} << QByteArray("Report.pdf") << "Report.pdf"
        << true << QByteArrayList{"keep.pdf"};
    QTest::newRow("suffix: flag false")
        << qint64(1) << report << QByteArray("Report.pdf") << "Report.pdf" << false
        << QByteArrayList{"*.pdf", "keep.pdf"};
    // Both names exist on disk, so the row shows that the URL picks the item to move and the
    // entered text does not.
    QTest::newRow("suffix: URL differs from entered name")
        << qint64(1) << QByteArrayList{"Report.pdf", "Other.pdf"} << QByteArray("Report.pdf")
        << "Other.pdf" << true << QByteArrayList{"*.pdf", "Other.pdf"};

    // Overwrite sets the item aside until the editor has run; with no new file made in its
    // place, settling puts it back.
    QTest::newRow("overwrite: file set aside")
        << qint64(0) << report << QByteArray("Report.pdf") << "Report.pdf" << true << report;
    QTest::newRow("overwrite: flag false")
        << qint64(0) << report << QByteArray("Report.pdf") << "Report.pdf" << false << report;
    QTest::newRow("overwrite: URL differs from entered name")
        << qint64(0) << QByteArrayList{"Report.pdf", "Other.pdf"} << QByteArray("Report.pdf")
        << "Other.pdf" << true << QByteArrayList{"Other.pdf", "Report.pdf"};
    QTest::newRow("overwrite: link set aside, its target kept")
        << qint64(0) << QByteArrayList{"keep.pdf", "Report.pdf -> keep.pdf"}
        << QByteArray("Report.pdf") << "Report.pdf" << true
        << QByteArrayList{"keep.pdf", "Report.pdf -> keep.pdf"};
    // The target gone.pdf is never created, so an existence test that follows links would find
    // nothing here. The expected list equals the starting one, which leaves the check for a free
    // name in confirmation() to prove that the link was moved.
    QTest::newRow("overwrite: dangling link set aside")
        << qint64(0) << QByteArrayList{"Report.pdf -> gone.pdf"} << QByteArray("Report.pdf")
        << "Report.pdf" << true << QByteArrayList{"Report.pdf -> gone.pdf"};
    const QByteArrayList folder{"Report.pdf/", "Report.pdf/mine.txt"};
    QTest::newRow("overwrite: a folder is never removed")
        << qint64(0) << folder << QByteArray("Report.pdf") << "Report.pdf" << true << folder;

    // With no "*" in the expected list, these rows pass only if the reported path is empty and the
    // folder is unchanged.
    for (const qint64 policy : {2, 3, 4, -1}) {
        QTest::addRow("policy %lld: untouched", policy)
            << policy << report << QByteArray("Report.pdf") << "Report.pdf" << true << report;
    }
}

// Runs one confirmation in a fresh folder, then compares the folder with the row. A digest name
// can't be known beforehand, so it is checked on its own and replaced by "*" before the lists are
// compared.
void TestSavePanelDelegate::confirmation()
{
    QFETCH(qint64, policy);
    QFETCH(QByteArrayList, before);
    QFETCH(QByteArray, confirmed);
    QFETCH(QString, entered);
    QFETCH(bool, okFlag);
    QFETCH(QByteArrayList, after);

    Sandbox sandbox;
    const Path scratch = sandbox.makeDir("out");
    const Path& out = scratch;
    createEntries(out, before);

    CustomSavePanelDelegate delegate;
    delegate.SetDelegateFileExists(testsupport::policyAt(int(policy)));
    const Path url = out + "/" + confirmed.toStdString();
    // The entered name comes back unchanged in each row, even where the URL names another file.
    QCOMPARE(delegate.panelUserEnteredFilenameConfirmed(url, entered, okFlag), entered);

    const std::optional<Path> aside = delegate.GetNewFilePath();
    // A confirmation with a panel leaves a value in every case; an empty path means that no moved
    // item is reported.
    QVERIFY(aside.has_value());
    // The panel finds the name free, unless a folder holds it.
    if (policy == 0 && !before.contains(confirmed + "/"))
        QVERIFY(!files::ItemExists(url));
    // This has to come before the folder is read, since the overwrite rows expect the item back
    // under its old name.
    if (policy == 0)
        destination::SettlePendingSetAsides();
    QByteArrayList entries = folderEntries(out);
    // The overwrite rows must take this branch: their item did move, but it is back by now and no
    // path may be reported for it.
    if (aside->empty()) {
        QCOMPARE(entries, sorted(after));
    } else {
        // The item moved within its folder, kept its extension and content, and is reported.
        QCOMPARE(bytes(files::FolderOf(*aside)), bytes(out));
        const QByteArray name = bytes(files::FileName(*aside));
        const QByteArray extension = bytes(files::Extension(url));
        QVERIFY2(QString::fromLatin1(name.left(32)).contains(kDigest), name.constData());
        QCOMPARE(name.mid(32), QByteArray("." + extension));
        // createEntries fills a file with its own name, so folderEntries can tell where a renamed
        // file came from. Finding this exact entry proves that the content survived the move.
        QVERIFY(entries.removeOne(QByteArray(name + " (moved from " + confirmed + ")")));
        entries.append(QByteArray("*." + extension));
        // The "*" entry was appended last, so both sides are sorted: keep.pdf, *.pdf becomes
        // *.pdf, keep.pdf.
        QCOMPARE(sorted(entries), sorted(after));
    }
    QVERIFY2(sandbox.logLines.isEmpty(), "the delegate is silent");
}

void TestSavePanelDelegate::withoutPanelNothingHappens()
{
    Sandbox sandbox;
    const Path scratch = sandbox.makeDir("out");
    const Path& out = scratch;
    createEntries(out, {"Report.pdf", "Next.pdf"});

    CustomSavePanelDelegate delegate;
    delegate.SetDelegateFileExists(request::ExistingFile::Overwrite);
    QCOMPARE(delegate.panelUserEnteredFilenameConfirmed(std::nullopt, "Report.pdf", true),
             QStringLiteral("Report.pdf"));
    // No value means that no panel has confirmed yet, which differs from the empty path left by a
    // confirmation that found nothing.
    QVERIFY(!delegate.GetNewFilePath().has_value());

    // An earlier path survives a call without a panel, as does every file.
    delegate.SetDelegateFileExists(request::ExistingFile::NumericSuffix);
    delegate.panelUserEnteredFilenameConfirmed(out + "/Report.pdf", "Report.pdf", true);
    const std::optional<Path> aside = delegate.GetNewFilePath();
    QVERIFY(aside && !aside->empty());
    // Next.pdf exists, so a delegate that fell back on the entered name when the URL is missing
    // would move it and change the reported path.
    QCOMPARE(delegate.panelUserEnteredFilenameConfirmed(std::nullopt, "Next.pdf", true),
             QStringLiteral("Next.pdf"));
    QCOMPARE(delegate.GetNewFilePath(), aside);
    QVERIFY(platform::fileExistsAtPath(out + "/Next.pdf"));
}

// The digest changes only once a second, so both moves may get the same one. The different
// extensions keep the two new names apart.
void TestSavePanelDelegate::secondConfirmationReplacesTheMovedAsidePath()
{
    Sandbox sandbox;
    const Path scratch = sandbox.makeDir("out");
    const Path& out = scratch;
    createEntries(out, {"A.pdf", "B.txt"});

    CustomSavePanelDelegate delegate;
    delegate.SetDelegateFileExists(request::ExistingFile::NumericSuffix);
    delegate.panelUserEnteredFilenameConfirmed(out + "/A.pdf", "A.pdf", true);
    const Path first = delegate.GetNewFilePath().value();
    delegate.panelUserEnteredFilenameConfirmed(out + "/B.txt", "B.txt", true);
    const Path second = delegate.GetNewFilePath().value();

    QCOMPARE(bytes(files::Extension(first)), QByteArray("pdf"));
    QCOMPARE(bytes(files::Extension(second)), QByteArray("txt"));
    // The first file must still be there after the second move; only the delegate's record of it
    // is replaced.
    QCOMPARE(readFile(first), std::string("A.pdf"));
    QCOMPARE(readFile(second), std::string("B.txt"));

    // A confirmation that finds nothing forgets the last path.
    delegate.panelUserEnteredFilenameConfirmed(out + "/C.pdf", "C.pdf", true);
    QCOMPARE(delegate.GetNewFilePath(), std::optional<Path>(Path()));
}

void TestSavePanelDelegate::startsWithOverwriteAndNoPath()
{
    CustomSavePanelDelegate delegate;
    QVERIFY(delegate.fileExistsPolicy() == request::ExistingFile::Overwrite);
    QVERIFY(!delegate.GetNewFilePath().has_value());
}

// Takes the time on both sides of the call. If the clock goes from 10:00:00.999 to 10:00:01.000 in
// between, the digest may belong to either second, and both are accepted.
void TestSavePanelDelegate::digestOfCurrentDateTime()
{
    const QDateTime before = QDateTime::currentDateTime();
    const QString digest = CustomSavePanelDelegate::GetCurrentDateTimeMd5();
    const QDateTime after = QDateTime::currentDateTime();

    QVERIFY2(digest.contains(kDigest), qPrintable(digest));
    // The clock may pass a second boundary during the call.
    QVERIFY2(digest == md5OfFormatted(before) || digest == md5OfFormatted(after),
             qPrintable(digest));
}

QTEST_GUILESS_MAIN(TestSavePanelDelegate)
#include "tst_savepaneldelegate.moc"
