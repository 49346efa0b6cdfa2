// save-as-orlix-pdf-convert REQUEST: the editor a Linux build of Save As Orlix PDF starts.
#include "convert/Child.h"
#include "convert/DesktopNotice.h"
#include "convert/Engines.h"
#include "convert/ForeignPdf.h"
#include "convert/Session.h"
#include "kinds/Kinds.h"
#include "platform/Text.h"

#include <QApplication>
#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

namespace {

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
    // The waiter of a "Saved" notice: the converter started itself for it (DesktopNotice.h).
    if (argc > 1 && std::string_view(argv[1]) == convert::kNoticeWaiterArgument)
        return convert::RunNoticeWaiter(argc, argv);
    // A bounded reading of a PDF the converter did not make (ForeignPdf.h).
    if (argc > 1 && std::string_view(argv[1]) == convert::kPdfReaderArgument)
        return convert::RunPdfReader(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr,
                     "usage: save-as-orlix-pdf-convert 'FromSaveAsOrlixPDF;default-setting=PRESET;"
                     "source=FILE;destination=PDF;exists=N;view-result=0|1'\n");
        return convert::kExitBadRequest;
    }
    convert::BoundConverter();
    const bool withWindow = displayAvailable();
    const request::ParseResult parsed = request::Parse(argv[1]);
    convert::Conversion conversion;
    const bool early = parsed.ok && startsBeforeApplication(parsed.request.source);
    if (early)
        conversion.start(parsed.request, !withWindow);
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
    if (parsed.ok && !early)
        conversion.start(parsed.request, !withWindow);
    return convert::RunRequest(parsed, conversion, withWindow);
}
