#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include "platform/web_view_backend.h"
#include "platform/web_view_factory.h"
#include "platform/web_view_loader.h"
#include "support/console_capture.h"

namespace {

bool engineMapped() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6WebEngineCore");
}

} // namespace

class TestWebViewLoader final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void engineWaitsForTheFirstView();
    void unusableModuleGivesNothingWithOneLine_data();
    void unusableModuleGivesNothingWithOneLine();
};

// Runs first: nothing of the engine is in the process until a view is asked for. The test links
// the application library only, as the host does.
void TestWebViewLoader::engineWaitsForTheFirstView() {
    QVERIFY(!engineMapped());
    QCOMPARE(QFileInfo(WebViewLoader::defaultPath()).dir(), QFileInfo(QStringLiteral(BRIMLET_APP_LIBRARY)).dir());

    ConsoleCapture console;
    WebViewFactory factory;
    QWidget window;
    QWebEngineView* view = factory.createView(&window);
    QVERIFY(view);
    const auto* child = window.findChild<QWidget*>();
    QVERIFY(child);
    QCOMPARE(child->metaObject()->className(), "QWebEngineView");
    QVERIFY(engineMapped());
    QCOMPARE(WebViewLoader::backend(), WebViewLoader::backend());
    QVERIFY(console.lines().isEmpty());
}

void TestWebViewLoader::unusableModuleGivesNothingWithOneLine_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("missing") << QFileInfo(WebViewLoader::defaultPath()).absolutePath() + QStringLiteral("/absent.so");
    QTest::newRow("not a plug-in") << QStringLiteral(BRIMLET_APP_LIBRARY);
}

void TestWebViewLoader::unusableModuleGivesNothingWithOneLine() {
    QFETCH(QString, path);
    ConsoleCapture console;
    QCOMPARE(WebViewLoader::load(path), nullptr);
    QCOMPARE(console.lines().size(), 1);
    QVERIFY(console.lines().first().startsWith(QStringLiteral("Web view module unavailable: ")));
}

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    TestWebViewLoader test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_web_view_loader.moc"
