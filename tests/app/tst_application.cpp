// Start-up: the command line as file events, the source path they leave, and the hand-over of a
// second launch's files to the running program.
#include "app/AppDelegate.h"
#include "app/CommandLine.h"
#include "app/SingleInstance.h"
#include "files/UniqueFd.h"
#include "support/TestSupport.h"

#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using app::CommandLine;
using app::FileEvent;
using platform::Path;
using testsupport::Sandbox;
using Kind = FileEvent::Kind;

// Lets a vector of events sit in a QVariant, which is how the "events" column passes through
// addColumn and QFETCH.
Q_DECLARE_METATYPE(std::vector<FileEvent>)

namespace {
// Puts a program name at index 0, so the arguments under test start at 1 as in a real launch. The
// pointers borrow from `args` and the array has no closing null, so only the passed count marks
// its end.
CommandLine parse(const std::vector<std::string>& args)
{
    std::vector<const char*> argv{"save-as-orlix-pdf"};
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    return app::ParseCommandLine(static_cast<int>(argv.size()), argv.data());
}

// A bare listener that never accepts: the kernel queues connections to it, but nobody reads or
// answers them. Comes back empty when bind or listen fails, so callers check it first.
files::UniqueFd listeningSocket(const std::string& path)
{
    files::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM, 0));
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof(addr.sun_path), "%s", path.c_str());
    // bind creates the socket file and fails if anything already has that name, so `path` must be
    // free.
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
        ::listen(fd.get(), 4) != 0)
        return {};
    return fd;
}

files::UniqueFd connectTo(const std::string& path)
{
    files::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof(addr.sun_path), "%s", path.c_str());
    // On Linux the send timeout also bounds a blocking connect, which waits while a Unix
    // listener's queue is full. A stalled listener then costs ten seconds instead of hanging the
    // test.
    const timeval limit{10, 0};
    ::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
    if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0)
        return {};
    return fd;
}

// The launches wait at a FIFO, each in its own shell, and start the program together once both
// have it open.
void launchTogether(const Path& gate, const std::vector<std::unique_ptr<QProcess>>& launches,
                    const std::vector<std::string>& files)
{
    // A failed check in here returns from this helper only, so the caller has to ask
    // QTest::currentTestFailed() before it goes on.
    QCOMPARE(::mkfifo(gate.c_str(), 0600), 0);
    // Open for writing too, so that no shell's open blocks, whenever it comes.
    files::UniqueFd fd(::open(gate.c_str(), O_RDWR | O_CLOEXEC));
    QVERIFY(fd);
    for (size_t i = 0; i < launches.size(); ++i) {
        // After -c and the script, the first argument becomes $0, the gate, and the rest "$@", the
        // program and its file. exec keeps the process id, so this QProcess then watches and kills
        // the program itself, not a shell around it.
        launches[i]->start("/bin/sh",
                           {"-c", "read go < \"$0\"; exec \"$@\"", QString::fromStdString(gate),
                            SAOP_PROGRAM, QString::fromStdString(files[i])});
        QVERIFY(launches[i]->waitForStarted());
    }
    // While a shell sits in `read`, its descriptor 0 is the FIFO, and the link in /proc names it.
    // readlink adds no closing null, so the text is cut to the returned length.
    const auto waiting = [&gate](const QProcess& launch) {
        char target[4096] = {};
        const std::string fd0 = "/proc/" + std::to_string(launch.processId()) + "/fd/0";
        const ssize_t n = ::readlink(fd0.c_str(), target, sizeof(target) - 1);
        return n > 0 && std::string(target, static_cast<size_t>(n)) == gate;
    };
    // Both shells must hold the FIFO before anything is written. One that came after the
    // descriptor below was closed and the name removed would find no gate to read from.
    for (const auto& launch : launches)
        QTRY_VERIFY_WITH_TIMEOUT(waiting(*launch), 20000);
    // One newline for each launch: `read` takes a single line from the pipe, so two launches need
    // two bytes to get going.
    const std::string go(launches.size(), '\n');
    QCOMPARE(::write(fd.get(), go.data(), launches.size()), ssize_t(launches.size()));
    fd.reset();
    ::unlink(gate.c_str());
}

// A listening holder takes an empty hand-over; anything else does not.
bool holderListens()
{
    return app::TryHandOver(app::InstanceSocketPath(), {}) == app::HandOver::Taken;
}

