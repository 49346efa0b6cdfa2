// The yardstick for the start-up benchmark: the least a Qt Widgets program does to put a window
// of the dialog's size on the screen. With --label it also shows one line of text, which is
// what first loads the font configuration (tens of files) that any dialog with words needs.
#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include <cstring>

int main(int argc, char* argv[])
{
    const bool label = argc > 1 && std::strcmp(argv[1], "--label") == 0;
    QApplication application(argc, argv);
    QWidget window;
    window.resize(560, 420);
    if (label) {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(new QLabel(QStringLiteral("Save As Orlix PDF"), &window));
    }
    window.show();
    return QApplication::exec();
}
