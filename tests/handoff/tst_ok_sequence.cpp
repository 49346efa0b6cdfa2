// OK from the real dialog to a real child program standing in for the editor: the exact request
// it receives and the files left on disk, for every policy and target choice.
#include "dialog/Choices.h"
#include "handoff/EditorRequest.h"
#include "support/DialogFixture.h"

#include <QtTest>

#include <unistd.h>

using platform::Path;
using testsupport::loadDialog;
using testsupport::LoadedDialog;
using testsupport::Sandbox;
namespace popup = platform::popup;

namespace {

// Set-up shared by the tests below, built afresh for every data row. It touches process-wide state
// (an environment variable, the editor path, the stored defaults), so it must exist before load()
// is called and stay alive until the last check has read its files.
class Run
{
public:
    // A sandbox with a source document, the recorder as the editor, and stored choices.
    explicit Run(const QByteArray& storedChoices = {})
    {
        ::setenv("SAOP_RECORD_FILE", record().c_str(), 1);
        // Set on every construction and not undone by the destructor. A test that swaps in another
        // editor therefore does so after building its Run, and the next Run puts this one back.
        handoff::setEditorPathForTesting(SAOP_TEST_EDITOR);
        // The choices file is written behind the back of the defaults object, so a reload is
        // needed before the dialog reads them. With no choices given, neither step happens.
        if (!storedChoices.isEmpty()) {
            sandbox.makeFile("config/save-as-orlix-pdf/defaults.json", storedChoices.toStdString());
            platform::UserDefaults::standard().reload();
        }
        source = sandbox.makeFile("in/Report.ps", "%!PS");
    }
    // The body runs before the members are destroyed, so the variable is gone by the time the
    // sandbox holding the record file is torn down.
    ~Run() { ::unsetenv("SAOP_RECORD_FILE"); }

    // Reads source at the time of the call. A test that wants another document must assign source
    // before loading.
    LoadedDialog load() { return loadDialog(source); }
    Path record() const { return sandbox.root() + "/request"; }
    // The record file doubles as the sign that a child ran: the recorder writes it at the path in
    // SAOP_RECORD_FILE, and nothing in this fixture creates it.
    bool editorRan() const { return platform::fileExistsAtPath(record()); }
    // The one argument the editor got.
    std::string request() const
    {
        const auto args = testsupport::readRecordedArguments(record());
        // The whole request has to arrive as a single argument, even with spaces in its paths. Any
        // other count gives a text such as "<2 arguments>", which cannot equal expected() and
        // shows the count in the failure message.
        return args.size() == 1 ? args.front()
                                : std::string("<") + std::to_string(args.size()) + " arguments>";
    }
    // Builds the request by plain joining, with no quoting or escaping, so a ";" or "=" in a path
    // appears as it is. The exists value is the one-based policy: list index 1, the numeric
    // suffix, is sent as exists=2. The view value 1 matches the ViewResults that choicesJson()
    // stores.
    std::string expected(const Path& preset, const Path& destination, int exists,
                         int view = 1) const
    {
        return "FromSaveAsOrlixPDF;default-setting=" + preset + ";source=" + source +
               ";destination=" + destination + ";exists=" + std::to_string(exists) +
               ";view-result=" + std::to_string(view);
    }
    // The preset that choicesJson() selects by default, index 3.
    Path standardPreset() const { return testsupport::buildDataDirectory() + "/Standard.xml"; }
    std::int64_t stored(const QString& key) const
    {
        // Reloading first makes the check see what was really written to the store, not a value
        // that only lives in memory.
        platform::UserDefaults::standard().reload();
        return platform::UserDefaults::standard().integerForKey(key);
    }

