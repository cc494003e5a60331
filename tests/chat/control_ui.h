#pragma once

#include <memory>
#include <optional>

#include <QStringList>
#include <QTest>
#include <QVariant>

#include "core/json.h"
#include "platform/panel_web_view.h"
#include "support/panel_script.h"

// The gateway's own Control UI in a real panel view, read and driven as a user would: its state
// from the page, a message typed on the keyboard into its composer, and every script error the
// page reports.
class ControlUi final {
public:
    explicit ControlUi(PanelWebView* view)
        : m_view(view)
        , m_errors(std::make_shared<QStringList>()) {
        auto errors = m_errors;
        QObject::connect(view, &PanelWebView::scriptError, view,
                         [errors](const QString& message, const QUrl& source, int line) {
                             // The engine's notice of a resize observer deferring its work to the
                             // next frame is no error of the page.
                             if (!message.startsWith(QLatin1String("ResizeObserver loop")))
                                 errors->append(QStringLiteral("%1 (%2:%3)").arg(message, source.toString()).arg(line));
                         });
    }

    // The page's value of script; invalid when the page does not answer.
    QVariant evaluate(const QString& script) { return evaluateInPanel(m_view, script); }

    QString buildId() {
        return evaluate(QStringLiteral("document.documentElement.getAttribute('data-openclaw-control-ui-build-id')"))
            .toString();
    }

    // Waits for the application shell without the login gate; the last look at the page, as JSON
    // with the Gateway URL field's value, is left in last.
    bool waitConnected(QString& last) {
        const QString probe =
            QStringLiteral("JSON.stringify({shell: !!document.querySelector('openclaw-app-shell'),"
                           " gate: !!document.querySelector('openclaw-login-gate'),"
                           " address: (document.getElementById('login-gate-url') || {}).value || ''})");
        return QTest::qWaitFor(
            [&] {
                last = evaluate(probe).toString();
                m_seen << last;
                return last.contains(QLatin1String("\"shell\":true")) && last.contains(QLatin1String("\"gate\":false"));
            },
            30000);
    }
    // Every look waitConnected took.
    const QStringList& seen() const { return m_seen; }

    // Types message into the composer and presses Return, then waits until the last two bubbles
    // are message and reply. Empty when they are, else what the panel showed.
    QString chat(const QString& message, const QString& reply) {
        evaluate(QStringLiteral(
            "window.__deep = function (selector) { var out = [];"
            " (function walk(root) { out.push.apply(out, root.querySelectorAll(selector));"
            " root.querySelectorAll('*').forEach(function (e) { if (e.shadowRoot) walk(e.shadowRoot); }); })(document);"
            " return out; };"
            " window.__composer = function () { return __deep('textarea[aria-label=\"Chat composer\"]')[0]; };"
            " window.__lastTwo = function () { return JSON.stringify(__deep('.chat-bubble .chat-text')"
            ".slice(-2).map(function (e) { return e.textContent.trim(); })); }; true"));
        if (!QTest::qWaitFor([&] { return evaluate(QStringLiteral("!!__composer()")).toBool(); }, 30000))
            return QStringLiteral("no composer");
        QWidget* keys = m_view;
        while (keys->focusProxy())
            keys = keys->focusProxy();
        // The page takes keys only while its view has the focus of an active window, and they go to
        // the element the page has focused.
        const QString focused = QStringLiteral(
            "(function () { var c = __composer(); if (!c) return false; if (document.activeElement !== c) c.focus();"
            " return document.hasFocus() && document.activeElement === c; })()");
        const auto focusComposer = [&]() -> QString {
            keys->window()->activateWindow();
            if (!QTest::qWaitForWindowActive(keys->window()))
                return QStringLiteral("the window did not become active");
            keys->setFocus();
            if (!QTest::qWaitFor([keys] { return keys->hasFocus(); }, 5000))
                return QStringLiteral("the view did not take the focus");
            if (!QTest::qWaitFor([&] { return evaluate(focused).toBool(); }, 20000))
                return QStringLiteral("the composer did not take the focus; the page: ") + pageAtSend();
            return {};
        };
        if (const QString failed = focusComposer(); !failed.isEmpty())
            return failed;
        QTest::keyClicks(keys, message);
        QString typed;
        if (!QTest::qWaitFor(
                [&] {
                    typed = evaluate(QStringLiteral("__composer().value")).toString();
                    return typed == message;
                },
                20000))
            return QStringLiteral("the composer holds: ") + typed;
        // The panel may still be busy with the session's history: it ignores Return then, and it
        // may take the focus off the composer, where the next Return would go nowhere. Each attempt
        // gives the composer the focus again before pressing Return, until it lets the message go.
        bool sent = false;
        for (int attempt = 0; attempt < 6 && !sent; ++attempt) {
            if (attempt > 0) {
                if (const QString failed = focusComposer(); !failed.isEmpty())
                    return failed;
            }
            QTest::keyClick(keys, Qt::Key_Return);
            sent = QTest::qWaitFor(
                [&] { return evaluate(QStringLiteral("__composer().value")).toString() != message; }, 10000);
        }
        if (!sent)
            return QStringLiteral("the composer kept the message after Return; the page: ") + pageAtSend();
        const QString turn = QString::fromStdString(Json::array({message.toStdString(), reply.toStdString()}).dump());
        QString shown;
        if (!QTest::qWaitFor(
                [&] {
                    shown = evaluate(QStringLiteral("__lastTwo()")).toString();
                    return shown == turn;
                },
                90000))
            return QStringLiteral("the last bubbles: ") + shown;
        if (!evaluate(QStringLiteral("__composer().value")).toString().isEmpty())
            return QStringLiteral("the composer kept the message");
        return {};
    }

    const QStringList& errors() const { return *m_errors; }

    // What a send that does not go may hang on: whether the page has the focus on the composer,
    // the composer's state, and the last buttons (the composer's) with their labels and whether
    // they are enabled.
    QString pageAtSend() {
        return evaluate(QStringLiteral(
                            "JSON.stringify({focused: (document.activeElement || {}).tagName || '',"
                            " composer: (function () { var c = __composer(); return c ? {disabled: c.disabled,"
                            " readOnly: c.readOnly} : null; })(),"
                            " buttons: __deep('button').map(function (b) { return (b.getAttribute('aria-label') ||"
                            " b.textContent.trim()).slice(0, 40) + (b.disabled ? ' (disabled)' : ''); }).slice(-12)})"))
            .toString();
    }

private:
    PanelWebView* m_view;
    std::shared_ptr<QStringList> m_errors;
    QStringList m_seen;
};
