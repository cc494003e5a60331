/*
 * Names the process before QApplication is built, sets the embedding's entry point, then builds,
 * readies and shows the single window and runs the event loop.
 */
#include <QApplication>

#include "app_delegate.h"
#include "main/app_main.h"
#include "main_host_window.h"
#include "platform/host_view_controller.h"

int main(int argc, char* argv[]) {
    AppDelegate::prepareProcess();
    QApplication app(argc, argv);
    AppDelegate delegate(app);
    // Set before the window creates its view controller in awakeFromNib.
    HostViewController::setEntryPoint(&appMain);
    MainHostWindow window;
    window.awakeFromNib();
    window.show();
    return app.exec();
}
