// The chat screen and the web panel against a real OpenClaw gateway (the peer-openclaw fixture),
// whose model is the fake model server: "[markdown]" streams Markdown, "[slow]" streams for a
// minute, anything else gets a short greeting.
#include <memory>
#include <optional>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QUuid>

#include "chat_screen_fixture.h"
#include "control_ui.h"
#include "platform/web_view_factory.h"
#include "redirected_panel_view.h"
#include "screens/gateway/gateway_dialog.h"
#include "support/console_capture.h"
#include "widgets/markdown/markdown_view.h"

using namespace std::chrono_literals;

namespace {

// Returns the trimmed UTF-8 text of the file named by the environment variable; an unset variable
// or unreadable file gives an empty string, which initTestCase treats as the gateway not having
// started.
QString readPeerFile(const char* variable) {
    QFile file(qEnvironmentVariable(variable));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll()).trimmed();
}

// Tallies of what a MarkdownView drew: the level of each heading block in order, the count of
// list-item blocks, the text of each block carrying a code-language property, and each anchor's
// href in fragment order.
struct Rendered {
    QList<int> headings;
    int listItems = 0;
    QStringList code;
    QStringList links;
};

// Walks every block document of the view and every text block in each one. A null view yields an
// empty result, because the loop condition checks the view before blockCount. An anchor split over
// two fragments adds its href twice.
Rendered rendered(MarkdownView* view) {
    Rendered r;
    for (int i = 0; view && i < view->blockCount(); ++i) {
        const QTextDocument* doc = view->blockDocument(i);
        for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
            if (block.blockFormat().headingLevel() > 0)
                r.headings << block.blockFormat().headingLevel();
            if (block.textList())
                ++r.listItems;
            if (block.blockFormat().hasProperty(QTextFormat::BlockCodeLanguage))
                r.code << block.text();
            for (auto it = block.begin(); !it.atEnd(); ++it)
                if (it.fragment().charFormat().isAnchor())
                    r.links << it.fragment().charFormat().anchorHref();
        }
    }
    return r;
}

} // namespace

// Drives the chat screen and the gateway's web panel against a live gateway whose address and
// token come from files. Each test builds its own harness, so no chat state carries between tests,
// while one console capture spans the whole run.
class TestChatScreenGateway final : public QObject {
    Q_OBJECT

    QString m_url;
    // The gateway's token; cleanupTestCase searches every captured console line for it.
    QString m_token;
    // Created only after the address and token are read, and kept until cleanupTestCase, so it
    // sees every test.
    std::unique_ptr<ConsoleCapture> m_console;

    // Each call gives a fresh harness aimed at the gateway with default options except a 60 s run
    // time-out.
    std::unique_ptr<ChatScreenHarness> harness() {
        auto h = std::make_unique<ChatScreenHarness>();
        h->gatewayUrl = m_url;
        h->options = ChatServiceOptions{};
        h->options.runTimeout = 60s;
        return h;
    }

    // Every test connects as the same "Peer" instance, carrying the token read at start-up.
    Claw instance() const { return ChatScreenHarness::claw(QStringLiteral("Peer"), m_token); }

private Q_SLOTS:
    void initTestCase() {
        AppTheme::apply(*qApp);
        m_url = readPeerFile("BRIMLET_OPENCLAW_URL_FILE");
        m_token = readPeerFile("BRIMLET_OPENCLAW_TOKEN_FILE");
        // An empty value means a file was missing or empty, so no test could reach a gateway.
        QVERIFY2(!m_url.isEmpty() && !m_token.isEmpty(), "the peer-openclaw fixture did not start");
        m_console = std::make_unique<ConsoleCapture>();
    }
    void cleanupTestCase() {
        // No console line of the whole run carries the gateway token.
        QVERIFY(!m_console->lines().isEmpty());
        QVERIFY(!m_console->contains(m_token));
    }

    void streamedReplyRendersAsMarkdown() {
        auto h = harness();
        ChatScreen* screen = h->open(instance());
        ChatScreenHarness::type(screen, QStringLiteral("[markdown] show me everything"));
        ChatScreenHarness::pressSend(screen);
        // Two bubbles: the user's message and the reply.
        QTRY_VERIFY_WITH_TIMEOUT(screen->bubbles().size() == 2, 5000);
        // Rendering is checked only after the run ends; 90 s is longer than the 60 s run time-out
        // set in harness().
        QTRY_VERIFY_WITH_TIMEOUT(!h->chat().state().isGenerating, 90000);
        const ChatMessage reply = h->chat().state().messages.last();
        // An error reply carries its text in content, which becomes the failure message.
        QVERIFY2(!reply.isError, qPrintable(reply.content));

        MarkdownView* view = screen->bubbles().last()->markdown();
        QVERIFY(view);
        const Rendered r = rendered(view);
        // The "[markdown]" reply must draw exactly one level-1 heading, two list items, one code
        // line and one link.
        QCOMPARE(r.headings, QList<int>{1});
        QCOMPARE(r.listItems, 2);
        QCOMPARE(r.code, QStringList{QStringLiteral("const answer = 42;")});
        QCOMPARE(r.links, QStringList{QStringLiteral("https://docs.example.com/guide")});
        QVERIFY(view->toPlainText().contains(QLatin1String("Fake heading")));
        // Fence markers left in the plain text would mean the code block stayed raw Markdown.
        QVERIFY(!view->toPlainText().contains(QLatin1String("```")));
        h->screenshot(QStringLiteral("gateway-markdown"));
    }

