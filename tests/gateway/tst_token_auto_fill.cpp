// The token auto-fill script in the real web engine, on local pages whose timers run on a clock
// the test advances (the script's attempts and its click are the page's own setTimeout calls).
#include <memory>
#include <optional>

#include <QDir>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include "core/json.h"
#include "core/theme/app_theme.h"
#include "platform/panel_web_view.h"
#include "platform/web_view_factory.h"
#include "screens/gateway/gateway_dialog.h"
#include "support/fake_backend.h"
#include "support/lent_panel_view.h"
#include "support/panel_script.h"

namespace {

// Replaces the page's setTimeout with a queue that __advance(ms) runs in time order.
const char* const clockScript = R"JS(<script>
window.__now = 0; window.__timers = []; window.__clicks = []; window.__inputs = 0;
window.setTimeout = function (fn, ms) { window.__timers.push({ at: window.__now + (ms || 0), fn: fn }); return 0; };
window.__advance = function (ms) {
  var end = window.__now + ms;
  for (;;) {
    var next = -1;
    for (var i = 0; i < __timers.length; i++)
      if (__timers[i] && __timers[i].at <= end && (next < 0 || __timers[i].at < __timers[next].at)) next = i;
    if (next < 0) break;
    var timer = __timers[next]; __timers[next] = null; window.__now = timer.at; timer.fn();
  }
  window.__now = end;
  return true;
};
document.addEventListener('input', function () { window.__inputs++; }, true);
</script>)JS";

// The clock script sits in head, so setTimeout is replaced before any body script runs (such as
// the late field's 1500 ms timer) and before the page finishes; from then on every timer waits for
// __advance.
QByteArray page(const QString& body) {
    return (QStringLiteral("<!doctype html><html><head>") + QString::fromLatin1(clockScript) +
            QStringLiteral("</head><body>") + body + QStringLiteral("</body></html>"))
        .toUtf8();
}

// Each button pushes its own text into __clicks, so a test compares button texts in click order.
QString button(const QString& text) {
    return QStringLiteral("<button onclick=\"__clicks.push(this.textContent)\">%1</button>").arg(text);
}

// What the page shows: the value of #t (and #u), the clicks, the number of input events.
struct PageState {
    // The value of #t, or empty when there is no such field.
    QString token;
    QString address;
    QStringList clicks;
    // Counts input events caught by the document's capturing listener, one per fill.
    int inputs = 0;
};

} // namespace

// All tests share one window and one lent view; cleanup returns the view to /blank after each
// test, so timers and fields never carry over.
class TestTokenAutoFill final : public QObject {
    Q_OBJECT

    std::unique_ptr<QWidget> m_window;
    WebViewFactory m_factory;
    FakeBackend m_server;
    LentPanelView m_lent;

    // A null token adds no query at all, while an empty one still adds "?token=". The token is
    // percent-encoded, so "a b" travels as "a%20b" and quotes or backslashes reach the page
    // intact.
    GatewayUrlDialog* open(const QString& path, const QString& token) {
        QString url = m_server.baseUrl() + path;
        if (!token.isNull())
            url += QStringLiteral("?token=") + QString::fromLatin1(QUrl::toPercentEncoding(token));
        return GatewayUrlDialog::show(m_window.get(), url, QStringLiteral("Panel"), m_lent.lend());
    }

    QVariant evaluate(const QString& script) { return evaluateInPanel(m_lent.view(), script); }

    // Runs due timers in time order on the page's fake clock; for example advance(499) then
    // advance(1) runs a timer due at 500 only on the second call.
    void advance(int ms) { evaluate(QStringLiteral("__advance(%1)").arg(ms)); }

