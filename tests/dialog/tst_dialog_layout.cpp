// What the dialog shows and how it fits: the document line, descriptions whole in English and
// German, paths elided with the folder's name first, the added folders remembered from one start
// to the next and taken off the list again, a window that may be made wider with the summary
// wrapped rather than cut, unique mnemonics in every window, and the panels' own rules.
#include "companion/CompanionUI.h"
#include "companion/PresetEditor.h"
#include "dialog/Choices.h"
#include "presets/PresetCatalogue.h"
#include "presets/PresetSettingsData.h"
#include "support/DialogFixture.h"

#include <QtTest>

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QGroupBox>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTranslator>

#include <functional>
#include <memory>

using platform::Path;
using testsupport::loadDialog;
using testsupport::Sandbox;
namespace popup = platform::popup;

namespace {

// Elided texts carry this single character, not three full stops. The path tests look for it to
// prove that a long path really was shortened, since a path that happened to fit would pass their
// other checks as well.
const QChar kEllipsis(0x2026);

// Reloads the shared defaults at each call, so that a check reads what is stored at that moment.
// Tests that write defaults.json by hand must reload as well, before they load the dialog, or it
// would start from the earlier values.
platform::UserDefaults& defaults()
{
    platform::UserDefaults& d = platform::UserDefaults::standard();
    d.reload();
    return d;
}

// The program's German catalogue, as the build made it, and Qt's own, which the panels speak,
// for as long as the object lives.
class German
{
public:
    German()
    {
        const QString dir =
            platform::toDisplay(testsupport::buildDataDirectory() + "/translations");
        QVERIFY(m_translator.load(QStringLiteral("save-as-orlix-pdf_de"), dir));
        QVERIFY2(m_qt.load(QStringLiteral("qtbase_de"),
                           QLibraryInfo::path(QLibraryInfo::TranslationsPath)),
                 "Qt's German catalogue (qt6-translations-l10n) is missing");
        // Qt asks the translator installed last first. With the program's catalogue on top, a text
        // that both catalogues know comes out in the program's wording, and Qt's catalogue serves
        // the texts that only the panels have.
        QCoreApplication::installTranslator(&m_qt);
        QCoreApplication::installTranslator(&m_translator);
    }
    ~German()
    {
        // Further rows run in the same process, and many compare English texts. A catalogue left
        // installed would turn those German.
        QCoreApplication::removeTranslator(&m_translator);
        QCoreApplication::removeTranslator(&m_qt);
    }

private:
    QTranslator m_translator;
    QTranslator m_qt;
};

// Null stands for English, the language of the source texts, so "en" installs nothing. The caller
// has to keep the result in a variable declared before the dialog: texts are translated as they
// are set, and a result thrown away would take the German catalogues out again at once.
std::unique_ptr<German> languageFor(const QString& language)
{
    return language == QLatin1String("de") ? std::make_unique<German>() : nullptr;
}

// Setting the index from code does not emit activated, which Qt keeps for a choice made by the
// user. It is emitted by hand, so that whatever the dialog connects to a user's choice runs here
// too.
void selectPreset(const testsupport::LoadedDialog& d, int index)
{
    d->presetList()->setCurrentIndex(index);
    Q_EMIT d->presetList()->activated(index);
}

// Sizes and elided texts count only once the window is exposed and the layout requests it left in
// the queue have been handled. Tests that measure widths or heights go through here first.
void showAndSettle(QWidget* w)
{
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QCoreApplication::processEvents();
}

// The mnemonic letter of a control's text, or a null character.
QChar mnemonicOf(const QString& text)
{
    // The loop ends one character early, because an ampersand at the very end has no letter after
    // it. In "Save && &Close" the pair at 5 and 6 is passed over, the ampersand at 8 is a real
    // one, and the result is "c".
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != QLatin1Char('&'))
            continue;
        if (text[i + 1] == QLatin1Char('&')) {
            // Steps over the second half of a doubled ampersand, which stands for a plain one.
            // Without this, the second half would be read as the start of a mnemonic, and "&&x"
            // would yield "x".
            ++i;
            continue;
        }
        // Lower case makes "&Open" and "an &old one" count as the same letter, as they are on the
        // keyboard.
        return text[i + 1].toLower();
    }
    return QChar();
}

// The texts of a window's shown controls that share a mnemonic with another.
QStringList mnemonicClashes(QWidget* window)
{
    // A multi-hash keeps each text under its letter, so two controls with the same letter end up
    // as two values of one key, which is what the second loop counts.
    QMultiHash<QChar, QString> owners;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        // Asks whether the control would show if the window did. Controls on a tab page that is
        // not in front are left out, since they cannot compete for a key; a caller that wants them
        // checked has to bring their page up first.
        if (!w->isVisibleTo(window))
            continue;
        // Stays empty for a control of another kind, for a label without a buddy, whose ampersand
        // is no shortcut, and for a group box that cannot be checked. An empty text gives a null
        // mnemonic and is not recorded.
        QString text;
        if (auto* button = qobject_cast<QAbstractButton*>(w))
            text = button->text();
        else if (auto* label = qobject_cast<QLabel*>(w); label && label->buddy())
            text = label->text();
        else if (auto* group = qobject_cast<QGroupBox*>(w); group && group->isCheckable())
            text = group->title();
        if (const QChar m = mnemonicOf(text); !m.isNull())
            owners.insert(m, text);
    }
    QStringList clashes;
    // Each shared letter gives one entry with its texts joined, so a comparison with an empty list
    // that fails names the controls at fault. "&Open" and "&OK" would come out as one entry
    // holding both texts, not as two.
    for (const QChar& key : owners.uniqueKeys()) {
        if (owners.count(key) > 1)
            clashes.append(QStringList(owners.values(key)).join(QStringLiteral(" / ")));
    }
    return clashes;
}

// Counts buttons alone, without labels or group boxes. It backs up the clash check, which a window
// with no mnemonics at all would pass just as well.
int mnemonicCount(QWidget* window)
{
    int count = 0;
    for (QWidget* w : window->findChildren<QAbstractButton*>())
        count += w->isVisibleTo(window) &&
                 !mnemonicOf(static_cast<QAbstractButton*>(w)->text()).isNull();
    return count;
}

// Answers the modal windows that a step opens (a message box, a panel) from inside their own
// event loop, and remembers what came up.
class ModalAnswerer : public QObject
{
public:
    // A modal window holds its caller inside exec, so the answer has to come from a timer that
    // fires in that inner event loop. The object must therefore exist before the step that opens
    // the window. The callback is expected to close the window or to arrange for that, if the step
    // is to return.
    explicit ModalAnswerer(std::function<void(QWidget*)> answer) : m_answer(std::move(answer))
    {
        m_timer.setInterval(10);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            // The timer looks every 10 ms, and one window is to be answered once, however long it
            // stays up. Only the latest window is remembered, though: a panel that becomes active
            // again after a message box counts as new, so a callback must cope with meeting it
            // twice.
            if (!modal || modal == m_last || !modal->isVisible())
                return;
            // Both records are made before the answer runs, because the answer may close the
            // window, and the pointer should not be used after that.
            m_last = modal;
            seen.append(modal->metaObject()->className());
            m_answer(modal);
        });
        m_timer.start();
    }

    QStringList seen;

