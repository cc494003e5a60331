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

// The chat screen over a root scope whose chat states talk to a given gateway address (a fake
// one by default), in a fixed-size window, with a URL launcher that records what it opens.
struct ChatScreenHarness {
    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.ini"))};
    MemorySecureStore secure;
    QList<QUrl> opened;
    UrlLauncher launcher{[this](const QUrl& url) {
        opened.append(url);
        return true;
    }};
    RootScope scope{PlatformServices{nullptr, nullptr, &secure, nullptr, &prefs, &launcher, nullptr}};
    ChatFixture fixture;
    FakeGateway gateway;
    QString gatewayUrl = gateway.url();
    ChatServiceOptions options = ChatFixture::shortOptions();
    std::unique_ptr<QWidget> window;
    PageStack* stack = nullptr;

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
    ChatScreen* open(const Claw& instance = claw(), QSize size = QSize(420, 760)) {
        if (!window) {
            window = std::make_unique<QWidget>();
            auto* layout = new QVBoxLayout(window.get());
            layout->setContentsMargins(0, 0, 0, 0);
            stack = new PageStack(new QWidget);
            layout->addWidget(stack);
            window->resize(size);
            window->show();
            if (!QTest::qWaitForWindowExposed(window.get()))
                return nullptr;
        }
        auto* screen = new ChatScreen(scope, instance,
                                      ChatScreenTiming{std::chrono::milliseconds(0), std::chrono::milliseconds(0)});
        stack->push(screen);
        return screen;
    }

    void setLanguage(const QString& tag) {
        const AppLocale locale = AppLocale::fromTag(tag);
        scope.read(localeProvider).setLocale(locale);
        window->setLayoutDirection(layoutDirectionFor(locale));
    }

    // build/artifacts/screenshots/<name>.png
    bool screenshot(const QString& name) {
        const QString root = qEnvironmentVariable("BRIMLET_TEST_ARTIFACTS");
        if (root.isEmpty() || !window)
            return false;
        QDir().mkpath(root + QStringLiteral("/screenshots"));
        return window->grab().save(root + QStringLiteral("/screenshots/") + name + QStringLiteral(".png"));
    }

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

// A 4 x 3 red PNG, base64.
inline QString smallPngBase64() {
    QImage image(4, 3, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QString::fromLatin1(bytes.toBase64());
}
