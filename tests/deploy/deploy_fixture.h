#pragma once

#include <chrono>
#include <memory>

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>

#include "../auth/auth_test_support.h"
#include "core/state/root_scope.h"
#include "core/theme/app_theme.h"
#include "core/ui/page_stack.h"
#include "core/ui/text_field.h"
#include "platform/firebase_ready.h"
#include "platform/firebase_core.h"
#include "platform/platform_services.h"
#include "platform/preferences.h"
#include "providers/claw_provider.h"
#include "providers/cloud_storage_provider.h"
#include "providers/provider_config_provider.h"
#include "providers/provision_progress_provider.h"
#include "screens/claws/deploy_screen.h"
#include "services/auth_service.h"
#include "support/console_capture.h"
#include "support/fake_backend.h"
#include "support/screen_fixture.h"
#include "support/memory_secure_store.h"
#include "support/task_wait.h"

namespace DeployTest {

using namespace std::chrono_literals;

inline QCoro::Task<std::optional<QString>> noToken() {
    co_return std::nullopt;
}

// The deploy screen pushed over a stand-in for the instances tab, in the one screen fixture: its
// backend is the fixture's FakeBackend, its sign-in Firebase on the Auth emulator (or on a closed
// port) when started, else a signed-out fake state; the credential store is the real one over the
// fixture's in-memory secure store. Start Firebase before anything else touches the fixture.
struct DeployHarness {
    MemorySecureStore sessionStore;
    std::unique_ptr<FirebaseCore> core;
    std::unique_ptr<ScreenFixture> fixture;
    QWidget* clawsTab = nullptr;
    QPointer<TestDeployScreen> screen;

    DeployHarness() = default;
    ~DeployHarness() {
        fixture.reset();
        // Containers first, then the client they share: requests in flight end here, not in the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        core.reset();
        setFirebaseReady(false);
    }
    Q_DISABLE_COPY_MOVE(DeployHarness)

    // Firebase on the emulator, or on host when given (a closed port: the emulator as if stopped).
    void startFirebase(const QString& host = AuthTest::emulatorHost()) {
        core = std::make_unique<FirebaseCore>(&sessionStore);
        TaskWait::waitFor(core->initializeApp(AuthTest::appOptions(host)));
        setFirebaseReady(true);
    }

    // An anonymous user signed in on the emulator and kept in the session store, then Firebase
    // started again on a closed port: the user is there, but no token can be had.
    void startWithUnreachableSession() {
        {
            FirebaseCore online(&sessionStore);
            TaskWait::waitFor(online.initializeApp(AuthTest::appOptions()));
            TaskWait::waitFor(online.auth()->signInAnonymously());
        }
        startFirebase(AuthTest::closedHost());
    }

    FirebaseAuth* auth() const { return core ? core->auth() : nullptr; }

    ScreenFixture& f() {
        if (!fixture)
            makeScope();
        return *fixture;
    }
    RootScope& scope() { return f().scope(); }
    FakeBackend& backend() { return f().backend(); }
    MemorySecureStore& secure() { return f().secureStore(); }
    Preferences& preferences() { return f().preferences(); }
    const ConsoleCapture& console() { return f().console(); }
    PageStack* stack() const { return fixture ? fixture->stack() : nullptr; }

    void makeScope() {
        fixture = core ? std::make_unique<ScreenFixture>(core.get()) : std::make_unique<ScreenFixture>(std::nullopt);
        fixture->backend().on("GET", QStringLiteral("/claws"), FakeReply::json(R"({"data":[]})"));
        // A stored OVHcloud endpoint: the credentials tab, opened from here, then looks up no location.
        fixture->secureStore().setValue(QStringLiteral("config_ovh_endpoint"), QStringLiteral("ovh-eu"));
        const QString baseUrl = fixture->backend().baseUrl();
        Preferences* prefs = &fixture->preferences();
        SecureStore* store = &fixture->secureStore();
        fixture->scope().overrideProvider<CloudStorageNotifier>(
            cloudStorageProvider, [prefs, store, baseUrl](RootScope&) {
                return makeContainer<CloudStorageNotifier>(
                    prefs, store, [] { return noToken(); }, ApiClient::Options{baseUrl});
            });
        // One poll at once, the next far beyond any test.
        fixture->scope().overrideProvider<MultiProvisionProgressNotifier>(
            multiProvisionProgressProvider, [](RootScope& s) {
                s.read(apiClientProvider);
                return makeContainer<MultiProvisionProgressNotifier>(s.read(sharedApiClientProvider).client, s,
                                                                     std::chrono::hours(1));
            });
    }

    // The instance list as the instances tab leaves it: loaded once.
    void loadClaws() {
        ClawNotifier& claws = scope().read(clawNotifierProvider);
        QTRY_VERIFY(!claws.state().isLoading());
    }

    void show() {
        clawsTab = new QWidget;
        clawsTab->setObjectName(QStringLiteral("clawsTab"));
        QVERIFY(f().show(clawsTab, QStringLiteral("testDeployScreen")));
        screen = new TestDeployScreen(scope());
        stack()->push(screen);
        QTRY_VERIFY(screen->isVisible());
        // The page lays itself out on a later turn of the event loop; the checks look at the settled page.
        const QWidget* page = find<QScrollArea>(QStringLiteral("deployScroll"))->widget();
        QTRY_VERIFY(page->height() >= page->minimumSizeHint().height());
    }

    template <typename W> W* find(const QString& name) const { return screen ? screen->findChild<W*>(name) : nullptr; }
    QLineEdit* nameField() const {
        const TextField* field = find<TextField>(QStringLiteral("nameField"));
        return field ? field->lineEdit() : nullptr;
    }
    QString text(const QString& name) const {
        const QLabel* label = find<QLabel>(name);
        return label ? label->text() : QStringLiteral("<missing>");
    }
    bool shown(const QString& name) const {
        const QWidget* widget = find<QWidget>(name);
        return widget && widget->isVisibleTo(screen);
    }
    void click(const QString& name) {
        QAbstractButton* button = find<QAbstractButton>(name);
        QVERIFY2(button, qPrintable(name));
        button->click();
    }
    // A mouse click in the middle of the control, wherever it is scrolled to.
    void mouseClick(const QString& name) {
        QWidget* widget = find<QWidget>(name);
        QVERIFY2(widget, qPrintable(name));
        QTRY_VERIFY(widget->height() >= widget->minimumSizeHint().height());
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }

    QByteArray preferencesFile() { return f().preferencesFileBytes(); }

    // Every text the window shows now.
    QString screenTexts() const {
        QStringList texts;
        if (!fixture || !fixture->window())
            return {};
        for (const QLabel* label : fixture->window()->findChildren<QLabel*>())
            texts << label->text();
        for (const QAbstractButton* button : fixture->window()->findChildren<QAbstractButton*>())
            texts << button->text();
        return texts.join(u'\n');
    }
};

} // namespace DeployTest
