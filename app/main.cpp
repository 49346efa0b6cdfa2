#include "app/CommandLine.h"
#include "app/EndingSignals.h"
#include "app/MainInterface.h"
#include "app/SingleInstance.h"
#include "destination/SetAside.h"
#include "handoff/EditorRequest.h"

#include <QApplication>
#include <QIcon>

#include <cstdio>

int main(int argc, char* argv[])
{
    platform::routeLogToSystemLog();
    const app::CommandLine cl = app::ParseCommandLine(argc, argv);
    const std::string program = argc > 0 ? files::FileName(argv[0]) : "save-as-orlix-pdf";
    switch (cl.action) {
    case app::CommandLine::Action::Help:
        std::fputs(app::UsageText(program, handoff::EditorIsOwnConverter()).c_str(), stdout);
        return 0;
    case app::CommandLine::Action::Version:
        std::printf("Save As Orlix PDF %s\n", SAOP_VERSION);
        return 0;
    case app::CommandLine::Action::Error:
        std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", program.c_str(),
                     cl.message.c_str(), program.c_str());
        return 2;
    case app::CommandLine::Action::Run:
        break;
    }

#ifdef SAOP_EDITOR_PATH_OVERRIDE
    handoff::setEditorPathForTesting(SAOP_EDITOR_PATH_OVERRIDE);
#endif

    // Settled before any window exists, so two launches at once still make one dialog: the
    // running dialog takes our files, and we need no window of our own then.
    app::InstanceLock instanceLock;
    const platform::Expected<app::StartDecision> start =
        app::ClaimOrHandOver(instanceLock, cl.events);
    if (start && start->role == app::StartRole::HandedOver)
        return 0;
    if (!start)
        qCWarning(platform::lcLog).noquote() << platform::loggedText(start.failure());

    platform::preferDesktopFileChooser();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("save-as-orlix-pdf"));
    QApplication::setApplicationVersion(QStringLiteral(SAOP_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("save-as-orlix-pdf"));
    QApplication::setQuitOnLastWindowClosed(true);
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("save-as-orlix-pdf")));
    app::InstanceServer server;
    server.adopt(start ? start->listenFd : -1);
    platform::loadTranslations();
    QApplication::setApplicationDisplayName(
        platform::localized(QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Save As Orlix PDF")));
    // From here on an ending signal is handled in the loop, so what was set aside is settled.
    app::WatchEndingSignals(handoff::EndOnSignal);
    // Files an earlier run set aside and could not settle, because it was killed.
    destination::SettleJournalOfEndedRuns();

    app::MainInterface ui = app::LoadMainInterface();
    if (platform::terminateRequested())
        return platform::terminationStatus();

    QObject::connect(&server, &app::InstanceServer::eventsReceived, ui.delegate.get(),
                     [&ui](const std::vector<app::FileEvent>& events) {
                         ui.delegate->deliver(events);
                         ui.delegate->applicationDidFinishLaunching();
                     });

    ui.delegate->deliver(cl.events);
    // A document that is not there is told at once, not only when OK finds it gone.
    if (const std::optional<platform::Path>& source = ui.delegate->filePath();
        source && !handoff::CheckSourceDocument(*source, ui.dialog.get()))
        return platform::terminationStatus();
    ui.dialog->show();
    ui.delegate->applicationDidFinishLaunching();
    if (platform::terminateRequested())
        return platform::terminationStatus();
    return QApplication::exec();
}