// Waiting after the kill makes sure the process is gone, and its lock and listening descriptor
// with it, before the caller starts or checks anything else.
void endProcess(QProcess& process)
{
    process.kill();
    process.waitForFinished(10000);
}
} // namespace

// Qt Test runs these slots in the order declared, and a slot ending in _data fills the table for
// the one it is named after. All share one process, so what a slot changes there lasts: the
// descriptor limit raised in listenerOutlivesRunningOutOfDescriptors stays raised for the slots
// after it.
class ApplicationTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void commandLine_data();
    void commandLine();
    void lastFileEventWins();
    void eventsSurviveTheSocketByteForByte();
    void secondLaunchHandsItsFileToTheRunningOne();
    void staleSocketDoesNotBlockTheNextStart();
    void silentRunningProgramIsNotWaitedFor();
    void anotherUserIsRefused();
    void launchesAtTheSameInstantMakeOneDialog();
    void killedHolderIsReplacedByTheNextLaunch();
    void launchThatCannotHandOverLeavesTheSocketAlone();
    void listenerOutlivesRunningOutOfDescriptors();
    void fallbackFolderMustBePrivate_data();
    void fallbackFolderMustBePrivate();
    void programAnswersHelpVersionAndBadOptions_data();
    void programAnswersHelpVersionAndBadOptions();
};

void ApplicationTest::commandLine_data()
{
    QTest::addColumn<std::vector<std::string>>("args");
    QTest::addColumn<int>("action");
    QTest::addColumn<std::vector<FileEvent>>("events");
    using A = CommandLine::Action;
    QTest::newRow("nothing") << std::vector<std::string>{} << int(A::Run)
                             << std::vector<FileEvent>{};
    QTest::newRow("one file") << std::vector<std::string>{"/in/Report.ps"} << int(A::Run)
                              << std::vector<FileEvent>{{Kind::OpenFile, "/in/Report.ps"}};
    // An option gives its kind to the argument right after it, and a path with no option before it
    // is a plain open. The order of the events must follow the command line, because the last one
    // decides the path.
    QTest::newRow("the four kinds, in order")
        << std::vector<std::string>{"a", "--print",           "b", "--open-temp",
                                    "c", "--open-without-ui", "d"}
        << int(A::Run)
        << std::vector<FileEvent>{{Kind::OpenFile, "a"},
                                  {Kind::PrintFile, "b"},
                                  {Kind::OpenTempFile, "c"},
                                  {Kind::OpenFileWithoutUI, "d"}};
    // After "--" nothing is an option any more, so "--print" becomes a path to open.
    QTest::newRow("a file named like an option after --")
        << std::vector<std::string>{"--", "--print"} << int(A::Run)
        << std::vector<FileEvent>{{Kind::OpenFile, "--print"}};
    // Files read before --help stay in the events, although the action is no longer Run.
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
    // A message must be there exactly when the action is Error. For --frobnicate both sides are
    // false, for -v both are true.
    QCOMPARE(cl.message.empty(), action != int(CommandLine::Action::Error));
}

void ApplicationTest::lastFileEventWins()
{
    app::AppDelegate delegate;
    // No event yet is an empty optional, which differs from the empty path the last check of this
    // test expects.
    QVERIFY(!delegate.filePath().has_value());

    // Each kind replaces the path before it; none tests or touches the file.
    const std::string nonUtf8 = "/in/R\xe9sum\xe9\xff.ps";
    QVERIFY(delegate.applicationOpenFile("/in/a.ps"));
    QVERIFY(delegate.applicationPrintFile("/nowhere/b.ps"));
    QCOMPARE(*delegate.filePath(), std::string("/nowhere/b.ps"));
    QVERIFY(delegate.applicationOpenFile("/tmp/c.ps"));
    QVERIFY(delegate.applicationOpenFile(nonUtf8));
    // The bytes e9 and ff do not form valid UTF-8 here, so a detour through QString would have
    // changed them.
    QCOMPARE(*delegate.filePath(), nonUtf8);
    // Events are applied in order: "/x/1" is held first, then replaced by the empty path, which
    // counts as a path like any other.
    delegate.deliver({{Kind::PrintFile, "/x/1"}, {Kind::OpenTempFile, ""}});
    QCOMPARE(*delegate.filePath(), std::string());
}