    void stopEndsASlowReply() {
        auto h = harness();
        ChatScreen* screen = h->open(instance());
        ChatScreenHarness::type(screen, QStringLiteral("[slow] take your time"));
        ChatScreenHarness::pressSend(screen);
        // Waits until the reply has streamed up to "word2", so the stop lands mid-stream.
        QTRY_VERIFY_WITH_TIMEOUT(h->chat().state().messages.size() == 2 &&
                                     h->chat().state().messages.last().content.contains(QLatin1String("word2")),
                                 60000);
        QVERIFY(screen->inputBar()->sendButton()->isGenerating());
        // While generating, the send button acts as Stop.
        ChatScreenHarness::pressSend(screen); // Stop
        // Stopping clears the generating and streaming flags at once, before the gateway answers.
        QVERIFY(!h->chat().state().isGenerating);
        QVERIFY(!h->chat().state().messages.last().isStreaming);
        // The gateway ends the run: it completes without the rest of the minute-long reply.
        QTRY_VERIFY_WITH_TIMEOUT(!h->chat().state().messages.last().isStreaming && !h->chat().state().isGenerating,
                                 30000);
        // "word200" could only appear had the reply kept streaming, so its absence shows the run
        // was cut short.
        QVERIFY(!h->chat().state().messages.last().content.contains(QLatin1String("word200")));
        QVERIFY(!screen->inputBar()->sendButton()->isGenerating());
    }

    void newSessionStartsAnEmptyConversation() {
        auto h = harness();
        ChatScreen* screen = h->open(instance());
        ChatScreenHarness::type(screen, QStringLiteral("hello"));
        ChatScreenHarness::pressSend(screen);
        // Waits for a full exchange, question and finished reply, before starting a new session.
        QTRY_VERIFY_WITH_TIMEOUT(h->chat().state().messages.size() == 2 && !h->chat().state().isGenerating, 90000);
        screen->menu()->findChild<QAction*>(QStringLiteral("newSessionAction"))->trigger();
        QVERIFY(h->chat().state().messages.isEmpty());
        QVERIFY(screen->bubbles().isEmpty());
        QVERIFY(screen->findChild<QWidget*>(QStringLiteral("chatGreeting"))->isVisible());
        // The new session also drops the chat service, not just the messages.
        QVERIFY(!h->chat().service());
    }

    void webPanelConnectsWithTheToken() {
        WebViewFactory factory;
        QWidget window;
        window.resize(1000, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        RedirectedPanelView* view = nullptr;
        const QUrl origin(m_url);
        // The factory wraps the platform web view in a RedirectedPanelView bound to the gateway's
        // origin and records it in view. A missing web engine returns null and leaves view null.
        GatewayDialog* dialog = GatewayDialog::show(&window, instance(), [&](QWidget* parent) -> PanelWebView* {
            PanelWebView* inner = factory.createPanelView(parent);
            if (!inner)
                return nullptr;
            view = new RedirectedPanelView(inner, origin, parent);
            return view;
        });
        QVERIFY2(view, "the web engine module did not load");
        ControlUi panel(view);
        QCOMPARE(view->requested.size(), 1);
        // Exactly one page was requested, and its whole query is the token.
        QCOMPARE(view->requested.first().query(), QStringLiteral("token=") + m_token);
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->isLoading(), 60000);
        QVERIFY(!dialog->errorMessage());
        QCOMPARE(view->scripts.size(), 1);

        // The page is the gateway's own Control UI, and the token went nowhere but its token field.
        QVERIFY(panel.buildId().startsWith(QLatin1String("2026.")));
        QString last;
        // waitConnected leaves the panel's last status text in last, which goes into the failure
        // message.
        const bool connected = panel.waitConnected(last);
        QVERIFY2(!panel.seen().join(QString()).contains(m_token), "the token reached the Gateway URL field");
        QVERIFY2(connected, qPrintable(last + QLatin1Char('\n') + panel.errors().join(QLatin1Char('\n'))));

        // Its own words each time: the gateway keeps the session's earlier turns.
        const QString message = QStringLiteral("hello from the panel ") + QUuid::createUuid().toString(QUuid::Id128).left(8);
        // chat returns an empty string on success and the failure's text otherwise.
        const QString failed = panel.chat(message, QStringLiteral("Hello from the fake model."));
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        // Whatever the panel needs beyond what the engine and the script give shows up here.
        QVERIFY2(panel.errors().isEmpty(), qPrintable(panel.errors().join(QLatin1Char('\n'))));

        // Screenshots are saved only when an artifact directory is given.
        const QString root = qEnvironmentVariable("BRIMLET_TEST_ARTIFACTS");
        if (!root.isEmpty()) {
            QDir().mkpath(root + QStringLiteral("/screenshots"));
            // Grabs the window once left to right and once right to left, flushing layout requests
            // after each switch so the grab shows the new layout.
            for (const char* tag : {"en", "ar"}) {
                window.setLayoutDirection(QByteArray(tag) == "ar" ? Qt::RightToLeft : Qt::LeftToRight);
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                QVERIFY(QTest::qWaitFor([&] { return !window.grab().isNull(); }));
                QVERIFY(window.grab().save(root + QStringLiteral("/screenshots/gateway_panel_connected_%1.png").arg(tag)));
            }
        }
        // Closes the dialog while the window that parents it still exists.
        dialog->dismiss();
    }
};

QTEST_MAIN(TestChatScreenGateway)
#include "tst_chat_screen_gateway.moc"
