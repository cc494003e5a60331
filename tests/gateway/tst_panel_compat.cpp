// The built-ins the panel's pages get from the compatibility script, checked in the real web engine
// against the results the standards define. Where the engine has a feature itself the same
// results hold for its own; where it lacks it (Chromium 102 lacks all of them) they are the
// script's.
#include <memory>
#include <optional>

#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include "core/json.h"
#include "core/theme/app_theme.h"
#include "platform/panel_web_view.h"
#include "platform/web_view_factory.h"
#include "support/fake_backend.h"
#include "support/panel_script.h"

// One real panel view is made once, loads a page from the local FakeBackend, and every row
// evaluates inside that page. Script errors pile up in m_errors across all tests and are checked
// by the last slot, since Qt Test runs slots in declaration order.
class TestPanelCompat final : public QObject {
    Q_OBJECT

    std::unique_ptr<QWidget> m_window;
    // createPanelView can return null, which initTestCase reports as the engine module not
    // loading.
    WebViewFactory m_factory;
    FakeBackend m_server;
    PanelWebView* m_view = nullptr;
    QStringList m_errors;

    QVariant evaluate(const QString& script) { return evaluateInPanel(m_view, script); }

    // {"v": value} or {"e": the error's name}, once a promise the expression gives has settled.
    QString outcome(const QString& expression) {
        // The final "true" makes the evaluated script end with a plain value instead of the
        // pending promise.
        evaluate(QStringLiteral("window.__result = undefined;"
                                "(async () => { try { return { v: await (%1) }; }"
                                " catch (e) { return { e: e && e.name ? e.name : String(e) }; } })()"
                                ".then(r => { window.__result = JSON.stringify(r); }); true")
                     .arg(expression));
        QString result;
        // Unsettled, the result stays empty and the comparison fails on it.
        (void)QTest::qWaitFor(
            [&] {
                result = evaluate(QStringLiteral("window.__result")).toString();
                return !result.isEmpty();
            },
            20000);
        return result;
    }

    // The spy exists before load() so a fast finish is not missed; the wait allows 60 s.
    bool openPage() {
        QSignalSpy finished(m_view, &PanelWebView::pageFinished);
        m_view->load(QUrl(m_server.baseUrl() + QStringLiteral("/page")));
        return finished.wait(60000);
    }

private Q_SLOTS:
    // The server must listen and the window must be shown before the first page loads.
    void initTestCase() {
        AppTheme::apply(*qApp);
        QVERIFY(m_server.listen());
        m_server.on("GET", QStringLiteral("/page"),
                    FakeReply{200, "text/html", "<!doctype html><html><body><p>panel</p></body></html>"});
        m_window = std::make_unique<QWidget>();
        m_window->resize(600, 400);
        m_view = m_factory.createPanelView(m_window.get());
        QVERIFY2(m_view, "the web engine module did not load");
        // Collected throughout and checked by noErrorsInThePage.
        connect(m_view, &PanelWebView::scriptError, this,
                [this](const QString& message) { m_errors.append(message); });
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QVERIFY(openPage());
    }

