// The chat screen over the real chat state and a scripted fake gateway.
#include <QAccessible>
#include <QBuffer>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QPaintEvent>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTest>
#include <QTextLayout>
#include <QAccessible>
#include <algorithm>
#include <QWheelEvent>
#include <QTextBlock>
#include <QTextDocument>

#include "chat_screen_fixture.h"
#include "providers/ai_config_provider.h"
#include "screens/chat/chat_image_view.h"
#include "screens/chat/full_image_dialog.h"
#include "screens/chat/typing_dots.h"
#include "support/console_capture.h"
#include "support/manual_ticker.h"
#include "support/painted_area.h"
#include "widgets/markdown/markdown_view.h"
#include "widgets/wrapping_label.h"

namespace {

// Returns the newest bubble, or nullptr when the screen has none yet; callers first wait on a QTRY
// condition that makes sure the bubble exists before they dereference it.
ChatBubble* lastBubble(ChatScreen* screen) {
    const QList<ChatBubble*> bubbles = screen->bubbles();
    return bubbles.isEmpty() ? nullptr : bubbles.last();
}

// True only when the child named "chatGreeting" exists and is visible. A missing greeting counts
// as not shown rather than failing the lookup.
bool greetingShown(ChatScreen* screen) {
    auto* greeting = screen->findChild<QWidget*>(QStringLiteral("chatGreeting"));
    return greeting && greeting->isVisible();
}

// Gives an empty string when there is no bubble or the bubble has no Markdown view, such as while
// typing dots or an error row stand in for the reply. QTRY_COMPARE can therefore poll it before
// the reply exists.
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

// A chat event of type "error" whose errorMessage field is the given text; the screen shows it in
// the reply's error row.
Json errorEvent(const QString& message) {
    Json event = chatEvent(QStringLiteral("error"));
    event["errorMessage"] = JsonUtil::str(message);
    return event;
}

// Waits that only end by the run's own events, so a run that lasted until a time-out fails.
ChatServiceOptions patientOptions() {
    using namespace std::chrono_literals;
    // Starts from the fixture's short options and raises only the send and run time-outs, to 600
    // s, so no run in these tests can end by its own clock.
    ChatServiceOptions options = ChatFixture::shortOptions();
    options.chatSendTimeout = 600s;
    options.runTimeout = 600s;
    return options;
}

// One word, no break opportunity in it, at least this wide in the font.
QString unbrokenWord(const QFont& font, int pixels) {
    // Appends the same six-character chunk, which holds no space or break opportunity, until the
    // measured advance reaches the target. With 1400 px the word is wider than the window, so a
    // label can only wrap it by breaking inside it.
    QString word;
    const QFontMetrics metrics(font);
    while (metrics.horizontalAdvance(word) < pixels)
        word += QStringLiteral("x0Yk7Q");
    return word;
}

// Turns each base64 string into an image part under source.data. The message holds no text part;
// callers that need one push it onto "content" afterwards.
Json picturesMessage(const QStringList& pictures) {
    Json content = Json::array();
    for (const QString& data : pictures)
        content.push_back(
            Json::object({{"type", "image"}, {"source", Json::object({{"data", JsonUtil::str(data)}})}}));
    return Json::object({{"content", content}});
}

// The chat screen with its frames fired by hand, a message sent and its run started.
// The screen once a message was sent and the gateway asked to answer it.
ChatScreen* sentScreen(ChatScreenHarness& h) {
    // Opens the screen, types and sends "stream", then waits for the gateway to see chat.send. It
    // returns nullptr if that request never came, which is why every caller starts with
    // QVERIFY(screen).
    ChatScreen* screen = h.open();
    ChatScreenHarness::type(screen, QStringLiteral("stream"));
    ChatScreenHarness::pressSend(screen);
    return h.gateway.waitForRequests(QStringLiteral("chat.send")) ? screen : nullptr;
}

// The same, with frames given by hand.
ChatScreen* streamingScreen(ChatScreenHarness& h, ManualTickers& ticks) {
    // The factory has to be on the harness before sentScreen opens the screen, because the screen
    // takes its frame tickers when it is built. After that, frames advance only on
    // ticks.fireAll().
    h.frameTickers = ticks.factory();
    return sentScreen(h);
}

// Reads the messages from the chat state, not from the bubbles, so the checks see what the state
// holds even before the screen has rendered it.
QList<ChatMessage> shownMessages(ChatScreenHarness& h) {
    return h.chat().state().messages;
}

} // namespace

