// The presets as the dialog shows them: titles and descriptions, the selection after a rebuild,
// what Edit hands to the preset editor, and what the editor tells the dialog.
#include "companion/CompanionUI.h"
#include "companion/PresetEditor.h"
#include "support/DialogFixture.h"

#include <QtTest>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTranslator>

using platform::Path;
using testsupport::loadDialog;
using testsupport::Sandbox;
namespace popup = platform::popup;

namespace {
// Differs on purpose from both the untranslated title "PDF/A-1b" and the base name "PDF-A-1b", so
// a test can tell which of the three was used.
const QString kTranslatedPdfA = QStringLiteral("PDF/A-1b (translated)");
// In list order, indexes 0 to 4; user presets start at 5, and the index columns below rely on
// that. It copies kTranslatedPdfA during static initialisation, so it has to stay below that
// constant.
const QStringList kBuiltInTitles = {"High Quality Print", kTranslatedPdfA, "Smallest File Size",
                                    "Standard", "USPTO"};
// Compared word for word with the label, so a change to the preset's own text has to be repeated
// here.
const QString kStandardDescription = QStringLiteral(
    "A good all-round choice for everyday documents that are read on screen and printed in the "
    "office.");
const QString kHighQualityDescription = QStringLiteral(
    "Keeps images sharp and embeds every font, for printing on desktop printers and proofers. "
    "The files are larger than with the other settings.");

// A translation table of the program's own context, built here rather than loaded.
class TestTranslator : public QTranslator
{
public:
    // A null string means "no translation here": Qt then asks the other translators and finally
    // uses the source text. The table lookup gives the same null string for a text that was not
    // inserted.
    QString translate(const char* context, const char* sourceText, const char*, int) const override
    {
        if (qstrcmp(context, "SaveAsOrlixPDF") != 0)
            return QString();
        return m_table.value(QByteArray(sourceText));
    }
    // The base class reports itself empty when no file has been loaded, and installTranslator()
    // returns false for an empty translator, which initTestCase() would take as a failure.
    bool isEmpty() const override { return false; }

    QHash<QByteArray, QString> m_table;
};

// Writes below the folder that userPresetDir() names; relative may contain a sub-folder, as in
// "Old/Draft.xml". Call it before loadDialog() or before a rebuild, since the list shows what was
// on disk at that moment.
void writePreset(const Sandbox& sandbox, const QString& relative, const QByteArray& content)
{
    sandbox.makeFile("data/Orlix Software/Pressline/VN/SettingTemplate/" + relative.toStdString(),
                     content.toStdString());
}

// The description goes into the attribute as it is, so callers have to pass text already escaped
// for XML, such as "&amp;" for an ampersand.
QByteArray presetWith(const QString& description)
{
    return "<Preset><Description Desc=\"" + description.toUtf8() +
           "\"/><Fonts Embed=\"all\"/></Preset>";
}

// Imitates a user's choice. A combo box emits activated() only for user interaction, not for
// setCurrentIndex(), so the signal is sent by hand; otherwise the index would move and the
// description would stay behind.
void choose(const testsupport::LoadedDialog& d, const QString& title)
{
    const int index = popup::indexOfItemWithTitle(d->presetList(), title);
    d->presetList()->setCurrentIndex(index);
    Q_EMIT d->presetList()->activated(index);
}

// What the dialog passed to the editor at the last call. The origin starts at (-1, -1) because (0,
// 0) is a value that a test expects from a real call.
struct EditCall
{
    int calls = 0;
    int moduleType = 0;
    QString name;
    QPointF origin{-1, -1};
    std::optional<Path> source;
};

// Replaces the preset editor with a recorder, so Edit returns at once instead of opening a modal
// window. whileOpen stands for what happens while the editor is open. The returned reference is to
// a single static record, which the next recordEdits() call resets.
EditCall& recordEdits(std::function<void()> whileOpen = {})
{
    static EditCall call;
    call = EditCall{};
    // whileOpen is captured by value because the handler outlives this function. What whileOpen
    // itself refers to may be local to a test, so the handler has to be removed when the test
    // ends; cleanup() does that.
    companion::setShowEditUIHandlerForTesting(
        [whileOpen](int type, const QString& name, QPointF origin, const std::optional<Path>& s) {
            ++call.calls;
            call.moduleType = type;
            call.name = name;
            call.origin = origin;
            call.source = s;
            // Calling an empty std::function throws, and most callers pass none.
            if (whileOpen)
                whileOpen();
        });
    return call;
}
} // namespace

class PresetDialogTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void builtInPresets_data();
    void builtInPresets();
    void userPresetDescriptions_data();
    void userPresetDescriptions();
    void nothingToReadEmptiesTheLabel();
    void rebuildSelection_data();
    void rebuildSelection();
    void editHandsOverThePreset_data();
    void editHandsOverThePreset();
    void editHandsOverOriginAndSourceThenRebuilds();
    void editorSelectsAPreset_data();
    void editorSelectsAPreset();
    void presetSavedInTheEditorAppearsSelected();
    void listFollowsRenameAndDelete_data();
    void listFollowsRenameAndDelete();

private:
    // Installing a translator does not hand over ownership, so it lives as a member for as long as
    // the tests run.
    TestTranslator m_translator;
};

void PresetDialogTest::initTestCase()
{
    // Installed before anything asks for a title: the titles are taken once.
    m_translator.m_table.insert("PDF/A-1b", kTranslatedPdfA);
    // The key is the decoded description, letter for letter as the "translated" row writes it in
    // its preset file.
    m_translator.m_table.insert("A description with a translation.",
                                "Eine \u00fcbersetzte Beschreibung.");
    QVERIFY(QCoreApplication::installTranslator(&m_translator));
}

void PresetDialogTest::cleanup()
{
    // Runs after each row, even a failed one. It drops references to the finished test's locals
    // and brings back the real editor, which the last two tests drive.
    companion::setShowEditUIHandlerForTesting({});
}

void PresetDialogTest::builtInPresets_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("description");
    QTest::newRow("High Quality Print") << 0 << kHighQualityDescription;
    // The title contains a slash and may be translated, so it cannot serve as a file name; the
    // preset is found by its base name "PDF-A-1b" instead.
    QTest::newRow("PDF/A-1b, read from its base name")
        << 1
        << "Makes documents that conform to PDF/A-1b for long-term archiving. Fonts are embedded "
           "and colours are tagged, so the file looks the same when it is opened years from now.";
    QTest::newRow("Smallest File Size")
        << 2
        << "Shrinks images and compresses everything it can, for sending by e-mail or putting on "
           "the web. Printed pages may look coarse.";
    QTest::newRow("Standard") << 3 << kStandardDescription;
    QTest::newRow("USPTO") << 4
                           << "Prepares documents for electronic filing with the United States "
                              "Patent and Trademark Office: every font is embedded and no "
                              "security is applied.";
}

void PresetDialogTest::builtInPresets()
{
    QFETCH(int, index);
    QFETCH(QString, description);
    Sandbox sandbox;
    auto d = loadDialog();
    // The sandbox holds no user presets, so the whole list has to equal the built-in titles.
    QCOMPARE(popup::itemTitles(d->presetList()), kBuiltInTitles);
    choose(d, kBuiltInTitles[index]);
    QCOMPARE(d->presetList()->currentIndex(), index);
    QCOMPARE(d->descriptionLabel()->text(), description);
}

void PresetDialogTest::userPresetDescriptions_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("logged");
    QTest::newRow("translated") << "Tr.xml" << presetWith("A description with a translation.")
                                << "Tr"
                                << "Eine \u00fcbersetzte Beschreibung."
                                << "";
    QTest::newRow("without a translation")
        << "Plain.xml" << presetWith("Shown as it is &amp; decoded.") << "Plain"
        << "Shown as it is & decoded."
        << "";
    // The preset is listed by its bare title, but its description is looked for as Draft.xml in
    // the folder above. No such file is there, so the label is empty, and a missing file adds
    // nothing to the log.
    QTest::newRow("in a sub-folder: looked for in the folder itself")
        << "Old/Draft.xml" << presetWith("Never read") << "Draft"
        << ""
        << "";
    QTest::newRow("without a description") << "None.xml" << QByteArray("<Preset/>") << "None"
                                           << ""
                                           << "";
    QTest::newRow("not well-formed")
        << "Bad.xml" << QByteArray("<Preset><Description Desc=\"x\">") << "Bad"
        << ""
        << "Bad.xml: not read: ";
    // Listed like any other, but not read: real presets are a few kilobytes.
    QTest::newRow("larger than 1 MiB")
        << "Huge.xml" << presetWith("Never read") + QByteArray(1024 * 1024, ' ') << "Huge"
        << ""
        << "Huge.xml: not read: it is larger than any preset (the limit is 1 MiB)";
}

