#include <QApplication>

#include "main_host_window.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    MainHostWindow window;
    window.awakeFromNib();
    window.show();
    return app.exec();
}
