// Start-up: the command line as file events, the source path they leave, and the hand-over of a
// second launch's files to the running program.
#include "app/AppDelegate.h"
#include "app/CommandLine.h"
#include "app/SingleInstance.h"
#include "support/TestSupport.h"

#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using app::CommandLine;
using app::FileEvent;
using testsupport::Sandbox;
using Kind = FileEvent::Kind;

// Lets QTest::addColumn and QFETCH carry a list of events inside a QVariant. The macro specialises
// a Qt template, so it has to stand outside any namespace.
Q_DECLARE_METATYPE(std::vector<FileEvent>)

namespace {
// Puts a program name at index 0, as main() would receive it, so the parser's real arguments start
// at 1. The pointers borrow from args, which must stay unchanged until the call returns.
CommandLine parse(const std::vector<std::string>& args)
{
    std::vector<const char*> argv{"save-as-orlix-pdf"};
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    return app::ParseCommandLine(static_cast<int>(argv.size()), argv.data());
}

// Returns a bound, listening descriptor that the caller must close, or -1. bind() creates a file
// at path, and closing the descriptor does not remove it. The kernel completes up to a backlog's
// worth of connections even if nobody calls accept().
int listeningSocket(const std::string& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // Cuts a path that does not fit sun_path, so callers need a short one.
    std::snprintf(addr.sun_path, sizeof(addr.sun_path), "%s", path.c_str());
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || ::listen(fd, 4) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}
} // namespace

class ApplicationTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test pairs a slot with the one of the same name plus _data and runs it once for each row.
    void commandLine_data();
    void commandLine();
    void lastFileEventWins();
    void eventsSurviveTheSocketByteForByte();
    void secondLaunchHandsItsFileToTheRunningOne();
    void staleSocketDoesNotBlockTheNextStart();
    void silentRunningProgramIsNotWaitedFor();
    void anotherUserIsRefused();
    void programAnswersHelpVersionAndBadOptions_data();
    void programAnswersHelpVersionAndBadOptions();
};

void ApplicationTest::commandLine_data()
{
    // The columns are matched by name in QFETCH. The action travels as an int, so the enum needs
    // no metatype of its own.
    QTest::addColumn<std::vector<std::string>>("args");
    QTest::addColumn<int>("action");
    QTest::addColumn<std::vector<FileEvent>>("events");
    using A = CommandLine::Action;
    QTest::newRow("nothing") << std::vector<std::string>{} << int(A::Run)
                             << std::vector<FileEvent>{};
    QTest::newRow("one file") << std::vector<std::string>{"/in/Report.ps"} << int(A::Run)
                              << std::vector<FileEvent>{{Kind::OpenFile, "/in/Report.ps"}};
    // An option sets the kind of the argument right after it, and a bare argument is an OpenFile:
    // "a" stands alone, while --print claims "b".
    QTest::newRow("the four kinds, in order")
        << std::vector<std::string>{"a", "--print",           "b", "--open-temp",
                                    "c", "--open-without-ui", "d"}
        << int(A::Run)
        << std::vector<FileEvent>{{Kind::OpenFile, "a"},
                                  {Kind::PrintFile, "b"},
                                  {Kind::OpenTempFile, "c"},
                                  {Kind::OpenFileWithoutUI, "d"}};
    QTest::newRow("a file named like an option after --")
        << std::vector<std::string>{"--", "--print"} << int(A::Run)
        << std::vector<FileEvent>{{Kind::OpenFile, "--print"}};
    // The file named before --help stays in the events, although the action is no longer Run.
    QTest::newRow("help") << std::vector<std::string>{"x", "--help"} << int(A::Help)
                          << std::vector<FileEvent>{{Kind::OpenFile, "x"}};
    QTest::newRow("version") << std::vector<std::string>{"-v"} << int(A::Version)
                             << std::vector<FileEvent>{};
    QTest::newRow("unknown option")
        << std::vector<std::string>{"--frobnicate"} << int(A::Error) << std::vector<FileEvent>{};
    QTest::newRow("option without its file")
        << std::vector<std::string>{"--print"} << int(A::Error) << std::vector<FileEvent>{};
}

void ApplicationTest::commandLine()
{
    QFETCH(std::vector<std::string>, args);
    QFETCH(int, action);
    QFETCH(std::vector<FileEvent>, events);
    const CommandLine cl = parse(args);
    QCOMPARE(int(cl.action), action);
    QVERIFY(cl.events == events);
    // A message is there exactly when the action is Error.
    QCOMPARE(cl.message.empty(), action != int(CommandLine::Action::Error));
}