void ApplicationTest::eventsSurviveTheSocketByteForByte()
{
    // The second path has a null byte inside, so its length of 6 is given outright; without it the
    // string would end after four bytes. An empty path has to survive too.
    const std::vector<FileEvent> events{{Kind::OpenFile, "/a b;c=d.ps"},
                                        {Kind::PrintFile, std::string("/R\xe9\xff\0x", 6)},
                                        {Kind::OpenFileWithoutUI, ""}};
    const std::string wire = app::EncodeEvents(events);
    std::vector<FileEvent> decoded;
    bool complete = false;
    // The result and `complete` together tell three cases apart: true and complete is a whole
    // message, false and incomplete means read more, false and complete means give up. The flag
    // has to go from true to false and back to true below, so a call that left it untouched would
    // be caught.
    QVERIFY(app::DecodeEvents(wire, &decoded, &complete));
    QVERIFY(complete);
    QVERIFY(decoded == events);
    // Half a message waits for the rest; garbage is given up on.
    QVERIFY(!app::DecodeEvents(wire.substr(0, wire.size() / 2), &decoded, &complete));
    QVERIFY(!complete);
    QVERIFY(!app::DecodeEvents("zzz", &decoded, &complete));
    QVERIFY(complete);
}

void ApplicationTest::secondLaunchHandsItsFileToTheRunningOne()
{
    Sandbox sandbox;
    const platform::Path socket = app::InstanceSocketPath();
    // Makes sure the socket lies in the sandbox, so the test cannot reach a program the user
    // really has running.
    QCOMPARE(files::FolderOf(socket), sandbox.root() + "/run");
    app::InstanceLock lock;
    // This process plays the running program. It has to hold the lock and listen before the launch
    // starts, or the launch would find nobody to hand its file to.
    QVERIFY(lock.tryClaim(app::FindInstanceFolder().lockPath()));
    app::AppDelegate delegate;
    app::InstanceServer server;
    QVERIFY(server.listen(socket));
    connect(&server, &app::InstanceServer::eventsReceived, &delegate,
            [&delegate](const std::vector<FileEvent>& events) { delegate.deliver(events); });
    delegate.applicationOpenFile("/first.ps");

    // The real program, started a second time, must hand its file over and exit at once.
    const std::string second = "/in/second doc;x=1.ps";
    QProcess launch;
    // Two files go over, and only the second may remain. Its name holds a space, ";" and "=",
    // which must arrive unchanged.
    launch.start(SAOP_PROGRAM, {"--open-temp", "/in/ignored.ps", QString::fromStdString(second)});
    // The server answering this launch lives in this same thread, so the wait has to keep the
    // event loop turning. waitForFinished would block it, and the launch would get no reply.
    QTRY_VERIFY_WITH_TIMEOUT(launch.state() == QProcess::NotRunning, 10000);
    QCOMPARE(launch.exitStatus(), QProcess::NormalExit);
    QCOMPARE(launch.exitCode(), 0);
    // Compared without another wait: by the time the launch has exited, its file must already be
    // delivered.
    QCOMPARE(*delegate.filePath(), second);
}

void ApplicationTest::staleSocketDoesNotBlockTheNextStart()
{
    Sandbox sandbox;
    const platform::Path socket = app::InstanceSocketPath();
    // A crashed run leaves its socket file behind with nobody listening.
    files::UniqueFd fd = listeningSocket(socket);
    QVERIFY(fd);
    // Closing the descriptor ends the listening but does not remove the file, which is just the
    // state a crash leaves.
    fd.reset();
    QVERIFY(platform::fileExistsAtPath(socket));

    // The hand-over has to report failure here, since connecting to a file without a listener is
    // refused. The listen below must then cope with the leftover file, on which a plain bind would
    // fail.
    QVERIFY(!app::HandOverToRunningInstance(socket, {{Kind::OpenFile, "/x"}}));
    app::InstanceServer server;
    QVERIFY(server.listen(socket));
}

void ApplicationTest::silentRunningProgramIsNotWaitedFor()
{
    Sandbox sandbox;
    const platform::Path socket = app::InstanceSocketPath();
    // Connections are queued by the kernel but never answered, as by a program stuck in a wait.
    const files::UniqueFd fd = listeningSocket(socket);
    QVERIFY(fd);
    // Unlike with a stale socket, the connection itself succeeds here, so the failure has to come
    // from the missing answer.
    QVERIFY(!app::HandOverToRunningInstance(socket, {{Kind::OpenFile, "/x"}}, 200));
}

