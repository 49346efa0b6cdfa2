// The request string, the installation check and the launch of the editor as a real child.
#include "app/SingleInstance.h"
#include "handoff/EditorRequest.h"
#include "support/TestSupport.h"

#include <QtTest>

#include <atomic>
#include <chrono>
#include <sys/stat.h>
#include <thread>

using testsupport::Sandbox;

// Checks the way from the user's choices to the editor in three stages: the text of the request,
// the test for a usable editor, and launches that start a real child process. The tests that go
// beyond the text build a Sandbox first, then read its termination count and the scripted alerts
// to see what the called code did. A termination is only counted, so the test runs on after it.
// Settings for the child travel in environment variables, which are set before the launch and
// removed before the results are checked.
class HandoffTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // QtTest pairs a slot with its table by the _data suffix and runs request() once for each row,
    // so the two names have to change together.
    void request_data();
    void request();
    void installationCheck_data();
    void installationCheck();
    void launchPassesOneByteExactArgumentAndWaits();
    void editorThatCannotStartIsReported();
    void secondLaunchIsAnsweredBusyWhileTheEditorRuns();
};

void HandoffTest::request_data()
{
    // QFETCH looks a column up by this name and expects exactly this type, so a change here has to
    // be repeated in request().
    QTest::addColumn<QByteArray>("preset");
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QByteArray>("destination");
    QTest::addColumn<int>("policy");
    QTest::addColumn<int>("viewState");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("the documented example")
        << QByteArray("/Applications/Example.app/Contents/Resources/Standard.xml")
        << QByteArray("/tmp/Report.pdf") << QByteArray("/Users/u/Documents/Report.pdf") << 2 << 1
        << QByteArray("FromSaveAsOrlixPDF;default-setting=/Applications/Example.app/Contents/"
                      "Resources/Standard.xml;source=/tmp/Report.pdf;destination=/Users/u/"
                      "Documents/Report.pdf;exists=3;view-result=1");
    // The digits are written out, so the table does not repeat the arithmetic it checks: policy 0
    // expects exists=1, policy 4 expects exists=5.
    const char* const exists[] = {"1", "2", "3", "4", "5"};
    for (int policy = 0; policy < 5; ++policy) {
        QTest::addRow("policy %d", policy)
            << QByteArray("/p.xml") << QByteArray("/s") << QByteArray("/d") << policy << 0
            << (QByteArray("FromSaveAsOrlixPDF;default-setting=/p.xml;source=/s;destination=/d;"
                           "exists=") +
                exists[policy] + ";view-result=0");
    }
    // An index of -1 follows the same step of one as the real policies and gives exists=0; the key
    // is still present.
    QTest::newRow("no policy selected")
        << QByteArray("/p.xml") << QByteArray("/s") << QByteArray("/d") << -1 << 1
        << QByteArray("FromSaveAsOrlixPDF;default-setting=/p.xml;source=/s;destination=/d;exists=0;"
                      "view-result=1");
    // State 2 must not be passed through as a number: it gives view-result=0, while state 1 in the
    // other rows gives 1.
    QTest::newRow("a check box state other than on")
        << QByteArray("/p.xml") << QByteArray("/s") << QByteArray("/d") << 0 << 2
        << QByteArray("FromSaveAsOrlixPDF;default-setting=/p.xml;source=/s;destination=/d;exists=1;"
                      "view-result=0");
    // Values go in without quoting or escaping. The destination contributes its own
    // ";exists=9.pdf", and the key built from policy 1 follows it as ";exists=2".
    QTest::newRow("spaces, semicolons and equals signs stay as they are")
        << QByteArray("/my presets/a;b=c.xml") << QByteArray("/in/x=1; y.ps")
        << QByteArray("/out dir/;exists=9.pdf") << 1 << 1
        << QByteArray("FromSaveAsOrlixPDF;default-setting=/my presets/a;b=c.xml;source=/in/x=1; "
                      "y.ps;destination=/out dir/;exists=9.pdf;exists=2;view-result=1");
    // The byte 0xff occurs nowhere in valid UTF-8, so a detour through QString would change these
    // names. In the literals, a hex escape runs on for as long as hex digits follow; it ends here
    // because "s", the backslash and "." are none.
    QTest::newRow("bytes that are not UTF-8")
        << QByteArray("/p.xml") << QByteArray("/in/R\xe9sum\xe9\xff.ps")
        << QByteArray("/out/R\xe9sum\xe9\xff.pdf") << 0 << 1
        << QByteArray("FromSaveAsOrlixPDF;default-setting=/p.xml;source=/in/R\xe9sum\xe9\xff.ps;"
                      "destination=/out/R\xe9sum\xe9\xff.pdf;exists=1;view-result=1");
}

