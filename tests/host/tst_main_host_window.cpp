/*
 * Checks the window that hosts the controller. After awakeFromNib, the controller is the central
 * widget, and the entry point runs later, once all seven plugins and the keychain channel are in
 * place. Each test gives its own INI file in a temporary directory, and window size and position
 * must survive across runs through it. With the app delegate installed, closing the window must
 * end the event loop.
 */
#include <QApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include "app_delegate.h"
#include "main_host_window.h"
#include "platform/keychain_channel.h"
#include "platform/method_channel.h"

class TestMainHostWindow final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void entryRunsAfterThePluginsAndTheChannel();
    void keychainChannelIsServed();
    void firstRunIsCentredOnTheScreen();
    void sizeAndPlaceAreKeptAcrossRuns();
    // Last: it runs and ends the application's event loop.
    void closingTheWindowQuits();

private:
    QTemporaryDir m_dir;
};

void TestMainHostWindow::initTestCase() {
    // Test mode keeps standard paths away from the user's real locations; the temporary directory
    // gives each test its own settings file.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
}

void TestMainHostWindow::cleanup() {
    // The entry point is static state, so it is cleared after each test to stop one test's
    // callback from running in the next.
    HostViewController::setEntryPoint({});
}

void TestMainHostWindow::entryRunsAfterThePluginsAndTheChannel() {
    struct Seen {
        bool ran = false;
        QStringList plugins;
        bool channel = false;
        bool services = false;
    } seen;
    HostViewController::setEntryPoint([&seen](HostViewController& controller) {
        seen.ran = true;
        seen.plugins = controller.registeredPlugins();
        seen.channel = controller.engine().messenger().hasHandler(QString::fromLatin1(KeychainChannel::name));
        const PlatformServices& s = controller.engine().services();
        seen.services = s.secureStore && s.googleSignIn && s.preferences && s.urlLauncher && s.webView;
    });

    MainHostWindow window(m_dir.filePath(QStringLiteral("entry.ini")));
    window.awakeFromNib();
    // The entry point is deferred: it has not run when awakeFromNib returns, and QTRY_VERIFY spins
    // the event loop until it does.
    QVERIFY(!seen.ran);
    QCOMPARE(window.centralWidget(), window.controller());

    QTRY_VERIFY(seen.ran);
    QCOMPARE(seen.plugins.size(), 7);
    QVERIFY(seen.channel);
    QVERIFY(seen.services);
}

void TestMainHostWindow::keychainChannelIsServed() {
    MainHostWindow window(m_dir.filePath(QStringLiteral("channel.ini")));
    window.awakeFromNib();
    const MethodChannel channel(QString::fromLatin1(KeychainChannel::name), &window.controller()->engine().messenger());
    const MethodResult other = QCoro::waitFor(channel.invokeMethod(QStringLiteral("somethingElse")));
    QCOMPARE(other.kind(), MethodResult::Kind::notImplemented);
}

void TestMainHostWindow::firstRunIsCentredOnTheScreen() {
    MainHostWindow window(m_dir.filePath(QStringLiteral("first.ini")));
    window.awakeFromNib();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QRect available = window.screen()->availableGeometry();
    const QSize expected =
        QSize(MainHostWindow::firstRunWidth, MainHostWindow::firstRunHeight).boundedTo(available.size());
    QCOMPARE(window.size(), expected);
    // Allows two pixels of rounding between the window's centre and the screen's.
    QVERIFY((window.geometry().center() - available.center()).manhattanLength() <= 2);
}

void TestMainHostWindow::sizeAndPlaceAreKeptAcrossRuns() {
    const QString file = m_dir.filePath(QStringLiteral("kept.ini"));
    const QRect chosen(40, 30, 640, 480);
    {
        MainHostWindow window(file);
        window.awakeFromNib();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.setGeometry(chosen);
        // Geometry changes may reach the window asynchronously, so the test waits for the chosen
        // rectangle before closing.
        QTRY_COMPARE(window.geometry(), chosen);
        window.close();
    }
    MainHostWindow again(file);
    again.awakeFromNib();
    // The saved geometry is already applied by awakeFromNib, before show, and showing must not
    // move it.
    QCOMPARE(again.geometry(), chosen);
    again.show();
    QVERIFY(QTest::qWaitForWindowExposed(&again));
    QCOMPARE(again.geometry(), chosen);
}

void TestMainHostWindow::closingTheWindowQuits() {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    // Setting false first shows that constructing the delegate is what switches
    // quit-on-last-window-closed back on.
    app->setQuitOnLastWindowClosed(false);
    const AppDelegate delegate(*app);
    QVERIFY(app->quitOnLastWindowClosed());

    MainHostWindow window(m_dir.filePath(QStringLiteral("quit.ini")));
    window.awakeFromNib();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QSignalSpy aboutToQuit(app, &QCoreApplication::aboutToQuit);
    bool timedOut = false;
    QTimer::singleShot(0, &window, &QWidget::close);
    // Ten-second guard: if closing does not quit, this exits with 1 and marks the timeout, so the
    // test fails instead of hanging.
    QTimer::singleShot(10000, app, [&timedOut, app] {
        timedOut = true;
        app->exit(1);
    });
    const int code = QApplication::exec();
    QVERIFY(!timedOut);
    QCOMPARE(code, 0);
    QCOMPARE(aboutToQuit.count(), 1);
}

QTEST_MAIN(TestMainHostWindow)
#include "platform/platform_services.h"
#include "tst_main_host_window.moc"
