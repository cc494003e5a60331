#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include <QAbstractButton>
#include <QGuiApplication>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include "core/json.h"
#include "core/l10n/app_locale.h"
#include "core/l10n/text_direction.h"
#include "core/state/root_scope.h"
#include "core/theme/app_theme.h"
#include "core/ui/page_stack.h"
#include "core/ui/snack_bar.h"
#include "platform/platform_services.h"
#include "providers/cloud_storage_provider.h"
#include "providers/cloud_storage_stored_form.h"
#include "providers/locale_provider.h"
#include "screens/config/cloud_storage_screen.h"
#include "storage_fixture.h"
#include "support/console_capture.h"
#include "support/fake_backend.h"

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

// The storage screen in a page stack in a window, over a root scope whose storage state talks to
// a fake backend and keeps its remotes in a throwaway preferences file and an in-memory secure
// store. Backups are polled every pollInterval.
struct StorageScreenHarness {
    FakeBackend backend;
    StorageStores stores;
    std::chrono::milliseconds pollInterval{5};
    // When set, the storage state talks to this address instead of the fake backend.
    std::optional<QString> backendUrl;
    std::unique_ptr<RootScope> scope;
    std::unique_ptr<QWidget> window;
    QPointer<PageStack> stack;
    QPointer<CloudStorageScreen> screen;

    StorageScreenHarness() {
        if (!backend.listen())
            qFatal("fake backend cannot listen");
        PlatformServices platform;
        platform.preferences = &stores.prefs;
        platform.secureStore = &stores.secure;
        scope = std::make_unique<RootScope>(platform);
        scope->overrideProvider<CloudStorageNotifier>(cloudStorageProvider, [this](RootScope&) {
            TokenScript* script = &stores.tokens;
            return makeContainer<CloudStorageNotifier>(
                &stores.prefs, &stores.secure, [script] { return nextToken(script); },
                ApiClient::Options{backendUrl.value_or(backend.baseUrl())}, pollInterval);
        });
        backend.on("PUT", QStringLiteral("/cloud-storage"), FakeReply::json(StorageTest::data("{}")));
        // The instance's storage is not mounted unless a test says otherwise.
        backend.on("GET", QStringLiteral("/claws/c1/mount"),
                   FakeReply::json(StorageTest::data(R"({"mounted":false})")));
    }
    ~StorageScreenHarness() {
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
        window.reset();
        scope.reset();
    }
    Q_DISABLE_COPY_MOVE(StorageScreenHarness)

    // Stores remotes as an earlier run left them, before the storage state first reads them.
    void seed(const QList<CloudStorageRemote>& remotes, std::optional<QString> active = std::nullopt) {
        const CloudStorageStoredForm::Split split = CloudStorageStoredForm::split(remotes);
        stores.prefs.setString(QStringLiteral("cloud_storage_remotes"), JsonUtil::dump(split.list));
        if (!split.secrets.empty())
            stores.secure.setValue(QStringLiteral("cloud_storage_remote_secrets"), JsonUtil::dump(split.secrets));
        if (active)
            stores.prefs.setString(QStringLiteral("cloud_storage_active_remote"), *active);
    }

    CloudStorageNotifier& storage() { return scope->read(cloudStorageProvider); }
    const CloudStorageState& state() { return storage().state(); }

    // The screen pushed over a root page, in a window of the given size.
    void show(std::optional<QString> clawId = std::nullopt, QSize size = QSize(440, 900), bool waitLoaded = true) {
        window = std::make_unique<QWidget>();
        window->setObjectName(QStringLiteral("testWindow"));
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        stack = new PageStack(new QWidget);
        layout->addWidget(stack);
        screen = new CloudStorageScreen(*scope, clawId,
                                        clawId ? std::optional<QString>(QStringLiteral("My claw")) : std::nullopt);
        screen->setClock([] { return kNow; });
        stack->push(screen);
        window->resize(size);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        if (waitLoaded)
            QTRY_VERIFY(!state().isLoading);
    }

    template <typename T = QWidget> T* find(const QString& name) const {
        return window ? window->findChild<T*>(name) : nullptr;
    }
    template <typename T = QWidget> T* findIn(QWidget* parent, const QString& name) const {
        return parent ? parent->findChild<T*>(name) : nullptr;
    }
    QWidget* card(const QString& remoteId) const { return find(QStringLiteral("remoteCard_") + remoteId); }

    // Shown on screen: the widget and all its parents up to the window are visible.
    static bool isShown(const QWidget* widget) { return widget && widget->isVisibleTo(widget->window()); }

    QString snackText() const {
        SnackBar* bar = window ? SnackBar::current(window.get()) : nullptr;
        return bar ? bar->text() : QString();
    }

    void click(QWidget* widget) {
        QVERIFY(widget);
        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
    }

    void setLanguage(const QString& tag) {
        const AppLocale locale = AppLocale::fromTag(tag);
        QGuiApplication::setLayoutDirection(layoutDirectionFor(locale));
        scope->read(localeProvider).setLocale(locale);
    }

    // The window as an image under build/artifacts/screenshots.
    void screenshot(const QString& name) {
        QString root = qEnvironmentVariable("BRIMLET_TEST_ARTIFACTS");
        if (root.isEmpty())
            root = QDir::currentPath() + QStringLiteral("/artifacts");
        QDir dir(root + QStringLiteral("/screenshots"));
        dir.mkpath(QStringLiteral("."));
        QVERIFY(window->grab().save(dir.filePath(name + QStringLiteral(".png"))));
    }
};

} // namespace StorageScreenTest
