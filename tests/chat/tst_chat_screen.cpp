// The chat screen over the real chat state and a scripted fake gateway.
#include <QAccessible>
#include <QBuffer>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QWheelEvent>
#include <QTextBlock>
#include <QTextDocument>
#include <QVariantAnimation>

#include "chat_screen_fixture.h"
#include "providers/ai_config_provider.h"
#include "screens/chat/chat_image_view.h"
#include "screens/chat/full_image_dialog.h"
#include "screens/chat/typing_dots.h"
#include "support/console_capture.h"
#include "support/manual_ticker.h"
#include "widgets/markdown/markdown_view.h"

namespace {

ChatBubble* lastBubble(ChatScreen* screen) {
    const QList<ChatBubble*> bubbles = screen->bubbles();
    return bubbles.isEmpty() ? nullptr : bubbles.last();
}

bool greetingShown(ChatScreen* screen) {
    auto* greeting = screen->findChild<QWidget*>(QStringLiteral("chatGreeting"));
    return greeting && greeting->isVisible();
}

QString markdownText(ChatBubble* bubble) {
    return bubble && bubble->markdown() ? bubble->markdown()->toPlainText() : QString();
}

// Every picture address the reply's Markdown draws.
QStringList imageNames(MarkdownView* view) {
    QStringList names;
    for (int i = 0; view && i < view->blockCount(); ++i) {
        const QTextDocument* doc = view->blockDocument(i);
        for (QTextBlock block = doc->begin(); block.isValid(); block = block.next())
            for (auto it = block.begin(); !it.atEnd(); ++it)
                if (it.fragment().charFormat().isImageFormat())
                    names << it.fragment().charFormat().toImageFormat().name();
    }
    return names;
}

Json errorEvent(const QString& message) {
    Json event = chatEvent(QStringLiteral("error"));
    event["errorMessage"] = JsonUtil::str(message);
    return event;
}

} // namespace

