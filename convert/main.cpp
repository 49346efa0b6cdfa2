// save-as-orlix-pdf-convert REQUEST: the editor a Linux build of Save As Orlix PDF starts.
#include "convert/Session.h"
#include "platform/Platform.h"

#include <QApplication>
#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>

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

// PostScript, EPS and PDF, told by their first bytes as the converter's own sniffing does.
bool readByGhostscriptAlone(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string head(1024, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(in.gcount()));
    return head.rfind("%!", 0) == 0 || head.rfind("\xC5\xD0\xD3\xC6", 0) == 0 ||
           (head.rfind("PK", 0) != 0 && head.find("%PDF-") != std::string::npos);
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr,
                     "usage: save-as-orlix-pdf-convert 'FromSaveAsOrlixPDF;default-setting=PRESET;"
                     "source=FILE;destination=PDF;exists=N;view-result=0|1'\n");
        return convert::kExitBadRequest;
    }
    const bool withWindow = displayAvailable();
    // For what Ghostscript reads, it starts before Qt does, so the program's own start-up costs
    // no time. Images and XPS packages are read with Qt's classes, which want the application
    // object first.
    const convert::RequestParse parsed = convert::ParseRequest(argv[1]);
    convert::Conversion conversion;
    const bool early = parsed.ok && readByGhostscriptAlone(parsed.request.source);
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