void PresetDialogTest::userPresetDescriptions()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, content);
    QFETCH(QString, title);
    QFETCH(QString, expected);
    QFETCH(QString, logged);
    Sandbox sandbox;
    writePreset(sandbox, file, content);
    auto d = loadDialog();
    // The label has text before the choice, so an empty label afterwards shows that choosing the
    // preset cleared it.
    QCOMPARE(d->descriptionLabel()->text(), kHighQualityDescription); // the first start's preset
    choose(d, title);
    QCOMPARE(d->presetList()->currentText(), title);
    QCOMPARE(d->descriptionLabel()->text(), expected);
    if (logged.isEmpty())
        QCOMPARE(sandbox.logLines, QStringList());
    else
        QVERIFY2(sandbox.logLines.size() == 1 && sandbox.logLines.first().contains(logged),
                 qPrintable(sandbox.logLines.join('\n')));
}

void PresetDialogTest::nothingToReadEmptiesTheLabel()
{
    Sandbox sandbox;
    // Set before the dialog loads, because loading already shows the first preset's description.
    // The titles do not depend on these files: the entry is still listed and selected, only its
    // text is missing.
    platform::setResourcesDirectoryForTesting(sandbox.makeDir("empty-resources"));
    auto d = loadDialog();
    QCOMPARE(d->presetList()->currentText(), QString("High Quality Print"));
    QCOMPARE(d->descriptionLabel()->text(), QString());

    // No entry selected: there is no file to read.
    platform::setResourcesDirectoryForTesting(testsupport::buildDataDirectory());
    // The same dialog now finds a text, so the folder is consulted at each choice. The filled
    // label also gives the next step something to clear.
    choose(d, "USPTO");
    QVERIFY(!d->descriptionLabel()->text().isEmpty());
    // Changing the index in code does not emit activated(), so the slot is called directly.
    d->presetList()->setCurrentIndex(-1);
    d->DefaultSettingsSelected();
    QCOMPARE(d->descriptionLabel()->text(), QString());
}

void PresetDialogTest::rebuildSelection_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("selected");   // before the rebuild; empty for no selection
    QTest::addColumn<QStringList>("vanish"); // removed before the rebuild
    QTest::addColumn<QString>("pending");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("expectedIndex");

    QTest::newRow("pending names a user preset")
        << QStringList{"Draft.xml"} << "USPTO" << QStringList{} << "Draft"
        << "Draft" << 5;
    // A user file with a built-in's title does not draw the selection to itself: the result is the
    // built-in at 3, not an entry from 5 onwards.
    QTest::newRow("pending names a built-in title")
        << QStringList{"Standard.xml"} << "USPTO" << QStringList{} << "Standard"
        << "Standard" << 3;
    QTest::newRow("pending names a translated title")
        << QStringList{} << "USPTO" << QStringList{} << kTranslatedPdfA << kTranslatedPdfA << 1;
    // Pending titles are matched against what the list shows, so the base name finds nothing and
    // the selection stays at index 4.
    QTest::newRow("a base name is no title")
        << QStringList{} << "USPTO" << QStringList{} << "PDF-A-1b"
        << "USPTO" << 4;
    QTest::newRow("pending names nothing in the list")
        << QStringList{"Draft.xml"} << "Smallest File Size" << QStringList{} << "Nope"
        << "Smallest File Size" << 2;
    QTest::newRow("nothing pending keeps the index")
        << QStringList{"Draft.xml"} << "Draft" << QStringList{} << ""
        << "Draft" << 5;
    // "Gone" was at index 5, the sixth entry. After the rebuild only 0 to 4 exist, so the
    // selection falls back to "Standard" at 3 rather than to the last entry.
    QTest::newRow("the remembered index is past the end")
        << QStringList{"Gone.xml"} << "Gone" << QStringList{"Gone.xml"} << ""
        << "Standard" << 3;
    QTest::newRow("nothing was selected") << QStringList{} << "" << QStringList{} << ""
                                          << "Standard" << 3;
}

void PresetDialogTest::rebuildSelection()
{
    QFETCH(QStringList, files);
    QFETCH(QString, selected);
    QFETCH(QStringList, vanish);
    QFETCH(QString, pending);
    QFETCH(QString, expected);
    QFETCH(int, expectedIndex);
    Sandbox sandbox;
    for (const QString& file : files)
        writePreset(sandbox, file, presetWith("text"));
    auto d = loadDialog();
    // Only the index matters here, so activated() is not sent and no description is read.
    d->presetList()->setCurrentIndex(popup::indexOfItemWithTitle(d->presetList(), selected));
    // Deleted after the dialog has loaded: the old list still has the entry when the rebuild
    // remembers its index.
    for (const QString& file : vanish)
        QVERIFY(::unlink((sandbox.userPresetDir() + "/" + file.toStdString()).c_str()) == 0);

    d->setPendingPresetTitle(pending);
    d->UpdateDefSettingsBox();
    QCOMPARE(d->presetList()->currentIndex(), expectedIndex);
    QCOMPARE(d->presetList()->currentText(), expected);
    // A rebuild uses up the pending title even when nothing matched, as with "Nope"; otherwise it
    // could take over the selection at some later rebuild.
    QCOMPARE(d->pendingPresetTitle(), QString());
    QCOMPARE(popup::itemTitles(d->presetList()).mid(0, 5), kBuiltInTitles);
}