private:
    std::function<void(QWidget*)> m_answer;
    // Turns null when the window is destroyed. With a plain pointer, a new window that was given
    // the same address would be taken for the one already answered.
    QPointer<QWidget> m_last;
    QTimer m_timer;
};

// Finds a panel only when Qt draws it itself, as a widget of this process. Null means that none is
// up yet; callers wait for it with QTRY_VERIFY, because the panel may appear some time after the
// request. A rejected panel is hidden and no longer found, which lets one test open several in
// turn.
QFileDialog* shownPanel()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* panel = qobject_cast<QFileDialog*>(w); panel && panel->isVisible())
            return panel;
    }
    return nullptr;
}

void typeIntoPanel(QFileDialog* panel, const QString& name)
{
    // The object name Qt gives to the name field of its own file dialog. Return in that field
    // works like the panel's accept button, so the name goes through the same checks as one typed
    // by a user.
    auto* field = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QVERIFY(field);
    field->setText(name);
    QTest::keyClick(field, Qt::Key_Return);
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and a slot once for each row of
// its _data partner. The bodies that need files make a Sandbox first, then the translation if
// there is one, then the dialog. Locals are destroyed in the opposite order, so the dialog is gone
// before its catalogues and its files.
class DialogLayoutTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void documentLine_data();
    void documentLine();
    void printedDocumentsInTurn_data();
    void printedDocumentsInTurn();
    void handOverChangesTheLine();
    void plannedOutputFollowsTheChoices();
    void descriptionsShowWhole_data();
    void descriptionsShowWhole();
    void unbrokenDescriptionKeepsTheDialogOnScreen();
    void summaryWrapsAndWidens_data();
    void summaryWrapsAndWidens();
    void pathsShowTheirNameFirst();
    void rememberedFolders_data();
    void rememberedFolders();
    void addedFoldersAreStoredMostRecentFirst();
    void addedFolderCanBeRemoved_data();
    void addedFolderCanBeRemoved();
    void mnemonicsAreUnique_data();
    void mnemonicsAreUnique();
    void targetFilePanelTakesOnlyPdf();
    void savePanelAddsPdfAndAsksOnlyWhenTold_data();
    void savePanelAddsPdfAndAsksOnlyWhenTold();
    void desktopChooser_data();
    void desktopChooser();
};

void DialogLayoutTest::documentLine_data()
{
    // handedOver is the number passed to SourceDocumentChanged and nothing more: in the row with
    // three, a single file is made, the one the dialog is to convert.
    QTest::addColumn<bool>("hasDocument");
    QTest::addColumn<int>("handedOver");
    QTest::newRow("no document") << false << 0;
    QTest::newRow("one document") << true << 1;
    QTest::newRow("three at once") << true << 3;
}

void DialogLayoutTest::documentLine()
{
    QFETCH(bool, hasDocument);
    QFETCH(int, handedOver);
    Sandbox sandbox;
    const Path source = sandbox.makeFile(
        "a folder with a long name/that goes on and on for a while/and deeper still/"
        "Quarterly Report.ps",
        "%!PS");
    auto d = loadDialog(hasDocument ? std::optional<Path>(source) : std::nullopt);
    // The count reaches the dialog through this call alone. It comes before the window is shown,
    // so the note and the line already have their final state when the layout is measured.
    d->SourceDocumentChanged(handedOver);
    showAndSettle(d.dialog.get());

    QLabel* line = d->documentLine();
    if (!hasDocument) {
        QCOMPARE(line->text(), QString("No document: there is nothing to convert."));
        QCOMPARE(line->accessibleName(), line->text());
        QVERIFY(!d->okButton()->isEnabled());
        // The preset editor still opens.
        int edits = 0;
        // Stands in for the preset editor, so the click is counted and no editor window opens. It
        // holds a reference to the local count, which is why it is taken out again right after the
        // click.
        companion::setShowEditUIHandlerForTesting(
            [&edits](int, const QString&, QPointF, const std::optional<Path>&) { ++edits; });
        QVERIFY(d->editButton()->isEnabled());
        d->editButton()->click();
        companion::setShowEditUIHandlerForTesting({});
        QCOMPARE(edits, 1);
        QVERIFY(!d->documentNote()->isVisible());
        return;
    }
    QVERIFY(d->okButton()->isEnabled());
    // The name comes whole and first; the folder gives way in its middle.
    QVERIFY2(line->text().startsWith("Quarterly Report.ps \u2014 /"), qPrintable(line->text()));
    QVERIFY2(line->text().contains(kEllipsis), qPrintable(line->text()));
    QVERIFY2(line->text().endsWith("and deeper still"), qPrintable(line->text()));
    // Measures the elided text with the label's own font. Together with the checks on its start
    // and end, this shows that the shortened text fits the label, rather than being cut off at its
    // edge.
    QVERIFY(line->fontMetrics().horizontalAdvance(line->text()) <= line->contentsRect().width());
    // What the line leaves out has to be found elsewhere: the full path is in the tool tip for the
    // mouse and in the accessible description for a screen reader.
    QCOMPARE(line->toolTip(), platform::toDisplay(source));
    QCOMPARE(line->accessibleDescription(), platform::toDisplay(source));
    QCOMPARE(line->accessibleName(), QString("Document: Quarterly Report.ps"));
    QCOMPARE(d->documentNote()->isVisible(), handedOver > 1);
    if (handedOver > 1) {
        QCOMPARE(d->documentNote()->text(),
                 QString("3 documents were handed over at once; only the last one, "
                         "\u201cQuarterly Report.ps\u201d, is converted."));
    }
    // A long path must be shortened and not push the window wider than it was designed.
    QCOMPARE(d->width(), d->designWidth());
}

void DialogLayoutTest::printedDocumentsInTurn_data()
{
    // done counts the jobs before this one, waiting those after it. The job's place is done + 1
    // and the total done + 1 + waiting: 0 and 2 give "1 of 3", 2 and 0 give "3 of 3". A job alone
    // gets no note. An opened file has no place in the queue, so its note names just the number
    // waiting.
    QTest::addColumn<bool>("sourceIsJob");
    QTest::addColumn<int>("done");
    QTest::addColumn<int>("waiting");
    QTest::addColumn<QString>("note"); // empty: no note
    QTest::newRow("one job") << true << 0 << 0 << QString();
    QTest::newRow("first of three")
        << true << 0 << 2
        << "Printed document 1 of 3. The next one comes when this one is saved or cancelled.";
    QTest::newRow("last of three") << true << 2 << 0 << "Printed document 3 of 3.";
    QTest::newRow("jobs behind an opened file")
        << false << 0 << 2 << "Printed documents waiting after this one: 2.";
    QTest::newRow("an opened file alone") << false << 1 << 0 << QString();
}

