#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QWidget>

#include "core/json.h"
#include "core/state/root_scope.h"
#include "core/theme/app_theme.h"
#include "core/ui/snack_bar.h"
#include "providers/cloud_storage_provider.h"
#include "providers/cloud_storage_stored_form.h"
#include "screens/config/cloud_storage_screen.h"
#include "storage_fixture.h"
#include "support/console_capture.h"
#include "support/fake_backend.h"
#include "core/ui/page_stack.h"
#include "support/screen_fixture.h"

namespace StorageScreenTest {

// A fixed local "now" for the time texts.
inline const QDateTime kNow(QDate(2025, 3, 16), QTime(12, 0));

inline CloudStorageRemote remote(const QString& id, const QString& name, CloudStorageType type, StringMap config,
                                 bool autoSync = false) {
    CloudStorageRemote r;
    r.id = id;
    r.name = name;
    r.type = type;
    r.config = std::move(config);
    r.autoSync = autoSync;
    r.createdAt = kNow.addDays(-30);
    return r;
}

// A configured S3 remote whose secret key is "wJalrXUtnFEMI/K7MDENG".
inline CloudStorageRemote s3Remote(const QString& id, const QString& name) {
    return remote(id, name, CloudStorageType::s3,
                  {{"accessKey", "AKIAEXAMPLE"},
                   {"secretKey", "wJalrXUtnFEMI/K7MDENG"},
                   {"region", "eu-west-1"},
                   {"bucket", "chats"}});
}

// The storage screen pushed over a root page in the screen fixture's window. The storage state
// talks to the fixture's backend, keeps its remotes in the fixture's preferences and secure
// store, takes its tokens from a script and polls a running backup every pollInterval.
struct StorageScreenHarness {
    ScreenFixture fixture;
    FakeBackend& backend;
    Preferences& prefs;
    MemorySecureStore& secure;
    RootScope* scope;
    TokenScript tokens;
    std::chrono::milliseconds pollInterval{5};
    // When set, the storage state talks to this address instead of the fake backend.
    std::optional<QString> backendUrl;
    QPointer<CloudStorageScreen> screen;

    StorageScreenHarness()
        : backend(fixture.backend())
        , prefs(fixture.preferences())
        , secure(fixture.secureStore())
        , scope(&fixture.scope()) {
        scope->overrideProvider<CloudStorageNotifier>(cloudStorageProvider, [this](RootScope&) {
            TokenScript* script = &tokens;
            return makeContainer<CloudStorageNotifier>(
                &prefs, &secure, [script] { return nextToken(script); },
                ApiClient::Options{backendUrl.value_or(backend.baseUrl())}, pollInterval);
        });
        backend.on("PUT", QStringLiteral("/cloud-storage"), FakeReply::json(StorageTest::data("{}")));
        // The instance's storage is not mounted unless a test says otherwise.
        backend.on("GET", QStringLiteral("/claws/c1/mount"),
                   FakeReply::json(StorageTest::data(R"({"mounted":false})")));
    }
    Q_DISABLE_COPY_MOVE(StorageScreenHarness)

    // Stores remotes as an earlier run left them, before the storage state first reads them.
    void seed(const QList<CloudStorageRemote>& remotes, std::optional<QString> active = std::nullopt) {
        const CloudStorageStoredForm::Split split = CloudStorageStoredForm::split(remotes);
        prefs.setString(QStringLiteral("cloud_storage_remotes"), JsonUtil::dump(split.list));
        if (!split.secrets.empty())
            secure.setValue(QStringLiteral("cloud_storage_remote_secrets"), JsonUtil::dump(split.secrets));
        if (active)
            prefs.setString(QStringLiteral("cloud_storage_active_remote"), *active);
    }

    CloudStorageNotifier& storage() { return scope->read(cloudStorageProvider); }
    const CloudStorageState& state() { return storage().state(); }
    QWidget* window() const { return fixture.window(); }

    // The screen pushed over the fixture's root page, as other screens push it.
    void show(std::optional<QString> clawId = std::nullopt, bool waitLoaded = true) {
        QVERIFY(fixture.show(new QWidget, QStringLiteral("cloudStorage")));
        screen = new CloudStorageScreen(*scope, clawId,
                                        clawId ? std::optional<QString>(QStringLiteral("My claw")) : std::nullopt);
        screen->setClock([] { return kNow; });
        fixture.stack()->push(screen);
        if (waitLoaded)
            QTRY_VERIFY(!state().isLoading);
    }

    template <typename T = QWidget> T* find(const QString& name) const {
        return window() ? window()->findChild<T*>(name) : nullptr;
    }
    template <typename T = QWidget> T* findIn(QWidget* parent, const QString& name) const {
        return parent ? parent->findChild<T*>(name) : nullptr;
    }
    QWidget* card(const QString& remoteId) const { return find(QStringLiteral("remoteCard_") + remoteId); }

    // Shown on screen: the widget and all its parents up to the window are visible.
    static bool isShown(const QWidget* widget) { return widget && widget->isVisibleTo(widget->window()); }

    QString snackText() const {
        SnackBar* bar = window() ? SnackBar::current(window()) : nullptr;
        return bar ? bar->text() : QString();
    }

    void click(QWidget* widget) {
        QVERIFY(widget);
        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
    }
};

} // namespace StorageScreenTest
