// The panel's web view in the real engine, with two local servers: the panel's own and a second
// site its pages lead to. The token stays with the panel's origin, links to a new window open in
// the view, and nothing of the panel is kept once its dialog has closed, neither in memory nor
// under HOME (a home of the test's own).
#include <memory>
#include <optional>

#include <QApplication>
#include <QDirIterator>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "core/theme/app_theme.h"
#include "platform/panel_web_view.h"
#include "platform/web_view_factory.h"
#include "screens/gateway/gateway_dialog.h"
#include "support/fake_backend.h"
#include "support/own_home.h"
#include "support/panel_script.h"

namespace {

const QString token = QStringLiteral("tok-5e1f0a9b7c");
const QString marker = QStringLiteral("panel-storage-3d8c61");

// A page with a token field, as a panel shows it, and a way out to other.
QByteArray panelPage(const QString& other) {
    return QStringLiteral("<!doctype html><html><body><input id=t placeholder='Gateway Token'><button>Connect</button>"
                          "<a id=link href='%1/landing'>away</a>"
                          "<a id=blank target=_blank href='%1/landing'>away in a new window</a>"
                          "</body></html>")
        .arg(other)
        .toUtf8();
}

// What the panel stores in the browser, the ways a page can.
const char* const storingPage = R"(<!doctype html><html><body><script>
const value = new URLSearchParams(location.search).get('v');
localStorage.setItem('identity', value);
sessionStorage.setItem('token', value);
document.cookie = 'panel=' + value + '; max-age=86400; path=/';
const open = indexedDB.open('panel', 1);
open.onupgradeneeded = () => open.result.createObjectStore('keys');
open.onsuccess = () => {
  const tx = open.result.transaction('keys', 'readwrite');
  tx.objectStore('keys').put(value, 'device');
  tx.oncomplete = () => caches.open('panel').then(c => c.put('/cached', new Response(value)))
    .then(() => { document.title = 'stored'; }, () => { document.title = 'stored'; });
};
</script></body></html>)";

// The files under root whose bytes hold text (as UTF-8 or UTF-16).
QStringList filesHolding(const QString& root, const QString& text) {
    QStringList found;
    const QByteArray utf8 = text.toUtf8();
    const QByteArray utf16(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        if (bytes.contains(utf8) || bytes.contains(utf16))
            found << file.fileName();
    }
    return found;
}

} // namespace

class TestPanelWebView final : public QObject {
    Q_OBJECT
public:
    explicit TestPanelWebView(QString home)
        : m_home(std::move(home)) {}

private:
    QString m_home;
    std::unique_ptr<QWidget> m_window;
    WebViewFactory m_factory;
    FakeBackend m_panel;
    FakeBackend m_other;
    PanelWebView* m_view = nullptr;

    GatewayUrlDialog* open(const QString& url) {
        return GatewayUrlDialog::show(m_window.get(), url, QStringLiteral("Panel"), [this](QWidget* parent) {
            m_view = m_factory.createPanelView(parent);
            return m_view;
        });
    }

    QVariant evaluate(const QString& script) { return evaluateInPanel(m_view, script); }

    bool close(GatewayUrlDialog* dialog) {
        QPointer<GatewayUrlDialog> watched(dialog);
        dialog->dismiss();
        return QTest::qWaitFor([&] { return watched.isNull(); }, 20000);
    }

private Q_SLOTS:
    void initTestCase() {
        AppTheme::apply(*qApp);
        QVERIFY(m_panel.listen());
        QVERIFY(m_other.listen());
        m_panel.on("GET", QStringLiteral("/panel"), FakeReply{200, "text/html", panelPage(m_other.baseUrl())});
        m_panel.on("GET", QStringLiteral("/moved"),
                   FakeReply{.status = 302,
                             .contentType = "text/html",
                             .headers = {{"Location", (m_other.baseUrl() + QStringLiteral("/landing")).toUtf8()}}});
        m_panel.on("GET", QStringLiteral("/store"), FakeReply{200, "text/html", storingPage});
        // The other site's page looks like a panel too: a token field and a Connect button.
        m_other.on("GET", QStringLiteral("/landing"), FakeReply{200, "text/html", panelPage(m_panel.baseUrl())});
        m_window = std::make_unique<QWidget>();
        m_window->resize(900, 700);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QVERIFY2(m_factory.createPanelView(m_window.get()), "the web engine module did not load");
    }