void ApplicationTest::lastFileEventWins()
{
    app::AppDelegate delegate;
    QVERIFY(!delegate.filePath().has_value());
    // Constructing the delegate is enough for shared() to return it.
    QCOMPARE(app::AppDelegate::shared(), &delegate);

    // Each kind replaces the path before it; none tests or touches the file.
    const std::string nonUtf8 = "/in/R\xe9sum\xe9\xff.ps";
    QVERIFY(delegate.applicationOpenFile("/in/a.ps"));
    QVERIFY(delegate.applicationPrintFile("/nowhere/b.ps"));
    QCOMPARE(*delegate.filePath(), std::string("/nowhere/b.ps"));
    QVERIFY(delegate.applicationOpenTempFile("/tmp/c.ps"));
    QVERIFY(delegate.applicationOpenFileWithoutUI(nonUtf8));
    QCOMPARE(*delegate.filePath(), nonUtf8);
    delegate.deliver({{Kind::PrintFile, "/x/1"}, {Kind::OpenTempFile, ""}});
    // The last event carried an empty path, which still counts: the optional now holds an empty
    // string, unlike the unset state at the start.
    QCOMPARE(*delegate.filePath(), std::string());
}

void ApplicationTest::eventsSurviveTheSocketByteForByte()
{
    // The second path holds a zero byte, so its length of 6 is given explicitly: '/', 'R', 0xe9,
    // 0xff, 0 and 'x'. Built from the bare literal it would end after four bytes.
    const std::vector<FileEvent> events{{Kind::OpenFile, "/a b;c=d.ps"},
                                        {Kind::PrintFile, std::string("/R\xe9\xff\0x", 6)},
                                        {Kind::OpenFileWithoutUI, ""}};
    const std::string wire = app::EncodeEvents(events);
    std::vector<FileEvent> decoded;
    bool complete = false;
    QVERIFY(app::DecodeEvents(wire, &decoded, &complete));
    QVERIFY(complete);
    QVERIFY(decoded == events);
    // Half a message waits for the rest; garbage is given up on.
    QVERIFY(!app::DecodeEvents(wire.substr(0, wire.size() / 2), &decoded, &complete));
    // Both failures return false, and only this flag tells them apart. It was true after the full
    // decode, so the call must have cleared it.
    QVERIFY(!complete);
    QVERIFY(!app::DecodeEvents("zzz", &decoded, &complete));
    QVERIFY(complete);
}

void ApplicationTest::secondLaunchHandsItsFileToTheRunningOne()
{
    Sandbox sandbox;
    const platform::Path socket = app::InstanceSocketPath();
    // The sandbox has to exist before the path is asked for, since the path lies under its root.
    QCOMPARE(platform::stringByDeletingLastPathComponent(socket), sandbox.root() + "/run");
    app::AppDelegate delegate;
    app::InstanceServer server;
    QVERIFY(server.listen(socket));
    // Wired before the launch, so that events arriving over the socket reach the delegate as they
    // would from the command line.
    connect(&server, &app::InstanceServer::eventsReceived, &delegate,
            [&delegate](const std::vector<FileEvent>& events) { delegate.deliver(events); });
    delegate.applicationOpenFile("/first.ps");

    // The real program, started a second time, must hand its file over and exit at once.
    const std::string second = "/in/second doc;x=1.ps";
    QProcess launch;
    // No socket path is passed, so the program must work out the same one itself. Of its two files
    // the last must win.
    launch.start(SAOP_PROGRAM, {"--open-temp", "/in/ignored.ps", QString::fromStdString(second)});
    // Keeps this thread's event loop turning while it waits, because the server lives here and
    // must answer the launched program. A blocking waitForFinished() would starve it.
    QTRY_VERIFY_WITH_TIMEOUT(launch.state() == QProcess::NotRunning, 10000);
    QCOMPARE(launch.exitStatus(), QProcess::NormalExit);
    QCOMPARE(launch.exitCode(), 0);
    QCOMPARE(*delegate.filePath(), second);
}