class TestChatScreen final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { AppTheme::apply(*qApp); }

    void firstSendReplacesGreetingWithBubbleAndDots() {
        ChatScreenHarness h;
        ChatScreen* screen = h.open();
        QVERIFY(greetingShown(screen));
        ChatScreenHarness::type(screen, QStringLiteral("  Hello there "));
        ChatScreenHarness::pressSend(screen);

        QVERIFY(screen->inputBar()->input()->toPlainText().isEmpty());
        QTRY_COMPARE(screen->bubbles().size(), 2);
        QVERIFY(!greetingShown(screen));
        auto* userText = screen->bubbles().first()->findChild<QLabel*>(QStringLiteral("userText"));
        QVERIFY(userText);
        QCOMPARE(userText->text(), QStringLiteral("Hello there"));
        QCOMPARE(userText->textFormat(), Qt::PlainText);
        QVERIFY(lastBubble(screen)->typingDots());
        QTRY_VERIFY(lastBubble(screen)->typingDots()->isVisible());
        QVERIFY(h.gateway.waitForRequests(QStringLiteral("chat.send")));
    }

    void sendButtonLook_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("generating");
        QTest::addColumn<bool>("active");
        QTest::newRow("empty") << QString() << false << false;
        QTest::newRow("blank") << QStringLiteral("   ") << false << false;
        QTest::newRow("text") << QStringLiteral("hi") << false << true;
        QTest::newRow("generating, empty input") << QString() << true << true;
        QTest::newRow("generating, blank input") << QStringLiteral("  ") << true << true;
    }
    void sendButtonLook() {
        QFETCH(QString, typed);
        QFETCH(bool, generating);
        QFETCH(bool, active);
        ChatScreenHarness h;
        ChatScreen* screen = h.open();
        if (generating) {
            ChatScreenHarness::type(screen, QStringLiteral("first"));
            ChatScreenHarness::pressSend(screen);
            QTRY_VERIFY(h.chat().state().isGenerating);
        }
        ChatScreenHarness::type(screen, typed);
        SendButton* button = screen->inputBar()->sendButton();
        QCOMPARE(button->isActive(), active);
        QCOMPARE(button->isGenerating(), generating);
        QCOMPARE(button->accessibleName(), generating ? QStringLiteral("Stop") : QStringLiteral("Send"));
        QVERIFY(button->isEnabled());
    }

    void blankSendKeepsTheInput() {
        ChatScreenHarness h;
        ChatScreen* screen = h.open();
        ChatScreenHarness::type(screen, QStringLiteral("  \n "));
        ChatScreenHarness::pressSend(screen);
        QCOMPARE(screen->inputBar()->input()->toPlainText(), QStringLiteral("  \n "));
        QVERIFY(h.chat().state().messages.isEmpty());
        QVERIFY(greetingShown(screen));
    }

    void returnBreaksLineAndCtrlReturnSends() {
        ChatScreenHarness h;
        ChatScreen* screen = h.open();
        ChatScreenHarness::type(screen, QStringLiteral("one"));
        QTest::keyClick(screen->inputBar()->input(), Qt::Key_Return);
        QTest::keyClicks(screen->inputBar()->input(), QStringLiteral("two"));
        QCOMPARE(screen->inputBar()->input()->toPlainText(), QStringLiteral("one\ntwo"));
        QVERIFY(h.chat().state().messages.isEmpty());
        QTest::keyClick(screen->inputBar()->input(), Qt::Key_Return, Qt::ControlModifier);
        QTRY_COMPARE(h.chat().state().messages.size(), 2);
        QCOMPARE(h.chat().state().messages.first().content, QStringLiteral("one\ntwo"));
    }

    void inputGrowsThenScrolls() {
        ChatScreenHarness h;
        ChatScreen* screen = h.open();
        ChatInput* input = screen->inputBar()->input();
        const int oneLine = input->height();
        ChatScreenHarness::type(screen, QStringLiteral("a"));
        QTest::keyClick(input, Qt::Key_Return);
        QTest::keyClicks(input, QStringLiteral("b"));
        QTRY_VERIFY(input->height() > oneLine);
        for (int i = 0; i < 12; ++i) {
            QTest::keyClick(input, Qt::Key_Return);
            QTest::keyClicks(input, QStringLiteral("line"));
        }
        QTRY_COMPARE(input->height(), ChatInput::maxHeight);
        QVERIFY(input->verticalScrollBar()->maximum() > 0);
    }

    // How a reply is shown, by what the gateway sent.
    void replyContent_data() {
        QTest::addColumn<QList<Json>>("events");
        QTest::addColumn<bool>("errorRow");
        QTest::addColumn<QString>("shownText");
        QTest::addColumn<int>("pictures");
        QTest::addColumn<QStringList>("markdownImages");

        const QString png = smallPngBase64();
        const Json withImage =
            Json::array({Json::object({{"type", "text"}, {"text", "Here it is"}}),
                         Json::object({{"type", "image"}, {"source", Json::object({{"data", JsonUtil::str(png)}})}})});
        QTest::newRow("data image above the text")
            << QList<Json>{chatEvent("final", Json::object({{"content", withImage}}))} << false
            << QStringLiteral("Here it is") << 1 << QStringList();
        QTest::newRow("markdown image stays in the text")
            << QList<Json>{chatEvent("final", textMessage("See ![chart](https://img.example/chart.png) now"))} << false
            << QStringLiteral("See \uFFFC now") << 0 << QStringList{QStringLiteral("https://img.example/chart.png")};
        QTest::newRow("error reply") << QList<Json>{errorEvent(QStringLiteral("model exploded"))} << true
                                     << QStringLiteral("model exploded") << 0 << QStringList();
        QTest::newRow("failure after some text")
            << QList<Json>{chatEvent("delta", textMessage("Partial ans")), errorEvent(QStringLiteral("rate limited"))}
            << true << QStringLiteral("rate limited") << 0 << QStringList();
        QTest::newRow("undecodable picture")
            << QList<Json>{chatEvent(
                   "final", Json::object({{"content", Json::array({Json::object(
                                                          {{"type", "image"}, {"data", "bm90IGEgcGljdHVyZQ=="}})})}}))}
            << false << QString() << 1 << QStringList();
    }
    void replyContent() {
        QFETCH(QList<Json>, events);
        QFETCH(bool, errorRow);
        QFETCH(QString, shownText);
        QFETCH(int, pictures);
        QFETCH(QStringList, markdownImages);

        ChatScreenHarness h;
        h.gateway.chatScript = [events](FakeGateway& g, const Json&) {
            for (const Json& event : events)
                g.sendChatEvent(event);
        };
        ChatScreen* screen = h.open();
        ChatScreenHarness::type(screen, QStringLiteral("show me"));
        ChatScreenHarness::pressSend(screen);
        QTRY_VERIFY(h.chat().state().messages.size() == 2 && !h.chat().state().isGenerating);

        ChatBubble* reply = lastBubble(screen);
        QTRY_VERIFY(!reply->typingDots());
        QCOMPARE(reply->errorRow() != nullptr, errorRow);
        if (errorRow) {
            QVERIFY(!reply->markdown());
            QCOMPARE(reply->errorRow()->findChild<QLabel*>(QStringLiteral("errorText"))->text(), shownText);
            return;
        }
        QCOMPARE(reply->images().size(), pictures);
        if (!shownText.isEmpty()) {
            QCOMPARE(markdownText(reply), shownText);
            QCOMPARE(imageNames(reply->markdown()), markdownImages);
        }
        QVERIFY(!markdownText(reply).contains(QLatin1String("IMG_PLACEHOLDER")));
        QVERIFY(!markdownText(reply).contains(QLatin1String("data:")));
        if (pictures > 0) {
            const bool decodes = events.first().dump().find("bm90IGEgcGljdHVyZQ") == std::string::npos;
            QCOMPARE(reply->images().first()->isBroken(), !decodes);
            if (!decodes)
                QCOMPARE(reply->images().first()->sizeHint().height(), 120);
            // Pictures come before the text.
            if (reply->markdown())
                QVERIFY(reply->images().first()->mapTo(reply, QPoint()).y() <
                        reply->markdown()->mapTo(reply, QPoint()).y());
        }
    }

    void scrollDownButtonBeyondHundredPixels_data() {
        QTest::addColumn<int>("fromEnd");
        QTest::addColumn<bool>("shown");
        QTest::newRow("101 px") << 101 << true;
        QTest::newRow("100 px") << 100 << false;
        QTest::newRow("at the end") << 0 << false;
    }
    void scrollDownButtonBeyondHundredPixels() {
        QFETCH(int, fromEnd);
        QFETCH(bool, shown);
        ChatScreenHarness h;
        QString longReply;
        for (int i = 0; i < 80; ++i)
            longReply += QStringLiteral("Line %1 of a long answer\n\n").arg(i);
        h.gateway.chatScript = [longReply](FakeGateway& g, const Json&) {
            g.sendChatEvent(chatEvent("final", textMessage(longReply)));
        };
        ChatScreen* screen = h.open();
        ChatScreenHarness::type(screen, QStringLiteral("long please"));
        ChatScreenHarness::pressSend(screen);
        QScrollBar* bar = screen->messageList()->verticalScrollBar();
        QTRY_VERIFY(!h.chat().state().isGenerating && !h.chat().state().messages.isEmpty());
        QTRY_VERIFY(bar->maximum() > 300);
        bar->setValue(bar->maximum() - fromEnd);
        QCOMPARE(screen->showScrollDown(), shown);
        auto* button = screen->findChild<QWidget*>(QStringLiteral("scrollDownButton"));
        QCOMPARE(button->isVisible(), shown);
        if (shown) {
            QTest::mouseClick(button, Qt::LeftButton);
            QTRY_COMPARE(bar->value(), bar->maximum());
            QVERIFY(!screen->showScrollDown());
        }
    }

    void followsTheReplyWhileItIsProduced() {
        ChatScreenHarness h;
        ChatScreen* screen = h.open();
        ChatScreenHarness::type(screen, QStringLiteral("stream"));
        ChatScreenHarness::pressSend(screen);
        QVERIFY(h.gateway.waitForRequests(QStringLiteral("chat.send")));
        QString text;
        QScrollBar* bar = screen->messageList()->verticalScrollBar();
        for (int i = 0; i < 60; ++i) {
            text += QStringLiteral("Paragraph %1\n\n").arg(i);
            h.gateway.sendChatEvent(chatEvent("delta", textMessage(text)));
            if (i == 30) {
                QTRY_VERIFY(bar->maximum() > 200);
                bar->setValue(0); // the user scrolls up; the reply still pulls the list down
            }
        }
        QTRY_VERIFY(markdownText(lastBubble(screen)).contains(QLatin1String("Paragraph 59")));
        QTRY_COMPARE(bar->value(), bar->maximum());
    }

    void typingWhileDeltasArriveKeepsTheInput() {
        ChatScreenHarness h;
        ChatScreen* screen = h.open();
        ChatScreenHarness::type(screen, QStringLiteral("go"));
        ChatScreenHarness::pressSend(screen);
        QVERIFY(h.gateway.waitForRequests(QStringLiteral("chat.send")));
        ChatInput* input = screen->inputBar()->input();
        ChatScreenHarness::type(screen, QStringLiteral("next question"));
        QTextCursor cursor = input->textCursor();
        cursor.setPosition(4);
        input->setTextCursor(cursor);
        for (int i = 1; i <= 5; ++i)
            h.gateway.sendChatEvent(chatEvent("delta", textMessage(QStringLiteral("word ").repeated(i))));
        QTRY_VERIFY(markdownText(lastBubble(screen)).startsWith(QLatin1String("word word word word word")));
        QCOMPARE(input->toPlainText(), QStringLiteral("next question"));
        QCOMPARE(input->textCursor().position(), 4);
        QVERIFY(input->hasFocus());
    }

    void stopEndsTheReplyAndAbortsTheRun() {
        ChatScreenHarness h;
        ChatScreen* screen = h.open();
        ChatScreenHarness::type(screen, QStringLiteral("go"));
        ChatScreenHarness::pressSend(screen);
        QVERIFY(h.gateway.waitForRequests(QStringLiteral("chat.send")));
        h.gateway.sendChatEvent(chatEvent("delta", textMessage("So far")));
        QTRY_COMPARE(markdownText(lastBubble(screen)), QStringLiteral("So far"));
        QVERIFY(screen->inputBar()->sendButton()->isGenerating());
        ChatScreenHarness::pressSend(screen);
        QVERIFY(!h.chat().state().isGenerating);
        QVERIFY(!screen->inputBar()->sendButton()->isGenerating());
        QVERIFY(h.gateway.waitForRequests(QStringLiteral("chat.abort")));
        QCOMPARE(markdownText(lastBubble(screen)), QStringLiteral("So far"));
    }

    void newSessionFromTheMenuShowsTheGreeting() {
        ChatScreenHarness h;
        h.gateway.chatScript = [](FakeGateway& g, const Json&) {
            g.sendChatEvent(chatEvent("final", textMessage("Hi")));
        };
        ChatScreen* screen = h.open();
        ChatScreenHarness::type(screen, QStringLiteral("hello"));
        ChatScreenHarness::pressSend(screen);
        QTRY_VERIFY(!h.chat().state().isGenerating && h.chat().state().messages.size() == 2);
        QAction* action = screen->menu()->findChild<QAction*>(QStringLiteral("newSessionAction"));
        QVERIFY(action);
        QCOMPARE(action->text(), QStringLiteral("New Session"));
        action->trigger();
        QVERIFY(h.chat().state().messages.isEmpty());
        QVERIFY(greetingShown(screen));
        QVERIFY(screen->bubbles().isEmpty());
    }

    void reopeningShowsTheRunningReply() {
        ChatScreenHarness h;
        ChatScreen* screen = h.open();
        ChatScreenHarness::type(screen, QStringLiteral("go"));
        ChatScreenHarness::pressSend(screen);
        QVERIFY(h.gateway.waitForRequests(QStringLiteral("chat.send")));
        h.gateway.sendChatEvent(chatEvent("delta", textMessage("Half an")));
        QTRY_COMPARE(markdownText(lastBubble(screen)), QStringLiteral("Half an"));
        QTest::mouseClick(screen->findChild<QPushButton*>(QStringLiteral("backButton")), Qt::LeftButton);
        QTRY_COMPARE(h.stack->depth(), 1);

        h.gateway.sendChatEvent(chatEvent("delta", textMessage("Half an answer")));
        QTRY_COMPARE(h.chat().state().messages.last().content, QStringLiteral("Half an answer"));
        ChatScreen* again = h.open();
        QCOMPARE(again->bubbles().size(), 2);
        QTRY_COMPARE(markdownText(lastBubble(again)), QStringLiteral("Half an answer"));
        QVERIFY(again->inputBar()->sendButton()->isGenerating());
        QCOMPARE(h.gateway.connectionCount(), 1);
    }

    void titleFollowsTheModel() {
        ChatScreenHarness h;
        ChatScreen* screen = h.open();
        auto* model = screen->findChild<QLabel*>(QStringLiteral("modelTitle"));
        auto* name = screen->findChild<QLabel*>(QStringLiteral("nameTitle"));
        AIConfigNotifier& ai = h.scope.read(aiConfigProvider);
        // Before the settings are loaded there is no model: the name alone is the title.
        if (ai.state().getEffectiveModelName(QStringLiteral("claw-1")).isEmpty()) {
            QVERIFY(model->isHidden());
            QCOMPARE(name->text(), QStringLiteral("Crab"));
        }
        QTRY_VERIFY(!ai.state().isLoading);
        ai.setClawModel(QStringLiteral("claw-1"), AIProvider::openai,
                        AIConfigNotifier::defaultModel(AIProvider::openai), std::nullopt);
        const QString expected = ai.state().getEffectiveModelName(QStringLiteral("claw-1"));
        QVERIFY(!expected.isEmpty());
        QTRY_COMPARE(model->text(), expected);
        QVERIFY(!model->isHidden());
        QCOMPARE(name->text(), QStringLiteral("Crab"));
    }

    void linksOpenOnlyWebAndMailAddresses_data() {
        QTest::addColumn<QString>("href");
        QTest::addColumn<bool>("opened");
        QTest::newRow("https") << QStringLiteral("https://example.com/a") << true;
        QTest::newRow("mailto") << QStringLiteral("mailto:a@example.com") << true;
        QTest::newRow("javascript") << QStringLiteral("javascript:alert(1)") << false;
        QTest::newRow("file") << QStringLiteral("file:///etc/passwd") << false;
    }
    void linksOpenOnlyWebAndMailAddresses() {
        QFETCH(QString, href);
        QFETCH(bool, opened);
        ChatScreenHarness h;
        const QString reply = QStringLiteral("Open [this link](%1) please").arg(href);
        h.gateway.chatScript = [reply](FakeGateway& g, const Json&) {
            g.sendChatEvent(chatEvent("final", textMessage(reply)));
        };
        ChatScreen* screen = h.open();
        ChatScreenHarness::type(screen, QStringLiteral("link"));
        ChatScreenHarness::pressSend(screen);
        QTRY_VERIFY(lastBubble(screen) && lastBubble(screen)->markdown());
        MarkdownView* view = lastBubble(screen)->markdown();
        QTRY_VERIFY(!view->linkRect(href).isEmpty());
        QTest::mouseClick(view, Qt::LeftButton, {}, view->linkRect(href).center());
        QCOMPARE(h.opened.size(), opened ? 1 : 0);
        if (opened)
            QCOMPARE(h.opened.first(), QUrl(href));
    }

    void noGatewayTokenInTheConsole() {
        ConsoleCapture console;
        ChatScreenHarness h;
        h.gateway.chatScript = [](FakeGateway& g, const Json&) {
            g.sendChatEvent(chatEvent("final", textMessage("ok")));
        };
        ChatScreen* screen = h.open(ChatScreenHarness::claw(QStringLiteral("Crab"), QStringLiteral("tok-9f8e7d6c")));
        ChatScreenHarness::type(screen, QStringLiteral("hello"));
        ChatScreenHarness::pressSend(screen);
        QTRY_VERIFY(!h.chat().state().isGenerating && h.chat().state().messages.size() == 2);
        QVERIFY(!console.lines().isEmpty());
        for (const QString& line : console.lines())
            QVERIFY2(!line.contains(QLatin1String("tok-9f8e7d6c")), qPrintable(line));
    }

    void openChatScreenPushesAPageAndBackPops() {
        ChatScreenHarness h;
        h.open(); // makes the window and its page stack
        h.stack->pop();
        ChatScreen* screen = openChatScreen(h.stack->top(), h.scope, ChatScreenHarness::claw());
        QVERIFY(screen);
        QCOMPARE(h.stack->depth(), 2);
        QCOMPARE(h.stack->top(), screen);
        QTest::mouseClick(screen->findChild<QPushButton*>(QStringLiteral("backButton")), Qt::LeftButton);
        QTRY_COMPARE(h.stack->depth(), 1);
        // The instance's name was recorded once the screen had shown.
        QTRY_COMPARE(h.chat().state().clawName, QStringLiteral("Crab"));
    }

    void aPictureOpensFullSizeAndAClickCloses() {
        ChatScreenHarness h;
        QImage big(64, 48, QImage::Format_RGB32);
        big.fill(Qt::green);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        big.save(&buffer, "PNG");
        const QString data = QString::fromLatin1(bytes.toBase64());
        h.gateway.chatScript = [data](FakeGateway& g, const Json&) {
            const Json content = Json::array(
                {Json::object({{"type", "image"}, {"source", Json::object({{"data", JsonUtil::str(data)}})}})});
            g.sendChatEvent(chatEvent("final", Json::object({{"content", content}})));
        };
        ChatScreen* screen = h.open();
        ChatScreenHarness::type(screen, QStringLiteral("picture"));
        ChatScreenHarness::pressSend(screen);
        QTRY_VERIFY(lastBubble(screen) && lastBubble(screen)->images().size() == 1);
        ChatImageView* picture = lastBubble(screen)->images().first();
        QTRY_VERIFY(picture->isVisible());
        QTest::mouseClick(picture, Qt::LeftButton, {}, picture->rect().center());
        QPointer<FullImageDialog> dialog = h.window->findChild<FullImageDialog*>(QStringLiteral("fullImageDialog"));
        QVERIFY(dialog);
        QWidget* view = dialog->findChild<QWidget*>(QStringLiteral("fullImage"));
        QWheelEvent zoomIn(QPointF(view->rect().center()), view->mapToGlobal(QPointF(view->rect().center())), QPoint(),
                           QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view, &zoomIn);
        QVERIFY(dialog->zoom() > 1.0);
        QTest::mouseClick(view, Qt::LeftButton, {}, view->rect().center());
        QTRY_VERIFY(!dialog);
    }

    // Deltas that arrive within one frame render once, on the frame's tick, as the last of them.
    void deltasWithinOneFrameRenderOnce() {
        ChatScreenHarness h;
        ManualTickers ticks;
        h.frameTickers = ticks.factory();
        ChatScreen* screen = h.open();
        ChatScreenHarness::type(screen, QStringLiteral("stream"));
        ChatScreenHarness::pressSend(screen);
        QVERIFY(h.gateway.waitForRequests(QStringLiteral("chat.send")));
        h.gateway.sendChatEvent(chatEvent("delta", textMessage("Start")));
        QTRY_VERIFY(lastBubble(screen)->markdown() && lastBubble(screen)->markdown()->renderCount() == 1);
        MarkdownView* view = lastBubble(screen)->markdown();
        QString text = QStringLiteral("Start");
        for (int i = 0; i < 10; ++i) {
            text += QStringLiteral(" more");
            h.gateway.sendChatEvent(chatEvent("delta", textMessage(text)));
        }
        QTRY_COMPARE(h.chat().state().messages.last().content, text);
        QCOMPARE(view->renderCount(), 1);
        ticks.fireAll();
        QCOMPARE(view->renderCount(), 2);
        QCOMPARE(view->toPlainText(), text);
        // The list follows the reply once it rendered.
        QScrollBar* bar = screen->messageList()->verticalScrollBar();
        QTRY_COMPARE(bar->value(), bar->maximum());
    }

    // A reply too large to render as Markdown at once shows its head as Markdown and the rest as
    // plain text, and the screen goes on working.
    void aHugeReplyEndsAsPlainText() {
        ChatScreenHarness h;
        QString table = QStringLiteral("| a | b |\n|---|---|\n");
        while (table.size() < 1024 * 1024)
            table += QStringLiteral("| cell | [another](https://e.example) |\n");
        table += QStringLiteral("| last | row |");
        h.gateway.chatScript = [table](FakeGateway& g, const Json&) {
            g.sendChatEvent(chatEvent("final", textMessage(table)));
        };
        ChatScreen* screen = h.open();
        ChatScreenHarness::type(screen, QStringLiteral("a big table"));
        ChatScreenHarness::pressSend(screen);
        QTRY_VERIFY(h.chat().state().messages.size() == 2 && !h.chat().state().isGenerating);
        QTRY_VERIFY(lastBubble(screen)->markdown());
        MarkdownView* view = lastBubble(screen)->markdown();
        QVERIFY(!view->isPlainBlock(0));
        QVERIFY(view->isPlainBlock(view->blockCount() - 1));
        QVERIFY(view->toPlainText().endsWith(QLatin1String("| last | row |")));
        QScrollBar* bar = screen->messageList()->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0);
        bar->setValue(bar->maximum());
        ChatScreenHarness::type(screen, QStringLiteral("thanks"));
        QVERIFY(screen->inputBar()->sendButton()->isActive());
    }

    // A reply is in the accessible tree as read-only text a screen reader can walk and select,
    // busy while it arrives.
    void repliesAreReadableByScreenReaders() {
        ChatScreenHarness h;
        ChatScreen* screen = h.open();
        ChatScreenHarness::type(screen, QStringLiteral("hello"));
        ChatScreenHarness::pressSend(screen);
        QVERIFY(h.gateway.waitForRequests(QStringLiteral("chat.send")));
        h.gateway.sendChatEvent(chatEvent("delta", textMessage("Hello **world**.")));
        QTRY_COMPARE(markdownText(lastBubble(screen)), QStringLiteral("Hello world."));
        QVERIFY(QAccessible::queryAccessibleInterface(lastBubble(screen)->markdown())->state().busy);
        const QString reply = QStringLiteral("Hello **world**. A second sentence.\n\n| a | b |\n|---|---|\n| 1 | 2 |");
        h.gateway.sendChatEvent(chatEvent("final", textMessage(reply)));
        QTRY_VERIFY(!h.chat().state().isGenerating);

        MarkdownView* view = lastBubble(screen)->markdown();
        QTRY_VERIFY(view && view->markdown() == reply);
        const QString shown = view->toPlainText();
        QVERIFY2(shown.startsWith(QLatin1String("Hello world. A second sentence.\n\n")), qPrintable(shown));
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(view);
        QVERIFY(accessible);
        QCOMPARE(accessible->role(), QAccessible::StaticText);
        QVERIFY(accessible->state().readOnly);
        QVERIFY(!accessible->state().busy);
        QCOMPARE(accessible->text(QAccessible::Name), shown);
        QVERIFY(accessible->parent() && accessible->parent()->indexOfChild(accessible) >= 0);
        QAccessibleTextInterface* text = accessible->textInterface();
        QVERIFY(text);
        QCOMPARE(text->characterCount(), int(shown.size()));
        QCOMPARE(text->text(0, text->characterCount()), shown);
        int start = -1;
        int end = -1;
        QCOMPARE(text->textAtOffset(8, QAccessible::WordBoundary, &start, &end), QStringLiteral("world"));
        QCOMPARE(std::pair(start, end), std::pair(6, 11));
        QCOMPARE(text->textBeforeOffset(6, QAccessible::CharBoundary, &start, &end), QStringLiteral(" "));
        QCOMPARE(text->textAtOffset(3, QAccessible::ParagraphBoundary, &start, &end),
                 QStringLiteral("Hello world. A second sentence.\n"));
        QCOMPARE(text->textAfterOffset(3, QAccessible::ParagraphBoundary, &start, &end), QStringLiteral("\n"));
        text->setSelection(0, 6, 11);
        QCOMPARE(view->selectedText(), QStringLiteral("world"));
        QCOMPARE(text->selectionCount(), 1);
        text->selection(0, &start, &end);
        QCOMPARE(std::pair(start, end), std::pair(6, 11));
        // Cells of the table are text too.
        QVERIFY(text->text(0, text->characterCount()).contains(QLatin1Char('2')));
    }

    // A long code block and a long table, each shown in pieces, look like one of each.
    void longReplyScreenshots() {
        ChatScreenHarness h;
        QString reply = QStringLiteral("```bash\n");
        for (int i = 0; i < 30; ++i)
            reply += QStringLiteral("openclaw step %1 --verbose\n").arg(i);
        reply += QStringLiteral("```\n\n| Region | Plan | Price |\n|---|---|---:|\n");
        for (int i = 0; i < 20; ++i)
            reply += QStringLiteral("| fsn%1 | cx%2 | %3.50 |\n").arg(i).arg(20 + i).arg(i * 3);
        h.gateway.chatScript = [reply](FakeGateway& g, const Json&) {
            g.sendChatEvent(chatEvent("final", textMessage(reply)));
        };
        ChatScreen* screen = h.open();
        ChatScreenHarness::type(screen, QStringLiteral("Everything, please"));
        ChatScreenHarness::pressSend(screen);
        QTRY_VERIFY(h.chat().state().messages.size() == 2 && !h.chat().state().isGenerating);
        QTRY_VERIFY(lastBubble(screen)->markdown() && lastBubble(screen)->markdown()->blockCount() > 2);
        QScrollBar* bar = screen->messageList()->verticalScrollBar();
        for (const char* tag : {"en", "de", "ja", "ar"}) {
            h.setLanguage(QString::fromLatin1(tag));
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            bar->setValue(0);
            QVERIFY(h.screenshot(QStringLiteral("long-reply-top")));
            QTRY_VERIFY(bar->maximum() > 0 && (bar->setValue(bar->maximum()), bar->value() == bar->maximum()));
            QVERIFY(h.screenshot(QStringLiteral("long-reply-end")));
        }
    }

    // Named states in four languages, for looking at.
    void screenshots() {
        ChatScreenHarness h;
        int exchange = 0;
        const QString png = smallPngBase64();
        h.gateway.chatScript = [&exchange, png](FakeGateway& g, const Json&) {
            ++exchange;
            if (exchange == 1) {
                const QString markdown = QStringLiteral(
                    "## Deploy summary\n\nYour instance is **ready**. Run:\n\n```bash\nopenclaw status\n```\n\n"
                    "| Region | Plan |\n|---|---|\n| fsn1 | cx22 |\n\nSee [the guide](https://docs.example.com).");
                const Json content = Json::array(
                    {Json::object({{"type", "text"}, {"text", JsonUtil::str(markdown)}}),
                     Json::object({{"type", "image"}, {"source", Json::object({{"data", JsonUtil::str(png)}})}})});
                g.sendChatEvent(chatEvent("final", Json::object({{"content", content}})));
            } else if (exchange == 2) {
                g.sendChatEvent(errorEvent(QStringLiteral("Provider rate limit reached")));
            }
        };
        ChatScreen* screen = h.open();
        for (const char* tag : {"en", "de", "ja", "ar"}) {
            h.setLanguage(QString::fromLatin1(tag));
            QVERIFY(h.screenshot(QStringLiteral("greeting")));
        }
        for (const char* text : {"Show me the deployment", "And the logs?", "Still there?"}) {
            ChatScreenHarness::type(screen, QString::fromLatin1(text));
            ChatScreenHarness::pressSend(screen);
            QTRY_VERIFY(!h.chat().state().messages.isEmpty());
            if (QByteArray(text) != "Still there?")
                QTRY_VERIFY(!h.chat().state().isGenerating);
        }
        QTRY_VERIFY(lastBubble(screen)->typingDots());
        for (const char* tag : {"en", "de", "ja", "ar"}) {
            h.setLanguage(QString::fromLatin1(tag));
            QScrollBar* bar = screen->messageList()->verticalScrollBar();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            bar->setValue(0);
            QVERIFY(h.screenshot(QStringLiteral("conversation-top")));
            QTRY_VERIFY(bar->maximum() > 0 && (bar->setValue(bar->maximum()), bar->value() == bar->maximum()));
            QVERIFY(h.screenshot(QStringLiteral("conversation-end")));
        }
    }

    // Two questions and their answers, the conversation as it usually looks, in four languages.
    void replyScreenshots() {
        ChatScreenHarness h;
        const QStringList replies = {
            QStringLiteral("Yes: **Crab** is running, with the gateway on port 18789.\n\nTo check it yourself, run:\n\n"
                           "```bash\nopenclaw status\n```\n\nIt lists:\n\n- the gateway and its address\n"
                           "- the model in use\n- the channels that are connected"),
            QStringLiteral("**Claude Opus 4.6**, the model chosen on its card in the instances tab. "
                           "Pick another one there and apply it; I will use it from the next message on.")};
        int exchange = 0;
        h.gateway.chatScript = [&exchange, replies](FakeGateway& g, const Json&) {
            g.sendChatEvent(chatEvent("final", textMessage(replies.value(exchange++))));
        };
        ChatScreen* screen = h.open();
        qsizetype shown = 0;
        for (const char* text : {"Is my instance up?", "Which model do you use?"}) {
            ChatScreenHarness::type(screen, QString::fromLatin1(text));
            ChatScreenHarness::pressSend(screen);
            shown += 2;
            QTRY_VERIFY(h.chat().state().messages.size() == shown && !h.chat().state().isGenerating);
            QTRY_VERIFY(!lastBubble(screen)->typingDots());
        }
        // The send button done fading back and no blinking caret: each run renders the same picture.
        auto* fade = screen->inputBar()->sendButton()->findChild<QVariantAnimation*>();
        QVERIFY(fade);
        QTRY_COMPARE(fade->state(), QAbstractAnimation::Stopped);
        screen->messageList()->setFocus();
        for (const char* tag : {"en", "de", "ja", "ar"}) {
            h.setLanguage(QString::fromLatin1(tag));
            QVERIFY(h.screenshot(QStringLiteral("reply")));
        }
    }
};

QTEST_MAIN(TestChatScreen)
#include "tst_chat_screen.moc"
