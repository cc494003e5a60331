#include "app_delegate.h"

#include <QApplication>

void AppDelegate::prepareProcess() {
    QCoreApplication::setOrganizationName(QStringLiteral("Brimlet"));
    QCoreApplication::setApplicationName(QStringLiteral("Brimlet"));
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

AppDelegate::AppDelegate(QApplication& app) {
    app.setQuitOnLastWindowClosed(applicationShouldTerminateAfterLastWindowClosed());
}