void ApplicationTest::anotherUserIsRefused()
{
    if (::geteuid() != 0)
        QSKIP("needs root to connect as another user");
    Sandbox sandbox;
    // A folder anyone may enter, so that only the peer check stands in the way.
    const platform::Path dir = sandbox.makeDir("shared");
    ::chmod(sandbox.root().c_str(), 0755);
    ::chmod(dir.c_str(), 0777);
    const platform::Path path = dir + "/socket";
    files::UniqueFd server = listeningSocket(path);
    QVERIFY(server);
    ::chmod(path.c_str(), 0777);

    // The child connects as another user and stays connected while the parent checks it. It leaves
    // through _exit on every path, so that it never runs the parent's remaining test code or exit
    // handlers.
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
    files::UniqueFd peer(::accept(server.get(), nullptr, nullptr));
    QVERIFY(peer);
    // The answer is kept and checked only after the child is killed and reaped, because a failing
    // QVERIFY returns at once and would leave the child behind.
    const bool sameUser = app::PeerIsSameUser(peer.get());
    peer.reset();
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    server.reset();
    QVERIFY(!sameUser);

    // The opposite case: both ends of a socket pair belong to this process, so a check that
    // refused everyone would fail here.
    int pair[2];
    QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    const files::UniqueFd one(pair[0]);
    const files::UniqueFd other(pair[1]);
    QVERIFY(app::PeerIsSameUser(one.get()));
}

// An empty expected text matches any output, since every string contains the empty one. Those
// columns therefore do not demand a silent stream.
void ApplicationTest::programAnswersHelpVersionAndBadOptions_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("stdoutHas");
    QTest::addColumn<QString>("stderrHas");
    QTest::newRow("help") << QStringList{"--help"} << 0 << "Usage: save-as-orlix-pdf"
                          << "";
    // A Linux build says what it does there: its own converter, not the editor it stands for.
    QTest::newRow("help names the converter")
        << QStringList{"--help"} << 0 << "then hands the work to save-as-orlix-pdf-convert."
        << "";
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
    QVERIFY(program.waitForFinished(10000));
    QCOMPARE(program.exitCode(), exitCode);
    QVERIFY(QString::fromUtf8(program.readAllStandardOutput()).contains(stdoutHas));
    QVERIFY(QString::fromUtf8(program.readAllStandardError()).contains(stderrHas));
}

void ApplicationTest::launchesAtTheSameInstantMakeOneDialog()
{
    Sandbox sandbox;
    // A race shows only now and then, so the start is repeated. The rounds share one sandbox, and
    // each ends by killing the holder, so later rounds can also meet the socket file left by the
    // one before.
    for (int round = 0; round < 20; ++round) {
        std::vector<std::unique_ptr<QProcess>> launches;
        launches.push_back(std::make_unique<QProcess>());
        launches.push_back(std::make_unique<QProcess>());
        launchTogether(sandbox.root() + "/gate", launches, {"/in/a.ps", "/in/b.ps"});
        if (QTest::currentTestFailed())
            return;
        // The one that handed its file over ends by itself; the one with the dialog does not.
        const auto ended = [&] {
            return launches[0]->state() == QProcess::NotRunning ||
                   launches[1]->state() == QProcess::NotRunning;
        };
        QTRY_VERIFY_WITH_TIMEOUT(ended(), 20000);
        // Had both launches ended, the first would be taken as the one that handed over, and the
        // check that the other is still running would fail.
        QProcess& handedOver =
            launches[0]->state() == QProcess::NotRunning ? *launches[0] : *launches[1];
        QProcess& dialog = &handedOver == launches[0].get() ? *launches[1] : *launches[0];
        QCOMPARE(handedOver.exitStatus(), QProcess::NormalExit);
        QCOMPARE(handedOver.exitCode(), 0);
        // The survivor must answer a hand-over as well as be alive, so a launch that merely kept
        // running without listening does not pass.
        QTRY_VERIFY_WITH_TIMEOUT(holderListens(), 20000);
        QCOMPARE(dialog.state(), QProcess::Running);
        endProcess(dialog);
    }
}

