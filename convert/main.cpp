// save-as-orlix-pdf-convert REQUEST: the editor a Linux build of Save As Orlix PDF starts.
#include "convert/Child.h"
#include "convert/DesktopNotice.h"
#include "convert/Engines.h"
#include "convert/Session.h"
#include "kinds/Kinds.h"
#include "platform/Log.h"
#include "platform/Text.h"

#include <QApplication>
#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

namespace {

// No request starts with a dash, so "--help" is never taken for one.
constexpr const char kUsage[] =
    "Usage: save-as-orlix-pdf-convert REQUEST\n"
    "Makes the PDF that the Save As Orlix PDF dialog (save-as-orlix-pdf) asked for, with\n"
    "Ghostscript, MuPDF and qpdf. The dialog starts it with one request:\n"
    "\n"
    "  'FromSaveAsOrlixPDF;default-setting=PRESET;source=FILE;destination=PDF;exists=N;"
    "view-result=0|1'\n"
    "\n"
    "  PRESET        the conversion settings file\n"
    "  FILE          the document to convert\n"
    "  PDF           the PDF to write (or to add the pages to)\n"
    "  N             when PDF exists: 1 replace it (the dialog set it aside), 2 add a\n"
    "                numeric suffix, 3 replace it (the user was asked), 4 insert before\n"
    "                its pages, 5 insert after them\n"
    "  view-result   1 opens the PDF when it is made\n"
    "\n"
    "With a display it shows its progress in a window; without one it reports on standard\n"
    "error. Exit status: 0 done, 1 failed, 2 not a request, 3 cancelled.\n";

// A window only where one can be shown: from a terminal or a test without a display the
// converter works with standard error alone rather than fail to start.
bool displayAvailable()
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return true;
    }
    return false;
}

// Ghostscript's kinds need nothing of Qt: their conversion starts before the application
// object, so the program's own start-up costs no time.
bool startsBeforeApplication(const std::string& source)
{
    const convert::Engine* engine = convert::EngineFor(kinds::DetectDocumentKind(source));
    return engine && !engine->needsApplication;
}

} // namespace

int main(int argc, char* argv[])
{
    platform::routeLogToSystemLog();
    // The waiter of a "Saved" notice: the converter started itself for it (DesktopNotice.h).
    if (argc > 1 && std::string_view(argv[1]) == convert::kNoticeWaiterArgument)
        return convert::RunNoticeWaiter(argc, argv);
    if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
        std::fputs(kUsage, stdout);
        return convert::kExitDone;
    }
    if (argc != 2) {
        std::fputs(kUsage, stderr);
        return convert::kExitBadRequest;
    }
    convert::BoundConverter();
    const bool withWindow = displayAvailable();
    const platform::Expected<request::Request> parsed = request::Parse(argv[1]);
    convert::Conversion conversion;
    const bool early = parsed && startsBeforeApplication(parsed->source);
    if (early)
        conversion.start(*parsed, !withWindow);
    std::unique_ptr<QCoreApplication> app;
    if (withWindow)
        app = std::make_unique<QApplication>(argc, argv);
    else
        app = std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("save-as-orlix-pdf"));
    platform::loadTranslations();
    if (withWindow) {
        QApplication::setDesktopFileName(QStringLiteral("save-as-orlix-pdf"));
        QApplication::setApplicationDisplayName(
            platform::localized(QT_TRANSLATE_NOOP("SaveAsOrlixPDF", "Save As Orlix PDF")));
    }
    if (parsed && !early)
        conversion.start(*parsed, !withWindow);
    return convert::RunRequest(parsed, conversion, withWindow);
}