    // A grab of the window into shot; true once the part of view at inPage (page pixels) holds
    // black, as the dots of a filled password field are (its placeholder is grey).
    bool grabShowing(QWidget* view, const QRect& inPage, QImage& shot) const {
        shot = m_window->grab().toImage();
        // Shifts the page rectangle by the view's offset in the window; a view at (10,40) turns a
        // field at (5,5) into window pixels from (15,45).
        const QRect area = inPage.translated(view->mapTo(m_window.get(), QPoint()));
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                // Any single pixel darker than 64 counts, so one dot of the password mask is
                // enough.
                if (shot.pixelColor(x, y).lightness() < 64)
                    return true;
            }
        }
        return false;
    }

    PageState state() {
        const QString json =
            evaluate(QStringLiteral("JSON.stringify({t: (document.getElementById('t') || {}).value || '', "
                                    "u: (document.getElementById('u') || {}).value || '', clicks: __clicks, "
                                    "inputs: __inputs})"))
                .toString();
        // With exceptions turned off, bad JSON yields a value that is not an object, and state
        // falls back to an empty PageState instead of throwing.
        const Json parsed = Json::parse(json.toStdString(), nullptr, false);
        PageState s;
        if (!parsed.is_object())
            return s;
        s.token = JsonUtil::qstr(parsed.value("t", ""));
        s.address = JsonUtil::qstr(parsed.value("u", ""));
        // Expects clicks to be an array of strings, as the buttons push textContent.
        for (const Json& click : parsed["clicks"])
            s.clicks << JsonUtil::qstr(click.get<std::string>());
        s.inputs = parsed.value("inputs", 0);
        return s;
    }

    // Waits until the page finished and the dialog ran (or skipped) its script. The dialog learns
    // it from the view; a spy's wait wakes with it, where a poll would sleep between the engine's steps.
    bool loaded(GatewayUrlDialog* dialog) {
        // The spy exists before isLoading is checked, so a finish between the check and the wait
        // is still caught; when the page already finished, no wait happens.
        QSignalSpy finished(m_lent.view(), &PanelWebView::pageFinished);
        if (dialog->isLoading() && !finished.wait(60000))
            return false;
        // Also requires readyState "complete", so the page's own scripts have all run before a
        // test reads state.
        return !dialog->isLoading() &&
               evaluate(QStringLiteral("document.readyState")).toString() == QLatin1String("complete");
    }

