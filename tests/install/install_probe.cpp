// Preloaded into the installed program by tst_install. Once the main window is on screen it reports
// the window, the brimlet files the process has mapped and whether the web view module beside the
// application library loads, then closes the window as the user would. It links Qt only, so it
// brings nothing of the build tree into the process.
#include <cstdio>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QPluginLoader>
#include <QSet>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {

void report(const QString& line) {
    std::fprintf(stderr, "install-probe: %s\n", qPrintable(line));
    std::fflush(stderr);
}

QStringList mappedBrimletFiles() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return {};
    QSet<QString> seen;
    QStringList files;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const qsizetype slash = line.indexOf('/');
        if (slash < 0)
            continue;
        const QString path = QString::fromLocal8Bit(line.mid(slash));
        if (QFileInfo(path).fileName().startsWith(QLatin1String("libbrimlet")) && !seen.contains(path)) {
            seen.insert(path);
            files.append(path);
        }
    }
    return files;
}

void reportAndClose(QWidget* window) {
    report(QStringLiteral("shown %1 %2x%3").arg(window->windowTitle()).arg(window->width()).arg(window->height()));
    QString library;
    for (const QString& file : mappedBrimletFiles()) {
        report(QStringLiteral("mapped ") + file);
        if (QFileInfo(file).fileName() == QLatin1String("libbrimlet-app.so"))
            library = file;
    }
    QPluginLoader module(QFileInfo(library).absolutePath() + QStringLiteral("/libbrimlet-webview.so"));
    if (module.load())
        report(QStringLiteral("module loaded ") + module.fileName());
    else
        report(QStringLiteral("module failed ") + module.errorString());
    QTimer::singleShot(0, window, &QWidget::close);
}

class ShowWatcher final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!m_done && event->type() == QEvent::Expose) {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (widget->objectName() == QLatin1String("mainHostWindow") && widget->windowHandle() == watched &&
                    widget->windowHandle()->isExposed()) {
                    m_done = true;
                    QTimer::singleShot(0, widget, [widget] { reportAndClose(widget); });
                }
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_done = false;
};

void installWatcher() {
    QCoreApplication::instance()->installEventFilter(new ShowWatcher(QCoreApplication::instance()));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installWatcher)
