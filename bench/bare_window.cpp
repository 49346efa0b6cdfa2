// The yardstick for the start-up benchmark: the least a Qt Widgets program does to put a window
// of the dialog's size on the screen.
#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QWidget window;
    window.resize(560, 420);
    window.show();
    return QApplication::exec();
}