    // Each expected value is the exact JSON.stringify text, so key order and the absence of spaces
    // matter.
    void builtInsBehaveAsStandardised_data() {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QString>("expected");
        // A hole shows as "h" after a map: map skips holes, so a hole left in a result shows as null.
        const QString holes = QStringLiteral(".map(x => x === undefined ? 'h' : x)");
        auto row = [](const char* name, const QString& expression, const char* expected) {
            QTest::newRow(name) << expression << QString::fromUtf8(expected);
        };

        row("toReversed", "[1, 2, 3].toReversed()", R"({"v":[3,2,1]})");
        row("toReversed leaves the array", "(a => (a.toReversed(), a))([1, 2, 3])", R"({"v":[1,2,3]})");
        row("toReversed reads holes as undefined", "[1, , 3].toReversed()" + holes, R"({"v":[3,"h",1]})");
        // The prototype entry is removed in finally so later rows see a plain Array.prototype.
        row("toReversed reads holes through the prototype",
            "(() => { Array.prototype[1] = 'p'; try { return [0, , 2].toReversed(); }"
            " finally { delete Array.prototype[1]; } })()",
            R"({"v":[2,"p",0]})");
        row("toReversed on an array-like", "Array.prototype.toReversed.call({ length: 2, 0: 'a', 1: 'b' })",
            R"({"v":["b","a"]})");
        row("toReversed on a string", "Array.prototype.toReversed.call('ab')", R"({"v":["b","a"]})");
        // A negative length is treated as 0.
        row("toReversed on a negative length", "Array.prototype.toReversed.call({ length: -1 })", R"({"v":[]})");
        row("toReversed on null", "Array.prototype.toReversed.call(null)", R"({"e":"TypeError"})");
        // A length of 2 ** 32 is past the largest array length, which is why this row expects a
        // RangeError.
        row("toReversed beyond the array limit", "Array.prototype.toReversed.call({ length: 2 ** 32 })",
            R"({"e":"RangeError"})");

        // Without a comparator, elements compare as strings, so "10" sorts before "2".
        row("toSorted in string order by default", "[10, 9, 1, 2].toSorted()", R"({"v":[1,10,2,9]})");
        row("toSorted with undefined as comparator", "[2, 1].toSorted(undefined)", R"({"v":[1,2]})");
        row("toSorted with a comparator", "[3, 1, 2].toSorted((a, b) => b - a)", R"({"v":[3,2,1]})");
        row("toSorted puts undefined and holes last", "[3, undefined, , 1].toSorted()" + holes,
            R"({"v":[1,3,"h","h"]})");
        row("toSorted is stable",
            "[{ k: 1, v: 'a' }, { k: 0, v: 'b' }, { k: 1, v: 'c' }].toSorted((x, y) => x.k - y.k).map(o => o.v)",
            R"({"v":["b","a","c"]})");
        row("toSorted leaves the array", "(a => (a.toSorted(), a))([2, 1])", R"({"v":[2,1]})");
        row("toSorted refuses a comparator that is not a function", "[].toSorted(null)", R"({"e":"TypeError"})");

        row("toSpliced removes and inserts", "[1, 2, 3, 4].toSpliced(1, 2, 'x')", R"({"v":[1,"x",4]})");
        row("toSpliced from a negative start", "[1, 2, 3, 4].toSpliced(-1)", R"({"v":[1,2,3]})");
        row("toSpliced without arguments", "[1, 2, 3].toSpliced()", R"({"v":[1,2,3]})");
        row("toSpliced with a start only", "[1, 2, 3].toSpliced(1)", R"({"v":[1]})");
        row("toSpliced past the end", "[1, 2].toSpliced(5, 0, 3, 4)", R"({"v":[1,2,3,4]})");
        row("toSpliced with a negative count", "[1, 2, 3].toSpliced(0, -5)", R"({"v":[1,2,3]})");
        row("toSpliced reads holes as undefined", "[1, , 3].toSpliced(0, 0)" + holes, R"({"v":[1,"h",3]})");
        // Inserting one element would push the length past 2 ** 53 - 1.
        row("toSpliced beyond the safe length",
            "Array.prototype.toSpliced.call({ length: 2 ** 53 - 1 }, 0, 0, 1)", R"({"e":"TypeError"})");
        // Deleting everything leaves a length of 0, so a huge source is no error here.
        row("toSpliced of a huge array-like to nothing", "Array.prototype.toSpliced.call({ length: 2 ** 32 }, 0)",
            R"({"v":[]})");

        row("with replaces one element", "[1, 2, 3].with(1, 'x')", R"({"v":[1,"x",3]})");
        row("with from the end", "[1, 2, 3].with(-1, 'x')", R"({"v":[1,2,"x"]})");
        // The index is converted to an integer: '1' becomes 1, 1.7 becomes 1 and NaN becomes 0.
        row("with converts the index", "[[1, 2].with('1', 5), [1, 2].with(1.7, 5), [1, 2].with(NaN, 5)]",
            R"({"v":[[1,5],[1,5],[5,2]]})");
        row("with reads holes as undefined", "[1, , 3].with(0, 0)" + holes, R"({"v":[0,"h",3]})");
        row("with past the end", "[1, 2, 3].with(3, 'x')", R"({"e":"RangeError"})");
        row("with before the start", "[1, 2, 3].with(-4, 'x')", R"({"e":"RangeError"})");
        row("with on an empty array", "[].with(0, 1)", R"({"e":"RangeError"})");

        // for-in over an empty array finds no keys, so none of the added methods are enumerable.
        row("array methods are not enumerable", "(() => { const keys = []; for (const k in []) keys.push(k); return keys; })()",
            R"({"v":[]})");
        row("array methods are not constructors", "new [].toSorted()", R"({"e":"TypeError"})");
        // with is missing from the unscopables, so its entry reads undefined and compares false.
        row("array methods are unscopable except with",
            "['toReversed', 'toSorted', 'toSpliced', 'with'].map(n => Array.prototype[Symbol.unscopables][n] === true)",
            R"({"v":[true,true,true,false]})");
        // Each entry is joined as "name writable enumerable configurable length".
        row("property attributes and lengths",
            "[[Array.prototype, 'toReversed'], [Array.prototype, 'toSorted'], [Array.prototype, 'toSpliced'],"
            " [Array.prototype, 'with'], [Promise, 'withResolvers'], [URL, 'parse'], [AbortSignal, 'timeout'],"
            " [AbortSignal, 'any']].map(([o, n]) => { const d = Object.getOwnPropertyDescriptor(o, n);"
            " return [n, d.writable, d.enumerable, d.configurable, o[n].length].join(' '); })",
            R"({"v":["toReversed true false true 0","toSorted true false true 1","toSpliced true false true 2",)"
            R"("with true false true 2","withResolvers true false true 0","parse true false true 1",)"
            R"("timeout true false true 1","any true false true 1"]})");

        row("withResolvers resolves", "(() => { const r = Promise.withResolvers(); r.resolve(5); return r.promise; })()",
            R"({"v":5})");
        row("withResolvers rejects",
            "(() => { const r = Promise.withResolvers(); r.reject(new RangeError('x')); return r.promise; })()",
            R"({"e":"RangeError"})");
        row("withResolvers of a subclass",
            "(() => { class P extends Promise {} const r = P.withResolvers(); return r.promise instanceof P; })()",
            R"({"v":true})");
        row("withResolvers needs a constructor", "Promise.withResolvers.call({})", R"({"e":"TypeError"})");

        row("URL.parse", "URL.parse('https://a.example/x?y').href", "{\"v\":\"https://a.example/x?y\"}");
        row("URL.parse against a base", "URL.parse('/p', 'https://a.example/q').href", "{\"v\":\"https://a.example/p\"}");
        row("URL.parse with an undefined base", "URL.parse('https://a.example', undefined).href",
            "{\"v\":\"https://a.example/\"}");
        // Instead of throwing, URL.parse returns null for an invalid address, a relative one
        // without a base, and an invalid base.
        row("URL.parse of no address", "[URL.parse('nope'), URL.parse('/p'), URL.parse('/p', 'nope')]",
            R"({"v":[null,null,null]})");
        row("URL.parse without arguments", "URL.parse()", R"({"e":"TypeError"})");

        row("AbortSignal.timeout starts unaborted", "(s => [s instanceof AbortSignal, s.aborted])(AbortSignal.timeout(60000))",
            R"({"v":[true,false]})");
        // The promise settles only when the signal aborts, and outcome() waits for it.
        row("AbortSignal.timeout aborts with a TimeoutError",
            "new Promise(r => { const s = AbortSignal.timeout(1);"
            " s.onabort = () => r([s.aborted, s.reason instanceof DOMException, s.reason.name]); })",
            R"({"v":[true,true,"TimeoutError"]})");
        row("AbortSignal.timeout of a negative time", "AbortSignal.timeout(-1)", R"({"e":"TypeError"})");
        row("AbortSignal.timeout of NaN", "AbortSignal.timeout(NaN)", R"({"e":"TypeError"})");
        row("AbortSignal.timeout of Infinity", "AbortSignal.timeout(Infinity)", R"({"e":"TypeError"})");

        row("AbortSignal.any of an aborted signal",
            "(() => { const a = new AbortController(); a.abort('why');"
            " const s = AbortSignal.any([new AbortController().signal, a.signal]); return [s.aborted, s.reason]; })()",
            R"({"v":[true,"why"]})");
        // b aborts first, so its reason sticks and a's later abort changes nothing.
        row("AbortSignal.any follows the first to abort",
            "(() => { const a = new AbortController(), b = new AbortController();"
            " const s = AbortSignal.any([a.signal, b.signal]); const before = s.aborted;"
            " b.abort('b'); a.abort('a'); return [before, s.aborted, s.reason]; })()",
            R"({"v":[false,true,"b"]})");
        row("AbortSignal.any of nothing", "AbortSignal.any([]).aborted", R"({"v":false})");
        row("AbortSignal.any of any iterable", "AbortSignal.any(new Set([AbortSignal.abort('x')])).reason",
            R"({"v":"x"})");
        row("AbortSignal.any of a timeout",
            "new Promise(r => { const s = AbortSignal.any([AbortSignal.timeout(1)]); s.onabort = () => r(s.reason.name); })",
            R"({"v":"TimeoutError"})");
        row("AbortSignal.any of something else", "AbortSignal.any([1])", R"({"e":"TypeError"})");
        row("AbortSignal.any of null", "AbortSignal.any(null)", R"({"e":"TypeError"})");

        // Custom element states by their plain names, and :state() in constructed style sheets.
        const QString element = QStringLiteral(
            "(name => { customElements.define(name, class extends HTMLElement {"
            " constructor() { super(); this.internals = this.attachInternals(); } });"
            " const e = document.createElement(name); document.body.append(e); return e; })");
        row("states added, asked for and deleted by name",
            element + "('x-states') && (e => { const s = e.internals.states; s.add('open'); s.add('busy');"
                      " s.delete('busy'); return [s.has('open'), s.has('busy')]; })(document.querySelector('x-states'))",
            R"({"v":[true,false]})");
        row("a state in a constructed sheet (replaceSync)",
            "(e => { e.internals.states.add('open'); const sheet = new CSSStyleSheet();"
            " sheet.replaceSync('x-sync:state(open) { color: rgb(1, 2, 3) }');"
            " document.adoptedStyleSheets = [sheet]; return getComputedStyle(e).color; })(" +
                element + "('x-sync'))",
            R"j({"v":"rgb(1, 2, 3)"})j");
        row("a state in a constructed sheet (replace)",
            "(async e => { e.internals.states.add('open'); const sheet = new CSSStyleSheet();"
            " await sheet.replace('x-async:state(open) { color: rgb(4, 5, 6) }');"
            " document.adoptedStyleSheets = [sheet]; return getComputedStyle(e).color; })(" +
                element + "('x-async'))",
            R"j({"v":"rgb(4, 5, 6)"})j");
        row("a state in an inserted rule",
            "(e => { e.internals.states.add('done'); const sheet = new CSSStyleSheet();"
            " sheet.insertRule('x-rule:is(:state(done), .never) { color: rgb(7, 8, 9) }');"
            " document.adoptedStyleSheets = [sheet]; return getComputedStyle(e).color; })(" +
                element + "('x-rule'))",
            R"j({"v":"rgb(7, 8, 9)"})j");
        row("a state of the host in its shadow root",
            "(e => { const root = e.attachShadow({ mode: 'open' }); const sheet = new CSSStyleSheet();"
            " sheet.replaceSync(':host(:state(checked)) { color: rgb(10, 11, 12) }');"
            " root.adoptedStyleSheets = [sheet]; e.internals.states.add('checked');"
            " return getComputedStyle(e).color; })(" +
                element + "('x-host'))",
            R"j({"v":"rgb(10, 11, 12)"})j");
        // Text that only looks like :state inside a string value is kept as written.
        row("a plain sheet is unchanged",
            "(() => { const sheet = new CSSStyleSheet(); sheet.replaceSync('p::before { content: \":state(x)\" }');"
            " return sheet.cssRules[0].style.content; })()",
            "{\"v\":\"\\\":state(x)\\\"\"}");
    }
    void builtInsBehaveAsStandardised() {
        QFETCH(QString, expression);
        QFETCH(QString, expected);
        QCOMPARE(outcome(expression), expected);
    }

    // In an engine that has a feature, the script leaves the engine's own in place.
    void aFeaturePresentIsLeftAlone() {
        QFile file(QStringLiteral(":/webview/panel_compat.js"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString source = QString::fromUtf8(file.readAll());
        QVERIFY(openPage());
        evaluate(QStringLiteral(
            "window.__own = [[Array.prototype, 'toReversed'], [Array.prototype, 'toSorted'],"
            " [Array.prototype, 'toSpliced'], [Array.prototype, 'with'], [Promise, 'withResolvers'], [URL, 'parse'],"
            " [AbortSignal, 'timeout'], [AbortSignal, 'any']].map(([o, n]) => { const own = function () {};"
            " Object.defineProperty(o, n, { value: own, writable: true, configurable: true }); return [o, n, own]; });"
            " true"));
        evaluate(source);
        QCOMPARE(evaluate(QStringLiteral("__own.filter(([o, n, own]) => o[n] !== own).map(([o, n]) => n).join()"))
                     .toString(),
                 QString());
    }

    // Declared last, so it covers every script error from the earlier tests.
    void noErrorsInThePage() { QCOMPARE(m_errors, QStringList()); }
};

QTEST_MAIN(TestPanelCompat)
#include "tst_panel_compat.moc"
