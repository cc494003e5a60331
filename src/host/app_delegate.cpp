/*
 * Names the application before QApplication exists, then applies the quit-on-last-window answer to
 * the application object.
 */
#include "app_delegate.h"

#include <QApplication>

void AppDelegate::prepareProcess() {
    QCoreApplication::setOrganizationName(QStringLiteral("Brimlet"));
    QCoreApplication::setApplicationName(QStringLiteral("Brimlet"));
}

AppDelegate::AppDelegate(QApplication& app) {
    app.setQuitOnLastWindowClosed(applicationShouldTerminateAfterLastWindowClosed());
}
