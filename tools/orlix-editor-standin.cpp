// Stands in for the Orlix PDF Editor during development: shows the request it received, field by
// field, so the whole road from the dialog to the editor can be seen without the real editor.
// Without a display it prints the fields instead.
#include <QApplication>
#include <QMessageBox>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {
std::vector<std::string> splitFields(const std::string& request)
{
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t i = 0; i <= request.size(); ++i) {
        if (i == request.size() || request[i] == ';') {
            fields.push_back(request.substr(start, i - start));
            start = i + 1;
        }
    }
    return fields;
}
} // namespace

int main(int argc, char* argv[])
{
    std::string text = "Orlix PDF Editor (stand-in) received " + std::to_string(argc - 1) +
                       (argc == 2 ? " argument" : " arguments") + ".\n";
    if (argc == 2) {
        // A path may itself hold ";": the split is only a reading aid.
        for (const std::string& field : splitFields(argv[1]))
            text += "  " + field + "\n";
    }
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);

    const bool display = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
    if (!display || std::getenv("ORLIX_STANDIN_NO_WINDOW"))
        return 0;
    QApplication app(argc, argv);
    QMessageBox box;
    box.setWindowTitle(QStringLiteral("Orlix PDF Editor (stand-in)"));
    box.setText(QStringLiteral("The editor would now convert the document."));
    box.setInformativeText(QString::fromLocal8Bit(text.c_str()));
    box.exec();
    return 0;
}