void DialogLayoutTest::printedDocumentsInTurn()
{
    QFETCH(bool, sourceIsJob);
    QFETCH(int, done);
    QFETCH(int, waiting);
    QFETCH(QString, note);
    Sandbox sandbox;
    auto d = loadDialog(sandbox.makeFile("Quarterly Report.pdf", "%PDF-1.7\n"));
    // The provider reads the row's values by reference; they are declared before the dialog and so
    // outlive it. It is set before SourceDocumentChanged, after which the note and the line are
    // expected to reflect the turn it reports.
    d->setPrintJobTurnProvider([&] {
        return SaveOrlixEx::PrintJobTurn{sourceIsJob, done, waiting};
    });
    d->SourceDocumentChanged(1);
    showAndSettle(d.dialog.get());
    QCOMPARE(d->documentNote()->isVisible(), !note.isEmpty());
    if (!note.isEmpty()) {
        QCOMPARE(d->documentNote()->text(), note);
        QCOMPARE(d->documentNote()->accessibleName(), note);
    }
    // A printed document goes by its title and where it came from, not by its spool path.
    const QString line = sourceIsJob ? QString("Quarterly Report \u2014 printed")
                                     : QString("Quarterly Report.pdf \u2014 ") +
                                           QString::fromStdString(sandbox.root());
    QCOMPARE(d->documentLine()->text(), line);
    QCOMPARE(d->documentLine()->accessibleName(), sourceIsJob
                                                      ? QString("Document: Quarterly Report")
                                                      : QString("Document: Quarterly Report.pdf"));
}

void DialogLayoutTest::handOverChangesTheLine()
{
    // The dialog and the test share d.source. Each step first puts the new path there and then
    // announces it with SourceDocumentChanged; the other way round, the dialog would work out its
    // line from the old document.
    Sandbox sandbox;
    auto d = loadDialog();
    showAndSettle(d.dialog.get());
    QVERIFY(!d->okButton()->isEnabled());
    *d.source = sandbox.makeFile("Minutes.ps");
    d->SourceDocumentChanged(1);
    QVERIFY(d->documentLine()->text().startsWith("Minutes.ps"));
    QVERIFY(d->okButton()->isEnabled());
    *d.source = sandbox.makeFile("Second/Letter.eps");
    d->SourceDocumentChanged(2);
    QVERIFY(d->documentLine()->text().startsWith("Letter.eps"));
    QCOMPARE(d->documentLine()->accessibleName(), QString("Document: Letter.eps"));
    QVERIFY(d->documentNote()->isVisible());
    // A later single hand-over takes the note away again.
    d->SourceDocumentChanged(1);
    QVERIFY(!d->documentNote()->isVisible());
}

void DialogLayoutTest::plannedOutputFollowsTheChoices()
{
    Sandbox sandbox;
    // TargetFolder 2 stands for Documents, the second entry of the list. The file has to be
    // written and reloaded before loadDialog, as the dialog takes its first choices from there.
    sandbox.makeFile("config/save-as-orlix-pdf/defaults.json",
                     R"({"TargetFolder":2,"FileExists":1})");
    platform::UserDefaults::standard().reload();
    auto d = loadDialog(sandbox.makeFile("in/Report.ps"));
    showAndSettle(d.dialog.get());
    SummaryLine* line = d->plannedOutputLine();
    QVERIFY(line->isVisible());
    QCOMPARE(line->fullText(), QString("Saves Report.pdf in Documents"));

    // Made only after the first check, so the same folder and name now meet an existing file. The
    // steps below depend on it: "Report(1).pdf", "Replaces" and "it exists" would not come up
    // otherwise.
    sandbox.makeFile("home/Documents/Report.pdf", "old");
    struct Step
    {
        std::function<void()> change;
        QString text;
    };
    // The steps build on each other and cannot be reordered. The fourth leaves the folder list on
    // the prompt, the fifth switches to adding pages while no target file is known, and the sixth
    // supplies that file, which the last one goes on using.
    const Step steps[] = {
        {[&] { d->fileExistsList()->setCurrentIndex(1); }, "Saves Report(1).pdf in Documents"},
        {[&] { d->fileExistsList()->setCurrentIndex(0); }, "Replaces Report.pdf in Documents"},
        {[&] { d->fileExistsList()->setCurrentIndex(2); },
         "Saves Report.pdf in Documents, asking first: it exists"},
        {[&] { d->targetFolderList()->setCurrentIndex(0); },
         "OK asks for the name and the folder of the PDF file."},
        {[&] { d->fileExistsList()->setCurrentIndex(3); },
         "OK asks for the PDF file to add the pages to."},
        {[&] { d->AddItemForTargetFilePopUpButton(sandbox.makeFile("target/Annual.pdf")); },
         "Adds the pages before those of Annual.pdf in target"},
        {[&] { d->fileExistsList()->setCurrentIndex(4); },
         "Adds the pages after those of Annual.pdf in target"},
    };
    // The three comparisons belong together: the line knows the whole text, shows it without
    // shortening it, and gives a screen reader the same words.
    for (const Step& step : steps) {
        step.change();
        QCOMPARE(line->fullText(), step.text);
        QCOMPARE(line->text(), step.text);
        QCOMPARE(line->accessibleName(), step.text);
    }

    // The document's own name: the PDF goes beside it.
    d->fileExistsList()->setCurrentIndex(0);
    // Policy 0 replaces an existing file, and here the file in the way is the document itself.
    // Documents/Report.pdf as source would give Documents/Report.pdf as result, so the expected
    // name moves on to Report(1).pdf although replacing was chosen.
    d->targetFolderList()->setCurrentIndex(1);
    *d.source = sandbox.documents() + "/Report.pdf";
    d->SourceDocumentChanged(1);
    QCOMPARE(
        line->fullText(),
        QString("Saves Report(1).pdf in Documents, beside the document, which stays as it is"));

    // A name too long for a line is shown whole, on as many lines as it takes.
    const std::string longName(300, 'L');
    *d.source = sandbox.makeFile("in/" + longName + ".ps");
    d->SourceDocumentChanged(1);
    QCoreApplication::processEvents();
    QVERIFY(line->fullText().endsWith(QString::fromStdString(longName) + ".pdf in Documents"));
    QCOMPARE(line->text(), line->fullText());
    // At least the height the text needs at this width, so no line of it is cut off.
    QVERIFY(line->height() >= line->heightForWidth(line->width()));
    // More than two line spacings means that the text really was broken over several lines;
    // without this check, a long single line could pass.
    QVERIFY(line->height() > 2 * line->fontMetrics().lineSpacing());
    QCOMPARE(line->toolTip(), line->fullText());
    QCOMPARE(d.dialog->width(), d->designWidth());
}

void DialogLayoutTest::descriptionsShowWhole_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("preset");
    // Two languages times five built-in presets make ten rows, each named after its pair, such as
    // "de, built-in 3".
    for (const char* language : {"en", "de"}) {
        for (int preset = 0; preset < 5; ++preset)
            QTest::addRow("%s, built-in %d", language, preset) << QString(language) << preset;
    }
}

