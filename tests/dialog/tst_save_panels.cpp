// The save panel's questions about the chosen name, with a real panel: Qt's own (offscreen) or
// the desktop's chooser that runs under Xvfb (GTK's, driven with xdotool). panel.sh picks the
// panel; SAOP_PANEL names it, so a chooser that failed to load does not pass as Qt's.
#include "destination/Destination.h"
#include "destination/SetAside.h"
#include "support/TestSupport.h"

#include <QtTest>

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>

using platform::Path;
using testsupport::Sandbox;

namespace {

bool IsDesktopChooser(const QFileDialog* panel)
{
    return panel->testAttribute(Qt::WA_DontShowOnScreen);
}

// Runs xdotool on the desktop chooser's window, which is not one of ours.
void xdotool(const QStringList& arguments)
{
    QStringList all{QStringLiteral("search"),        QStringLiteral("--sync"),
                    QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                    QStringLiteral("Save"),          QStringLiteral("windowfocus"),
                    QStringLiteral("--sync")};
    all += arguments;
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), all), 0);
}

// One thing the user does: type a name into the panel and confirm it, cancel the panel, or
// press a button of the question that is up.
struct Step
{
    enum Kind
    {
        Type,
        CancelPanel,
        Press
    } kind;
    QString text; // the name typed, or the button's title
};

// Carries the steps out one after another, each once the window it needs is the modal one.
class User : public QObject
{
public:
    explicit User(QList<Step> steps) : m_steps(std::move(steps))
    {
        m_timer.setInterval(50);
        connect(&m_timer, &QTimer::timeout, this, [this] { act(); });
        m_timer.start();
    }

    QStringList questions; // the message of every question that came up
    QStringList panels;    // "qt" or "desktop", for every panel acted on
    QStringList titles;    // the title and the first filter of every panel acted on
    bool done() const { return m_steps.isEmpty(); }

private:
    void act()
    {
        if (m_steps.isEmpty())
            return;
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        const Step step = m_steps.front();
        auto* box = qobject_cast<QMessageBox*>(modal);
        auto* panel = qobject_cast<QFileDialog*>(modal);
        if ((step.kind == Step::Press) != (box != nullptr) || (!box && !panel))
            return;
        // Taken before acting: a question may come up, and be answered, inside this step. The
        // step runs outside the timer's own call, so the timer keeps firing in a nested loop.
        m_steps.pop_front();
        if (box) {
            questions.append(box->text());
            QTimer::singleShot(0, box, [box, step] {
                for (QAbstractButton* button : box->buttons()) {
                    if (button->text() == step.text)
                        button->click();
                }
            });
        } else {
            panels.append(IsDesktopChooser(panel) ? QStringLiteral("desktop")
                                                  : QStringLiteral("qt"));
            titles.append(panel->windowTitle() + " / " + panel->nameFilters().value(0));
            QTimer::singleShot(0, panel, [panel, step] { drive(panel, step); });
        }
    }

    static void drive(QFileDialog* panel, const Step& step)
    {
        if (IsDesktopChooser(panel)) {
            if (step.kind == Step::Type)
                panel->selectFile(panel->directory().absoluteFilePath(step.text));
            xdotool(
                {QStringLiteral("key"), QStringLiteral("--clearmodifiers"),
                 step.kind == Step::Type ? QStringLiteral("Return") : QStringLiteral("Escape")});
            return;
        }
        if (step.kind == Step::CancelPanel) {
            panel->reject();
            return;
        }
        auto* field = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(field);
        // Typed as a user types, into the field that has the keyboard: Qt's panel then drops a
        // file that an earlier name selected in its list.
        QApplication::setActiveWindow(panel);
        field->setFocus(Qt::OtherFocusReason);
        QVERIFY(field->hasFocus());
        field->selectAll();
        QTest::keyClicks(field, step.text);
        QTest::keyClick(field, Qt::Key_Return);
    }

    QList<Step> m_steps;
    QTimer m_timer;
};

} // namespace

class SavePanelsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void questionsAboutTheFinalName_data();
    void questionsAboutTheFinalName();
};

void SavePanelsTest::questionsAboutTheFinalName_data()
{
    QTest::addColumn<int>("policy");
    QTest::addColumn<QList<Step>>("steps");
    QTest::addColumn<QStringList>("questions");
    QTest::addColumn<QByteArray>("destination"); // "" when the panel was cancelled

    const QString replace = "keepme.pdf already exists. Do you want to replace it?";
    const QString keepBoth = "Report.pdf is the document being converted. It cannot be replaced "
                             "by its own PDF.";
    QTest::newRow("a bare name over an existing PDF, Cancel")
        << 2
        << QList<Step>{{Step::Type, "keepme"}, {Step::Press, "Cancel"}, {Step::CancelPanel, {}}}
        << QStringList{replace} << QByteArray();
    QTest::newRow("a bare name over an existing PDF, Replace")
        << 2 << QList<Step>{{Step::Type, "keepme"}, {Step::Press, "Replace"}}
        << QStringList{replace} << QByteArray("keepme.pdf");
    QTest::newRow("another extension is taken as typed")
        << 0 << QList<Step>{{Step::Type, "notes.txt"}} << QStringList{} << QByteArray("notes.txt");
    QTest::newRow("a bare name, the policy settles it")
        << 1 << QList<Step>{{Step::Type, "keepme"}} << QStringList{} << QByteArray("keepme(1).pdf");
    for (int policy : {0, 2}) {
        QTest::addRow("the document's own name, policy %d, Keep both", policy)
            << policy << QList<Step>{{Step::Type, "Report"}, {Step::Press, "Keep both"}}
            << QStringList{keepBoth} << QByteArray("Report(1).pdf");
    }
    QTest::newRow("the document's own name, Cancel, then another name")
        << 0
        << QList<Step>{{Step::Type, "Report.pdf"}, {Step::Press, "Cancel"}, {Step::Type, "Other"}}
        << QStringList{keepBoth} << QByteArray("Other.pdf");
}

void SavePanelsTest::questionsAboutTheFinalName()
{
    QFETCH(int, policy);
    QFETCH(QList<Step>, steps);
    QFETCH(QStringList, questions);
    QFETCH(QByteArray, destination);

    Sandbox sandbox;
    platform::script().active = false;
    const Path out = sandbox.makeDir("out");
    const std::string pages(4096, 'p');
    const Path keepme = sandbox.makeFile("out/keepme.pdf", pages);
    const Path source = sandbox.makeFile("out/Report.pdf", "%PDF the document");

    destination::DestinationInputs inputs;
    inputs.targetFolderChoice = 0;
    inputs.policy = *testsupport::policyAt(policy);
    inputs.sourcePath = source;
    inputs.saveFolder = out;
    CustomSavePanelDelegate delegate;
    Path chosen;
    User user(steps);
    const bool found = destination::GetDestFilePath(&chosen, inputs, delegate, nullptr);
    destination::SettlePendingSetAsides();

    QVERIFY(user.done());
    QCOMPARE(user.questions, questions);
    const QString expected = qEnvironmentVariable("SAOP_PANEL") == "gtk3" ? "desktop" : "qt";
    QVERIFY(!user.panels.isEmpty());
    for (const QString& panel : user.panels)
        QCOMPARE(panel, expected);
    for (const QString& title : user.titles)
        QCOMPARE(title, QStringLiteral("Save PDF As / PDF (*.pdf *.PDF)"));
    QCOMPARE(found, !destination.isEmpty());
    if (found)
        QCOMPARE(QByteArray::fromStdString(chosen),
                 QByteArray::fromStdString(out + "/") + destination);
    // The program only chooses a name: the files there are as they were, byte for byte.
    QCOMPARE(testsupport::readFile(keepme), pages);
    QCOMPARE(testsupport::readFile(source), std::string("%PDF the document"));
}

QTEST_MAIN(SavePanelsTest)
#include "tst_save_panels.moc"
