#pragma once

#include <memory>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QVBoxLayout>
#include <QDir>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "chat_fixture.h"
#include "core/l10n/text_direction.h"
#include "core/state/root_scope.h"
#include "core/theme/app_theme.h"
#include "core/ui/page_stack.h"
#include "platform/platform_services.h"
#include "platform/preferences.h"
#include "platform/url_launcher.h"
#include "providers/chat_provider.h"
#include "providers/locale_provider.h"
#include "screens/chat/chat_bubble.h"
#include "screens/chat/chat_input_bar.h"
#include "screens/chat/chat_screen.h"
#include "support/fake_gateway.h"
#include "support/screen_fixture.h"

// The chat screen over a root scope whose chat states talk to a given gateway address (a fake
// one by default), in a fixed-size window, with a URL launcher that records what it opens.
struct ChatScreenHarness {
    // The one screen fixture; the chat state of every instance talks to the fake gateway.
    ScreenFixture f;
    RootScope& scope = f.scope();
    const QList<QUrl>& opened = f.opened();
    ChatFixture fixture;
    FakeGateway gateway;
    QString gatewayUrl = gateway.url();
    ChatServiceOptions options = ChatFixture::shortOptions();
    QWidget* window = nullptr;
    PageStack* stack = nullptr;
    // The frame ticks replies render on; timers unless a test ticks by hand.
    TickerFactory frameTickers;
    // How long the list takes to scroll down; at once unless a test watches the scroll.
    std::chrono::milliseconds scrollDuration{0};

    ChatScreenHarness() {
        scope.overrideProvider(chatProvider, [this](RootScope& s, const QString& clawId) {
            return makeContainer<ChatNotifier>(clawId, s, [this](const QString&, const std::optional<QString>& token) {
                return std::make_shared<ChatService>(gatewayUrl, token, fixture.identitySource(), options);
            });
        });
    }

    static Claw claw(const QString& name = QStringLiteral("Crab"), const QString& token = QStringLiteral("gw-secret")) {
        return Claw::fromJson(Json::object({{"id", "claw-1"},
                                            {"name", JsonUtil::str(name)},
                                            {"ip", "203.0.113.7"},
                                            {"gatewayToken", JsonUtil::str(token)}}));
    }

    ChatNotifier& chat() { return scope.read(chatProvider, QStringLiteral("claw-1")); }

    // Opens the chat screen the way the instances tab does, over a root page.
    ChatScreen* open(const Claw& instance = claw()) {
        if (!window) {
            if (!f.show(new QWidget, QStringLiteral("chat")))
                return nullptr;
            window = f.window();
            stack = f.stack();
        }
        auto* screen =
            new ChatScreen(scope, instance,
                           ChatScreenTiming{std::chrono::milliseconds(0), scrollDuration, frameTickers});
        stack->push(screen);
        return screen;
    }

    void setLanguage(const QString& tag) { f.setLanguage(tag); }

    // build/artifacts/screenshots/chat-<language>-<state>.png
    bool screenshot(const QString& state) { return f.screenshot(state); }

    static void type(ChatScreen* screen, const QString& text) {
        QPlainTextEdit* input = screen->inputBar()->input();
        input->setFocus();
        // keyClicks takes printable characters only.
        const QStringList lines = text.split(QLatin1Char('\n'));
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i > 0)
                QTest::keyClick(input, Qt::Key_Return);
            QTest::keyClicks(input, lines.at(i));
        }
    }
    static void pressSend(ChatScreen* screen) { QTest::mouseClick(screen->inputBar()->sendButton(), Qt::LeftButton); }
};

inline Json chatEvent(const QString& state, const Json& message = Json(),
                      const QString& sessionKey = QStringLiteral("agent:main:main")) {
    Json payload =
        Json::object({{"sessionKey", JsonUtil::str(sessionKey)}, {"runId", "run-1"}, {"state", JsonUtil::str(state)}});
    if (!message.is_null())
        payload["message"] = message;
    return payload;
}

inline Json textMessage(const QString& text) {
    return Json::object({{"content", JsonUtil::str(text)}});
}

// A PNG of one colour, base64.
inline QString pngBase64(int width, int height, const QColor& color = Qt::red) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QString::fromLatin1(bytes.toBase64());
}

// A 4 x 3 red PNG, base64.
inline QString smallPngBase64() {
    return pngBase64(4, 3);
}