void DialogLayoutTest::descriptionsShowWhole()
{
    QFETCH(QString, language);
    QFETCH(int, preset);
    Sandbox sandbox;
    // Held in a named local ahead of the dialog, so the catalogues are in place while the dialog
    // sets its texts and stay until it is gone.
    const auto translation = languageFor(language);
    auto d = loadDialog(sandbox.makeFile("Report.ps"));
    showAndSettle(d.dialog.get());
    // From another preset, so the area has to grow or shrink to this one.
    selectPreset(d, (preset + 2) % 5);
    // Always a real change of selection, because (preset + 2) % 5 is never preset itself: preset 0
    // is reached from 2, preset 4 from 1.
    selectPreset(d, preset);
    QCoreApplication::processEvents();

    QLabel* label = d->descriptionLabel();
    QVERIFY(!label->text().isEmpty());
    // The expected English text is read from the built-in preset's own file, so rewording a
    // description does not break the test. For German there is no second source to compare with,
    // and the test settles for a text that differs from the English one.
    PresetSettingsData data;
    data.InitData();
    data.ParseFile(*presets::LookedUpBuiltInPresetPath(preset));
    const QString english = QString::fromUtf8(data.description());
    if (language == QLatin1String("de"))
        QVERIFY2(label->text() != english, "the German description is shown");
    else
        QCOMPARE(label->text(), english);
    QVERIFY2(!d->descriptionArea()->scrolls(), qPrintable(label->text()));
    // No scrolling and a label at least as tall as its wrapped text needs: together they mean the
    // description is visible to its last line.
    QVERIFY(label->heightForWidth(label->width()) <= label->height());
    QCOMPARE(label->accessibleName(), label->text());
    QCOMPARE(d->presetList()->accessibleDescription(), label->text());
    QCOMPARE(d->width(), d->designWidth());
    // Wider at will, never narrower; the height is the texts'.
    QCOMPARE(d->minimumWidth(), d->designWidth());
    // QWIDGETSIZE_MAX is Qt's way of saying that there is no upper limit. The next check finds the
    // smallest and the largest height equal, so the user can change the width but not the height.
    QCOMPARE(d->maximumWidth(), QWIDGETSIZE_MAX);
    QCOMPARE(d->minimumHeight(), d->maximumHeight());
    QVERIFY(!(d->windowFlags() & Qt::WindowMaximizeButtonHint));
}

void DialogLayoutTest::unbrokenDescriptionKeepsTheDialogOnScreen()
{
    Sandbox sandbox;
    // 16384 letters without a space offer no place for word wrapping to break. Such a text could
    // force the window very wide or, once broken anywhere, taller than the screen; the checks
    // below rule out both.
    const QByteArray unbroken(16 * 1024, 'W');
    // Has to be there before loadDialog, which fills the preset list. The entry is then found
    // under the file's base name, "Unbroken".
    sandbox.makeFile("data/Orlix Software/Pressline/VN/SettingTemplate/Unbroken.xml",
                     "<Preset><Description Desc=\"" + unbroken.toStdString() + "\"/></Preset>");
    auto d = loadDialog(sandbox.makeFile("Report.ps"));
    showAndSettle(d.dialog.get());
    const QSize before = d->size();
    selectPreset(d, popup::indexOfItemWithTitle(d->presetList(), "Unbroken"));
    QCoreApplication::processEvents();

    QCOMPARE(d->descriptionLabel()->text(), QString::fromLatin1(unbroken));
    QCOMPARE(d->width(), before.width());
    QVERIFY(d->height() <= d->screen()->availableGeometry().height());
    // The rest of the description scrolls; OK and Cancel stay inside the window.
    QVERIFY(d->descriptionArea()->scrolls());
    // Text that scrolls must also be reachable without a mouse, so the area has to accept focus by
    // Tab.
    QVERIFY(d->descriptionArea()->focusPolicy() & Qt::TabFocus);
    // A button's position is relative to its parent widget, so it is mapped to the dialog first.
    // The whole rectangle has to lie inside, and a button half pushed out at the bottom fails.
    for (QPushButton* button : {d->okButton(), d->cancelButton()}) {
        const QRect inDialog(button->mapTo(d.dialog.get(), QPoint(0, 0)), button->size());
        QVERIFY(d->rect().contains(inDialog));
    }
}

void DialogLayoutTest::summaryWrapsAndWidens_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("targetFolder");
    QTest::addColumn<int>("policy");
    QTest::addColumn<QString>("document"); // under Documents when it is a PDF
    QTest::addColumn<QString>("summary");
    // The numbers are list positions: folder 1 is Documents, policy 3 adds pages to an existing
    // PDF and policy 0 replaces. No target file is given, so the row with policy 3 expects the
    // question for one.
    QTest::newRow("German, insert asks")
        << "de" << 1 << 3 << "Report.ps"
        << "OK fragt nach der PDF-Datei, der die Seiten hinzugefügt werden.";
    QTest::newRow("German, beside the document")
        << "de" << 1 << 0 << "Report.pdf"
        << "Speichert Report(1).pdf in Documents, neben dem Dokument, das bleibt, wie es ist";
    QTest::newRow("English, beside the document")
        << "en" << 1 << 0 << "Report.pdf"
        << "Saves Report(1).pdf in Documents, beside the document, which stays as it is";
}

