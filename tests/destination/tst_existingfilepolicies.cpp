// The existing-file policies applied to a proposed output path, and the replace question of
// "Prompt User", with real items in a temporary folder and a scripted alert.
#include "support/FolderContents.h"

#include "destination/Destination.h"
#include "destination/SetAside.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace testsupport;

namespace {
// Values for targetFolderChoice. A higher number, such as the 5 in one alert row, is a further
// added folder.
constexpr int kPanel = 0;
constexpr int kDocuments = 1;
constexpr int kAddedFolder = 2;

// The policy's two halves, as OK applies them when the name in between passes.
void applyPolicy(Path& path, request::ExistingFile policy, int targetFolderChoice,
                 const CustomSavePanelDelegate& delegate)
{
    // The order matters: PickNumberedName may change the path, and ClearTheWay has to work on the
    // final one. Under the suffix policy it then gets a name that is already free, so the existing
    // file stays where it is.
    destination::PickNumberedName(path, policy, targetFolderChoice, delegate);
    destination::ClearTheWay(path, policy, Path());
}
// The answer to the replace question, or none when no question is to be asked.
using Answer = std::optional<platform::AlertAnswer>;
// An empty answer makes the alert test expect no alert at all, which is different from kCancel,
// where one is shown and refused.
constexpr Answer kNoAlert;
constexpr Answer kReplace = platform::AlertAnswer::Accept;
constexpr Answer kCancel = platform::AlertAnswer::Reject;

// Runs `body` with the effective user of nobody, for a removal that root would not be refused.
// Answers false when the process cannot take that user.
bool runAsNobody(const std::function<void()>& body)
{
    // getpwnam gives null when there is no such user, and seteuid fails for a process without the
    // right to switch. Either way the body has not run.
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody || ::seteuid(nobody->pw_uid) != 0)
        return false;
    // Just the effective user changes, so the process can still return to root afterwards. A false
    // result from the last line means that return failed.
    body();
    return ::seteuid(0) == 0;
}
} // namespace

// Checks how an existing item at the output path is treated under each policy, and when the
// replace question is shown. Most tests build real entries in a Sandbox and run PickNumberedName
// and ClearTheWay through applyPolicy; the alert test calls IfFileExistAlert alone. Overwrite
// moves an item aside until SettlePendingSetAsides returns it, whereas the suffix policy leaves it
// and changes the path. A test that calls settle shows the folder as it ends up, and one that does
// not shows what was moved.
class TestExistingFilePolicies : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void existingFilePolicy_data();
    void existingFilePolicy();
    void removalRefusedInWriteProtectedFolder();
    void suffixPutsBackWhatTheDelegateSetAside_data();
    void suffixPutsBackWhatTheDelegateSetAside();
    void ifFileExistAlert_data();
    void ifFileExistAlert();
};