    Sandbox sandbox;
    Path source;
};

// What the test editor makes of the source "%!PS".
const QByteArray kMade = "%PDF-1.4\n% from: %!PS\n%%EOF\n";

// Takes zero-based list indexes. Folder and policy are stored one higher, while the preset is
// stored unchanged: choicesJson(1, 2) gives DefaultSetting 3, TargetFolder 2 and FileExists 3.
// Target folder 0 asks with a save panel and 1 is the Documents folder.
QByteArray choicesJson(int targetFolder, int policy, int preset = 3)
{
    return QStringLiteral(
               R"({"DefaultSetting":%1,"ViewResults":1,"TargetFolder":%2,"FileExists":%3})")
        .arg(preset)
        .arg(targetFolder + 1)
        .arg(policy + 1)
        .toUtf8();
}

std::vector<std::string> namesIn(const Path& dir)
{
    // Sorted so that the result does not depend on the order in which the directory is listed.
    std::vector<std::string> names = platform::subpathsAtPath(dir);
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// Qt Test runs the private slots as tests and calls a slot once per row of the slot with the same
// name plus "_data". Both names must stay in step, or the test runs without its rows.
class OkSequenceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void documentsFolderPerPolicy_data();
    void documentsFolderPerPolicy();
    void replaceQuestionCancelledKeepsTheDialog();
    void savePanelPerPolicy_data();
    void savePanelPerPolicy();
    void savePanelCancelled();
    void addedFolder();
    void deletedAddedFolderReturnsSilently();
    void insertWithAddedFiles();
    void insertAsksForTheTargetFile_data();
    void insertAsksForTheTargetFile();
    void missingSourceEndsWithoutEditor_data();
    void missingSourceEndsWithoutEditor();
    void missingEditorSavesNothing();
    void presetFiles_data();
    void presetFiles();
    void noPresetSelectedKeepsTheDialog();
    void awkwardSourceNames_data();
    void awkwardSourceNames();
    void unconvertibleKindKeepsTheDialog_data();
    void unconvertibleKindKeepsTheDialog();
};

void OkSequenceTest::documentsFolderPerPolicy_data()
{
    QTest::addColumn<int>("policy");
    QTest::addColumn<QString>("destinationName");
    QTest::addColumn<QByteArray>("existingContent"); // what Report.pdf holds afterwards
    QTest::addColumn<int>("alerts");
    QTest::newRow("overwrite replaces the old file") << 0 << "Report.pdf" << kMade << 0;
    // Report.pdf and Report(1).pdf both exist, so the first free number is 2. The old Report.pdf
    // must keep its content.
    QTest::newRow("numeric suffix") << 1 << "Report(2).pdf" << QByteArray("old") << 0;
    QTest::newRow("prompt, answered Replace") << 2 << "Report.pdf" << kMade << 1;
}

void OkSequenceTest::documentsFolderPerPolicy()
{
    QFETCH(int, policy);
    QFETCH(QString, destinationName);
    QFETCH(QByteArray, existingContent);
    QFETCH(int, alerts);
    Run run(choicesJson(1, policy));
    const Path existing = run.sandbox.makeFile("home/Documents/Report.pdf", "old");
    // Occupies the first suffix, so the suffix row shows that the numbers are tried in turn. The
    // other two rows ignore this file.
    run.sandbox.makeFile("home/Documents/Report(1).pdf", "older");
    // Scripted for all rows, though only the prompt row uses it. The alert count below shows that
    // the other policies ask nothing.
    platform::script().alertAnswers = {platform::AlertAnswer::Accept};
    auto d = run.load();

    // The click returns after the editor has done its work, which is why the request and the
    // output file can be checked right away without waiting for events.
    d->okButton()->click();

    QCOMPARE(run.request(),
             run.expected(run.standardPreset(),
                          run.sandbox.documents() + "/" + destinationName.toStdString(),
                          policy + 1));
    // Tells a real replacement from a mere request: the test editor writes kMade to its
    // destination, so the old file changes only where the destination is Report.pdf itself.
    QCOMPARE(QByteArray::fromStdString(testsupport::readFile(existing)), existingContent);
    QCOMPARE(static_cast<int>(platform::script().alerts.size()), alerts);
    if (alerts) {
        const auto& alert = platform::script().alerts.front();
        QCOMPARE(alert.messageText,
                 QString("Report.pdf already exists. Do you want to replace it?"));
        QCOMPARE(alert.informativeText,
                 QString("A file or folder with the same name already exists in the folder "
                         "Documents. Replacing it will overwrite its current contents."));
        QCOMPARE(alert.acceptButton, QString("Replace"));
        QCOMPARE(alert.rejectButton, QString("Cancel"));
    }
    QCOMPARE(run.sandbox.terminations, 1);
    // The stored policy must still be the one-based number after OK, the same number that went
    // into the request.
    QCOMPARE(run.stored("FileExists"), std::int64_t(policy + 1));
}

void OkSequenceTest::replaceQuestionCancelledKeepsTheDialog()
{
    Run run(choicesJson(1, 2));
    run.sandbox.makeFile("home/Documents/Report.pdf", "old");
    platform::script().alertAnswers = {platform::AlertAnswer::Reject};
    auto d = run.load();
    // Changes a choice away from its stored value, 1 for checked. Finding 2 in the store
    // afterwards proves that OK saved the choices before the question was refused.
    popup::setState(d->viewCheckBox(), 0);

    d->okButton()->click();

    QVERIFY(!run.editorRan());
    QCOMPARE(run.sandbox.terminations, 0);
    // The choices were saved all the same.
    QCOMPARE(run.stored("ViewResults"), std::int64_t(2));
    QCOMPARE(testsupport::readFile(run.sandbox.documents() + "/Report.pdf"), std::string("old"));
}

void OkSequenceTest::savePanelPerPolicy_data()
{
    QTest::addColumn<int>("policy");
    QTest::addColumn<QString>("destinationName");
    QTest::addColumn<QString>("existingContent"); // what Chosen.final.pdf holds afterwards
    QTest::newRow("overwrite") << 0 << "Chosen.final.pdf" << QString::fromLatin1(kMade);
    // The number goes before the last extension only, so "Chosen.final.pdf" becomes
    // "Chosen.final(1).pdf" and the inner dot stays part of the name.
    QTest::newRow("numeric suffix puts the old file back") << 1 << "Chosen.final(1).pdf"
                                                           << "old";
    QTest::newRow("prompt asks in the panel, Replace")
        << 2 << "Chosen.final.pdf" << QString::fromLatin1(kMade);
}

void OkSequenceTest::savePanelPerPolicy()
{
    QFETCH(int, policy);
    QFETCH(QString, destinationName);
    QFETCH(QString, existingContent);
    Run run(choicesJson(0, policy));
    const Path out = run.sandbox.makeDir("out");
    const Path confirmed = run.sandbox.makeFile("out/Chosen.final.pdf", "old");
    // A decoy for a stem cut at the first dot. Such a cut would look at Chosen.pdf, find it taken
    // and end at Chosen(1).pdf instead of the expected name.
    if (policy == 1)
        run.sandbox.makeFile("out/Chosen.pdf", "in the way");
    // The panel answers with a file that already exists, the case in which the policy matters
    // after the user has picked a name.
    platform::script().savePanelAnswers = {{QDialog::Accepted, {confirmed}}};
    if (policy == 2)
        platform::script().alertAnswers = {platform::AlertAnswer::Accept};
    auto d = run.load();

    d->okButton()->click();

    QCOMPARE(run.request(), run.expected(run.standardPreset(),
                                         out + "/" + destinationName.toStdString(), policy + 1));
    const auto& panel = platform::script().savePanels.front();
    // With no UserSavePath stored yet, the panel opens in Documents and proposes the source name
    // with a pdf extension.
    QCOMPARE(panel.directory, run.sandbox.documents());
    QCOMPARE(panel.nameFieldStringValue, QString("Report.pdf"));
    QCOMPARE(QString::fromStdString(testsupport::readFile(confirmed)), existingContent);
    // Nothing is left under a digest name, and the panel's folder is remembered.
    for (const std::string& name : namesIn(out))
        QVERIFY2(name.size() < 32, name.c_str());
    // Only the prompt policy asks, and it asks once: the question belonging to the panel must not
    // be followed by a second one after it closes.
    QCOMPARE(platform::script().alerts.size(), size_t(policy == 2 ? 1 : 0));
    platform::UserDefaults::standard().reload();
    QCOMPARE(*platform::UserDefaults::standard().valueForKey("UserSavePath"),
             platform::toDisplay(out));
}

void OkSequenceTest::savePanelCancelled()
{
    Run run(choicesJson(0, 0));
    const Path remembered = run.sandbox.makeDir("remembered");
    // Differs from Documents, so the directory check below can tell a remembered folder from the
    // default. It is set after Run is built, because the constructor reloads the defaults.
    platform::UserDefaults::standard().setValue(platform::toDisplay(remembered), "UserSavePath");
    platform::script().savePanelAnswers = {{QDialog::Rejected, {}}};
    auto d = run.load();

    d->okButton()->click();

    QVERIFY(!run.editorRan());
    QCOMPARE(run.sandbox.terminations, 0);
    QCOMPARE(platform::script().savePanels.front().directory, remembered);
    platform::UserDefaults::standard().reload();
    // A cancelled panel must leave the remembered folder as it was.
    QCOMPARE(*platform::UserDefaults::standard().valueForKey("UserSavePath"),
             platform::toDisplay(remembered));
}

void OkSequenceTest::addedFolder()
{
    Run run(choicesJson(0, 1));
    const Path folder = run.sandbox.makeDir("added folder");
    run.sandbox.makeFile("added folder/Report.pdf", "old");
    auto d = run.load();
    // Adding the folder also selects it: OK goes straight there, with no panel answer scripted.
    d->AddItemForTargetFolderPopUpButton(folder);

    d->okButton()->click();

    QCOMPARE(run.request(), run.expected(run.standardPreset(), folder + "/Report(1).pdf", 2));
    // The added folder's position in the list is not stored. TargetFolder keeps 1, the value from
    // before the folder was added.
    QCOMPARE(run.stored("TargetFolder"), std::int64_t(1));
}

void OkSequenceTest::deletedAddedFolderReturnsSilently()
{
    Run run(choicesJson(0, 0));
    const Path folder = run.sandbox.makeDir("gone");
    auto d = run.load();
    d->AddItemForTargetFolderPopUpButton(folder);
    // Removed only after it has been added and selected, so OK meets a target that vanished while
    // the dialog was open. rmdir needs an empty folder, which makeDir provides.
    QVERIFY(::rmdir(folder.c_str()) == 0);

    d->okButton()->click();

    QVERIFY(!run.editorRan());
    QCOMPARE(run.sandbox.terminations, 0);
    // Silent in both senses: no alert for the user and no line in the log. The dialog stays open,
    // so another target can be chosen.
    QVERIFY(platform::script().alerts.empty());
    QVERIFY(run.sandbox.logLines.isEmpty());
}

void OkSequenceTest::insertWithAddedFiles()
{
    Run run(choicesJson(0, 3));
    const Path a = run.sandbox.makeFile("targets/A.pdf", "A");
    const Path b = run.sandbox.makeFile("targets/B.pdf", "B");
    auto d = run.load();
    // An editor that writes nothing: the target file is the editor's alone to change.
    handoff::setEditorPathForTesting(SAOP_RECORDER);
    // One answer per click on the button, used in order: first A, then B.
    platform::script().openPanelAnswers = {{QDialog::Accepted, {a}}, {QDialog::Accepted, {b}}};
    d->targetFileButton()->click();
    // Delivers whatever the first choice posted to the event queue before the button is clicked
    // again.
    QCoreApplication::processEvents();
    d->targetFileButton()->click();
    QCoreApplication::processEvents();
    // Selecting A again does not make it the target: the file chosen last is.
    popup::selectItemWithTitle(d->targetFileList(), platform::toDisplay(a));

    d->okButton()->click();

    // For the insert policies the destination is the target file itself, without a suffix or a
    // replace question. Policy index 3 is sent as exists=4.
    QCOMPARE(run.request(), run.expected(run.standardPreset(), b, 4));
    QVERIFY(platform::script().alerts.empty());
    // Two panels came from the two button clicks. A third would mean that OK asked again although
    // a target was already chosen.
    QCOMPARE(static_cast<int>(platform::script().openPanels.size()), 2);
    QCOMPARE(testsupport::readFile(b), std::string("B"));
}

void OkSequenceTest::insertAsksForTheTargetFile_data()
{
    QTest::addColumn<int>("policy");
    QTest::addColumn<bool>("answered");
    QTest::newRow("insert before, chosen") << 3 << true;
    QTest::newRow("insert after, chosen") << 4 << true;
    QTest::newRow("insert after, cancelled") << 4 << false;
}

// With no target file chosen beforehand, OK itself has to ask. An accepted panel leads on to the
// editor with that file, and a cancelled one leaves the dialog open with no target path set.
void OkSequenceTest::insertAsksForTheTargetFile()
{
    QFETCH(int, policy);
    QFETCH(bool, answered);
    Run run(choicesJson(0, policy));
    const Path target = run.sandbox.makeFile("targets/Target.pdf", "T");
    platform::script().openPanelAnswers = {answered
                                               ? platform::PanelResult{QDialog::Accepted, {target}}
                                               : platform::PanelResult{QDialog::Rejected, {}}};
    auto d = run.load();

    d->okButton()->click();

    const auto& panel = platform::script().openPanels.front();
    QCOMPARE(panel.directory, run.sandbox.documents());
    QCOMPARE(panel.allowedFileTypes, QStringList{"pdf"});
    QVERIFY(panel.canChooseFiles && !panel.canChooseDirectories && !panel.allowsMultipleSelection);
    platform::UserDefaults::standard().reload();
    if (answered) {
        QCOMPARE(run.request(), run.expected(run.standardPreset(), target, policy + 1));
        QCOMPARE(d->selectPath(), target);
        QCOMPARE(*platform::UserDefaults::standard().valueForKey(""), platform::toDisplay(target));
        // The chosen file is not added to the list.
        QCOMPARE(popup::numberOfItems(d->targetFileList()), 1);
    } else {
        QVERIFY(!run.editorRan());
        QCOMPARE(run.sandbox.terminations, 0);
        QVERIFY(d->selectPath().empty());
        QVERIFY(!platform::UserDefaults::standard().valueForKey("").has_value());
    }
}

void OkSequenceTest::missingSourceEndsWithoutEditor_data()
{
    QTest::addColumn<bool>("handedIn");
    QTest::newRow("no file event: nothing to convert, the dialog stays") << false;
    QTest::newRow("the file is gone: said, and a failing status") << true;
}

void OkSequenceTest::missingSourceEndsWithoutEditor()
{
    QFETCH(bool, handedIn);
    Run run(choicesJson(1, 0));
    auto d = run.load();
    *d.source = handedIn ? std::optional<Path>(run.sandbox.root() + "/gone.ps") : std::nullopt;
    // Index 4 differs from the stored policy, so the value 5 found at the end proves that OK saved
    // the choices even though no editor was started.
    popup::selectItemAtIndex(d->fileExistsList(), 4);
    platform::script().alertAnswers = {platform::AlertAnswer::Accept};

    d->okButton()->click();

    QCOMPARE(run.sandbox.terminations, handedIn ? 1 : 0);
    QVERIFY(!run.editorRan());
    QCOMPARE(platform::script().alerts.size(), size_t(handedIn ? 1 : 0));
    if (handedIn) {
        // Only the vanished file ends the program, with status 1 so that the caller sees a
        // failure. Without a document the dialog simply stays.
        QCOMPARE(platform::terminationStatus(), 1);
        QCOMPARE(platform::script().alerts.front().messageText,
                 QString("The document gone.ps cannot be found."));
    }
    QCOMPARE(run.stored("FileExists"), std::int64_t(5));
}

void OkSequenceTest::missingEditorSavesNothing()
{
    Run run(choicesJson(1, 0));
    auto d = run.load();
    handoff::setEditorPathForTesting(run.sandbox.root() + "/no-editor");
    // Picks a policy other than the stored one. The store must still hold 1 afterwards, since a
    // path without an editor stops OK before the choices are saved, unlike a vanished source.
    popup::selectItemAtIndex(d->fileExistsList(), 4);
    platform::script().alertAnswers = {platform::AlertAnswer::Accept};

    d->okButton()->click();

    QCOMPARE(run.sandbox.terminations, 1);
    QCOMPARE(platform::terminationStatus(), 1);
    QCOMPARE(platform::script().alerts.front().messageText, QString("Error"));
    QCOMPARE(platform::script().alerts.front().style, platform::AlertStyle::Warning);
    QCOMPARE(run.stored("FileExists"), std::int64_t(1));
}

void OkSequenceTest::presetFiles_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("file"); // below the data folder, or "user:" and the title
    QTest::newRow("PDF/A-1b") << 1 << "PDF-A-1b.xml";
    QTest::newRow("USPTO") << 4 << "USPTO.xml";
    // Indexes 0 to 4 are the built-in presets, so the user's own start at 5. The title holds ";"
    // and "=", the separators of the request, and must arrive unchanged.
    QTest::newRow("first user preset") << 5 << "user:My Draft;v=2";
}