void DialogLayoutTest::summaryWrapsAndWidens()
{
    QFETCH(QString, language);
    QFETCH(int, targetFolder);
    QFETCH(int, policy);
    QFETCH(QString, document);
    QFETCH(QString, summary);
    Sandbox sandbox;
    const auto translation = languageFor(language);
    // A PDF goes into Documents, the target folder, so that the planned result would fall on the
    // document itself and the long "beside the document" sentence comes up. Other documents lie
    // elsewhere and cause no such clash.
    const Path source = document.endsWith(".pdf")
                            ? sandbox.makeFile("home/Documents/" + document.toStdString())
                            : sandbox.makeFile("in/" + document.toStdString());
    auto d = loadDialog(source);
    d->fileExistsList()->setCurrentIndex(policy);
    d->targetFolderList()->setCurrentIndex(targetFolder);
    showAndSettle(d.dialog.get());
    SummaryLine* line = d->plannedOutputLine();
    // Run at the designed width, at the wider one and after the attempt to go narrower. The words
    // must be the same each time, since the summary may wrap but not be shortened, and OK and
    // Cancel must stay inside the window.
    const auto shownWhole = [&] {
        QCOMPARE(line->fullText(), summary);
        QCOMPARE(line->text(), summary);
        QCOMPARE(line->accessibleName(), summary);
        QVERIFY(line->height() >= line->heightForWidth(line->width()));
        for (QPushButton* button : {d->okButton(), d->cancelButton()}) {
            const QRect inDialog(button->mapTo(d.dialog.get(), QPoint(0, 0)), button->size());
            QVERIFY(d->rect().contains(inDialog));
        }
    };
    shownWhole();
    QCOMPARE(d->width(), d->designWidth());
    // Kept for comparison: the summary needs fewer lines or as many once the window is wider, so
    // the window must not have grown in height.
    const int narrowHeight = d->height();

    // Made wider by the user: the window takes the width and the summary needs no more lines.
    d->resize(d->designWidth() + 400, d->height());
    QCoreApplication::processEvents();
    QCOMPARE(d->width(), d->designWidth() + 400);
    shownWhole();
    // Equality this time, where the earlier check allowed more: no empty space is left over from
    // the time when the text took more lines. The next check, less than two line spacings, means
    // that one line is now enough.
    QCOMPARE(line->height(), line->heightForWidth(line->width()));
    QVERIFY(line->height() < 2 * line->fontMetrics().lineSpacing());
    QVERIFY(d->height() <= narrowHeight);
    // The width is kept while the texts change.
    d->targetFolderList()->setCurrentIndex(targetFolder == 1 ? 0 : 1);
    // Goes back to the row's folder after a detour over another entry, so the summary changes
    // twice. Each change lays the texts out anew, which is when a window could fall back to its
    // designed width.
    d->targetFolderList()->setCurrentIndex(targetFolder);
    QCoreApplication::processEvents();
    QCOMPARE(d->width(), d->designWidth() + 400);
    // Narrower than designed it does not go.
    d->resize(d->designWidth() / 2, d->height());
    QCoreApplication::processEvents();
    // The request was for half the width, and Qt holds a resize to the minimum, which is the
    // designed width.
    QCOMPARE(d->width(), d->designWidth());
    shownWhole();
}

void DialogLayoutTest::pathsShowTheirNameFirst()
{
    Sandbox sandbox;
    auto d = loadDialog(sandbox.makeFile("Report.ps"));
    showAndSettle(d.dialog.get());
    const Path folder = sandbox.makeDir(
        "one rather long folder name/and another long folder name below it/Quarterly Reports");
    // Adding a folder or a file also selects it, so the loop below finds the new entry at the
    // current index.
    d->AddItemForTargetFolderPopUpButton(folder);
    const Path file = sandbox.makeFile(
        "one rather long folder name/and another long folder name below it/Annual Report.pdf");
    d->AddItemForTargetFilePopUpButton(file);

    for (auto [box, path] : {std::pair<QComboBox*, Path>{d->targetFolderList(), folder},
                             std::pair<QComboBox*, Path>{d->targetFileList(), file}}) {
        // shownText belongs to PathComboBox, not to QComboBox, so the cast also checks that both
        // lists are of that kind.
        auto* paths = qobject_cast<PathComboBox*>(box);
        QVERIFY(paths);
        const int index = box->currentIndex();
        const QString full = platform::toDisplay(path);
        // The title stays the full path: that is what the destination is worked out from.
        QCOMPARE(box->itemText(index), full);
        const QString name = platform::toDisplay(files::FileName(path));
        // 240 is the width in pixels that the text may take. It is passed in directly, so the
        // result does not depend on how wide the list happens to be laid out.
        const QString shown = paths->shownText(index, 240);
        QVERIFY2(shown.startsWith(name + " \u2014 /"), qPrintable(shown));
        QVERIFY2(shown.contains(kEllipsis), qPrintable(shown));
        QVERIFY(box->fontMetrics().horizontalAdvance(shown) <= 240);
        QCOMPARE(box->toolTip(), full);
        QCOMPARE(box->accessibleDescription(), full);
        QCOMPARE(box->itemData(index, Qt::ToolTipRole).toString(), full);
    }
    // A fixed entry is not a path and describes nothing more.
    popup::selectItemAtIndex(d->targetFolderList(), 1);
    // The path description of the entry selected before must not linger once a fixed entry is
    // selected.
    QVERIFY(d->targetFolderList()->accessibleDescription().isEmpty());
    QCOMPARE(d->width(), d->designWidth());
}

void DialogLayoutTest::rememberedFolders_data()
{
    // Stored files, old and new. A, B, C and F0…F11 are folders, FILE is a file, GONE is
    // nothing; "$X" stands for the path of X.
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QStringList>("added"); // listed after the two fixed entries, in order
    // The position in the whole list: 0 is the prompt, 1 is Documents, and the added folders start
    // at 2. In the row that stores A and B and names B, the expected position is 2 + 1 = 3.
    QTest::addColumn<int>("selected");

    QTest::newRow("a file from before the list was stored")
        << QByteArray(R"({"TargetFolder":2,"FileExists":1})") << QStringList{} << 1;
    QTest::newRow("most recent first, a fixed entry chosen")
        << QByteArray(R"({"TargetFolder":1,"AddedTargetFolders":["$A","$B","$C"],)"
                      R"("SelectedTargetFolder":""})")
        << QStringList{"A", "B", "C"} << 0;
    QTest::newRow("the last chosen folder selected")
        << QByteArray(R"({"TargetFolder":1,"AddedTargetFolders":["$A","$B"],)"
                      R"("SelectedTargetFolder":"$B"})")
        << QStringList{"A", "B"} << 3;
    // $GONE does not exist and $FILE is no folder, so neither is listed. The stored selection was
    // the missing one, and the choice falls back to the prompt, position 0, not to a neighbouring
    // folder.
    QTest::newRow("a folder that is gone is dropped")
        << QByteArray(R"({"TargetFolder":1,"AddedTargetFolders":["$A","$GONE","$FILE","$B"],)"
                      R"("SelectedTargetFolder":"$GONE"})")
        << QStringList{"A", "B"} << 0;
    // TargetFolder 2 means Documents and wins over a folder named in SelectedTargetFolder; that
    // key counts only when TargetFolder is not 2.
    QTest::newRow("Documents chosen by an older version")
        << QByteArray(R"({"TargetFolder":2,"AddedTargetFolders":["$A"],)"
                      R"("SelectedTargetFolder":"$A"})")
        << QStringList{"A"} << 1;
    // Twelve are stored and the first ten are kept. They are in order of last use, so F10 and F11,
    // the oldest, fall out.
    QTest::newRow("at most ten")
        << QByteArray(R"({"AddedTargetFolders":["$F0","$F1","$F2","$F3","$F4","$F5","$F6",)"
                      R"("$F7","$F8","$F9","$F10","$F11"]})")
        << QStringList{"F0", "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9"} << 0;
    // A number, null, an empty text, an object and a second $A are each passed over, without
    // giving up the rest of the list: A and C remain in their order.
    QTest::newRow("entries of other kinds and doubles")
        << QByteArray(R"({"AddedTargetFolders":["$A",5,null,"","$A",{"x":1},"$C"]})")
        << QStringList{"A", "C"} << 0;
    QTest::newRow("not a list") << QByteArray(R"({"AddedTargetFolders":"$A"})") << QStringList{}
                                << 0;
}