void ApplicationTest::staleSocketDoesNotBlockTheNextStart()
{
    Sandbox sandbox;
    const platform::Path socket = app::InstanceSocketPath();
    // A crashed run leaves its socket file behind with nobody listening.
    const int fd = listeningSocket(socket);
    QVERIFY(fd >= 0);
    ::close(fd);
    QVERIFY(platform::fileExistsAtPath(socket));

    // The file exists but the connection is refused, so the hand-over must report failure and
    // leave the caller to start normally.
    QVERIFY(!app::HandOverToRunningInstance(socket, {{Kind::OpenFile, "/x"}}));
    app::InstanceServer server;
    // A plain bind() fails on a path that already exists, so listen() has to get past the leftover
    // file.
    QVERIFY(server.listen(socket));
}

void ApplicationTest::silentRunningProgramIsNotWaitedFor()
{
    Sandbox sandbox;
    const platform::Path socket = app::InstanceSocketPath();
    // Connections are queued by the kernel but never answered, as by a program stuck in a wait.
    const int fd = listeningSocket(socket);
    QVERIFY(fd >= 0);
    // Connecting succeeds through the backlog, but no reply comes. The last argument limits the
    // wait, and running out of it counts as not handed over.
    QVERIFY(!app::HandOverToRunningInstance(socket, {{Kind::OpenFile, "/x"}}, 200));
    ::close(fd);
}

void ApplicationTest::anotherUserIsRefused()
{
    // Only root can switch the child to another user id.
    if (::geteuid() != 0)
        QSKIP("needs root to connect as another user");
    Sandbox sandbox;
    // A folder anyone may enter, so that only the peer check stands in the way.
    const platform::Path dir = sandbox.makeDir("shared");
    ::chmod(sandbox.root().c_str(), 0755);
    ::chmod(dir.c_str(), 0777);
    const platform::Path path = dir + "/socket";
    const int server = listeningSocket(path);
    QVERIFY(server >= 0);
    ::chmod(path.c_str(), 0777);

    // The child leaves through _exit() alone, so it runs neither the sandbox's destructor nor Qt
    // Test's own clean-up. After connecting it sleeps, which keeps its end open while the parent
    // examines the peer.
    const pid_t child = ::fork();
    if (child == 0) {
        // The group goes first: once the user id is given up, the process may no longer change its
        // group.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof(addr.sun_path), "%s", path.c_str());
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0)
            ::_exit(3);
        ::sleep(5);
        ::_exit(0);
    }
    const int peer = ::accept(server, nullptr, nullptr);
    QVERIFY(peer >= 0);
    // Kept in a variable and verified only after the clean-up, because a failing QVERIFY returns
    // at once and would leave the child and the sockets behind.
    const bool sameUser = app::PeerIsSameUser(peer);
    ::close(peer);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(server);
    QVERIFY(!sameUser);

    // The counter-check: both ends of this pair belong to this process, so a check that refused
    // everybody would fail here.
    int pair[2];
    QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    QVERIFY(app::PeerIsSameUser(pair[0]));
    ::close(pair[0]);
    ::close(pair[1]);
}

void ApplicationTest::programAnswersHelpVersionAndBadOptions_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("stdoutHas");
    QTest::addColumn<QString>("stderrHas");
    QTest::newRow("help") << QStringList{"--help"} << 0 << "Usage: save-as-orlix-pdf"
                          << "";
    // The version macro must be a string literal, as it is joined to the text before it at compile
    // time.
    QTest::newRow("version") << QStringList{"--version"} << 0 << "Save As Orlix PDF " SAOP_VERSION
                             << "";
    QTest::newRow("unknown option") << QStringList{"--bogus"} << 2 << ""
                                    << "unknown option --bogus";
}

void ApplicationTest::programAnswersHelpVersionAndBadOptions()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, stdoutHas);
    QFETCH(QString, stderrHas);
    QProcess program;
    program.start(SAOP_PROGRAM, args);
    // Blocking is fine here, unlike in the hand-over test, since these runs need nothing from this
    // process.
    QVERIFY(program.waitForFinished(10000));
    QCOMPARE(program.exitCode(), exitCode);
    // Each output has only to contain the expected text, so the wording around it may change
    // freely.
    QVERIFY(QString::fromUtf8(program.readAllStandardOutput()).contains(stdoutHas));
    QVERIFY(QString::fromUtf8(program.readAllStandardError()).contains(stderrHas));
}

QTEST_MAIN(ApplicationTest)
#include "tst_application.moc"
