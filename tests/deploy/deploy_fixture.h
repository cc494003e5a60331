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
#include "screens/claws/test_deploy_screen.h"
#include "services/auth_service.h"
#include "support/console_capture.h"
#include "support/fake_backend.h"
#include "support/memory_secure_store.h"
#include "support/task_wait.h"

namespace DeployTest {

using namespace std::chrono_literals;

inline QCoro::Task<std::optional<QString>> noToken() {
    co_return std::nullopt;
}

// The deploy screen pushed over a stand-in for the instances tab, over a root scope whose backend
// is a FakeBackend, whose sign-in is Firebase on the Auth emulator (or on a closed port), whose
// credential store is the real one over an in-memory secure store, and whose preferences file is
// throwaway.
struct DeployHarness {
    QTemporaryDir dir;
    Preferences preferences{dir.filePath(QStringLiteral("prefs.ini"))};
    MemorySecureStore secure;
    MemorySecureStore sessionStore;
    std::unique_ptr<FirebaseCore> core;
    FakeBackend backend;
    ConsoleCapture console;
    std::unique_ptr<RootScope> scope;
    std::unique_ptr<PageStack> stack;
    QWidget* clawsTab = nullptr;
    QPointer<TestDeployScreen> screen;

    DeployHarness() {
        QVERIFY(backend.listen());
        backend.on("GET", QStringLiteral("/claws"), FakeReply::json(R"({"data":[]})"));
    }
    ~DeployHarness() {
        stack.reset();
        scope.reset();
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

    void makeScope() {
        PlatformServices platform;
        platform.firebaseCore = core.get();
        platform.firebaseAuth = auth();
        platform.preferences = &preferences;
        platform.secureStore = &secure;
        scope = std::make_unique<RootScope>(platform);
        const QString baseUrl = backend.baseUrl();
        scope->overrideProvider<SharedApiClient>(sharedApiClientProvider, [baseUrl](RootScope&) {
            ApiClient::Options options;
            options.baseUrl = baseUrl;
            return std::make_shared<SharedApiClient>(SharedApiClient{makeContainer<ApiClient>(options)});
        });
        Preferences* prefs = &preferences;
        SecureStore* store = &secure;
        scope->overrideProvider<CloudStorageNotifier>(cloudStorageProvider, [prefs, store, baseUrl](RootScope&) {
            return makeContainer<CloudStorageNotifier>(
                prefs, store, [] { return noToken(); }, ApiClient::Options{baseUrl});
        });
        // One poll at once, the next far beyond any test.
        scope->overrideProvider<MultiProvisionProgressNotifier>(multiProvisionProgressProvider, [](RootScope& s) {
            s.read(apiClientProvider);
            return makeContainer<MultiProvisionProgressNotifier>(s.read(sharedApiClientProvider).client, s,
                                                                 std::chrono::hours(1));
        });
    }

    // The instance list as the instances tab leaves it: loaded once.
    void loadClaws() {
        ClawNotifier& claws = scope->read(clawNotifierProvider);
        QTRY_VERIFY(!claws.state().isLoading());
    }

    void show() {
        if (!scope)
            makeScope();
        clawsTab = new QWidget;
        clawsTab->setObjectName(QStringLiteral("clawsTab"));
        stack = std::make_unique<PageStack>(clawsTab);
        stack->resize(480, 900);
        screen = new TestDeployScreen(*scope);
        stack->push(screen);
        stack->show();
        QVERIFY(QTest::qWaitForWindowExposed(stack.get()));
    }

    template <typename W> W* find(const QString& name) const { return screen ? screen->findChild<W*>(name) : nullptr; }
    QAbstractButton* tile(const QString& name) const { return find<QAbstractButton>(name); }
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
    // Scrolls the control into view and clicks it with the mouse.
    void mouseClick(const QString& name) {
        QWidget* widget = find<QWidget>(name);
        QVERIFY2(widget, qPrintable(name));
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }

    QByteArray preferencesFile() {
        preferences.sync();
        QFile file(preferences.fileName());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Every text the screen shows now.
    QString screenTexts() const {
        QStringList texts;
        if (!stack)
            return {};
        for (const QLabel* label : stack->findChildren<QLabel*>())
            texts << label->text();
        for (const QAbstractButton* button : stack->findChildren<QAbstractButton*>())
            texts << button->text();
        return texts.join(u'\n');
    }
};

// A window-sized picture of the harness for a named state, into the test artifacts.
inline void screenshot(QWidget* window, const QString& name) {
    const QString root = qEnvironmentVariable("BRIMLET_TEST_ARTIFACTS");
    if (root.isEmpty() || !window)
        return;
    const QString dir = root + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    window->grab().save(dir + QStringLiteral("/deploy_") + name + QStringLiteral(".png"));
}

} // namespace DeployTest
