// The floor for scripts/measure-startup.sh: an empty Qt Widgets window of the application's size
// and background, started and measured the same way as the application.
#include <QApplication>
#include <QPalette>
#include <QWidget>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Brimlet floor"));
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QColor(0x0A, 0x0A, 0x0B));
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    window.resize(1200, 800);
    window.show();
    return app.exec();
}