void OkSequenceTest::presetFiles()
{
    QFETCH(int, index);
    QFETCH(QString, file);
    Run run(choicesJson(1, 0, index));
    // Must exist before the dialog is loaded, because the stored index 5 can be selected only if
    // the list already has this entry.
    run.sandbox.makeFile("data/Orlix Software/Pressline/VN/SettingTemplate/My Draft;v=2.xml",
                         "<Settings/>");
    auto d = run.load();
    QCOMPARE(popup::indexOfSelectedItem(d->presetList()), index);

    d->okButton()->click();

    // mid(5) drops the five characters of "user:", so "user:My Draft;v=2" becomes "My
    // Draft;v=2.xml" in the user's preset folder.
    const Path preset = file.startsWith("user:")
                            ? run.sandbox.userPresetDir() + "/" + file.mid(5).toStdString() + ".xml"
                            : testsupport::buildDataDirectory() + "/" + file.toStdString();
    QCOMPARE(run.request(), run.expected(preset, run.sandbox.documents() + "/Report.pdf", 1));
}

void OkSequenceTest::noPresetSelectedKeepsTheDialog()
{
    Run run(choicesJson(1, 0));
    auto d = run.load();
    // Index -1 clears the selection. It is saved as -1, since presets are stored without the added
    // one, but nothing is handed to the editor.
    popup::selectItemAtIndex(d->presetList(), -1);

    d->okButton()->click();

    QVERIFY(!run.editorRan());
    QCOMPARE(run.sandbox.terminations, 0);
    QCOMPARE(run.stored("DefaultSetting"), std::int64_t(-1));
}

