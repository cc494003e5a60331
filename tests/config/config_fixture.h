#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QList>
#include <QPointer>
#include <QScrollArea>
#include <QTcpServer>
#include <QTcpSocket>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include "core/ticker.h"
#include "core/state/root_scope.h"
#include "core/ui/page_stack.h"
#include "core/ui/snack_bar.h"
#include "platform/platform_services.h"
#include "platform/preferences.h"
#include "providers/provider_config_provider.h"
#include "screens/config/card_action_chip.h"
#include "screens/config/config_screen.h"
#include "services/ip_geolocation.h"
#include "support/fake_backend.h"
#include "support/screen_fixture.h"
#include "support/memory_secure_store.h"

// Time the test moves by hand: tickers made here tick when advance() passes their deadline.
class ManualClock final {
public:
    class Timer final : public Ticker {
    public:
        Timer(ManualClock* clock, QObject* parent)
            : Ticker(parent)
            , m_clock(clock) {}
        void start(std::chrono::milliseconds interval, bool repeating) override {
            m_interval = interval.count();
            m_repeating = repeating;
            m_deadline = m_clock->m_now + m_interval;
        }
        void stop() override { m_deadline = -1; }
        bool isActive() const override { return m_deadline >= 0; }
        void check() {
            while (m_deadline >= 0 && m_clock->m_now >= m_deadline) {
                m_deadline = m_repeating && m_interval > 0 ? m_deadline + m_interval : -1;
                Q_EMIT tick();
            }
        }

    private:
        ManualClock* m_clock;
        qint64 m_interval = 0;
        bool m_repeating = false;
        qint64 m_deadline = -1;
    };

    TickerFactory factory() {
        return [this](QObject* parent) -> Ticker* {
            auto* timer = new Timer(this, parent);
            m_timers.append(timer);
            return timer;
        };
    }

    void advance(std::chrono::milliseconds by) {
        m_now += by.count();
        for (const QPointer<Ticker>& timer : QList<QPointer<Ticker>>(m_timers)) {
            if (timer)
                static_cast<Timer*>(timer.data())->check();
        }
    }

private:
    qint64 m_now = 0;
    QList<QPointer<Ticker>> m_timers;
};

// An HTTP server on loopback that holds every request until the test releases it, so a test can act
// while a request is in flight without racing a delay.
class HeldReplyServer final : public QObject {
public:
    HeldReplyServer() {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    m_buffers[socket] += socket->readAll();
                    const QByteArray& buffer = m_buffers[socket];
                    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
                    if (headEnd < 0)
                        return;
                    const qsizetype lengthAt = buffer.toLower().indexOf("content-length:");
                    const qsizetype length =
                        lengthAt < 0 ? 0
                                     : buffer.mid(lengthAt + 15, buffer.indexOf("\r\n", lengthAt) - lengthAt - 15)
                                           .trimmed()
                                           .toLongLong();
                    if (buffer.size() < headEnd + 4 + length)
                        return;
                    m_held.append(socket);
                    m_buffers.remove(socket);
                });
            }
        });
    }
    bool listen() { return m_server.listen(QHostAddress::LocalHost); }
    QString origin() const { return QStringLiteral("http://127.0.0.1:") + QString::number(m_server.serverPort()); }
    int heldCount() const { return int(m_held.size()); }
    // Answers every held request with body.
    void release(const QByteArray& body, int status = 200) {
        for (const QPointer<QTcpSocket>& socket : std::exchange(m_held, {})) {
            if (socket)
                socket->write("HTTP/1.1 " + QByteArray::number(status) +
                              " OK\r\nContent-Type: application/json\r\n"
                              "Content-Length: " +
                              QByteArray::number(body.size()) + "\r\n\r\n" + body);
        }
    }

private:
    QTcpServer m_server;
    QHash<QTcpSocket*, QByteArray> m_buffers;
    QList<QPointer<QTcpSocket>> m_held;
};

namespace ConfigTest {

inline QCoro::Task<std::optional<QString>> giveToken(std::optional<QString> token) {
    co_return token;
}

inline const QString kIdToken = QStringLiteral("test-id-token-7f3a");

} // namespace ConfigTest