    // The panel's page leads to the other site; the view follows, and the other site gets the token
    // neither in the page nor in any request.
    void anotherOriginGetsNoToken_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("leave"); // script run on the panel's page; empty: it redirects
        QTest::newRow("redirect") << QStringLiteral("/moved") << QString();
        QTest::newRow("link") << QStringLiteral("/panel") << QStringLiteral("document.getElementById('link').click()");
        QTest::newRow("link to a new window")
            << QStringLiteral("/panel") << QStringLiteral("document.getElementById('blank').click()");
        QTest::newRow("window.open") << QStringLiteral("/panel")
                                     << QStringLiteral("window.open(document.getElementById('link').href)");
    }
    void anotherOriginGetsNoToken() {
        QFETCH(QString, path);
        QFETCH(QString, leave);
        m_other.clearRequests();
        const QString landing = m_other.baseUrl() + QStringLiteral("/landing");
        GatewayUrlDialog* dialog = open(m_panel.baseUrl() + path + QStringLiteral("?token=") + token);
        QSignalSpy finished(m_view, &PanelWebView::pageFinished);
        if (!leave.isEmpty()) {
            QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 60000);
            // The panel's own page got the token.
            QCOMPARE(evaluate(QStringLiteral("document.getElementById('t').value")).toString(), token);
            evaluate(leave);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty() && finished.last().first().toUrl() == QUrl(landing), 60000);
        // In place: the dialog's own view shows the other site.
        QCOMPARE(evaluate(QStringLiteral("location.href")).toString(), landing);
        // A fill would have run before this script (one queue per page); there was none.
        QCOMPARE(evaluate(QStringLiteral("document.getElementById('t').value")).toString(), QString());
        QVERIFY(!m_other.requests().isEmpty());
        for (const RecordedRequest& request : m_other.requests()) {
            QVERIFY2(!request.rawPath.contains(token.toUtf8()) && !request.rawQuery.contains(token.toUtf8()),
                     request.rawPath.constData());
            for (auto it = request.headers.begin(); it != request.headers.end(); ++it)
                QVERIFY2(!it.value().contains(token.toUtf8()), it.key().constData());
        }
        QVERIFY(close(dialog));
    }

    // The panel's storage lives as long as its dialog: a second dialog finds none of it, and HOME
    // holds none of it (nor the token) at any time.
    void nothingOfThePanelIsKept() {
        const QString address = m_panel.baseUrl() + QStringLiteral("/store?v=") + marker + QStringLiteral("&token=") + token;
        GatewayUrlDialog* dialog = open(address);
        QTRY_COMPARE_WITH_TIMEOUT(evaluate(QStringLiteral("document.title")).toString(), QStringLiteral("stored"),
                                  60000);
        QCOMPARE(evaluate(QStringLiteral("localStorage.getItem('identity')")).toString(), marker);
        QVERIFY(close(dialog));
        QCOMPARE(filesHolding(m_home, marker), QStringList());
        QCOMPARE(filesHolding(m_home, token), QStringList());

        dialog = open(m_panel.baseUrl() + QStringLiteral("/panel"));
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->isLoading(), 60000);
        QCOMPARE(evaluate(QStringLiteral("JSON.stringify([localStorage.length, sessionStorage.length, document.cookie])"))
                     .toString(),
                 QStringLiteral("[0,0,\"\"]"));
        QCOMPARE(evaluate(QStringLiteral("indexedDB.databases().then(d => window.__dbs = d.length); true")).toBool(),
                 true);
        QTRY_COMPARE_WITH_TIMEOUT(evaluate(QStringLiteral("window.__dbs")).toInt(), 0, 20000);
        QVERIFY(close(dialog));
        QCOMPARE(filesHolding(m_home, marker), QStringList());
    }
};

// A home of the test's own, so that whatever the engine writes can be looked through.
int main(int argc, char* argv[]) {
    QTemporaryDir home;
    if (!home.isValid())
        return 2;
    useOwnHome(QDir(home.path()));
    QApplication app(argc, argv);
    TestPanelWebView test(home.path());
    return QTest::qExec(&test, argc, argv);
}

#include "tst_panel_web_view.moc"