void ApplicationTest::killedHolderIsReplacedByTheNextLaunch()
{
    Sandbox sandbox;
    QProcess first;
    first.start(SAOP_PROGRAM, {"/in/a.ps"});
    // Killing it before it listens would leave no socket file, and the rest of the test would
    // prove nothing.
    QTRY_VERIFY_WITH_TIMEOUT(holderListens(), 20000);
    ::kill(static_cast<pid_t>(first.processId()), SIGKILL);
    // The listening descriptor closes with the process, so the checks on the leftover socket have
    // to wait for its end.
    QVERIFY(first.waitForFinished(10000));
    // Its socket file stays behind, with nobody listening.
    QVERIFY(platform::fileExistsAtPath(app::InstanceSocketPath()));
    QVERIFY(!holderListens());

    QProcess second;
    second.start(SAOP_PROGRAM, {"/in/b.ps"});
    QTRY_VERIFY_WITH_TIMEOUT(holderListens(), 20000);
    QCOMPARE(second.state(), QProcess::Running);
    endProcess(second);
}

void ApplicationTest::launchThatCannotHandOverLeavesTheSocketAlone()
{
    Sandbox sandbox;
    const app::InstanceFolder folder = app::FindInstanceFolder();
    app::InstanceLock lock;
    // With the lock held here, the launch below cannot become the holder, and the silent socket
    // keeps it from handing over. It then has to open a dialog of its own.
    QVERIFY(lock.tryClaim(folder.lockPath()));
    // A holder that never answers, as one stuck in a long wait would.
    const files::UniqueFd fd = listeningSocket(folder.socketPath());
    QVERIFY(fd);
    struct stat before
    {
    };
    QCOMPARE(::lstat(folder.socketPath().c_str(), &before), 0);

    QProcess launch;
    launch.start(SAOP_PROGRAM, {"/in/a.ps"});
    QByteArray err;
    // Each read returns only what arrived since the last one, so the text is gathered across
    // polls; the phrase may come in pieces.
    QTRY_VERIFY_WITH_TIMEOUT((err += launch.readAllStandardError()).contains("opening another"),
                             20000);
    QCOMPARE(launch.state(), QProcess::Running);
    endProcess(launch);
    struct stat after
    {
    };
    QCOMPARE(::lstat(folder.socketPath().c_str(), &after), 0);
    // Removing the socket and binding again would make a new file, so the inode is compared as
    // well as the path still being there.
    QCOMPARE(after.st_ino, before.st_ino);
}

void ApplicationTest::listenerOutlivesRunningOutOfDescriptors()
{
    constexpr int kIdle = 1100;
    rlimit own{};
    ::getrlimit(RLIMIT_NOFILE, &own);
    // Raising the hard limit takes privilege, so an ordinary user with too low a limit skips the
    // test.
    if (own.rlim_max < kIdle + 100 && ::geteuid() != 0)
        QSKIP("cannot hold enough descriptors here");
    own.rlim_max = std::max<rlim_t>(own.rlim_max, kIdle + 200);
    // The soft limit is the one the kernel enforces, and this process needs a descriptor for each
    // idle peer it holds.
    own.rlim_cur = own.rlim_max;
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &own), 0);

    Sandbox sandbox;
    QProcess holder;
    // Far fewer descriptors than the idle peers below will ask for.
    holder.setChildProcessModifier([] {
        // Runs in the child between fork and exec, so only the holder gets the low limit, and it
        // lasts through exec. Without it the holder would inherit the raised limit set above.
        const rlimit few{256, 256};
        ::setrlimit(RLIMIT_NOFILE, &few);
    });
    holder.start(SAOP_PROGRAM, {"/in/a.ps"});
    QTRY_VERIFY_WITH_TIMEOUT(holderListens(), 20000);

    std::vector<files::UniqueFd> idle;
    // Against a limit of 256, 1100 connections are more than the holder can have open at once.
    // Failed connects are not stored, so the count below shows that each one got through.
    for (int i = 0; i < kIdle; ++i) {
        if (files::UniqueFd fd = connectTo(app::InstanceSocketPath()))
            idle.push_back(std::move(fd));
    }
    QCOMPARE(int(idle.size()), kIdle);

    QProcess launch;
    launch.start(SAOP_PROGRAM, {"/in/b.ps"});
    // A blocking wait is enough here, because the holder is a process of its own and needs no
    // event loop from this one. The idle peers stay connected until the launch is done.
    QVERIFY(launch.waitForFinished(20000));
    QCOMPARE(launch.exitCode(), 0);
    QCOMPARE(holder.state(), QProcess::Running);
    idle.clear();
    endProcess(holder);
}