// Policies are given by index: 0 overwrite, 1 numeric suffix, 2 prompt, and 3 and 4 the remaining
// two. The logLines column counts the messages expected when an item could not be moved.
void TestExistingFilePolicies::existingFilePolicy_data()
{
    QTest::addColumn<int>("policy");
    QTest::addColumn<QByteArrayList>("before");
    QTest::addColumn<QByteArray>("given");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<QByteArrayList>("after");
    QTest::addColumn<int>("logLines");

    const QByteArrayList report{"Report.pdf", "Other.pdf"};
    const QByteArrayList folder{"Report.pdf/", "Report.pdf/mine.txt"};
    // Report.pdf is a link to the folder kept, which has a file of its own, so the row can show
    // that moving the link leaves both alone.
    const QByteArrayList linkToFolder{"Report.pdf -> kept/", "kept/", "kept/mine.txt"};

    QTest::newRow("overwrite: nothing there")
        << 0 << QByteArrayList{"Other.pdf"} << QByteArray("Report.pdf") << QByteArray("Report.pdf")
        << QByteArrayList{"Other.pdf"} << 0;
    // Overwrite sets the item aside; with nothing made in its place, settling puts it back.
    QTest::newRow("overwrite: file set aside")
        << 0 << report << QByteArray("Report.pdf") << QByteArray("Report.pdf") << report << 0;
    QTest::newRow("overwrite: link set aside, not the folder it points to")
        << 0 << linkToFolder << QByteArray("Report.pdf") << QByteArray("Report.pdf") << linkToFolder
        << 0;
    // A check that followed the link would find nothing and take the name as free. The link itself
    // has to count as the item.
    QTest::newRow("overwrite: dangling link set aside")
        << 0 << QByteArrayList{"Report.pdf -> gone.pdf"} << QByteArray("Report.pdf")
        << QByteArray("Report.pdf") << QByteArrayList{"Report.pdf -> gone.pdf"} << 0;
    // The policy holds back from a whole folder: it keeps its name and contents, the path is
    // unchanged and the refusal is logged.
    QTest::newRow("overwrite: a folder at the path is kept and logged")
        << 0 << folder << QByteArray("Report.pdf") << QByteArray("Report.pdf") << folder << 1;

    QTest::newRow("suffix: nothing there") << 1 << QByteArrayList{} << QByteArray("Report.pdf")
                                           << QByteArray("Report.pdf") << QByteArrayList{} << 0;
    QTest::newRow("suffix: Report.pdf taken")
        << 1 << report << QByteArray("Report.pdf") << QByteArray("Report(1).pdf") << report << 0;
    // With the plain name and (1) both taken, the count goes on to (2).
    const QByteArrayList two{"Report.pdf", "Report(1).pdf"};
    QTest::newRow("suffix: Report.pdf and Report(1).pdf taken")
        << 1 << two << QByteArray("Report.pdf") << QByteArray("Report(2).pdf") << two << 0;
    QTest::newRow("suffix: a folder takes the name too")
        << 1 << folder << QByteArray("Report.pdf") << QByteArray("Report(1).pdf") << folder << 0;
    // The given name first has its extension replaced, so Report.final.txt becomes
    // Report.final.pdf. The .txt file does not block that name, and no number is added.
    const QByteArrayList given{"Report.final.txt"};
    // Only the last extension goes, so dotted names stay apart.
    QTest::newRow("suffix: Report.final.txt given and present")
        << 1 << given << QByteArray("Report.final.txt") << QByteArray("Report.final.pdf") << given
        << 0;
    QTest::newRow("suffix: Report.final.txt given, absent")
        << 1 << QByteArrayList{} << QByteArray("Report.final.txt") << QByteArray("Report.final.pdf")
        << QByteArrayList{} << 0;
    QTest::newRow("suffix: a dangling link takes the name")
        << 1 << QByteArrayList{"Report.pdf -> gone.pdf"} << QByteArray("Report.pdf")
        << QByteArray("Report(1).pdf") << QByteArrayList{"Report.pdf -> gone.pdf"} << 0;
    QTest::newRow("suffix: name without extension")
        << 1 << QByteArrayList{} << QByteArray("README") << QByteArray("README.pdf")
        << QByteArrayList{} << 0;
    const QByteArrayList odd{"a;b %1 %@.pdf"};
    QTest::newRow("suffix: ';', '%1' and '%@' in the name")
        << 1 << odd << QByteArray("a;b %1 %@.pdf") << QByteArray("a;b %1 %@(1).pdf") << odd << 0;
    // The number goes in before the extension without touching the other bytes, so the lone \xe9
    // survives in Report's numbered name too.
    const QByteArrayList latin1{"R\xe9port.pdf"};
    QTest::newRow("suffix: name not UTF-8") << 1 << latin1 << QByteArray("R\xe9port.pdf")
                                            << QByteArray("R\xe9port(1).pdf") << latin1 << 0;

    // For these policies neither half of applyPolicy changes the path or moves the file, although
    // Report.pdf is present.
    for (const int policy : {2, 3, 4}) {
        QTest::addRow("policy %d: unchanged", policy)
            << policy << report << QByteArray("Report.pdf") << QByteArray("Report.pdf") << report
            << 0;
    }
}