void PresetDialogTest::editHandsOverThePreset_data()
{
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("expectedName");
    QTest::newRow("built-in preset 1 by its base name") << kTranslatedPdfA << "PDF-A-1b";
    QTest::newRow("built-in preset 3") << "Standard"
                                       << "Standard";
    QTest::newRow("a user preset by its title") << "Draft"
                                                << "Draft";
    // Edit still opens the editor when nothing is selected: the test expects one call in this row
    // too.
    QTest::newRow("nothing selected") << ""
                                      << "";
}

void PresetDialogTest::editHandsOverThePreset()
{
    QFETCH(QString, selected);
    QFETCH(QString, expectedName);
    Sandbox sandbox;
    // Placed in a sub-folder to show that the editor is given the title alone, without the folder.
    writePreset(sandbox, "Old/Draft.xml", presetWith("text"));
    auto d = loadDialog();
    d->presetList()->setCurrentIndex(popup::indexOfItemWithTitle(d->presetList(), selected));
    // Has to come before the click; without the recorder the real editor would open and wait for a
    // user.
    const EditCall& call = recordEdits();

    d->EditBtnClicked();
    QCOMPARE(call.calls, 1);
    QCOMPARE(call.moduleType, 2);
    QCOMPARE(call.name, expectedName);
    // Never shown, the dialog has no window; no file event has come in.
    QCOMPARE(call.origin, QPointF(0, 0));
    QCOMPARE(call.source, std::nullopt);
}

void PresetDialogTest::editHandsOverOriginAndSourceThenRebuilds()
{
    Sandbox sandbox;
    const Path source = sandbox.makeFile("home/Report.txt", "text");
    auto d = loadDialog(source);
    d->show();
    d->move(150, 90);
    // The window's frame position is settled only once the window system has shown it, and the
    // origin is compared with that frame.
    QVERIFY(QTest::qWaitForWindowExposed(d.dialog.get()));
    choose(d, "USPTO");
    // A marker text: it is still there at the end, so the rebuild after Edit did not read the
    // description again when the editor had reported no preset.
    d->descriptionLabel()->setText("before");
    // The editor saves a preset but reports nothing.
    const EditCall& call = recordEdits([&] { writePreset(sandbox, "New.xml", presetWith("new")); });

    QTest::mouseClick(d->editButton(), Qt::LeftButton);
    QCOMPARE(call.calls, 1);
    QCOMPARE(call.origin, QPointF(d->frameGeometry().topLeft()));
    // Rules out the (0, 0) that a dialog without a window hands over, which would make the
    // comparison above meaningless.
    QVERIFY(call.origin != QPointF(0, 0));
    QCOMPARE(call.source, std::optional<Path>(source));
    // The list is rebuilt when the editor returns, whether or not it reported anything. "New"
    // comes after the built-ins, so "USPTO" keeps its index 4.
    QVERIFY(popup::itemTitles(d->presetList()).contains("New"));
    QCOMPARE(d->presetList()->currentText(), QString("USPTO"));
    QCOMPARE(d->descriptionLabel()->text(), QString("before"));
}

void PresetDialogTest::editorSelectsAPreset_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("expectedLabel");
    QTest::newRow("a user preset") << "Draft"
                                   << "Draft"
                                   << "Draft text";
    QTest::newRow("a built-in title") << "Standard"
                                      << "Standard" << kStandardDescription;
    // With no title, or one that is not listed, the selection stays where it was, but the "stale"
    // label is still replaced by that preset's description.
    QTest::newRow("no title") << ""
                              << "High Quality Print" << kHighQualityDescription;
    QTest::newRow("a title not in the list") << "Nope"
                                             << "High Quality Print" << kHighQualityDescription;
}