void DialogLayoutTest::rememberedFolders()
{
    QFETCH(QByteArray, stored);
    QFETCH(QStringList, added);
    QFETCH(int, selected);
    Sandbox sandbox;
    QHash<QString, Path> paths;
    for (const char* name :
         {"A", "B", "C", "F0", "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11"})
        paths.insert(name, sandbox.makeDir(std::string("folders/") + name));
    paths.insert("FILE", sandbox.makeFile("folders/FILE"));
    // Just a path; nothing is created there, which is what makes the folder gone.
    paths.insert("GONE", sandbox.root() + "/folders/GONE");
    QByteArray json = stored;
    // Longest names first, so "$F1" does not eat the start of "$F10".
    QStringList names = paths.keys();
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& name : names)
        json.replace(QByteArray("$").append(name.toUtf8()),
                     QByteArray::fromStdString(paths.value(name)));
    // Written only now, because the placeholders stand for sandbox paths that were not known until
    // the folders were made. The reload after it makes the shared defaults take the file in before
    // the dialog asks for them.
    sandbox.makeFile("config/save-as-orlix-pdf/defaults.json", json.toStdString());
    platform::UserDefaults::standard().reload();

    auto d = loadDialog();
    QStringList expected{"Prompt for file name", "Documents"};
    for (const QString& name : added)
        expected.append(platform::toDisplay(paths.value(name)));
    QCOMPARE(popup::itemTitles(d->targetFolderList()), expected);
    QCOMPARE(popup::indexOfSelectedItem(d->targetFolderList()), selected);
    // The keys from before keep their meaning.
    d->GetSettingTabSelected();
    // The stored number is not the list position: Documents, at position 1, is stored as 2, and
    // the prompt and the added folders are both stored as 1. Which added folder it was is told by
    // SelectedTargetFolder alone.
    QCOMPARE(defaults().integerForKey("TargetFolder"), std::int64_t(selected == 1 ? 2 : 1));
}

void DialogLayoutTest::addedFoldersAreStoredMostRecentFirst()
{
    Sandbox sandbox;
    std::vector<Path> folders;
    // Eleven, one more than the list keeps, so that the oldest has to drop out.
    for (int i = 0; i < 11; ++i)
        folders.push_back(sandbox.makeDir("folders/" + std::to_string(i)));
    auto d = loadDialog();
    for (const Path& folder : folders)
        platform::script().openPanelAnswers.push_back({QDialog::Accepted, {folder}});
    // Each click uses up one of the answers queued above, in their order, so folder 0 is added
    // first and folder 10 last. The events are processed each time to let the panel's result reach
    // the dialog before the next click.
    for (size_t i = 0; i < folders.size(); ++i) {
        d->targetFolderButton()->click();
        QCoreApplication::processEvents();
    }
    // Chosen again, a folder moves to the front.
    platform::script().openPanelAnswers.push_back({QDialog::Accepted, {folders[5]}});
    d->targetFolderButton()->click();
    QCoreApplication::processEvents();

    // Ten entries: 5 in front, since it was chosen again, then 10 down to 1 without 5. Folder 0 is
    // missing as the oldest of eleven, and 5 must not appear a second time at its former place.
    QStringList expected{platform::toDisplay(folders[5])};
    for (int i = 10; i >= 1; --i) {
        if (i != 5)
            expected.append(platform::toDisplay(folders[static_cast<size_t>(i)]));
    }
    QCOMPARE(*defaults().stringArrayForKey("AddedTargetFolders"), expected);
    // The folder chooser says what it is for.
    QCOMPARE(platform::script().openPanels.back().title, QString("Choose a Target Folder"));
    QCOMPARE(platform::script().openPanels.back().prompt, QString("Choose"));

    // OK remembers which one was selected; the next start lists them in that order with it
    // selected.
    popup::selectItemWithTitle(d->targetFolderList(), platform::toDisplay(folders[7]));
    // Called directly in place of pressing OK: it writes the choices to the defaults, as the next
    // two checks show, and starts no conversion.
    d->GetSettingTabSelected();
    QCOMPARE(*defaults().valueForKey("SelectedTargetFolder"), platform::toDisplay(folders[7]));
    QCOMPARE(defaults().integerForKey("TargetFolder"), std::int64_t(1));
    auto next = loadDialog();
    QCOMPARE(popup::titleOfSelectedItem(next->targetFolderList()), platform::toDisplay(folders[7]));
    // Skips the two fixed entries and takes the first two added ones. Being selected at OK has
    // moved 7 to the front, ahead of 5, which led the list until then.
    QCOMPARE(popup::itemTitles(next->targetFolderList()).mid(2, 2),
             (QStringList{platform::toDisplay(folders[7]), platform::toDisplay(folders[5])}));
    // With the prompt selected, OK has to clear the stored folder; otherwise the next start would
    // select folder 7 again.
    popup::selectItemAtIndex(next->targetFolderList(), 0);
    next->GetSettingTabSelected();
    QCOMPARE(*defaults().valueForKey("SelectedTargetFolder"), QString());
}

void DialogLayoutTest::addedFolderCanBeRemoved_data()
{
    QTest::addColumn<QString>("removed");   // the folder selected when Remove from List is chosen
    QTest::addColumn<QString>("lastOk");    // the folder selected at the last OK
    QTest::addColumn<QString>("selection"); // what the last OK's selection reads afterwards
    // The stored selection is emptied only if the removed folder is the one it names. In the
    // second row A goes and B, chosen at the last OK, has to stay stored.
    QTest::newRow("the one of the last OK") << "B"
                                            << "B"
                                            << "";
    QTest::newRow("another one") << "A"
                                 << "B"
                                 << "B";
    QTest::newRow("the only one") << "A"
                                  << "A"
                                  << "";
}