private Q_SLOTS:
    void initTestCase() {
        AppTheme::apply(*qApp);
        QVERIFY(m_server.listen());
        // An empty page that cleanup loads between tests.
        m_server.on("GET", QStringLiteral("/blank"), FakeReply{200, "text/html", "<!doctype html><html></html>"});
        m_window = std::make_unique<QWidget>();
        m_window->resize(900, 700);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        // The window must be exposed before the view is made inside it.
        QVERIFY2(m_lent.make(m_factory, m_window.get()), "the web engine module did not load");
    }

    void cleanup() { QVERIFY(m_lent.reset(QUrl(m_server.baseUrl() + QStringLiteral("/blank")))); }

    void fillsByPlaceholderAndClicksConnect_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("filled");
        QTest::addColumn<QStringList>("clicks");
        QTest::newRow("Gateway Token") << QStringLiteral("<input id=t placeholder='Gateway Token'>") + button("Connect")
                                       << true << QStringList{QStringLiteral("Connect")};
        // Matches on "openclaw" in lowercase and clicks a button labelled Reconnect.
        QTest::newRow("OPENCLAW") << QStringLiteral("<input id=t placeholder='Your openclaw key'>") +
                                         button("Reconnect")
                                  << true << QStringList{QStringLiteral("Reconnect")};
        QTest::newRow("no matching placeholder")
            << QStringLiteral("<input id=t placeholder='Name'>") + button("Connect") << false << QStringList();
        // Disconnect comes first and its text holds "connect", so it is the one clicked, and the
        // later Connect is not.
        QTest::newRow("Disconnect by the substring rule")
            << QStringLiteral("<input id=t placeholder='token'>") + button("Disconnect") + button("Connect") << true
            << QStringList{QStringLiteral("Disconnect")};
        QTest::newRow("Chinese button") << QStringLiteral("<input id=t placeholder='TOKEN'>") + button("\u8fde\u63a5")
                                        << true << QStringList{QStringLiteral("\u8fde\u63a5")};
        // The gateway's own panel: its address field comes first and also says GATEWAY.
        QTest::newRow("address field skipped, password preferred")
            << QStringLiteral("<input id=u placeholder='wss://gateway.example:443'>"
                              "<input id=x placeholder='Gateway name'>"
                              "<input id=t type=password placeholder='Paste the token or type the password'>") +
                   button("Connect")
            << true << QStringList{QStringLiteral("Connect")};
    }
    void fillsByPlaceholderAndClicksConnect() {
        QFETCH(QString, body);
        QFETCH(bool, filled);
        QFETCH(QStringList, clicks);
        // Builds a path per row from its data tag, spaces turned to dashes: "no matching
        // placeholder" becomes "/case-no-matching-placeholder".
        const QString path = QStringLiteral("/case-%1").arg(QTest::currentDataTag()).replace(QLatin1Char(' '), '-');
        m_server.on("GET", QUrl(path).path(), FakeReply{200, "text/html; charset=utf-8", page(body)});
        const QString token = QStringLiteral("tok-12345");
        GatewayUrlDialog* dialog = open(QUrl(path).path(), token);
        QVERIFY(loaded(dialog));

        PageState now = state();
        // The fill has already happened by load time, before any fake time passes.
        QCOMPARE(now.token, filled ? token : QString());
        QCOMPARE(now.address, QString());
        QVERIFY(now.clicks.isEmpty());
        advance(499);
        QVERIFY(state().clicks.isEmpty());
        // The click is queued for exactly 500 ms after the fill attempt: none at 499, one at 500.
        advance(1);
        QCOMPARE(state().clicks, clicks);
        advance(4000);
        now = state();
        // After a fill the script tries no more; without one it tried three more times.
        QCOMPARE(now.clicks, clicks);
        // A filled row raised exactly one input event; an unfilled row raised none.
        QCOMPARE(now.inputs, filled ? 1 : 0);
        QCOMPARE(now.address, QString());
        // Nothing of the script is left in the page's global scope.
        QCOMPARE(evaluate(QStringLiteral("typeof tryFill + typeof token")).toString(),
                 QStringLiteral("undefinedundefined"));
        // Dismissed without waiting; cleanup resets the view either way.
        dialog->dismiss();
    }

    void aFieldRenderedLateIsFilledAtTwoAndThreeSeconds() {
        const QString body =
            QStringLiteral("<div id=box></div><script>setTimeout(function () {"
                           "document.getElementById('box').innerHTML = \"<input id=t placeholder='Gateway Token'>\";"
                           "}, 1500);</script>") +
            button("Connect");
        m_server.on("GET", QStringLiteral("/late"), FakeReply{200, "text/html", page(body)});
        GatewayUrlDialog* dialog = open(QStringLiteral("/late"), QStringLiteral("late-token"));
        QVERIFY(loaded(dialog));
        // At 1 s the field does not exist yet, since the page inserts it at 1500 ms.
        advance(1000);
        QCOMPARE(state().inputs, 0);
        advance(999); // 1999 ms: the field is there, not yet filled
        QCOMPARE(state().inputs, 0);
        advance(1); // 2 s
        QCOMPARE(state().token, QStringLiteral("late-token"));
        QCOMPARE(state().inputs, 1);
        // Setting value from script raises no input event, so inputs stays at 1 and the 3 s
        // attempt finds an empty field again.
        evaluate(QStringLiteral("document.getElementById('t').value = ''"));
        advance(500);
        // The click comes at 2.5 s, half a second after the fill.
        QCOMPARE(state().clicks, QStringList{QStringLiteral("Connect")});
        advance(500); // 3 s: filled again, clicked again half a second later
        QCOMPARE(state().token, QStringLiteral("late-token"));
        QCOMPARE(state().inputs, 2);
        advance(500);
        QCOMPARE(state().clicks.size(), 2);
        dialog->dismiss();
    }

    void screenshotOfALoadedPanel() {
        // Runs only when an artifacts directory is named; otherwise the test is skipped.
        const QString root = qEnvironmentVariable("BRIMLET_TEST_ARTIFACTS");
        if (root.isEmpty())
            QSKIP("no artifacts directory");
        m_server.on(
            "GET", QStringLiteral("/panel"),
            FakeReply{200, "text/html",
                      page(QStringLiteral("<h2>Gateway</h2><input id=t type=password placeholder='Gateway Token'>") +
                           button("Connect"))});
        // A view of its own: a view moved into the dialog from elsewhere is not painted in a grab of
        // the window.
        PanelWebView* view = nullptr;
        GatewayUrlDialog* dialog = GatewayUrlDialog::show(
            m_window.get(), m_server.baseUrl() + QStringLiteral("/panel?token=tok-shot"), QStringLiteral("Panel"),
            [&](QWidget* parent) { return view = m_factory.createPanelView(parent); });
        QVERIFY(view);
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->isLoading(), 60000);
        QCOMPARE(evaluateInPanel(view, QStringLiteral("document.getElementById('t').value")).toString(),
                 QStringLiteral("tok-shot"));
        // Reads the field's box in page pixels, rounded, as "x,y,width,height".
        const QStringList box = evaluateInPanel(view, QStringLiteral("(() => { const r = document.getElementById('t')"
                                                                     ".getBoundingClientRect(); return [r.x, r.y, "
                                                                     "r.width, r.height].map(Math.round).join(); })()"))
                                    .toString()
                                    .split(QLatin1Char(','));
        QCOMPARE(box.size(), 4);
        const QRect field(box[0].toInt(), box[1].toInt(), box[2].toInt(), box[3].toInt());
        QDir().mkpath(root + QStringLiteral("/screenshots"));
        // The engine paints after it reports the page loaded and the field filled: wait for the dots.
        QImage shot;
        // Shrinking by 2 px on each side keeps the dark-pixel search inside the field, away from
        // its edge; the grab is retried until the engine has painted the dots.
        QTRY_VERIFY_WITH_TIMEOUT(grabShowing(view, field.adjusted(2, 2, -2, -2), shot), 20000);
        QVERIFY(shot.save(root + QStringLiteral("/screenshots/gateway_url_dialog_panel_en.png")));
        dialog->dismiss();
    }

    void aHostileTokenArrivesUnchanged() {
        m_server.on("GET", QStringLiteral("/hostile"),
                    FakeReply{200, "text/html", page(QStringLiteral("<input id=t placeholder='token'>"))});
        // Holds a double quote, apostrophe, backslash, a closing script tag, U+2028 and an
        // accented letter, each of which can break text pasted into a script or page; the field
        // must still show it byte for byte.
        const QString token = QStringLiteral("a\"b'c\\d</script><b>\u2028e\u00e9");
        GatewayUrlDialog* dialog = open(QStringLiteral("/hostile"), token);
        QVERIFY(loaded(dialog));
        QCOMPARE(state().token, token);
        dialog->dismiss();
    }

    void noTokenRunsNoScript() {
        m_server.on("GET", QStringLiteral("/none"),
                    FakeReply{200, "text/html", page(QStringLiteral("<input id=t placeholder='token'>"))});
        GatewayUrlDialog* dialog = open(QStringLiteral("/none"), QString());
        QVERIFY(loaded(dialog));
        advance(5000);
        QCOMPARE(state().inputs, 0);
        // Timers run are nulled, not removed, so length counts every timer ever queued: zero means
        // nothing called setTimeout at all.
        QCOMPARE(evaluate(QStringLiteral("__timers.length")).toInt(), 0);
        dialog->dismiss();
    }
};

QTEST_MAIN(TestTokenAutoFill)
#include "tst_token_auto_fill.moc"