void TestExistingFilePolicies::existingFilePolicy()
{
    QFETCH(int, policy);
    QFETCH(QByteArrayList, before);
    QFETCH(QByteArray, given);
    QFETCH(QByteArray, expected);
    QFETCH(QByteArrayList, after);
    QFETCH(int, logLines);

    Sandbox sandbox;
    const Path scratch = sandbox.makeDir("out");
    const Path& out = scratch;
    createEntries(out, before);
    CustomSavePanelDelegate delegate;

    Path path = out + "/" + given.toStdString();
    // Run as for the Documents folder, so the delegate, which has seen no panel, has no part in
    // the result.
    applyPolicy(path, *testsupport::policyAt(policy), kDocuments, delegate);

    QCOMPARE(bytes(path), bytes(out + "/" + expected.toStdString()));
    // The editor finds the name free, unless a folder holds it.
    if (policy == 0 && logLines == 0)
        QVERIFY(!files::ItemExists(path));
    // Nothing was written at the path, so the item that was set aside goes back to its own name
    // before the listing is compared.
    destination::SettlePendingSetAsides();
    QCOMPARE(folderEntries(out), sorted(after));
    QCOMPARE(sandbox.logLines.size(), logLines);
    for (const QString& line : std::as_const(sandbox.logLines)) {
        QVERIFY2(line.startsWith(QStringLiteral("remove file error ")), qPrintable(line));
        // The prefix "remove file error " is 18 characters long, so a longer line has some reason
        // after it.
        QVERIFY2(line.size() > 18, "the line names the reason");
    }
}

// Moving an entry out of a folder needs write permission on that folder. With mode 0555 the
// overwrite policy is refused and has to log that and leave the file in place.
void TestExistingFilePolicies::removalRefusedInWriteProtectedFolder()
{
    Sandbox sandbox;
    const Path scratch = sandbox.makeDir("out");
    const Path& out = scratch;
    createEntries(out, {"Report.pdf"});
    ::chmod(out.c_str(), 0555);
    // The journal of set-aside files is the user's own to write.
    ::chmod(sandbox.makeDir("config").c_str(), 0777);

    Path path = out + "/Report.pdf";
    CustomSavePanelDelegate delegate;
    // Wrapped in a lambda so that the same call can run directly or under another user.
    const auto apply = [&] {
        applyPolicy(path, request::ExistingFile::Overwrite, kDocuments, delegate);
    };
    if (::geteuid() == 0) {
        // Root ignores a folder's write permission; an unprivileged user meets the refusal.
        ::chmod(sandbox.root().c_str(), 0755);
        // The skip keeps a root run without a usable nobody account from failing for a refusal it
        // cannot provoke.
        if (!runAsNobody(apply))
            QSKIP("running as root and cannot act as nobody: no removal is ever refused");
    } else {
        apply();
    }
    ::chmod(out.c_str(), 0755);

    QCOMPARE(bytes(path), bytes(out + "/Report.pdf"));
    // No settling comes before this listing, so it shows that the file never left its name, not
    // that it was put back.
    QCOMPARE(folderEntries(out), QByteArrayList{"Report.pdf"});
    QCOMPARE(sandbox.logLines.size(), 1);
    QVERIFY2(sandbox.logLines.first().startsWith(QStringLiteral("remove file error ")) &&
                 sandbox.logLines.first().size() > 18,
             qPrintable(sandbox.logLines.first()));
}