// Every slot builds its own ChatScreenHarness, with its own fake gateway, chat state and window,
// so no state carries over from one test to the next.
class TestChatScreen final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The theme is applied once before any screen exists, so the fonts used by unbrokenWord and
    // the colours sampled in theMessageFieldIsAPill are the ones the screen draws with.
    void initTestCase() { AppTheme::apply(*qApp); }

    void firstSendReplacesGreetingWithBubbleAndDots() {
        ChatScreenHarness h;
        ChatScreen* screen = h.open();
        QVERIFY(greetingShown(screen));
        // The leading and trailing spaces check that the sent text is trimmed: the user bubble
        // must show "Hello there".
        ChatScreenHarness::type(screen, QStringLiteral("  Hello there "));
        ChatScreenHarness::pressSend(screen);

        // The input is already empty right after pressSend, without waiting, so clearing it
        // happens during the send call itself.
        QVERIFY(screen->inputBar()->input()->toPlainText().isEmpty());
        // Two bubbles: the user's message and the reply, which shows typing dots until the first
        // text arrives.
        QTRY_COMPARE(screen->bubbles().size(), 2);
        QVERIFY(!greetingShown(screen));
        auto* userText = screen->bubbles().first()->findChild<WrappingLabel*>(QStringLiteral("userText"));
        QVERIFY(userText);
        QCOMPARE(userText->text(), QStringLiteral("Hello there"));
        QVERIFY(lastBubble(screen)->typingDots());
        // The dots object exists as soon as the reply bubble does, but it becomes visible only
        // once the screen has been laid out and shown, so its visibility is polled.
        QTRY_VERIFY(lastBubble(screen)->typingDots()->isVisible());
        QVERIFY(h.gateway.waitForRequests(QStringLiteral("chat.send")));
    }

    // "active" is the highlighted look of the button. While a run is going the button is a stop
    // button and stays active whatever the input holds, so the blank and empty rows are active
    // only in the generating case.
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
        // A first send puts the chat into generating before the row's own text is typed, so the
        // look is checked during a running reply.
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
        // The button is enabled in every row, even for empty input: an inactive button changes its
        // look, not whether it takes clicks.
        QVERIFY(button->isEnabled());
    }

    // Whitespace that includes a newline still counts as blank. Sending it changes nothing: the
    // text stays in the field untouched, no message is added, and the greeting remains.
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
        // A plain Return inserts a line break into the field. Only Ctrl+Return sends, and the text
        // it sends keeps that break.
        QTest::keyClick(screen->inputBar()->input(), Qt::Key_Return);
        QTest::keyClicks(screen->inputBar()->input(), QStringLiteral("two"));
        QCOMPARE(screen->inputBar()->input()->toPlainText(), QStringLiteral("one\ntwo"));
        QVERIFY(h.chat().state().messages.isEmpty());
        QTest::keyClick(screen->inputBar()->input(), Qt::Key_Return, Qt::ControlModifier);
        // The user message and the reply placeholder make two entries in the state.
        QTRY_COMPARE(h.chat().state().messages.size(), 2);
        QCOMPARE(h.chat().state().messages.first().content, QStringLiteral("one\ntwo"));
    }

    void inputGrowsThenScrolls() {
        ChatScreenHarness h;
        ChatScreen* screen = h.open();
        ChatInput* input = screen->inputBar()->input();
        // The field's one-line height, measured before typing, is the baseline for the growth
        // check.
        const int oneLine = input->height();
        ChatScreenHarness::type(screen, QStringLiteral("a"));
        QTest::keyClick(input, Qt::Key_Return);
        QTest::keyClicks(input, QStringLiteral("b"));
        QTRY_VERIFY(input->height() > oneLine);
        // Twelve more lines, fourteen in all, go past the cap. The field stops at
        // ChatInput::maxHeight, and the rest can be reached only by its scroll bar, whose maximum
        // becomes positive.
        for (int i = 0; i < 12; ++i) {
            QTest::keyClick(input, Qt::Key_Return);
            QTest::keyClicks(input, QStringLiteral("line"));
        }
        QTRY_COMPARE(input->height(), ChatInput::maxHeight);
        QVERIFY(input->verticalScrollBar()->maximum() > 0);
    }

    // How a reply is shown, by what the gateway sent.
    void replyContent_data() {
        // Each row gives the events the fake gateway sends in order, whether the reply ends as an
        // error row, the text it should show, how many picture views it gets, and which image
        // addresses its Markdown draws inline.
        QTest::addColumn<QList<Json>>("events");
        QTest::addColumn<bool>("errorRow");
        QTest::addColumn<QString>("shownText");
        QTest::addColumn<int>("pictures");
        QTest::addColumn<QStringList>("markdownImages");

        // A small PNG in base64, sent as an image part next to text.
        const QString png = smallPngBase64();
        const Json withImage =
            Json::array({Json::object({{"type", "text"}, {"text", "Here it is"}}),
                         Json::object({{"type", "image"}, {"source", Json::object({{"data", JsonUtil::str(png)}})}})});
        // An image part becomes a picture view placed above the text, and the Markdown holds only
        // the text part.
        QTest::newRow("data image above the text")
            << QList<Json>{chatEvent("final", Json::object({{"content", withImage}}))} << false
            << QStringLiteral("Here it is") << 1 << QStringList();
        // An image written in Markdown syntax gets no picture view. It stays inline, so the plain
        // text holds U+FFFC in its place and the address is reported as an image name.
        QTest::newRow("markdown image stays in the text")
            << QList<Json>{chatEvent("final", textMessage("See ![chart](https://img.example/chart.png) now"))} << false
            << QStringLiteral("See \uFFFC now") << 0 << QStringList{QStringLiteral("https://img.example/chart.png")};
        QTest::newRow("error reply") << QList<Json>{errorEvent(QStringLiteral("model exploded"))} << true
                                     << QStringLiteral("model exploded") << 0 << QStringList();
        // An error after some streamed text replaces the reply: the bubble shows only the error
        // row with its message and no Markdown view.
        QTest::newRow("failure after some text")
            << QList<Json>{chatEvent("delta", textMessage("Partial ans")), errorEvent(QStringLiteral("rate limited"))}
            << true << QStringLiteral("rate limited") << 0 << QStringList();
        // This image part carries its data directly, not under source, and the data is not a
        // picture. One view is still made and must end up broken, and with no text part there is
        // no shown text.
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
        // The script runs when chat.send reaches the fake gateway and sends the row's events one
        // after the other. The list is copied into the lambda, so it outlives replyContent_data.
        h.gateway.chatScript = [events](FakeGateway& g, const Json&) {
            for (const Json& event : events)
                g.sendChatEvent(event);
        };
        ChatScreen* screen = h.open();
        ChatScreenHarness::type(screen, QStringLiteral("show me"));
        ChatScreenHarness::pressSend(screen);
        // The run is over once the state holds both messages and is no longer generating; the
        // screen may still lag behind, hence the separate waits that follow.
        QTRY_VERIFY(h.chat().state().messages.size() == 2 && !h.chat().state().isGenerating);

        ChatBubble* reply = lastBubble(screen);
        // The typing dots go away once the reply has content or has ended.
        QTRY_VERIFY(!reply->typingDots());
        QCOMPARE(reply->errorRow() != nullptr, errorRow);
        // An error reply has no Markdown view, so after checking the error text the test returns
        // before the picture and text checks.
        if (errorRow) {
            QVERIFY(!reply->markdown());
            QCOMPARE(reply->errorRow()->findChild<WrappingLabel*>(QStringLiteral("errorText"))->text(), shownText);
            return;
        }
        QCOMPARE(reply->images().size(), pictures);
        // An empty shownText means the reply has no text part, so the Markdown comparisons are
        // skipped.
        if (!shownText.isEmpty()) {
            QCOMPARE(markdownText(reply), shownText);
            QCOMPARE(imageNames(reply->markdown()), markdownImages);
        }
        // No internal placeholder marker and no data URI may leak into the visible text, whether
        // or not a picture was split out.
        QVERIFY(!markdownText(reply).contains(QLatin1String("IMG_PLACEHOLDER")));
        QVERIFY(!markdownText(reply).contains(QLatin1String("data:")));
        if (pictures > 0) {
            // Only the undecodable row's serialized event contains that data, so this tells which
            // picture rows must decode and which must end broken.
            const bool decodes = events.first().dump().find("bm90IGEgcGljdHVyZQ") == std::string::npos;
            // isSettled is awaited first because decoding finishes after the run ends; before
            // that, isBroken would not yet say anything.
            QTRY_VERIFY(reply->images().first()->isSettled());
            QCOMPARE(reply->images().first()->isBroken(), !decodes);
            if (!decodes)
                QCOMPARE(reply->images().first()->sizeHint().height(), 120);
            // Pictures come before the text.
            if (reply->markdown())
                QVERIFY(reply->images().first()->mapTo(reply, QPoint()).y() <
                        reply->markdown()->mapTo(reply, QPoint()).y());
        }
    }

    // The button appears only when the view is more than 100 px from the end: 101 px shows it,
    // while exactly 100 px and the very end do not.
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
        // Eighty paragraphs give a scroll range well over 300 px, so the row's offset from the end
        // can be set without being clamped.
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
        // Setting the value to maximum minus fromEnd leaves exactly that many pixels below the
        // view.
        bar->setValue(bar->maximum() - fromEnd);
        QCOMPARE(screen->showScrollDown(), shown);
        auto* button = screen->findChild<QWidget*>(QStringLiteral("scrollDownButton"));
        QCOMPARE(button->isVisible(), shown);
        if (shown) {
            // The click scrolls to the end, possibly animated, so the value is polled until it
            // reaches the maximum and the button state is then checked again.
            QTest::mouseClick(button, Qt::LeftButton);
            QTRY_COMPARE(bar->value(), bar->maximum());
            QVERIFY(!screen->showScrollDown());
        }
    }

    // Each delta carries the whole reply so far, as the textMessage calls show, with one more
    // paragraph each time. At the thirtieth the user scrolls to the top, yet the later deltas
    // still bring the list back to its end.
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

    // The list keeps its width once the conversation outgrows it: the bar that comes takes no room
    // from the messages, which are not laid out again for it.
    void theListKeepsItsWidthWhenTheConversationOutgrowsIt() {
        // sentScreen leaves a run waiting for events, and the test then drives the reply by hand
        // with its own deltas.
        ChatScreenHarness h;
        ChatScreen* screen = sentScreen(h);
        QVERIFY(screen);
        QScrollArea* list = screen->messageList();
        QString text = QStringLiteral("A short start.");
        h.gateway.sendChatEvent(chatEvent("delta", textMessage(text)));
        QTRY_VERIFY(markdownText(lastBubble(screen)).contains(QLatin1String("short start")));
        // Posted layout requests are flushed so the scroll range reflects the short reply; with a
        // maximum of 0 there is no scroll bar yet.
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCOMPARE(list->verticalScrollBar()->maximum(), 0);
        // The content width recorded before the conversation overflows, to be compared once the
        // bar has appeared.
        const int width = list->widget()->width();
        for (int i = 0; i < 60; ++i)
            text += QStringLiteral("\n\nParagraph %1").arg(i);
        h.gateway.sendChatEvent(chatEvent("delta", textMessage(text)));
        // Waits for the reply to overflow and for the bar to be visible. Only then could it have
        // taken room from the content.
        QTRY_VERIFY(list->verticalScrollBar()->maximum() > 0 && list->verticalScrollBar()->isVisible());
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCOMPARE(list->widget()->width(), width);
    }

    // The list is still scrolling down to the message just sent when the reply starts: the
    // scroll goes on to the reply's end as it grows, and never pulls the list back up on the way.
    void aScrollDownUnderWayGoesOnToTheGrowingEnd() {
        // A 4 s scroll duration keeps the scroll to the message just sent running while the deltas
        // arrive. The one-minute run time-out keeps the run from ending during the loop.
        ChatScreenHarness h;
        h.scrollDuration = std::chrono::milliseconds(4000);
        h.options.runTimeout = std::chrono::minutes(1);
        ManualTickers ticks;
        ChatScreen* screen = streamingScreen(h, ticks);
        QVERIFY(screen);
        QScrollBar* bar = screen->messageList()->verticalScrollBar();
        QPropertyAnimation* scroll = nullptr;
        // Picks the animation whose target is the list's scroll bar from among all the screen's
        // animations.
        for (QPropertyAnimation* animation : screen->findChildren<QPropertyAnimation*>())
            if (animation->targetObject() == bar)
                scroll = animation;
        QVERIFY(scroll);
        QTRY_COMPARE(scroll->state(), QAbstractAnimation::Running);
        QList<int> values;
        // Records every value the bar takes from here on, so the direction of the whole scroll can
        // be checked at the end.
        connect(bar, &QScrollBar::valueChanged, this, [&values](int value) { values.append(value); });
        QString text;
        // Up to sixteen deltas are sent, and the loop stops early if the scroll has already
        // finished, since later deltas would no longer land mid-scroll.
        for (int i = 0; i < 16 && scroll->state() == QAbstractAnimation::Running; ++i) {
            text += QStringLiteral("Paragraph %1 of a reply that grows while the list is still scrolling down to the "
                                   "message just sent, long enough to wrap onto a second line.\n\n")
                        .arg(i);
            h.gateway.sendChatEvent(chatEvent("delta", textMessage(text)));
            QTRY_COMPARE(h.chat().state().messages.last().content, text);
            // The state already holds the new text; firing the frame tickers renders it into the
            // bubble, which is what grows the list.
            ticks.fireAll();
            // A step of the scroll between two frames.
            const int time = scroll->currentTime();
            QTRY_VERIFY(scroll->currentTime() > time || scroll->state() != QAbstractAnimation::Running);
        }
        // The loop can end with the scroll already finished on a slow machine, and then the case
        // it checks never came about.
        if (scroll->state() != QAbstractAnimation::Running)
            QSKIP("the scroll ended before the reply grew: this machine is too slow for the case");
        QVERIFY(bar->maximum() > 0);
        // Ten seconds covers the 4 s scroll even after the loop's own waits.
        QTRY_COMPARE_WITH_TIMEOUT(scroll->state(), QAbstractAnimation::Stopped, 10000);
        QCOMPARE(bar->value(), bar->maximum());
        QVERIFY(!values.isEmpty());
        QStringList shown;
        for (const int value : values)
            shown << QString::number(value);
        // The values must never decrease, which would mean the scroll went back up at some point.
        // On failure the whole sequence is printed.
        QVERIFY2(std::is_sorted(values.cbegin(), values.cend()), qPrintable(shown.join(QLatin1Char(' '))));
    }

    // A reply whose first words did not fill a line widens when its next render wraps: the new text
    // is laid out once, at the new width, and not first at the old one for the list to read how
    // much it grew.
    void aReplyThatWidensIsLaidOutOnce() {
        // The bubble starts narrow around one word and widens once the text wraps, and the count
        // of characters laid out shows how many layout passes that took.
        ChatScreenHarness h;
        ManualTickers ticks;
        ChatScreen* screen = streamingScreen(h, ticks);
        QVERIFY(screen);
        QString text = QStringLiteral("Sure.");
        h.gateway.sendChatEvent(chatEvent("delta", textMessage(text)));
        QTRY_COMPARE(h.chat().state().messages.last().content, text);
        ticks.fireAll();
        QTRY_VERIFY(lastBubble(screen) && lastBubble(screen)->markdown());
        MarkdownView* view = lastBubble(screen)->markdown();
        // A short reply sits at its size hint, narrower than a full line, once its render is no
        // longer pending.
        QTRY_VERIFY(!view->isPending() && view->width() == view->sizeHint().width());
        const int narrow = view->width();
        // Forty sentences push the reply past one line, so the next render has to widen the view.
        for (int i = 0; i < 40; ++i)
            text += QStringLiteral(" Then step %1 of the answer goes on.").arg(i);
        h.gateway.sendChatEvent(chatEvent("delta", textMessage(text)));
        QTRY_COMPARE(h.chat().state().messages.last().content, text);
        // The counter is read before the frame, so the difference covers only the render that
        // widens the view.
        const qint64 before = view->charactersLaidOut();
        ticks.fireAll();
        QTRY_VERIFY(!view->isPending() && view->width() > narrow);
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        // Once, and what the cut of its growing end lays out again.
        QCOMPARE_LE(view->charactersLaidOut() - before, text.size() * 5 / 4);
    }

    // A reply streaming into the list must leave the field alone: its text, a cursor placed at
    // position 4, and its focus all survive five deltas.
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

    // The second pressSend acts as Stop. The state stops generating at once, the button turns back
    // to Send, the gateway receives chat.abort, and the text already shown stays.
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

    // The script answers at once with a final reply, so the menu action is used on a finished
    // conversation.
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
        // Triggering the action clears the state at once, and the screen drops all its bubbles and
        // shows the greeting again.
        QVERIFY(h.chat().state().messages.isEmpty());
        QVERIFY(greetingShown(screen));
        QVERIFY(screen->bubbles().isEmpty());
    }

    // The run goes on while the screen is closed: a delta sent after Back still reaches the state.
    // The reopened screen builds both bubbles from that state, shows the newer text and the Stop
    // look, and the gateway still counts a single connection.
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
        // The model is set only after loading finishes, so the loaded settings cannot overwrite
        // it.
        QTRY_VERIFY(!ai.state().isLoading);
        ai.setClawModel(QStringLiteral("claw-1"), AIProvider::openai,
                        AIConfigNotifier::defaultModel(AIProvider::openai), std::nullopt);
        // The expected name is read back from the state, not written out, so the test does not
        // depend on which model is the provider's default.
        const QString expected = ai.state().getEffectiveModelName(QStringLiteral("claw-1"));
        QVERIFY(!expected.isEmpty());
        QTRY_COMPARE(model->text(), expected);
        QVERIFY(!model->isHidden());
        QCOMPARE(name->text(), QStringLiteral("Crab"));
    }

    // Only web and mail links are handed to the opener; clicks on the javascript and file rows
    // must open nothing.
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
        // The link has a rectangle only once the reply has been laid out, and the click lands on
        // its centre.
        QTRY_VERIFY(!view->linkRect(href).isEmpty());
        QTest::mouseClick(view, Qt::LeftButton, {}, view->linkRect(href).center());
        // h.opened collects the URLs the screen asked to open, so a refused link leaves it empty.
        QCOMPARE(h.opened.size(), opened ? 1 : 0);
        if (opened)
            QCOMPARE(h.opened.first(), QUrl(href));
    }

    // A run is made with a token set on the instance, and no line written to the console may
    // contain it. The console must not be empty, so that an empty capture cannot pass the check.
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
        // After opening, the stack is popped back to its root so openChatScreen can push from the
        // root page itself.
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

    // "cut" drops the client connection and "close" closes it. textFirst says whether a delta
    // arrives before that happens.
    void aDroppedConnectionEndsTheReplyAtOnce_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("textFirst");
        QTest::newRow("cut mid-reply") << "cut" << true;
        QTest::newRow("closed mid-reply") << "close" << true;
        QTest::newRow("cut before any text") << "cut" << false;
    }
    void aDroppedConnectionEndsTheReplyAtOnce() {
        QFETCH(QString, how);
        QFETCH(bool, textFirst);
        ChatScreenHarness h;
        h.options = patientOptions();
        // The flag is captured by reference and lives until the test returns, which is after every
        // use of the script.
        bool answered = false;
        h.gateway.chatScript = [textFirst, &answered](FakeGateway& g, const Json&) {
            answered = true;
            if (textFirst)
                g.sendChatEvent(chatEvent("delta", textMessage(QStringLiteral("The first half of"))));
        };
        ChatScreen* screen = h.open();
        ChatScreenHarness::type(screen, QStringLiteral("tell me"));
        ChatScreenHarness::pressSend(screen);
        QTRY_VERIFY(answered);
        if (textFirst)
            QTRY_COMPARE(shownMessages(h).last().content, QStringLiteral("The first half of"));
        // With the patient options no time-out can have ended the run, so it only ends through the
        // dropped connection.
        QVERIFY(h.chat().state().isGenerating);
        if (how == QLatin1String("cut"))
            h.gateway.dropClient();
        else
            h.gateway.closeClient();

        QTRY_VERIFY(!h.chat().state().isGenerating);
        const QList<ChatMessage> messages = shownMessages(h);
        // With text the state holds the user message, the partial reply and an error, three in
        // all; without text it holds the user message and the error. The partial reply stays as
        // plain finished text.
        QCOMPARE(messages.size(), textFirst ? 3 : 2);
        if (textFirst) {
            const ChatMessage& partial = messages.at(1);
            QCOMPARE(partial.content, QStringLiteral("The first half of"));
            QVERIFY(!partial.isError);
            QVERIFY(!partial.isStreaming);
            QTRY_COMPARE(markdownText(screen->bubbles().at(1)), QStringLiteral("The first half of"));
        }
        QVERIFY(messages.last().isError);
        // The exact error text the chat state stores for a send whose connection dropped.
        QCOMPARE(messages.last().content, QStringLiteral("发送失败: Bad state: 连接已断开"));
        QTRY_VERIFY(lastBubble(screen)->errorRow());
        SendButton* send = screen->inputBar()->sendButton();
        QVERIFY(!send->isGenerating());
        // The accessible name must also return to "Send" once the run has ended.
        QCOMPARE(QAccessible::queryAccessibleInterface(send)->text(QAccessible::Name), QStringLiteral("Send"));
    }

    // The cap is 64 KiB. "So far" fits under it; the second delta carries 100 KiB of text and goes
    // over it. That fails the run with an error starting with the oversized-message text, keeps
    // the earlier text as its own message, and leaves the service disconnected.
    void aMessageOverTheCapFailsTheRun() {
        ChatScreenHarness h;
        h.options = patientOptions();
        h.options.maxIncomingMessageSize = 64 * 1024;
        h.gateway.chatScript = [](FakeGateway& g, const Json&) {
            g.sendChatEvent(chatEvent("delta", textMessage(QStringLiteral("So far"))));
            g.sendChatEvent(chatEvent("delta", textMessage(QString(100 * 1024, QLatin1Char('z')))));
        };
        ChatScreen* screen = h.open();
        ChatScreenHarness::type(screen, QStringLiteral("a big one"));
        ChatScreenHarness::pressSend(screen);

        QTRY_VERIFY(!h.chat().state().isGenerating);
        const QList<ChatMessage> messages = shownMessages(h);
        QCOMPARE(messages.size(), 3);
        QCOMPARE(messages.at(1).content, QStringLiteral("So far"));
        QVERIFY(messages.last().isError);
        QVERIFY2(messages.last().content.startsWith(QStringLiteral("发送失败: 网关消息过大")),
                 qPrintable(messages.last().content));
        QTRY_VERIFY(lastBubble(screen)->errorRow());
        QCOMPARE(h.chat().service()->connectionState(), GatewayConnectionState::disconnected);
    }

    void aMessageOfRealSizeWithPicturesPasses() {
        ChatScreenHarness h;
        h.options = patientOptions();
        // Four pictures of a few megabytes each, as a reply with screenshots carries them.
        QString noise;
        // Base-36 digits of i × 7919 are appended until the string holds four million characters.
        // Base64 then makes each picture about 5.3 million characters.
        noise.reserve(4 * 1024 * 1024);
        for (int i = 0; noise.size() < 4 * 1024 * 1024; ++i)
            noise += QString::number(i * 7919, 36);
        const QString big = QString::fromLatin1(noise.toLatin1().toBase64());
        // Four copies of the picture and a trailing text part go in one final event. The message
        // has to pass under the cap set by the options and keep all four images without an error.
        h.gateway.chatScript = [big](FakeGateway& g, const Json&) {
            Json message = picturesMessage({big, big, big, big});
            message["content"].push_back(Json::object({{"type", "text"}, {"text", "Here they are"}}));
            g.sendChatEvent(chatEvent("final", message));
        };
        ChatScreen* screen = h.open();
        ChatScreenHarness::type(screen, QStringLiteral("screenshots please"));
        ChatScreenHarness::pressSend(screen);
        // Twenty seconds allows for moving and parsing this much data.
        QTRY_VERIFY_WITH_TIMEOUT(!h.chat().state().isGenerating, 20000);
        QCOMPARE(shownMessages(h).size(), 2);
        QVERIFY(!shownMessages(h).last().isError);
        QCOMPARE(shownMessages(h).last().images.size(), 4);
    }

    // The first reply stays in progress, because the script sends only one delta.
    void ctrlReturnWhileGeneratingKeepsTheText() {
        ChatScreenHarness h;
        h.options = patientOptions();
        h.gateway.chatScript = [](FakeGateway& g, const Json&) {
            g.sendChatEvent(chatEvent("delta", textMessage(QStringLiteral("Thinking"))));
        };
        ChatScreen* screen = h.open();
        ChatScreenHarness::type(screen, QStringLiteral("first"));
        ChatScreenHarness::pressSend(screen);
        QTRY_COMPARE(shownMessages(h).last().content, QStringLiteral("Thinking"));

        ChatScreenHarness::type(screen, QStringLiteral("second"));
        // Ctrl+Return during a run neither sends nor clears: the text stays, the state still has
        // two messages, and the button still shows Stop.
        QTest::keyClick(screen->inputBar()->input(), Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(screen->inputBar()->input()->toPlainText(), QStringLiteral("second"));
        QCOMPARE(shownMessages(h).size(), 2);
        QVERIFY(screen->inputBar()->sendButton()->isGenerating());

        // Once the reply is done, the waiting text goes with the next send.
        h.gateway.sendChatEvent(chatEvent("final", textMessage(QStringLiteral("Done"))));
        QTRY_VERIFY(!h.chat().state().isGenerating);
        // Once the run is over the same key sends the text that was waiting, making four messages
        // with it as the third, and clears the field.
        QTest::keyClick(screen->inputBar()->input(), Qt::Key_Return, Qt::ControlModifier);
        QTRY_COMPARE(shownMessages(h).size(), 4);
        QCOMPARE(shownMessages(h).at(2).content, QStringLiteral("second"));
        QVERIFY(screen->inputBar()->input()->toPlainText().isEmpty());
    }

    // The same very wide word is placed once in the user's bubble and once in a reply's error row.
    void aLongUnbrokenWordWraps_data() {
        QTest::addColumn<bool>("inError");
        QTest::newRow("user bubble") << false;
        QTest::newRow("error row") << true;
    }
    void aLongUnbrokenWordWraps() {
        QFETCH(bool, inError);
        ChatScreenHarness h;
        // The word is measured in the body font the labels use, so at 1400 px it is wider than the
        // window.
        const QString word = unbrokenWord(AppTheme::textFont(TextStyle::bodyLarge), 1400);
        if (inError)
            h.gateway.chatScript = [word](FakeGateway& g, const Json&) { g.sendChatEvent(errorEvent(word)); };
        ChatScreen* screen = h.open();
        ChatScreenHarness::type(screen, inError ? QStringLiteral("why?") : word);
        ChatScreenHarness::pressSend(screen);
        QTRY_VERIFY(shownMessages(h).size() == 2 && !h.chat().state().isGenerating);

        // The user's bubble comes first and the reply second.
        ChatBubble* bubble = screen->bubbles().at(inError ? 1 : 0);
        QTRY_VERIFY(!inError || bubble->errorRow());
        auto* label = bubble->findChild<WrappingLabel*>(inError ? QStringLiteral("errorText") : QStringLiteral("userText"));
        QVERIFY(label);
        QCOMPARE(label->text(), word);
        QWidget* box = inError ? bubble->errorRow() : bubble->findChild<QWidget*>(QStringLiteral("userBubble"));
        QTRY_VERIFY(label->lineCount() >= 3);
        // The label must be tall enough for every line it wrapped to, allowing 2 px of rounding.
        QVERIFY(label->height() >= label->lineCount() * label->fontMetrics().height() - 2);
        // The text stays inside its box, and the box inside the window.
        QVERIFY(box->rect().contains(QRect(label->mapTo(box, QPoint()), label->size())));
        // The box is mapped into window coordinates and has to lie fully inside the window.
        const QRect inWindow(box->mapTo(h.window, QPoint()), box->size());
        QVERIFY(QRect(QPoint(), h.window->size()).contains(inWindow));
    }

    void picturesOverTheBudgetShowPlaceholders() {
        ChatScreenHarness h;
        h.options = patientOptions();
        // Each decodes to 8000 x 5000: all four at once would hold 640 MB of pixels.
        const QString picture = pngBase64(8000, 5000, Qt::darkCyan);
        h.gateway.chatScript = [picture](FakeGateway& g, const Json&) {
            g.sendChatEvent(chatEvent("final", picturesMessage({picture, picture, picture, picture})));
        };
        ChatScreen* screen = h.open();
        ChatScreenHarness::type(screen, QStringLiteral("four posters"));
        ChatScreenHarness::pressSend(screen);
        // Decoding four large pictures can take long, so the run is given 30 s to end.
        QTRY_VERIFY_WITH_TIMEOUT(!h.chat().state().isGenerating, 30000);
        QCOMPARE(shownMessages(h).last().images.size(), 4);
        QTRY_VERIFY(lastBubble(screen)->images().size() == 4);
        const QList<ChatImageView*> views = lastBubble(screen)->images();
        // A view has settled once it either shows its picture or has been left as a placeholder.
        auto settled = [&views] {
            return std::all_of(views.begin(), views.end(), [](ChatImageView* v) {
                return v->state() == ChatImageView::State::shown || v->isPlaceholder();
            });
        };
        QTRY_VERIFY_WITH_TIMEOUT(settled(), 30000);
        const auto shown = std::count_if(views.begin(), views.end(),
                                         [](ChatImageView* v) { return v->state() == ChatImageView::State::shown; });
        // The budget allows at least one picture to be shown but not all four.
        QVERIFY(shown >= 1);
        QVERIFY(shown < 4);
        for (ChatImageView* view : views) {
            // A placeholder keeps the picture's shape, so nothing jumps when it is decoded later.
            QCOMPARE(view->sizeHint().height(), view->sizeHint().width() * 5000 / 8000);
            if (view->state() == ChatImageView::State::shown)
                QCOMPARE(view->image().size(), QSize(8000, 5000));
        }
        // The window took input all along: typing lands at once.
        ChatScreenHarness::type(screen, QStringLiteral("ok"));
        QCOMPARE(screen->inputBar()->input()->toPlainText(), QStringLiteral("ok"));
    }

    void picturesFarOffScreenAreLetGoAndComeBack() {
        ChatScreenHarness h;
        const QString picture = pngBase64(400, 300, Qt::darkCyan);
        QString longReply;
        for (int i = 0; i < 150; ++i)
            longReply += QStringLiteral("Line %1 of the long answer.\n\n").arg(i);
        // The first exchange answers with one picture; every later one answers with 150 paragraphs
        // of text.
        int exchange = 0;
        h.gateway.chatScript = [&exchange, picture, longReply](FakeGateway& g, const Json&) {
            if (exchange++ == 0)
                g.sendChatEvent(chatEvent("final", picturesMessage({picture})));
            else
                g.sendChatEvent(chatEvent("final", textMessage(longReply)));
        };
        ChatScreen* screen = h.open();
        ChatScreenHarness::type(screen, QStringLiteral("a picture"));
        ChatScreenHarness::pressSend(screen);
        QTRY_VERIFY(lastBubble(screen) && lastBubble(screen)->images().size() == 1);
        ChatImageView* view = lastBubble(screen)->images().first();
        QTRY_COMPARE(view->state(), ChatImageView::State::shown);

        ChatScreenHarness::type(screen, QStringLiteral("now a long text"));
        ChatScreenHarness::pressSend(screen);
        QTRY_VERIFY(shownMessages(h).size() == 4 && !h.chat().state().isGenerating);
        QScrollBar* bar = screen->messageList()->verticalScrollBar();
        // A range of more than three viewport heights puts the picture far off screen once the
        // list is at its end.
        QTRY_VERIFY(bar->maximum() > 3 * screen->messageList()->viewport()->height());
        bar->setValue(bar->maximum());
        // Scrolled far away, the picture's pixels are let go and its image becomes null. Scrolled
        // back to the top, it is decoded again at its original 400 × 300.
        QTRY_COMPARE(view->state(), ChatImageView::State::released);
        QVERIFY(view->image().isNull());
        bar->setValue(0);
        QTRY_COMPARE(view->state(), ChatImageView::State::shown);
        QCOMPARE(view->image().size(), QSize(400, 300));
    }

    // The field's accessible name in each language.
    void theMessageFieldIsNamed_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("name");
        QTest::newRow("en") << "en" << "Message";
        QTest::newRow("ja") << "ja" << "メッセージ";
    }
    void theMessageFieldIsNamed() {
        QFETCH(QString, language);
        QFETCH(QString, name);
        ChatScreenHarness h;
        ChatScreen* screen = h.open();
        // The language is changed after the screen is open, so the name has to follow it live.
        h.setLanguage(language);
        QAccessibleInterface* field = QAccessible::queryAccessibleInterface(screen->inputBar()->input());
        QVERIFY(field);
        QCOMPARE(field->role(), QAccessible::EditableText);
        QCOMPARE(field->text(QAccessible::Name), name);
    }

    void theMessageFieldIsAPill() {
        ChatScreenHarness h;
        ChatScreen* screen = h.open();
        auto* frame = screen->findChild<QWidget*>(QStringLiteral("chatInputFrame"));
        QVERIFY(frame);
        QTRY_VERIFY(frame->isVisible());
        const QImage look = frame->grab().toImage();
        // The grab may have a device pixel ratio other than 1, so logical points are scaled before
        // pixels are read.
        const qreal ratio = look.devicePixelRatio();
        auto at = [&](int x, int y) { return look.pixelColor(int(x * ratio), int(y * ratio)); };
        // The fill colour is sampled at the centre of the frame.
        const QColor ground = at(frame->width() / 2, frame->height() / 2);
        // Inside a 12-pixel corner, outside a half circle: the ends are round.
        const int h2 = frame->height() / 2;
        // A height of at most 48 makes the half circle at each end at least as round as a 12-pixel
        // corner, so the corner probes test the right shape.
        QVERIFY(frame->height() <= 48);
        QVERIFY2(at(6, 3) != ground, "the top left end is round");
        QVERIFY2(at(frame->width() - 7, frame->height() - 4) != ground, "the bottom right end is round");
        // The middle of each end is filled up to the edge.
        QCOMPARE(at(2, h2), ground);
        QCOMPARE(at(frame->width() - 3, h2), ground);
    }

    void aPictureOpensFullSizeAndAClickCloses() {
        ChatScreenHarness h;
        // A 64 × 48 green picture is encoded as PNG in memory and sent as base64 in an image part.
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
        QTRY_VERIFY(picture->isVisible() && picture->isSettled());
        // Clicking the picture opens the full-size dialog in the window. A QPointer is used so the
        // test can see the dialog being deleted.
        QTest::mouseClick(picture, Qt::LeftButton, {}, picture->rect().center());
        QPointer<FullImageDialog> dialog = h.window->findChild<FullImageDialog*>(QStringLiteral("fullImageDialog"));
        QVERIFY(dialog);
        QWidget* view = dialog->findChild<QWidget*>(QStringLiteral("fullImage"));
        // A wheel event with an angle delta of (0, 120), one notch upward, is sent to the centre
        // of the view and must zoom in beyond 1.0.
        QWheelEvent zoomIn(QPointF(view->rect().center()), view->mapToGlobal(QPointF(view->rect().center())), QPoint(),
                           QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view, &zoomIn);
        QVERIFY(dialog->zoom() > 1.0);
        // A click on the picture closes the dialog, and the QPointer turns null once it has been
        // deleted.
        QTest::mouseClick(view, Qt::LeftButton, {}, view->rect().center());
        QTRY_VERIFY(!dialog);
    }

    // Deltas that arrive within one frame render once, on the frame's tick, as the last of them.
    void deltasWithinOneFrameRenderOnce() {
        ChatScreenHarness h;
        ManualTickers ticks;
        ChatScreen* screen = streamingScreen(h, ticks);
        QVERIFY(screen);
        h.gateway.sendChatEvent(chatEvent("delta", textMessage("Start")));
        // The first delta renders once, as soon as the Markdown view exists.
        QTRY_VERIFY(lastBubble(screen)->markdown() && lastBubble(screen)->markdown()->renderCount() == 1);
        MarkdownView* view = lastBubble(screen)->markdown();
        QString text = QStringLiteral("Start");
        for (int i = 0; i < 10; ++i) {
            text += QStringLiteral(" more");
            h.gateway.sendChatEvent(chatEvent("delta", textMessage(text)));
        }
        QTRY_COMPARE(h.chat().state().messages.last().content, text);
        // Ten more deltas arrive with no frame fired. The state holds the newest text, but the
        // view has not rendered again and the bubble still has "Start".
        QCOMPARE(view->renderCount(), 1);
        // The bubble is told once, on the frame, not at every delta.
        QCOMPARE(lastBubble(screen)->message().content, QStringLiteral("Start"));
        QCOMPARE(view->markdown(), QStringLiteral("Start"));
        // A single frame brings the last text to the bubble and renders it, making two renders in
        // all.
        ticks.fireAll();
        QCOMPARE(view->renderCount(), 2);
        QCOMPARE(lastBubble(screen)->message().content, text);
        QCOMPARE(view->toPlainText(), text);
        // The list follows the reply once it rendered.
        QScrollBar* bar = screen->messageList()->verticalScrollBar();
        QTRY_COMPARE(bar->value(), bar->maximum());
    }

    // A reply that grows by a line while the list follows it moves what is shown by copying and
    // paints only the new part; what the window then shows is what painting it anew shows.
    void aGrowingReplyScrollsByCopying() {
        // The reply is driven one frame at a time by hand, so each growth step can be seen in
        // isolation.
        ChatScreenHarness h;
        ManualTickers ticks;
        ChatScreen* screen = streamingScreen(h, ticks);
        QVERIFY(screen);
        QScrollBar* bar = screen->messageList()->verticalScrollBar();
        QWidget* viewport = screen->messageList()->viewport();
        QString text = QStringLiteral("A reply of many words that goes on and on. ").repeated(200);
        // One frame: send the full reply so far, wait for the state to hold it, fire the frame
        // tickers, then flush layout and other events so the list has followed before returning.
        const auto frame = [&](const QString& reply) {
            h.gateway.sendChatEvent(chatEvent("delta", textMessage(reply)));
            QTRY_COMPARE(h.chat().state().messages.last().content, reply);
            ticks.fireAll();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCoreApplication::processEvents();
        };
        frame(text);
        // The comma expression fires the frames on every poll until the reply is taller than the
        // viewport.
        QTRY_VERIFY((ticks.fireAll(), bar->maximum() > viewport->height()));
        MarkdownView* view = lastBubble(screen)->markdown();
        QTRY_VERIFY(!view->isPending());
        // Settled: the first paint's real height has reached the list.
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCoreApplication::processEvents();
        }
        QTRY_COMPARE(bar->value(), bar->maximum());
        // A synchronous repaint here, before PaintedArea starts recording, keeps earlier paints
        // out of the measured region.
        screen->window()->repaint();
        const int before = view->height();

        // From here on, PaintedArea records the part of the view that gets painted.
        PaintedArea painted(view);
        text += QStringLiteral("And a few more words that need a line of their own at the end of it all.");
        frame(text);
        QTRY_VERIFY(view->height() > before);
        QTRY_COMPARE(bar->value(), bar->maximum());
        const QRect shown = painted.region.boundingRect();
        // After growing by one line, only a strip less than a third of the viewport's height may
        // have been painted; the rest was moved by copying.
        QVERIFY2(shown.height() < viewport->height() / 3,
                 qPrintable(QStringLiteral("painted %1 of %2 pixels' height").arg(shown.height()).arg(viewport->height())));

        const QPoint at = viewport->mapTo(screen->window(), QPoint());
        // What the window shows on screen is grabbed and compared with a fresh paint of the
        // viewport, so copied pixels must match painted ones.
        const QImage onScreen = screen->window()
                                    ->screen()
                                    ->grabWindow(screen->window()->winId(), at.x(), at.y(), viewport->width(),
                                                 viewport->height())
                                    .toImage();
        QCOMPARE(onScreen.convertToFormat(QImage::Format_RGB32),
                 viewport->grab().toImage().convertToFormat(QImage::Format_RGB32));
    }

    // A reply too large to render as Markdown at once shows its head as Markdown and the rest as
    // plain text, and the screen goes on working.
    void aHugeReplyEndsAsPlainText() {
        ChatScreenHarness h;
        QString table = QStringLiteral("| a | b |\n|---|---|\n");
        // The table rows go past one MiB of Markdown, more than the view renders as Markdown at
        // once.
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
        // The first block is Markdown and the last is plain text, which still ends with the last
        // row.
        QVERIFY(!view->isPlainBlock(0));
        QVERIFY(view->isPlainBlock(view->blockCount() - 1));
        QVERIFY(view->toPlainText().endsWith(QLatin1String("| last | row |")));
        QScrollBar* bar = screen->messageList()->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0);
        // After scrolling to the end the screen still takes typing, and the send button lights up.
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
        // While the reply streams, its accessible state is busy.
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
        // Once finished the reply is read-only static text, no longer busy, and its name is the
        // whole plain text.
        QCOMPARE(accessible->role(), QAccessible::StaticText);
        QVERIFY(accessible->state().readOnly);
        QVERIFY(!accessible->state().busy);
        QCOMPARE(accessible->text(QAccessible::Name), shown);
        // The interface must be listed among its parent's children, so a screen reader can reach
        // it by walking the tree.
        QVERIFY(accessible->parent() && accessible->parent()->indexOfChild(accessible) >= 0);
        QAccessibleTextInterface* text = accessible->textInterface();
        QVERIFY(text);
        QCOMPARE(text->characterCount(), int(shown.size()));
        QCOMPARE(text->text(0, text->characterCount()), shown);
        int start = -1;
        int end = -1;
        // Offset 8 falls inside "world", which spans 6 to 11 because "Hello " has six characters.
        QCOMPARE(text->textAtOffset(8, QAccessible::WordBoundary, &start, &end), QStringLiteral("world"));
        QCOMPARE(std::pair(start, end), std::pair(6, 11));
        // The character before offset 6 is the space at 5.
        QCOMPARE(text->textBeforeOffset(6, QAccessible::CharBoundary, &start, &end), QStringLiteral(" "));
        // The paragraph around offset 3 ends with its newline, and the next paragraph is the empty
        // line between the text and the table.
        QCOMPARE(text->textAtOffset(3, QAccessible::ParagraphBoundary, &start, &end),
                 QStringLiteral("Hello world. A second sentence.\n"));
        QCOMPARE(text->textAfterOffset(3, QAccessible::ParagraphBoundary, &start, &end), QStringLiteral("\n"));
        // A selection set through the interface is the view's own selection, read back from both
        // sides.
        text->setSelection(0, 6, 11);
        QCOMPARE(view->selectedText(), QStringLiteral("world"));
        QCOMPARE(text->selectionCount(), 1);
        text->selection(0, &start, &end);
        QCOMPARE(std::pair(start, end), std::pair(6, 11));
        // Cells of the table are text too.
        QVERIFY(text->text(0, text->characterCount()).contains(QLatin1Char('2')));
    }

    // A long paragraph streams in stretches, each starting a line of its own; once the reply is
    // finished it shows as one paragraph.
    void aStreamedLongParagraphEndsWhole() {
        // A long paragraph streams in pieces, and the lines they wrap to must match the lines of
        // the finished paragraph.
        ChatScreenHarness h;
        ChatScreen* screen = h.open();
        ChatScreenHarness::type(screen, QStringLiteral("Tell me about backups"));
        ChatScreenHarness::pressSend(screen);
        QVERIFY(h.gateway.waitForRequests(QStringLiteral("chat.send")));
        const QString sentence = QStringLiteral(
            "Backups run every night and keep the last seven days, so a change made by mistake can be undone "
            "from the panel without touching the server itself. ");
        QString text;
        for (int i = 0; i < 8; ++i) {
            text += sentence;
            h.gateway.sendChatEvent(chatEvent("delta", textMessage(text)));
            // Each delta ends with a space that the shown text drops, hence the trimmed
            // comparison.
            QTRY_COMPARE(markdownText(lastBubble(screen)), text.trimmed());
        }
        MarkdownView* view = lastBubble(screen)->markdown();
        // While streaming, the paragraph is held in more than one block.
        QVERIFY(view->blockCount() > 1);
        // While it streams, it wraps as it will once finished: no piece starts a line early.
        QTRY_VERIFY(!view->isPending());
        // Lists the text of every laid-out line across all blocks, trimmed, so the wrapping can be
        // compared however the blocks are cut.
        const auto shownLines = [view] {
            QStringList lines;
            for (int i = 0; i < view->blockCount(); ++i) {
                for (QTextBlock block = view->blockDocument(i)->begin(); block.isValid(); block = block.next()) {
                    for (int k = 0; k < block.layout()->lineCount(); ++k) {
                        const QTextLine line = block.layout()->lineAt(k);
                        lines << block.text().mid(line.textStart(), line.textLength()).trimmed();
                    }
                }
            }
            return lines;
        };
        const QStringList streamingLines = shownLines();
        // Eight sentences wrap to more than eight lines, so the comparison covers real wrapping.
        QVERIFY(streamingLines.size() > 8);
        for (const char* tag : {"en", "de", "ja", "ar"}) {
            h.setLanguage(QString::fromLatin1(tag));
            QVERIFY(h.screenshot(QStringLiteral("long-paragraph-streaming")));
        }
        h.gateway.sendChatEvent(chatEvent("final", textMessage(text)));
        QTRY_VERIFY(!h.chat().state().isGenerating);
        QTRY_VERIFY(!view->isPending());
        QCOMPARE(markdownText(lastBubble(screen)), text.trimmed());
        // The finished reply wraps into exactly the lines it had while streaming.
        QCOMPARE(shownLines(), streamingLines);
        for (const char* tag : {"en", "de", "ja", "ar"}) {
            h.setLanguage(QString::fromLatin1(tag));
            QVERIFY(h.screenshot(QStringLiteral("long-paragraph")));
        }
        // At another width it is one paragraph.
        screen->window()->setFixedSize(screen->window()->width() - 60, screen->window()->height());
        QTRY_COMPARE(view->blockCount(), 1);
    }

    // A long code block and a long table, each shown in pieces, look like one of each.
    void longReplyScreenshots() {
        ChatScreenHarness h;
        // A 30-line code block is followed by a 20-row table, so each is shown in more than one
        // piece.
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
            // The comma expression scrolls to the end on each poll until the range is positive and
            // the value has reached it.
            QTRY_VERIFY(bar->maximum() > 0 && (bar->setValue(bar->maximum()), bar->value() == bar->maximum()));
            QVERIFY(h.screenshot(QStringLiteral("long-reply-end")));
        }
    }

    // Named states in four languages, for looking at.
    void screenshots() {
        ChatScreenHarness h;
        // The last reply is still being produced in every shot.
        h.options = patientOptions();
        // The first exchange brings Markdown with a picture, the second an error, the third a
        // short answer. The fourth gets no event, so the last reply is still running when the
        // shots are taken.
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
            } else if (exchange == 3) {
                g.sendChatEvent(chatEvent("final", textMessage(QStringLiteral("Claude Opus 4.6, as its card says."))));
            }
        };
        ChatScreen* screen = h.open();
        for (const char* tag : {"en", "de", "ja", "ar"}) {
            h.setLanguage(QString::fromLatin1(tag));
            QVERIFY(h.screenshot(QStringLiteral("greeting")));
        }
        const char* last = "Still there? The log said the gateway restarted twice in the last hour. I restarted it once "
                           "myself, after the model update, but not twice: is that expected?";
        for (const char* text : {"Show me the deployment", "And the logs?", "Which model answers?", last}) {
            ChatScreenHarness::type(screen, QString::fromLatin1(text));
            ChatScreenHarness::pressSend(screen);
            QTRY_VERIFY(!h.chat().state().messages.isEmpty());
            // Each message but the last waits for its run to end, so the conversation builds up in
            // order.
            if (text != last)
                QTRY_VERIFY(!h.chat().state().isGenerating);
        }
        // The final reply shows typing dots in every shot.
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

    // A reply cut short, a long unbroken word and pictures over the budget, in four languages.
    void boundsScreenshots() {
        ChatScreenHarness h;
        h.options = patientOptions();
        const QString poster = pngBase64(8000, 5000, Qt::darkCyan);
        const QString word = unbrokenWord(AppTheme::textFont(TextStyle::bodyLarge), 1400);
        int exchange = 0;
        // The first exchange sends two posters, of which only the first fits the budget. The
        // second sends a partial delta, after which the connection is dropped to end the reply as
        // an error.
        h.gateway.chatScript = [&exchange, poster](FakeGateway& g, const Json&) {
            if (exchange++ == 0)
                g.sendChatEvent(chatEvent("final", picturesMessage({poster, poster})));
            else
                g.sendChatEvent(chatEvent("delta", textMessage(QStringLiteral("The key you pasted is"))));
        };
        ChatScreen* screen = h.open();
        ChatScreenHarness::type(screen, QStringLiteral("two posters"));
        ChatScreenHarness::pressSend(screen);
        QTRY_VERIFY(lastBubble(screen) && lastBubble(screen)->images().size() == 2);
        const QList<ChatImageView*> views = lastBubble(screen)->images();
        QTRY_VERIFY_WITH_TIMEOUT(views.first()->state() == ChatImageView::State::shown && views.last()->isPlaceholder(),
                                 30000);
        ChatScreenHarness::type(screen, word);
        ChatScreenHarness::pressSend(screen);
        QTRY_COMPARE(shownMessages(h).last().content, QStringLiteral("The key you pasted is"));
        h.gateway.dropClient();
        QTRY_VERIFY(!h.chat().state().isGenerating && lastBubble(screen)->errorRow());
        // The test waits for the button to stop fading and moves focus to the list, which hides
        // the caret, so the shots do not vary from run to run.
        QTRY_VERIFY(!screen->inputBar()->sendButton()->isFading());
        screen->messageList()->setFocus();
        for (const char* tag : {"en", "de", "ja", "ar"}) {
            h.setLanguage(QString::fromLatin1(tag));
            QVERIFY(h.screenshot(QStringLiteral("bounds")));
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
        // replies.value returns an empty string past the end of the list, so a third exchange
        // would get an empty reply.
        h.gateway.chatScript = [&exchange, replies](FakeGateway& g, const Json&) {
            g.sendChatEvent(chatEvent("final", textMessage(replies.value(exchange++))));
        };
        ChatScreen* screen = h.open();
        qsizetype shown = 0;
        for (const char* text : {"Is my instance up?", "Which model do you use?"}) {
            ChatScreenHarness::type(screen, QString::fromLatin1(text));
            ChatScreenHarness::pressSend(screen);
            // Each exchange adds the question and its answer to the state.
            shown += 2;
            QTRY_VERIFY(h.chat().state().messages.size() == shown && !h.chat().state().isGenerating);
            QTRY_VERIFY(!lastBubble(screen)->typingDots());
        }
        // The send button done fading back and no blinking caret: each run renders the same picture.
        QTRY_VERIFY(!screen->inputBar()->sendButton()->isFading());
        screen->messageList()->setFocus();
        for (const char* tag : {"en", "de", "ja", "ar"}) {
            h.setLanguage(QString::fromLatin1(tag));
            QVERIFY(h.screenshot(QStringLiteral("reply")));
        }
    }
};

// QTEST_MAIN creates the application and runs every private slot of the test class in declaration
// order.
QTEST_MAIN(TestChatScreen)
#include "tst_chat_screen.moc"