void DialogLayoutTest::addedFolderCanBeRemoved()
{
    QFETCH(QString, removed);
    QFETCH(QString, lastOk);
    QFETCH(QString, selection);
    Sandbox sandbox;
    const QString a = platform::toDisplay(sandbox.makeDir("folders/A"));
    const QString b = platform::toDisplay(sandbox.makeDir("folders/B"));
    // An empty name stays empty, because an empty stored value means that no added folder is
    // selected.
    const auto pathOf = [&](const QString& name) {
        return name.isEmpty() ? name : name == "A" ? a : b;
    };
    // B is stored only in the rows that mention it, which leaves A alone in the third. That row
    // thus covers a list that becomes empty.
    QStringList stored{a};
    if (removed == "B" || lastOk == "B")
        stored.append(b);
    // Stored through the defaults before the dialog is loaded, so the folders count as remembered
    // from an earlier start and not as added in this one.
    defaults().setStringArray(stored, "AddedTargetFolders");
    defaults().setValue(pathOf(lastOk), "SelectedTargetFolder");
    auto d = loadDialog();
    QAction* remove = d->removeFolderAction();
    // Reached from the list's context menu, which the Menu key also opens.
    QCOMPARE(d->targetFolderList()->contextMenuPolicy(), Qt::ActionsContextMenu);
    QVERIFY(d->targetFolderList()->actions().contains(remove));
    QCOMPARE(remove->text(), QString("Remove from List"));
    // The fixed entries cannot be removed.
    for (int fixed : {0, 1}) {
        d->targetFolderList()->setCurrentIndex(fixed);
        QVERIFY(!remove->isEnabled());
        // Triggered although it is disabled, to show that nothing happens: the count stays at the
        // two fixed entries plus the stored ones.
        remove->trigger();
        QCOMPARE(d->targetFolderList()->count(), 2 + stored.size());
    }

    popup::selectItemWithTitle(d->targetFolderList(), pathOf(removed));
    QVERIFY(remove->isEnabled());
    remove->trigger();

    QStringList left = stored;
    left.removeAll(pathOf(removed));
    QCOMPARE(popup::itemTitles(d->targetFolderList()),
             QStringList({"Prompt for file name", "Documents"}) + left);
    // After a removal the choice goes to Documents, not to the folder that moved up into the gap.
    // As that is a fixed entry, the action is disabled again.
    QCOMPARE(popup::indexOfSelectedItem(d->targetFolderList()), 1);
    QVERIFY(!remove->isEnabled());
    // Checked without pressing OK: removing a folder is stored at once, while an ordinary change
    // of selection is stored by GetSettingTabSelected.
    QCOMPARE(*defaults().stringArrayForKey("AddedTargetFolders"), left);
    QCOMPARE(*defaults().valueForKey("SelectedTargetFolder"), pathOf(selection));
    // Nor does the next start bring it back.
    auto next = loadDialog();
    QCOMPARE(popup::itemTitles(next->targetFolderList()),
             QStringList({"Prompt for file name", "Documents"}) + left);
}

void DialogLayoutTest::mnemonicsAreUnique_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("English") << "en";
    QTest::newRow("German") << "de";
}

void DialogLayoutTest::mnemonicsAreUnique()
{
    QFETCH(QString, language);
    Sandbox sandbox;
    const auto translation = languageFor(language);
    const Path documents = sandbox.documents();

    auto d = loadDialog(sandbox.makeFile("Report.ps"));
    showAndSettle(d.dialog.get());
    QCOMPARE(mnemonicClashes(d.dialog.get()), QStringList());
    QVERIFY(mnemonicCount(d.dialog.get()) >= 4);
    // Keyboard shortcuts work in the active window, and focusWidget below is null while no window
    // of the program is active.
    d->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(d.dialog.get()));
    // Alt+E reaches the preset editor.
    int edits = 0;
    companion::setShowEditUIHandlerForTesting(
        [&edits](int, const QString&, QPointF, const std::optional<Path>&) { ++edits; });
    // The letter is taken from the button's own text, so the same line serves both languages. Qt's
    // codes for letter keys are those of the capital letters, hence the change of case: "e"
    // becomes "E", which is the value of Key_E.
    QTest::keyClick(QApplication::focusWidget(),
                    static_cast<Qt::Key>(mnemonicOf(d->editButton()->text()).toUpper().unicode()),
                    Qt::AltModifier);
    QTRY_COMPARE(edits, 1); // a mnemonic clicks the button the way a mouse would, shown
    companion::setShowEditUIHandlerForTesting({});

    // Every page of the editor, on a copy of a built-in preset: Delete and Reset both shown.
    sandbox.makeFile("data/Orlix Software/Pressline/VN/SettingTemplate/Mine.xml",
                     "<PresetSettings BasedOn=\"Standard\"/>");
    companion::PresetEditor editor(QStringLiteral("Mine"));
    showAndSettle(&editor);
    // Makes sure both optional buttons are there. With one of them hidden, the clash check would
    // leave it out and could pass without having covered it.
    QVERIFY(editor.deleteButton()->isVisible() && editor.resetButton()->isVisible());
    // Only the page in front has visible controls, so each page is brought up in turn and compared
    // with the buttons around the tabs.
    for (int page = 0; page < editor.tabs()->count(); ++page) {
        editor.tabs()->setCurrentIndex(page);
        QCOMPARE(mnemonicClashes(&editor), QStringList());
    }
    editor.close();

    // The panels as they really come up, Qt's own here.
    platform::script().active = false;
    platform::OpenPanelRequest open;
    open.directory = documents;
    open.allowedFileTypes = {QStringLiteral("pdf")};
    // Returns without waiting for an answer, so the test waits for the panel itself. The result
    // does not matter here; the callback is there to take it.
    platform::beginOpenPanel(open, d.dialog.get(), [](const platform::PanelResult&) {});
    QTRY_VERIFY(shownPanel());
    QCOMPARE(mnemonicClashes(shownPanel()), QStringList());
    // Rejected before the next request, so that shownPanel cannot find this panel again in place
    // of the new one.
    shownPanel()->reject();

    platform::OpenPanelRequest folders;
    folders.canChooseDirectories = folders.canCreateDirectories = true;
    folders.canChooseFiles = false;
    folders.directory = documents;
    platform::beginOpenPanel(folders, d.dialog.get(), [](const platform::PanelResult&) {});
    QTRY_VERIFY(shownPanel());
    QCOMPARE(mnemonicClashes(shownPanel()), QStringList());
    shownPanel()->reject();

    // Starts out with an entry, so that the final comparison fails if the save panel never came up
    // and the callback never ran.
    QStringList saveClashes{"not shown"};
    // The save panel, unlike the two open panels, blocks its caller until it closes. The check and
    // the rejection therefore have to happen from inside, through the answerer.
    ModalAnswerer answer([&saveClashes](QWidget* modal) {
        saveClashes = mnemonicClashes(modal);
        static_cast<QDialog*>(modal)->reject();
    });
    platform::SavePanelRequest save;
    save.directory = documents;
    save.nameFieldStringValue = QStringLiteral("Report.pdf");
    platform::runSavePanel(save, d.dialog.get());
    QCOMPARE(saveClashes, QStringList());
}