void OkSequenceTest::awkwardSourceNames_data()
{
    // Byte arrays, because file names are plain bytes here and a QString could not carry the last
    // row through unchanged.
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("output");
    // Only the last extension is exchanged; a name without one gets ".pdf" appended.
    QTest::newRow("several dots") << QByteArray("a.b.c.ps") << QByteArray("a.b.c.pdf");
    QTest::newRow("no extension") << QByteArray("README") << QByteArray("README.pdf");
    QTest::newRow("spaces, ; and =")
        << QByteArray("my report;x=1.ps") << QByteArray("my report;x=1.pdf");
    // Would come out altered if the name were ever used as a format string or passed through
    // QString::arg substitution.
    QTest::newRow("format markers") << QByteArray("%1 %@ %d.ps") << QByteArray("%1 %@ %d.pdf");
    // The bytes e9 and ff do not form valid UTF-8 here, so a round trip through QString on the way
    // to the editor would change the name and fail the comparison.
    QTest::newRow("not UTF-8") << QByteArray("R\xe9sum\xe9\xff.ps")
                               << QByteArray("R\xe9sum\xe9\xff.pdf");
}

void OkSequenceTest::awkwardSourceNames()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, output);
    Run run(choicesJson(1, 0));
    // Both load() and expected() read this field, so one assignment changes the document and the
    // expected request together.
    run.source = run.sandbox.makeFile("in/" + name.toStdString(), "%!PS");
    auto d = run.load();

    d->okButton()->click();

    QCOMPARE(QByteArray::fromStdString(run.request()),
             QByteArray::fromStdString(run.expected(
                 run.standardPreset(), run.sandbox.documents() + "/" + output.toStdString(), 1)));
}