// The credentials tab in the screen fixture (in-memory secure store, throwaway preferences, fake
// backend behind the shared client's address), with a fake geolocation service, a hand-driven
// autosave clock and an ID token the test sets.
struct ConfigHarness {
    ScreenFixture fixture;
    MemorySecureStore& secure = fixture.secureStore();
    FakeBackend& backend = fixture.backend();
    Preferences& preferences = fixture.preferences();
    RootScope* scope = &fixture.scope();
    FakeBackend geolocation;
    ManualClock clock;
    std::optional<QString> idToken = ConfigTest::kIdToken;
    std::chrono::milliseconds geolocationTimeout{std::chrono::seconds(5)};
    // Where the location look-up goes; the fake service above unless set.
    QUrl geolocationUrl;
    // Where the cloud actions' clients go; the fixture's backend unless set.
    std::optional<ApiClient::Options> actionBackend;
    PageStack* stack = nullptr;
    ConfigScreen* screen = nullptr;

    ConfigHarness() {
        if (!geolocation.listen())
            qFatal("no loopback port");
        geolocation.on("GET", QStringLiteral("/json/"),
                       FakeReply::json(R"({"countryCode":"FR","continentCode":"EU"})"));
    }
    Q_DISABLE_COPY_MOVE(ConfigHarness)

    ConfigScreen::Options options(bool showBack = false) {
        ConfigScreen::Options o;
        o.autosaveTimer = clock.factory();
        o.geolocation.url = geolocationUrl.isEmpty() ? IpGeolocation::urlAt(geolocation.baseUrl()) : geolocationUrl;
        o.backend = actionBackend;
        o.geolocation.timeout = geolocationTimeout;
        o.idToken = [this] { return ConfigTest::giveToken(idToken); };
        o.showBack = showBack;
        return o;
    }

    // Shows the tab and waits for its form.
    void show() {
        screen = new ConfigScreen(*scope, options());
        QVERIFY(fixture.show(screen));
        stack = fixture.stack();
        waitLoaded(screen);
    }

    static void waitLoaded(QWidget* page) {
        auto* scroll = page->findChild<QWidget*>(QStringLiteral("configScroll"));
        QVERIFY(scroll);
        QTRY_VERIFY(scroll->isVisible());
    }

    template <typename W> W* find(const QString& name) const { return stack->top()->findChild<W*>(name); }
    QLineEdit* field(const QString& provider, const QString& key = {}) const {
        return key.isEmpty() ? find<QLineEdit>(provider + QStringLiteral("MainField"))
                             : find<QLineEdit>(provider + QStringLiteral("Field_") + key);
    }
    CardActionChip* chip(const QString& provider, const char* which) const {
        return find<CardActionChip>(provider + QString::fromLatin1(which));
    }
    QComboBox* list(const char* name) const { return find<QComboBox>(QString::fromLatin1(name)); }
    QWidget* saveAction() const { return find<QWidget>(QStringLiteral("saveAction")); }

    QString snackText() const {
        SnackBar* bar = SnackBar::current(stack);
        return bar ? bar->text() : QString();
    }
    // The glyph of the bar now shown.
    QString snackIcon() const {
        SnackBar* bar = SnackBar::current(stack);
        return bar ? bar->icon() : QString();
    }

    // Clicks as the user does, after scrolling the widget into view: a click goes to whatever the
    // window shows at that point.
    void click(QWidget* widget) const {
        QVERIFY(widget);
        // Settle pending layouts first: the press would settle them, moving the widget from under the release.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        if (auto* scroll = stack->top()->findChild<QScrollArea*>(QStringLiteral("configScroll")))
            scroll->ensureWidgetVisible(widget, 0, 0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QTest::mouseClick(widget, Qt::LeftButton);
    }

    // Types as the user does: focus, then key presses.
    static void type(QLineEdit* edit, const QString& text) {
        edit->setFocus();
        QTest::keyClicks(edit, text);
    }

    // The tool button a line edit shows for one of its actions.
    static QToolButton* actionButton(QLineEdit* edit, const QString& actionName) {
        for (QToolButton* button : edit->findChildren<QToolButton*>()) {
            if (button->defaultAction() && button->defaultAction()->objectName() == actionName)
                return button;
        }
        return nullptr;
    }

    void chooseIn(QComboBox* combo, const QString& id) {
        const int index = combo->findData(id);
        QVERIFY(index >= 0);
        combo->setCurrentIndex(index);
        Q_EMIT combo->activated(index);
    }

    QByteArray prefsOnDisk() { return fixture.preferencesFileBytes(); }

    // Every request to the provider-configs routes, "METHOD path body" each.
    QStringList providerRequests() const {
        QStringList lines;
        for (const RecordedRequest& r : backend.requests()) {
            if (r.path.startsWith(QStringLiteral("/provider-configs")))
                lines << QString::fromLatin1(r.method) + u' ' + r.path +
                             (r.body.isEmpty() ? QString() : u' ' + QString::fromUtf8(r.body));
        }
        return lines;
    }
};