// `setup` is either a word or an octal mode for the folder. An empty `problem` means the folder
// must be accepted; otherwise it is a part of the reason given for refusing it.
void ApplicationTest::fallbackFolderMustBePrivate_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("problem");
    QTest::newRow("missing: made private") << "none"
                                           << "";
    QTest::newRow("ours and private") << "0700"
                                      << "";
    QTest::newRow("open to all") << "0777"
                                 << "open to other users (mode 0777)";
    QTest::newRow("open to the group") << "0750"
                                       << "open to other users (mode 0750)";
    QTest::newRow("a link to a private folder") << "link"
                                                << "is a symbolic link";
    QTest::newRow("a file") << "file"
                            << "is not a folder";
    QTest::newRow("another user's") << "owner"
                                    << "belongs to another user";
}

void ApplicationTest::fallbackFolderMustBePrivate()
{
    QFETCH(QString, setup);
    QFETCH(QString, problem);
    if (setup == "owner" && ::geteuid() != 0)
        QSKIP("needs root to give a folder away");
    Sandbox sandbox;
    ::unsetenv("XDG_RUNTIME_DIR");
    const Path base = sandbox.makeDir("tmp");
    app::SetInstanceFallbackBaseForTesting(base);
    // The folder name carries the user id, so the test has to build the same name the program
    // looks for.
    const Path dir = base + "/save-as-orlix-pdf-" + std::to_string(::getuid());
    if (setup == "link") {
        // The target is private and our own, which leaves the link itself as the only thing to
        // object to.
        const Path target = sandbox.makeDir("elsewhere");
        ::chmod(target.c_str(), 0700);
        QCOMPARE(::symlink(target.c_str(), dir.c_str()), 0);
    } else if (setup == "file") {
        sandbox.makeFile("tmp/save-as-orlix-pdf-" + std::to_string(::getuid()));
    } else if (setup != "none") {
        QCOMPARE(::mkdir(dir.c_str(), 0700), 0);
        // mkdir's mode is cut down by the umask, so chmod sets the exact one: "0750" read in base
        // 8 gives mode 0750. The "owner" row stays at 0700, so that only the ownership is wrong.
        QCOMPARE(::chmod(dir.c_str(), setup == "owner" ? 0700 : setup.toUInt(nullptr, 8)), 0);
        if (setup == "owner")
            QCOMPARE(::chown(dir.c_str(), 65534, 65534), 0);
    }

    const app::InstanceFolder folder = app::FindInstanceFolder();
    app::InstanceLock lock;
    const platform::Expected<app::StartDecision> start =
        app::ClaimOrHandOver(lock, {{Kind::OpenFile, "/in/a.ps"}});
    // Takes over the descriptor of a successful start, so it is closed when the row ends; -1
    // stands for none.
    const files::UniqueFd listener(start ? start->listenFd : -1);
    if (problem.isEmpty()) {
        QCOMPARE(folder.path, dir);
        struct stat st
        {
        };
        QCOMPARE(::lstat(dir.c_str(), &st), 0);
        // The mask drops the file type and keeps the permission and special bits, so a folder's
        // 040700 compares as 0700. The row without a folder checks that it was created this way.
        QCOMPARE(st.st_mode & 07777, mode_t(0700));
        QVERIFY(start);
        QCOMPARE(int(start->role), int(app::StartRole::Holder));
    } else {
        // Nothing of ours goes into a folder that is not ours alone; the program runs on its own
        // and the log says why.
        QVERIFY(folder.path.empty());
        QVERIFY2(QString::fromStdString(folder.problem).contains(problem), folder.problem.c_str());
        QVERIFY(!start);
        QVERIFY(platform::loggedText(start.failure()).contains(problem));
        QVERIFY(!lock.held());
    }
    // The base was set outside this object and would otherwise still apply to the next row or
    // test.
    app::SetInstanceFallbackBaseForTesting({});
}

// Sets up the application object before the slots run; the QTRY waits and the server's signals
// need its event loop.
QTEST_MAIN(ApplicationTest)
#include "tst_application.moc"