void PresetDialogTest::editorSelectsAPreset()
{
    QFETCH(QString, title);
    QFETCH(QString, expected);
    QFETCH(QString, expectedLabel);
    Sandbox sandbox;
    writePreset(sandbox, "Draft.xml", presetWith("Draft text"));
    auto d = loadDialog();
    choose(d, "High Quality Print");
    d->descriptionLabel()->setText("stale");

    // The call by which the editor names a preset to the dialog. In one step it rebuilds the list,
    // selects the title and refreshes the label, and it leaves no pending title behind.
    d->UpdateDefaultBox(title);
    QCOMPARE(d->presetList()->currentText(), expected);
    QCOMPARE(d->descriptionLabel()->text(), expectedLabel);
    QCOMPARE(d->pendingPresetTitle(), QString());
    // A screen reader hears the new description from the label and from the list.
    QCOMPARE(d->descriptionLabel()->accessibleName(), expectedLabel);
    QCOMPARE(d->presetList()->accessibleDescription(), expectedLabel);
}

void PresetDialogTest::presetSavedInTheEditorAppearsSelected()
{
    Sandbox sandbox;
    auto d = loadDialog();
    choose(d, "Standard");
    bool editorSeen = false;
    // EditBtnClicked() does not return until the modal editor closes, so the typing is queued
    // beforehand. The timer fires inside the editor's own event loop, while this function is still
    // waiting and its locals are alive.
    QTimer::singleShot(0, [&] {
        auto* editor = qobject_cast<companion::PresetEditor*>(QApplication::activeModalWidget());
        if (!editor)
            return;
        editorSeen = true;
        editor->nameField()->setText("Mine");
        editor->descriptionField()->setText("My own description");
        // Return in the field is enough to save and close the editor, which in turn lets
        // EditBtnClicked() return.
        QTest::keyClick(editor->descriptionField(), Qt::Key_Return);
    });

    d->EditBtnClicked();
    // Without this check a timer that found no editor would show up only as a puzzling wrong count
    // below.
    QVERIFY(editorSeen);
    QCOMPARE(d->presetList()->count(), 6);
    QCOMPARE(d->presetList()->currentText(), QString("Mine"));
    QCOMPARE(d->descriptionLabel()->text(), QString("My own description"));
}

void PresetDialogTest::listFollowsRenameAndDelete_data()
{
    QTest::addColumn<QString>("newName"); // empty: the preset is deleted
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("description");
    // Renaming changes the title only, so the selection follows the preset to its new name and the
    // description stays.
    QTest::newRow("renamed") << "Final"
                             << "Final"
                             << "Draft text";
    // Draft stood between Alpha and Zeta, so its old index would now point at Zeta; the selection
    // goes to "Standard" instead.
    QTest::newRow("deleted") << ""
                             << "Standard" << kStandardDescription;
}

// Presets before and after the edited one shift the indexes, so a kept index would land on
// another preset.
void PresetDialogTest::listFollowsRenameAndDelete()
{
    QFETCH(QString, newName);
    QFETCH(QString, selected);
    QFETCH(QString, description);
    Sandbox sandbox;
    writePreset(sandbox, "Alpha.xml", presetWith("Alpha text"));
    writePreset(sandbox, "Draft.xml", presetWith("Draft text"));
    writePreset(sandbox, "Zeta.xml", presetWith("Zeta text"));
    auto d = loadDialog();
    choose(d, "Draft");
    bool editorSeen = false;
    QTimer::singleShot(0, [&] {
        auto* editor = qobject_cast<companion::PresetEditor*>(QApplication::activeModalWidget());
        if (!editor)
            return;
        editorSeen = true;
        if (newName.isEmpty()) {
            // The answer is queued before the click because deleting asks for confirmation during
            // the click itself; click() returns only after that has been dealt with.
            platform::script().alertAnswers = {platform::AlertAnswer::Accept};
            editor->deleteButton()->click();
        } else {
            editor->nameField()->setText(newName);
            editor->saveButton()->click();
        }
    });

    d->EditBtnClicked();
    QVERIFY(editorSeen);
    QCOMPARE(d->presetList()->currentText(), selected);
    QCOMPARE(d->descriptionLabel()->text(), description);
    QVERIFY(!popup::itemTitles(d->presetList()).contains("Draft"));
    // Five built-ins and three user presets make 8; a rename keeps that number and a deletion
    // leaves 7.
    QCOMPARE(d->presetList()->count(), newName.isEmpty() ? 7 : 8);
}

// With QtWidgets in use this main creates a QApplication, which the dialog needs before any widget
// is built.
QTEST_MAIN(PresetDialogTest)
#include "tst_preset_dialog.moc"