void HandoffTest::request()
{
    QFETCH(QByteArray, preset);
    QFETCH(QByteArray, source);
    QFETCH(QByteArray, destination);
    QFETCH(int, policy);
    QFETCH(int, viewState);
    QFETCH(QByteArray, expected);
    const std::string request = handoff::BuildRequest(preset.toStdString(), source.toStdString(),
                                                      destination.toStdString(), policy, viewState);
    // Compared as QByteArray, so that QtTest can print both sides when they differ.
    QCOMPARE(QByteArray::fromStdString(request), expected);
}

void HandoffTest::installationCheck_data()
{
    QTest::addColumn<QString>("editorKind");
    QTest::addColumn<bool>("installed");
    QTest::newRow("missing") << "missing" << false;
    QTest::newRow("a program") << "program" << true;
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
    // The "missing" row matches none of the branches below and keeps this path, at which nothing
    // has been created.
    platform::Path editor = sandbox.root() + "/editor";
    if (editorKind == "program") {
        editor = SAOP_RECORDER;
    } else if (editorKind == "link") {
        QVERIFY(::symlink(SAOP_RECORDER, editor.c_str()) == 0);
    } else if (editorKind == "dangling link") {
        // A relative target is resolved from the folder of the link, and the sandbox root has no
        // entry of that name.
        QVERIFY(::symlink("nowhere", editor.c_str()) == 0);
    } else if (editorKind == "folder") {
        sandbox.makeDir("editor");
    } else if (editorKind == "no run bit") {
        // The content is a valid script header, so the missing run bit is all that stands against
        // this file.
        sandbox.makeFile("editor", "#!/bin/sh\n");
        ::chmod(editor.c_str(), 0644);
    }
    handoff::setEditorPathForTesting(editor);
    // The answer has to be queued before the check runs, since the alert is raised and answered
    // inside that call.
    if (!installed)
        platform::script().alertAnswers.push_back(platform::NSAlertFirstButtonReturn);

    QCOMPARE(handoff::CheckEditorInstalled(), installed);

    // A failed check both warns and ends the program, once each; a passed one does neither.
    QCOMPARE(sandbox.terminations, installed ? 0 : 1);
    QCOMPARE(static_cast<int>(platform::script().alerts.size()), installed ? 0 : 1);
    if (!installed) {
        QCOMPARE(platform::terminationStatus(), 1);
        // Taking the front is valid because the count above was just compared with 1, and a
        // failing QCOMPARE leaves the function.
        const platform::AlertRequest& alert = platform::script().alerts.front();
        QCOMPARE(alert.style, platform::AlertStyle::Warning);
        QCOMPARE(alert.buttons, QStringList{"OK"});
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
    // The space would split the argument if a shell took part, the semicolon would end a command
    // there, and the last two bytes are not UTF-8.
    const std::string request = "FromSaveAsOrlixPDF;source=/in/a b;c=d \xff\xfe.ps;exists=1";

    handoff::LaunchEditor(request);

    ::unsetenv("SAOP_RECORD_SLEEP_MS");
    ::unsetenv("SAOP_RECORD_FILE");
    // The variables are already removed at this point: a failing check returns at once and would
    // otherwise leave them set for the tests that follow.
    const std::vector<std::string> args = testsupport::readRecordedArguments(record);
    QCOMPARE(args.size(), size_t(1));
    QCOMPARE(QByteArray::fromStdString(args.front()), QByteArray::fromStdString(request));
    // The recorder exits with a failing status: it has reported its own error, so no alert,
    // and the program ends once, passing that status on.
    QCOMPARE(sandbox.terminations, 1);
    QCOMPARE(platform::terminationStatus(), 7);
    QVERIFY(platform::script().alerts.empty());
}

void HandoffTest::editorThatCannotStartIsReported()
{
    Sandbox sandbox;
    // The file exists but has no run bit, so the failure comes from starting it and not from a
    // path that leads nowhere.
    const platform::Path notAProgram = sandbox.makeFile("editor", "not a program");
    ::chmod(notAProgram.c_str(), 0644);
    handoff::setEditorPathForTesting(notAProgram);
    platform::script().alertAnswers.push_back(platform::NSAlertFirstButtonReturn);

    // The second argument is the destination, which the alert is expected to name.
    handoff::LaunchEditor("FromSaveAsOrlixPDF", "/out/Report.pdf");

    QCOMPARE(static_cast<int>(platform::script().alerts.size()), 1);
    const platform::AlertRequest& alert = platform::script().alerts.front();
    QCOMPARE(alert.messageText, QString("The conversion to /out/Report.pdf did not finish."));
    QCOMPARE(alert.informativeText, QString("Orlix PDF Editor could not be started."));
    QCOMPARE(alert.style, platform::AlertStyle::Warning);
    // No child ran that could supply a status, so the program ends with its own status 1.
    QCOMPARE(sandbox.terminations, 1);
    QCOMPARE(platform::terminationStatus(), 1);
}

void HandoffTest::secondLaunchIsAnsweredBusyWhileTheEditorRuns()
{
    Sandbox sandbox;
    const platform::Path socket = app::InstanceSocketPath();
    app::AppDelegate delegate;
    app::InstanceServer server;
    QVERIFY(server.listen(socket));
    connect(&server, &app::InstanceServer::eventsReceived, &delegate,
            [&delegate](const std::vector<app::FileEvent>& events) { delegate.deliver(events); });
    // Gives this instance a document of its own, which the second launch must not replace.
    delegate.applicationOpenFile("/first.ps");

    // The editor runs until the second launch has had its answer and says so with a file.
    const platform::Path release = sandbox.root() + "/release";
    // Holds -1 until the thread has an answer, then 1 if the file was handed over and 0 if it was
    // not.
    std::atomic<int> handedOver = -1;
    // The second launch needs its own thread because LaunchEditor returns only when the editor has
    // ended, and the editor waits for the file written here. The polling gives up after 6000 steps
    // of 10 ms, about a minute. The file is written whatever the answer was, so a wrong answer
    // shows up as a failed check and not as a hang.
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

    // The destination doubles as the signal: it is the path of the file the thread writes.
    handoff::LaunchEditor("FromSaveAsOrlixPDF;default-setting=/p.xml;source=/s;destination=" +
                              release + ";exists=1;view-result=0",
                          release);

    // No check may stand between the start of the thread and this join. A failing one would return
    // and destroy a thread that is still joinable, which ends the whole test program.
    second.join();
    ::unsetenv("SAOP_EDITOR_MODE");
    // Busy: the second launch keeps its file and opens a dialog of its own.
    QCOMPARE(handedOver.load(), 0);
    // Still the first document: the refused file has not reached the delegate.
    QCOMPARE(*delegate.filePath(), platform::Path("/first.ps"));
    QVERIFY(!handoff::EditorIsRunning());
    QCOMPARE(sandbox.terminations, 1);
    QCOMPARE(platform::terminationStatus(), 0);
}

// Supplies main(), which runs the private slots in order of declaration. The include below it
// brings in the moc output, needed because a Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(HandoffTest)
#include "tst_handoff.moc"
