// The anchor for start-up: an empty Qt window of the toolbox's kind, nothing
// else.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(317, 86);
    window.show();
    return QApplication::exec();
}