void OkSequenceTest::unconvertibleKindKeepsTheDialog_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("ownConverter"); // the editor is the program's own converter
    QTest::addColumn<bool>("handedOver");
    const QByteArray text = "Dear reader,\nthese are just words.\n";
    const QByteArray svg = "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
                           "width=\"10\" height=\"10\"/>\n";
    // A word-processor file: a ZIP whose one entry is not an XPS package's.
    QByteArray docx("PK\x03\x04\x14\0\0\0\0\0\0\0\0\0\0\0\0\0\x02\0\0\0\x02\0\0\0\x04\0\0\0", 30);
    docx += "word{}";
    // The length is passed with these binary pieces because they contain zero bytes, at the first
    // of which a plain C string would end. A changed piece needs its length changed too.
    QByteArray central("PK\x01\x02\x14\0\x14\0\0\0\0\0\0\0\0\0\0\0\0\0\x02\0\0\0"
                       "\x02\0\0\0\x04\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0",
                       46);
    central += "word";
    docx += central;
    docx += QByteArray("PK\x05\x06\0\0\0\0\x01\0\x01\0\x32\0\0\0\x24\0\0\0\0\0", 22);
    QTest::newRow("text") << QByteArray("notes.txt") << text << true << false;
    QTest::newRow("SVG drawing") << QByteArray("drawing.svg") << svg << true << false;
    QTest::newRow("word-processor file") << QByteArray("letter.docx") << docx << true << false;
    // The kind comes from the content, never from the name.
    QTest::newRow("PostScript named .txt")
        << QByteArray("notes.txt") << QByteArray("%!PS\n") << true << true;
    QTest::newRow("PDF named .docx")
        << QByteArray("letter.docx") << QByteArray("%PDF-1.4\n") << true << true;
    // Another editor decides for itself what it takes.
    QTest::newRow("text, another editor") << QByteArray("notes.txt") << text << false << true;
}