void DialogLayoutTest::targetFilePanelTakesOnlyPdf()
{
    Sandbox sandbox;
    sandbox.makeFile("config/save-as-orlix-pdf/defaults.json", R"({"FileExists":4})");
    platform::UserDefaults::standard().reload();
    const Path folder = sandbox.makeDir("targets");
    // Both files exist, so their refusal is due to their kind and not to a name that cannot be
    // found. One has another extension, the other has none.
    sandbox.makeFile("targets/notes.txt");
    sandbox.makeFile("targets/Report");
    const Path upper = sandbox.makeFile("targets/ANNUAL.PDF");
    // Makes the panel start in this folder, so the bare names typed below refer to the files just
    // made.
    choices::RememberOpenPath(platform::UserDefaults::standard(), folder);
    auto d = loadDialog(sandbox.makeFile("Report.ps"));
    showAndSettle(d.dialog.get());
    platform::script().active = false;

    QStringList refusals;
    // Answers message boxes alone and leaves the panel up, as the test types several names into
    // the same one.
    ModalAnswerer answer([&refusals](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            refusals.append(box->text());
            box->accept();
        }
    });
    d->targetFileButton()->click();
    QTRY_VERIFY(shownPanel());
    QFileDialog* panel = shownPanel();
    for (const QString& name : {QStringLiteral("notes.txt"), QStringLiteral("Report")}) {
        typeIntoPanel(panel, name);
        // Waits until the refusal has been answered before the next name is typed: one after
        // notes.txt, two after Report. The panel must still be open both times, ready for another
        // try.
        QTRY_COMPARE(refusals.size(), name == QLatin1String("notes.txt") ? 1 : 2);
        QVERIFY(panel->isVisible());
    }
    QCOMPARE(refusals.first(), QString("\u201cnotes.txt\u201d is not a PDF file."));
    // Still the single entry from the start: a refused file must not reach the list.
    QCOMPARE(popup::numberOfItems(d->targetFileList()), 1);
    QVERIFY(sandbox.logLines.isEmpty());

    // Upper-case ".PDF" is a PDF all the same.
    typeIntoPanel(panel, QStringLiteral("ANNUAL.PDF"));
    QTRY_COMPARE(d->selectPath(), upper);
    QCOMPARE(popup::titleOfSelectedItem(d->targetFileList()), platform::toDisplay(upper));
    // Still two, so the accepted file raised no question.
    QCOMPARE(refusals.size(), 2);
}

void DialogLayoutTest::savePanelAddsPdfAndAsksOnlyWhenTold_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("refusedOnce");
    QTest::addColumn<QString>("expected");
    // The extension is added only to a name that has none: "Plain" becomes "Plain.pdf", while
    // "Notes.v2" already ends in one and stays as typed.
    QTest::newRow("a new name gets .pdf") << "Plain" << false << "Plain.pdf";
    QTest::newRow("another extension is kept") << "Notes.v2" << false << "Notes.v2";
    QTest::newRow("an existing name is approved with .pdf") << "Old" << false << "Old.pdf";
    QTest::newRow("a refused name keeps the panel open") << "Old" << true << "Old.pdf";
}

void DialogLayoutTest::savePanelAddsPdfAndAsksOnlyWhenTold()
{
    QFETCH(QString, typed);
    QFETCH(bool, refusedOnce);
    QFETCH(QString, expected);
    Sandbox sandbox;
    const Path folder = sandbox.makeDir("out");
    sandbox.makeFile("out/Old.pdf", "old");
    platform::script().active = false;

    std::vector<Path> approved;
    std::vector<Path> confirmed;
    platform::SavePanelRequest request;
    request.directory = folder;
    request.nameFieldStringValue = QStringLiteral("Report.pdf");
    bool panelAskedFirst = false;
    // Records the path at each call. In the row with a refusal, the first call finds one entry and
    // returns false, and the second finds two and returns true. In the other rows the first call
    // already approves.
    request.approve = [&](const Path& path, bool panelAsked, QWidget* panel) -> bool {
        panelAskedFirst = panelAskedFirst || panelAsked;
        approved.push_back(path);
        if (!refusedOnce || approved.size() > 1)
            return true;
        // The panel is still waiting for this function's answer, so the name is typed again only
        // when its event loop runs on. By then the refusal has taken effect, and the panel must
        // still be visible.
        QTimer::singleShot(0, panel, [panel, typed] {
            QVERIFY(panel->isVisible());
            typeIntoPanel(qobject_cast<QFileDialog*>(panel), typed);
        });
        return false;
    };
    request.confirm = [&confirmed](const Path& path, const QString&) { confirmed.push_back(path); };
    // Types the name into the panel a moment after it comes up. Any other modal window is rejected
    // so that the test does not hang, and is still noted in seen, where the check at the end finds
    // it.
    ModalAnswerer answer([&typed](QWidget* modal) {
        if (auto* panel = qobject_cast<QFileDialog*>(modal))
            QTimer::singleShot(0, panel, [panel, typed] { typeIntoPanel(panel, typed); });
        else
            static_cast<QDialog*>(modal)->reject();
    });
    const platform::PanelResult result = platform::runSavePanel(request);

    const Path want = folder + "/" + expected.toStdString();
    QCOMPARE(result.code, QDialog::Accepted);
    QCOMPARE(result.paths, std::vector<Path>{want});
    // One approval, or two after a refusal, each with the finished path: the extension is added
    // before the question is put, so approval is asked for the file that would really be written.
    QCOMPARE(approved, std::vector<Path>(refusedOnce ? 2 : 1, want));
    // Confirmed once in every row, so a refused attempt does not count as a choice.
    QCOMPARE(confirmed, std::vector<Path>{want});
    // Qt's own panel never asks by itself; the program's question is the only one.
    QVERIFY(!panelAskedFirst);
    QCOMPARE(answer.seen, QStringList{"QFileDialog"});
    // The panel only settles on a name; the existing file keeps its content, even when its name
    // was approved.
    QCOMPARE(testsupport::readFile(folder + "/Old.pdf"), "old");
}

void DialogLayoutTest::desktopChooser_data()
{
    QTest::addColumn<QByteArray>("requested");
    QTest::addColumn<QByteArray>("desktop");
    QTest::addColumn<bool>("portal");
    QTest::addColumn<bool>("portalTheme");
    QTest::addColumn<QByteArray>("theme");
    // The one combination that selects the portal's chooser: no theme requested, a desktop named,
    // and both the portal and its theme present. The other rows each break a condition and expect
    // an empty result, which leaves the choice as it was.
    QTest::newRow("GNOME with the portal")
        << QByteArray() << QByteArray("GNOME") << true << true << QByteArray("xdgdesktopportal");
    QTest::newRow("a theme the user chose")
        << QByteArray("gtk3") << QByteArray("GNOME") << true << true << QByteArray();
    QTest::newRow("KDE brings its own")
        << QByteArray() << QByteArray("KDE") << true << true << QByteArray();
    QTest::newRow("no portal") << QByteArray() << QByteArray("XFCE") << false << true
                               << QByteArray();
    QTest::newRow("no theme for it")
        << QByteArray() << QByteArray("GNOME") << true << false << QByteArray();
    QTest::newRow("no desktop session")
        << QByteArray() << QByteArray() << true << true << QByteArray();
}

void DialogLayoutTest::desktopChooser()
{
    // The surroundings are passed in as arguments, so this test needs neither a dialog nor a
    // sandbox and does not depend on the desktop it runs on.
    QFETCH(QByteArray, requested);
    QFETCH(QByteArray, desktop);
    QFETCH(bool, portal);
    QFETCH(bool, portalTheme);
    QFETCH(QByteArray, theme);
    QCOMPARE(platform::DesktopFileChooserTheme(requested, desktop, portal, portalTheme), theme);
}

// Creates the QApplication that the widgets need and runs the slots. The moc file is included
// below because the class with Q_OBJECT is declared in this source and not in a header.
QTEST_MAIN(DialogLayoutTest)
#include "tst_dialog_layout.moc"
