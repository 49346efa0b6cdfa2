// The installation check and the launch of the editor as a real child.
#include "app/SingleInstance.h"
#include "handoff/EditorRequest.h"
#include "support/TestSupport.h"

#include <QtTest>

#include <atomic>
#include <chrono>
#include <sys/stat.h>
#include <thread>

using testsupport::Sandbox;

// Checks the test for a usable editor and the launch of a real child process, whose result comes
// back to the caller as an EditorOutcome. The two stages end differently: a failed installation
// check terminates the program, while a launch leaves the termination count at 0 and the caller
// derives the exit status and the fate of the document from the outcome. Each test builds a
// Sandbox first and afterwards reads its counter and the scripted alerts. Alert answers, the
// editor path and the environment variables for the child therefore have to be in place before the
// call under test.
class HandoffTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The _data suffix ties this table to installationCheck(), which runs once for each of its
    // rows.
    void installationCheck_data();
    void installationCheck();
    void launchPassesOneByteExactArgumentAndWaits();
    void editorThatCannotStartIsReported();
    void secondLaunchIsAnsweredBusyWhileTheEditorRuns();
};

void HandoffTest::installationCheck_data()
{
    QTest::addColumn<QString>("editorKind");
    QTest::addColumn<bool>("installed");
    QTest::newRow("missing") << "missing" << false;
    QTest::newRow("a program") << "program" << true;
    // The link has to be followed: what counts is the program at its end, as the "dangling link"
    // row shows from the other side.
    QTest::newRow("a link to a program") << "link" << true;
    // Installed means runnable.
    QTest::newRow("a folder") << "folder" << false;
    QTest::newRow("a file without the run bit") << "no run bit" << false;
    QTest::newRow("a link to nothing") << "dangling link" << false;
}

void HandoffTest::installationCheck()
{
    QFETCH(QString, editorKind);
    QFETCH(bool, installed);
    Sandbox sandbox;
    // All kinds except "program" use this one path; for "missing" nothing is ever created there.
    platform::Path editor = sandbox.root() + "/editor";
    if (editorKind == "program") {
        editor = SAOP_RECORDER;
    } else if (editorKind == "link") {
        QVERIFY(::symlink(SAOP_RECORDER, editor.c_str()) == 0);
    } else if (editorKind == "dangling link") {
        QVERIFY(::symlink("nowhere", editor.c_str()) == 0);
    } else if (editorKind == "folder") {
        sandbox.makeDir("editor");
    } else if (editorKind == "no run bit") {
        // With mode 0644 nobody has the run bit, so the check is expected to fail even for root.
        sandbox.makeFile("editor", "#!/bin/sh\n");
        ::chmod(editor.c_str(), 0644);
    }
    handoff::setEditorPathForTesting(editor);
    // Queued for the failing rows alone, because a passing check raises no alert that could use it
    // up.
    if (!installed)
        platform::script().alertAnswers.push_back(platform::AlertAnswer::Accept);

    QCOMPARE(handoff::CheckEditorInstalled(), installed);

    // The termination is counted and control comes back, which is what lets the checks below run
    // at all.
    QCOMPARE(sandbox.terminations, installed ? 0 : 1);
    QCOMPARE(static_cast<int>(platform::script().alerts.size()), installed ? 0 : 1);
    if (!installed) {
        QCOMPARE(platform::terminationStatus(), 1);
        const platform::AlertRequest& alert = platform::script().alerts.front();
        QCOMPARE(alert.style, platform::AlertStyle::Warning);
        QCOMPARE(alert.acceptButton, QString("OK"));
        // An empty reject text means that the alert offers OK and no second choice.
        QCOMPARE(alert.rejectButton, QString());
        QCOMPARE(alert.messageText, QString("Error"));
        QCOMPARE(alert.informativeText,
                 QString("Save As Orlix PDF cannot be used, because Orlix PDF Editor is not "
                         "properly installed."));
    }
}

void HandoffTest::launchPassesOneByteExactArgumentAndWaits()
{
    Sandbox sandbox;
    const platform::Path record = sandbox.root() + "/record";
    ::setenv("SAOP_RECORD_FILE", record.c_str(), 1);
    // The recorder writes only after this pause: finding its file right after the launch
    // returns shows that the launch waited for it.
    ::setenv("SAOP_RECORD_SLEEP_MS", "300", 1);
    // One argument must arrive with its space, semicolons and non-UTF-8 bytes intact; any
    // splitting would raise the argument count checked below.
    const std::string request = "FromSaveAsOrlixPDF;source=/in/a b;c=d \xff\xfe.ps;exists=1";

    const handoff::EditorOutcome outcome = handoff::LaunchEditor(request);

    ::unsetenv("SAOP_RECORD_SLEEP_MS");
    ::unsetenv("SAOP_RECORD_FILE");
    // Read only after the variables are gone, since a failing check returns early and would pass
    // them on to the next test.
    const std::vector<std::string> args = testsupport::readRecordedArguments(record);
    QCOMPARE(args.size(), size_t(1));
    QCOMPARE(QByteArray::fromStdString(args.front()), QByteArray::fromStdString(request));
    // The recorder exits with a failing status: it has reported its own error, so no alert;
    // the caller is told, and decides what comes next.
    QVERIFY(outcome);
    // A true outcome says that the editor ran and ended, not that it succeeded: here it is true
    // with status 7, and the document still counts as not saved.
    QCOMPARE(outcome->kind, handoff::EditorEnd::Kind::Exited);
    QCOMPARE(handoff::ExitStatusFor(outcome), 7);
    QCOMPARE(handoff::DocumentEndFor(outcome), handoff::DocumentEnd::NotSaved);
    QCOMPARE(sandbox.terminations, 0);
    QVERIFY(platform::script().alerts.empty());
}

