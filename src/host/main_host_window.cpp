/*
 * Builds the main window and keeps its geometry in a settings store of its own: restored at start,
 * saved on close. awakeFromNib must follow construction once; it puts the view controller in the
 * window, registers the plug-ins with it and opens the keychain channel on its engine's messenger.
 * Until then the window has no controller and no channel.
 */
#include "main_host_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QScreen>
#include <QSettings>

#include "generated_plugin_registrant.h"
#include "platform/host_view_controller.h"
#include "platform/keychain_channel.h"

namespace {
// Stores the bytes that saveGeometry gives.
const QString geometryKey = QStringLiteral("window/geometry");
}

MainHostWindow::MainHostWindow(const QString& settingsFile, QWidget* parent)
    : QMainWindow(parent)
    ,
    // Apart from the preferences store, so the window state never shows among its keys.
    m_settings(settingsFile.isEmpty()
                   ? std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                                 QCoreApplication::organizationName(), QStringLiteral("window-state"))
                   : std::make_unique<QSettings>(settingsFile, QSettings::IniFormat)) {
    setObjectName(QStringLiteral("mainHostWindow"));
    setWindowTitle(QStringLiteral("Brimlet"));
    auto* quit = new QAction(QStringLiteral("Quit Brimlet"), this);
    quit->setShortcut(QKeySequence::Quit);
    // Quit closes the windows rather than ending the process, so closeEvent still saves the
    // geometry, and closing the last window ends the program.
    connect(quit, &QAction::triggered, qApp, &QApplication::closeAllWindows);
    addAction(quit);
}

MainHostWindow::~MainHostWindow() = default;

void MainHostWindow::awakeFromNib() {
    restoreFrame();

    m_controller = new HostViewController(this);

    // setCentralWidget may resize the window to suit the controller, so the restored frame is put
    // back afterwards.
    const QRect frame = geometry();
    setCentralWidget(m_controller);
    setGeometry(frame);
    update();

    RegisterGeneratedPlugins(*m_controller);

    // Held by value in an optional and set up only here, after the plug-ins are registered on the
    // same controller.
    m_keychainChannel.emplace(QString::fromLatin1(KeychainChannel::name), &m_controller->engine().messenger());
    m_keychainChannel->setMethodCallHandler(KeychainChannel::handlerFor(m_controller->engine()));
}

void MainHostWindow::restoreFrame() {
    // restoreGeometry fails on empty or unusable bytes, as on a first run. The window then takes
    // 1200×800, shrunk to the primary screen's available area and centred there: on 1280×720 it
    // becomes 1200×720.
    if (restoreGeometry(m_settings->value(geometryKey).toByteArray()))
        return;
    const QScreen* screen = QGuiApplication::primaryScreen();
    // With no primary screen, the window is placed at the origin at its first-run size.
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, firstRunWidth, firstRunHeight);
    const QSize size = QSize(firstRunWidth, firstRunHeight).boundedTo(available.size());
    setGeometry(QRect(available.center() - QPoint(size.width() / 2, size.height() / 2), size));
}

void MainHostWindow::closeEvent(QCloseEvent* event) {
    // sync writes to disk at once, before the window goes.
    m_settings->setValue(geometryKey, saveGeometry());
    m_settings->sync();
    QMainWindow::closeEvent(event);
}