// The suffix policy consults the delegate for the save panel only. The other two targets show what
// happens otherwise: the item stays under its temporary name.
void TestExistingFilePolicies::suffixPutsBackWhatTheDelegateSetAside_data()
{
    QTest::addColumn<int>("targetFolderChoice");
    QTest::addColumn<QByteArrayList>("before");
    QTest::addColumn<QByteArray>("confirmed"); // empty: no confirmation before the call
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<QByteArrayList>("after"); // "*" stands for a digest name

    QTest::newRow("panel: item goes back, output numbered")
        << kPanel << QByteArrayList{"Report.pdf"} << QByteArray("Report.pdf")
        << QByteArray("Report(1).pdf") << QByteArrayList{"Report.pdf"};
    QTest::newRow("panel: Report.final.pdf goes back, output Report.final(1).pdf")
        << kPanel << QByteArrayList{"Report.final.pdf"} << QByteArray("Report.final.pdf")
        << QByteArray("Report.final(1).pdf") << QByteArrayList{"Report.final.pdf"};
    // Report.pdf is free when confirmed, so nothing moves and no number is needed. The
    // Report(1).pdf already there does not matter.
    QTest::newRow("panel: nothing was set aside")
        << kPanel << QByteArrayList{"Report(1).pdf"} << QByteArray("Report.pdf")
        << QByteArray("Report.pdf") << QByteArrayList{"Report(1).pdf"};
    // Without a confirmation Report.pdf is still in place, so it counts as taken in the usual way.
    QTest::newRow("panel: no confirmation yet")
        << kPanel << QByteArrayList{"Report.pdf"} << QByteArray() << QByteArray("Report(1).pdf")
        << QByteArrayList{"Report.pdf"};
    // The confirmation has already moved Report.pdf aside. As the delegate is not asked to return
    // it, the name looks free and the output gets no number.
    QTest::newRow("documents: the delegate is not consulted")
        << kDocuments << QByteArrayList{"Report.pdf"} << QByteArray("Report.pdf")
        << QByteArray("Report.pdf") << QByteArrayList{"*.pdf"};
    QTest::newRow("added folder: the delegate is not consulted")
        << kAddedFolder << QByteArrayList{"Report.pdf"} << QByteArray("Report.pdf")
        << QByteArray("Report.pdf") << QByteArrayList{"*.pdf"};
}

void TestExistingFilePolicies::suffixPutsBackWhatTheDelegateSetAside()
{
    QFETCH(int, targetFolderChoice);
    QFETCH(QByteArrayList, before);
    QFETCH(QByteArray, confirmed);
    QFETCH(QByteArray, expected);
    QFETCH(QByteArrayList, after);

    Sandbox sandbox;
    const Path scratch = sandbox.makeDir("out");
    const Path& out = scratch;
    createEntries(out, before);
    CustomSavePanelDelegate delegate;
    // Set before the confirmation below, because the delegate acts on its policy at the moment the
    // name is confirmed.
    delegate.SetDelegateFileExists(request::ExistingFile::NumericSuffix);
    const Path proposed =
        out + "/" + (confirmed.isEmpty() ? "Report.pdf" : confirmed.toStdString());
    if (!confirmed.isEmpty())
        delegate.panelUserEnteredFilenameConfirmed(proposed, QString(), true);

    Path path = proposed;
    applyPolicy(path, request::ExistingFile::NumericSuffix, targetFolderChoice, delegate);

    QCOMPARE(bytes(path), bytes(out + "/" + expected.toStdString()));
    // Listed without settling, so an item still set aside appears under its digest name with a
    // note of where it came from.
    QByteArrayList entries = folderEntries(out);
    for (QByteArray& entry : entries) {
        // A digest name stays only where the delegate was not consulted.
        if (entry.contains(" (moved from "))
            entry = "*." + bytes(files::Extension(entry.left(entry.indexOf(' ')).toStdString()));
    }
    // Digest names cannot be written in a row, so the loop above cuts such an entry at its first
    // space and keeps the extension: a name ending in .pdf becomes "*.pdf".
    QCOMPARE(sorted(entries), sorted(after));
    QVERIFY(sandbox.logLines.isEmpty());
}