void HandoffTest::editorThatCannotStartIsReported()
{
    Sandbox sandbox;
    const platform::Path notAProgram = sandbox.makeFile("editor", "not a program");
    ::chmod(notAProgram.c_str(), 0644);
    // Only the missing run bit keeps the child from starting, as the file itself exists.
    handoff::setEditorPathForTesting(notAProgram);
    platform::script().alertAnswers.push_back(platform::AlertAnswer::Accept);

    const handoff::EditorOutcome outcome =
        handoff::LaunchEditor("FromSaveAsOrlixPDF", "/out/Report.pdf");

    QCOMPARE(static_cast<int>(platform::script().alerts.size()), 1);
    const platform::AlertRequest& alert = platform::script().alerts.front();
    QCOMPARE(alert.messageText, QString("The conversion to /out/Report.pdf did not finish."));
    QCOMPARE(alert.informativeText, QString("Orlix PDF Editor could not be started."));
    QCOMPARE(alert.style, platform::AlertStyle::Warning);
    // No child ever ran, so the outcome is false and carries a failure with a detail text.
    // ExitStatusFor then gives 1, where an editor that ran passes on its own status.
    QVERIFY(!outcome);
    QVERIFY(!outcome.failure().detail.empty());
    QCOMPARE(handoff::ExitStatusFor(outcome), 1);
    QCOMPARE(handoff::DocumentEndFor(outcome), handoff::DocumentEnd::NotSaved);
    QCOMPARE(sandbox.terminations, 0);
}

void HandoffTest::secondLaunchIsAnsweredBusyWhileTheEditorRuns()
{
    Sandbox sandbox;
    const platform::Path socket = app::InstanceSocketPath();
    app::AppDelegate delegate;
    app::InstanceServer server;
    QVERIFY(server.listen(socket));
    // The delegate is the context object, so the connection ends with whichever of the two objects
    // is destroyed first.
    connect(&server, &app::InstanceServer::eventsReceived, &delegate,
            [&delegate](const std::vector<app::FileEvent>& events) { delegate.deliver(events); });
    delegate.applicationOpenFile("/first.ps");

    // The editor runs until the second launch has had its answer and says so with a file.
    const platform::Path release = sandbox.root() + "/release";
    // Starts at -1, so a thread that never got as far as an answer cannot be mistaken for the
    // expected 0.
    std::atomic<int> handedOver = -1;
    // Runs beside the launch because each side waits for the other: LaunchEditor for the end of
    // the editor, the editor for the file written at the end of this thread. Started after the
    // launch, the thread would never get its turn.
    std::thread second([&] {
        for (int i = 0; i < 6000 && !handoff::EditorIsRunning(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // A generous timeout: an instance that did not answer at once would hold this up.
        handedOver = app::HandOverToRunningInstance(
                         socket, {{app::FileEvent::Kind::OpenFile, "/second.ps"}}, 60000)
                         ? 1
                         : 0;
        testsupport::writeFile(release, "done");
    });
    ::setenv("SAOP_EDITOR_MODE", "wait", 1);
    handoff::setEditorPathForTesting(SAOP_TEST_EDITOR);

    // The release path is passed as the destination both inside the request and as the argument of
    // its own.
    const handoff::EditorOutcome outcome = handoff::LaunchEditor(
        "FromSaveAsOrlixPDF;default-setting=/p.xml;source=/s;destination=" + release +
            ";exists=1;view-result=0",
        release);

    // The thread uses locals of this function by reference, so it must be joined before any check
    // that could return early.
    second.join();
    ::unsetenv("SAOP_EDITOR_MODE");
    // Busy: the second launch keeps its file and opens a dialog of its own.
    QCOMPARE(handedOver.load(), 0);
    QCOMPARE(*delegate.filePath(), platform::Path("/first.ps"));
    QVERIFY(!handoff::EditorIsRunning());
    // The editor ended normally, which makes the document count as saved; the program itself goes
    // on.
    QCOMPARE(handoff::DocumentEndFor(outcome), handoff::DocumentEnd::Saved);
    QCOMPARE(sandbox.terminations, 0);
}

QTEST_MAIN(HandoffTest)
#include "tst_handoff.moc"