void OkSequenceTest::unconvertibleKindKeepsTheDialog()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, content);
    QFETCH(bool, ownConverter);
    QFETCH(bool, handedOver);
    Run run(choicesJson(1, 0));
    run.source = run.sandbox.makeFile("in/" + name.toStdString(), content.toStdString());
    // The recorder under the converter's name stands for the converter.
    Path editor = SAOP_RECORDER;
    if (ownConverter) {
        // The same recorder runs in both cases and only the path differs, so the check below shows
        // that the converter is recognised by its file name, not by where the link leads.
        editor = run.sandbox.makeDir("bin") + "/save-as-orlix-pdf-convert";
        QCOMPARE(::symlink(SAOP_RECORDER, editor.c_str()), 0);
    }
    handoff::setEditorPathForTesting(editor);
    QCOMPARE(handoff::EditorIsOwnConverter(), ownConverter);
    auto d = run.load();
    // A child widget counts as visible only when its window is shown, so the note's visibility
    // could not be checked without this.
    d->show();
    platform::script().alertAnswers = {platform::AlertAnswer::Accept};

    // Said under the document line as soon as it is shown, with OK unavailable.
    QCOMPARE(d->okButton()->isEnabled(), handedOver);
    QCOMPARE(d->documentNote()->isVisible(), !handedOver);
    if (!handedOver) {
        QCOMPARE(d->documentNote()->text(),
                 "“" + QString::fromUtf8(name) +
                     "” cannot be converted to PDF. To make a PDF of it, print it from the "
                     "application that shows it.");
        // The accessible name repeats the text, so a screen reader announces the same explanation.
        QCOMPARE(d->documentNote()->accessibleName(), d->documentNote()->text());
        // Return in a dialog normally presses the default button. With OK disabled the key must do
        // nothing: no editor and no alert.
        QTest::keyClick(d->viewCheckBox(), Qt::Key_Return);
        QVERIFY(!run.editorRan());
        QVERIFY(platform::script().alerts.empty());
    }
    // OK itself refuses too, should the file have changed since it was shown.
    d->OKBtnClicked();

    QCOMPARE(run.editorRan(), handedOver);
    QCOMPARE(run.sandbox.terminations, handedOver ? 1 : 0);
    if (handedOver) {
        QVERIFY(platform::script().alerts.empty());
        return;
    }
    // Refused before anything was touched: the dialog stays, with the kinds that can be
    // converted named.
    QCOMPARE(platform::script().alerts.size(), size_t(1));
    const platform::AlertRequest& alert = platform::script().alerts.front();
    QCOMPARE(alert.style, platform::AlertStyle::Warning);
    QCOMPARE(alert.messageText, "“" + QString::fromUtf8(name) + "” cannot be converted to PDF.");
    // Only the beginning is compared, so the list of image formats after JPEG may vary without
    // failing the test.
    QVERIFY2(alert.informativeText.startsWith("These kinds of files can be converted: PDF, "
                                              "PostScript and EPS documents, XPS and OpenXPS "
                                              "documents, and images (PNG, JPEG"),
             qPrintable(alert.informativeText));
    QCOMPARE(alert.acceptButton, QString("OK"));
    QCOMPARE(alert.rejectButton, QString());
    // No output or leftover file may appear in the target folder after a refusal.
    QVERIFY(namesIn(run.sandbox.documents()).empty());
    QVERIFY(d->isVisible());
    // The choices are kept for the next try all the same.
    QCOMPARE(run.stored("TargetFolder"), std::int64_t(2));
}

// Generates main() with the application object that the widgets need. The moc file is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(OkSequenceTest)
#include "tst_ok_sequence.moc"