void TestExistingFilePolicies::ifFileExistAlert_data()
{
    QTest::addColumn<int>("targetFolderChoice");
    QTest::addColumn<int>("policy");
    QTest::addColumn<QByteArray>("folder"); // below the sandbox; empty: the path is empty
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("present");
    QTest::addColumn<Answer>("answer"); // kNoAlert: no alert is shown
    QTest::addColumn<bool>("cancelled");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("informative");

    // The alert names just the last part of this path, so its text says "the folder Documents".
    const QByteArray docs("home/Documents");
    const QString message = QStringLiteral("Report.pdf already exists. Do you want to replace it?");
    const QString informative = QStringLiteral(
        "A file or folder with the same name already exists in the folder Documents. Replacing it "
        "will overwrite its current contents.");

    QTest::newRow("documents, prompt: Replace")
        << kDocuments << 2 << docs << QByteArray("Report.pdf") << true << kReplace << false
        << message << informative;
    QTest::newRow("documents, prompt: Cancel")
        << kDocuments << 2 << docs << QByteArray("Report.pdf") << true << kCancel << true << message
        << informative;
    // The folder and the file both contain format placeholders. Each must appear in the text as
    // typed and not be filled in with another value.
    QTest::newRow("added folder, '%@' in the names: Cancel")
        << 5 << 2 << QByteArray("Out %@ 50%") << QByteArray("%@;%1.pdf") << true << kCancel << true
        << QStringLiteral("%@;%1.pdf already exists. Do you want to replace it?")
        << QStringLiteral("A file or folder with the same name already exists in the folder Out "
                          "%@ 50%. Replacing it will overwrite its current contents.");

    // For the save panel this function stays silent even when the file exists, and reports no
    // cancel.
    QTest::newRow("save panel, prompt") << kPanel << 2 << docs << QByteArray("Report.pdf") << true
                                        << kNoAlert << false << QString() << QString();
    QTest::newRow("documents, prompt, nothing there")
        << kDocuments << 2 << docs << QByteArray("Report.pdf") << false << kNoAlert << false
        << QString() << QString();
    QTest::newRow("documents, prompt, empty path")
        << kDocuments << 2 << QByteArray() << QByteArray() << false << kNoAlert << false
        << QString() << QString();
    // The policies other than prompt do not ask, although the file is present in each of these
    // rows.
    for (const int policy : {0, 1, 3, 4}) {
        QTest::addRow("documents, policy %d", policy)
            << kDocuments << policy << docs << QByteArray("Report.pdf") << true << kNoAlert << false
            << QString() << QString();
    }
}

void TestExistingFilePolicies::ifFileExistAlert()
{
    QFETCH(int, targetFolderChoice);
    QFETCH(int, policy);
    QFETCH(QByteArray, folder);
    QFETCH(QByteArray, name);
    QFETCH(bool, present);
    QFETCH(Answer, answer);
    QFETCH(bool, cancelled);
    QFETCH(QString, message);
    QFETCH(QString, informative);

    Sandbox sandbox;
    Path path;
    // An empty folder column leaves the path empty, which must lead to no question and no cancel.
    if (!folder.isEmpty()) {
        const Path dir = sandbox.makeDir(folder.toStdString());
        path = dir + "/" + name.toStdString();
        if (present)
            createEntries(dir, {name});
    }
    if (answer)
        platform::script().alertAnswers.push_back(*answer);

    // True means the user refused. Replace gives false, and so do the cases where no question is
    // asked.
    QCOMPARE(
        destination::IfFileExistAlert(path, *testsupport::policyAt(policy), targetFolderChoice),
        cancelled);

    if (!answer) {
        QVERIFY(platform::script().alerts.empty());
        return;
    }
    QCOMPARE(platform::script().alerts.size(), size_t(1));
    const platform::AlertRequest& alert = platform::script().alerts.front();
    QCOMPARE(alert.acceptButton, QString("Replace"));
    QCOMPARE(alert.rejectButton, QString("Cancel"));
    QCOMPARE(alert.messageText, message);
    QCOMPARE(alert.informativeText, informative);
    // "Replace" leaves the existing file to the editor.
    QVERIFY(platform::fileExistsAtPath(path));
}

// No GUI application is needed, since the alert is answered by the script.
QTEST_GUILESS_MAIN(TestExistingFilePolicies)
#include "tst_existingfilepolicies.moc"
