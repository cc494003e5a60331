/*
 * Gives screen tests a RootScope built on in-memory secure storage, a preferences file in its own
 * directory, a URL launcher that only records, and an ApiClient pointed at a fake backend. show()
 * places a screen in a fixed-size window, and adopt() takes over a window made elsewhere. find,
 * click, type and textOf reach only widgets shown in that window. screenshot() settles layouts,
 * moves the pointer away and saves a grab named after the screen, language and state.
 */
#include "support/screen_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>

#include "core/l10n/app_locale.h"
#include "core/l10n/text_direction.h"
#include "core/theme/app_style.h"
#include "core/theme/app_theme.h"
#include "core/ui/page_stack.h"
#include "platform/firebase_core.h"
#include "platform/platform_services.h"
#include "providers/claw_provider.h"
#include "providers/locale_provider.h"
#include "services/api_client.h"
#include "support/resting_pointer.h"

namespace {

bool isShownIn(const QWidget* widget, const QWidget* window) {
    return widget == window || widget->isVisibleTo(window);
}

} // namespace

ScreenFixture::ScreenFixture(std::optional<AppUser> user)
    : m_preferences(m_dir.filePath(QStringLiteral("prefs.ini")))
    , m_launcher([this](const QUrl& url) {
        m_opened.append(url);
        return true;
    }) {
    // The scope is made first because FakeAuthState is built from it.
    makeScope(nullptr);
    m_auth = std::make_unique<FakeAuthState>(*m_scope, std::move(user));
}

ScreenFixture::ScreenFixture(FirebaseCore* firebase)
    : m_preferences(m_dir.filePath(QStringLiteral("prefs.ini")))
    , m_launcher([this](const QUrl& url) {
        m_opened.append(url);
        return true;
    }) {
    // No fake auth state is made here, so setUser() returns false for this fixture.
    makeScope(firebase);
}

// The screens hold the scope by reference and the containers the stores by pointer: the window
// goes first, and the containers are deleted while the stores still live.
ScreenFixture::~ScreenFixture() {
    m_window.reset();
    m_scope.reset();
    // Objects whose deletion was deferred are deleted now, before the members this body does not
    // reset are destroyed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Undoes what setLanguage() changed on the application.
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    QLocale::setDefault(QLocale(QLocale::English));
}

void ScreenFixture::makeScope(FirebaseCore* firebase) {
    // The result is kept so that show() and adopt() also fail when the backend is not listening.
    m_listening = m_backend.listen();
    PlatformServices platform;
    platform.firebaseCore = firebase;
    // Without a FirebaseCore, both Firebase services stay null.
    platform.firebaseAuth = firebase ? firebase->auth() : nullptr;
    platform.secureStore = &m_secureStore;
    platform.preferences = &m_preferences;
    platform.urlLauncher = &m_launcher;
    m_scope = std::make_unique<RootScope>(platform);

    // apiClientProvider, authenticatedApiClientProvider and the instance list share this client.
    ApiClient::Options backend;
    backend.baseUrl = m_backend.baseUrl();
    // Replaces the provider's factory so that the shared client uses the fake backend's base URL.
    m_scope->overrideProvider(sharedApiClientProvider, [backend](RootScope&) {
        return std::make_shared<SharedApiClient>(SharedApiClient{makeContainer<ApiClient>(backend)});
    });
}

bool ScreenFixture::setUser(std::optional<AppUser> user) {
    if (!m_auth)
        return false;
    m_auth->set(std::move(user));
    return true;
}

void ScreenFixture::setAuthServiceOptions(AuthService::Options options) {
    m_scope->overrideProvider(authServiceProvider, [options](RootScope& scope) {
        return makeContainer<AuthService>(scope.platform().firebaseCore, nullptr, options);
    });
}

bool ScreenFixture::show(QWidget* screen, QString name) {
    // Once per application, as at start-up: applied again, the theme makes a new style and polishes
    // every widget anew, which was half of what a screen test spent.
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    // The theme is applied only when the current style is not yet an AppStyle.
    if (app && !qobject_cast<AppStyle*>(QApplication::style()))
        AppTheme::apply(*app);
    // An empty name falls back to the screen's objectName; the name becomes part of each
    // screenshot's file name.
    m_screenName = name.isEmpty() ? screen->objectName() : std::move(name);
    // show() and adopt() each clear what the other set, so only one window is in use at a time.
    m_adopted = nullptr;
    m_window = std::make_unique<QWidget>();
    m_window->setObjectName(QStringLiteral("screenFixtureWindow"));
    m_window->setFixedSize(windowSize);
    auto* layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    m_stack = new PageStack(screen, m_window.get());
    layout->addWidget(m_stack);
    m_window->show();
    return QTest::qWaitForWindowExposed(m_window.get()) && m_listening;
}

bool ScreenFixture::adopt(QWidget* window, QString name) {
    // The window show() made, if any, is destroyed here.
    m_window.reset();
    m_stack = nullptr;
    m_adopted = window;
    m_screenName = std::move(name);
    return window && QTest::qWaitForWindowExposed(window) && m_listening;
}

QWidget* ScreenFixture::findShown(const QString& objectName, const QMetaObject* type) const {
    QWidget* root = window();
    if (!root)
        return nullptr;
    const QList<QWidget*> named = root->findChildren<QWidget*>(objectName);
    for (QWidget* widget : named) {
        // Hidden widgets with the same name are skipped; the first widget of the right type that
        // is shown in the window is returned.
        if (type->cast(widget) && isShownIn(widget, root))
            return widget;
    }
    return nullptr;
}

bool ScreenFixture::click(const QString& objectName) {
    QWidget* widget = find(objectName);
    // A disabled widget is not clicked, and the call returns false.
    if (!widget || !widget->isEnabled())
        return false;
    // A page shown a moment ago lays itself out on a later turn of the event loop: click where it will be.
    QTest::qWaitFor([widget] { return widget->height() >= widget->minimumSizeHint().height(); });
    QTest::mouseClick(widget, Qt::LeftButton);
    return true;
}

bool ScreenFixture::type(const QString& objectName, const QString& text) {
    QWidget* widget = find(objectName);
    if (!widget)
        return false;
    // For a container, the first child QLineEdit is used, then a QPlainTextEdit, then a QTextEdit.
    if (!qobject_cast<QLineEdit*>(widget) && !qobject_cast<QTextEdit*>(widget) &&
        !qobject_cast<QPlainTextEdit*>(widget)) {
        QWidget* field = widget->findChild<QLineEdit*>();
        if (!field)
            field = widget->findChild<QPlainTextEdit*>();
        if (!field)
            field = widget->findChild<QTextEdit*>();
        widget = field;
    }
    if (!widget || !widget->isEnabled())
        return false;
    widget->setFocus(Qt::OtherFocusReason);
    QTest::keyClicks(widget, text);
    return true;
}

QString ScreenFixture::textOf(const QString& objectName) const {
    const QWidget* widget = find(objectName);
    if (!widget)
        return {};
    // The checks run in order, from labels and edits to a combo box and a button with text. Any
    // other widget yields its visible, non-empty child labels joined by newlines: a card with the
    // label "Name" and a hidden "Error" label gives "Name".
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        return label->text();
    if (const auto* edit = qobject_cast<const QLineEdit*>(widget))
        return edit->text();
    if (const auto* edit = qobject_cast<const QPlainTextEdit*>(widget))
        return edit->toPlainText();
    if (const auto* edit = qobject_cast<const QTextEdit*>(widget))
        return edit->toPlainText();
    if (const auto* combo = qobject_cast<const QComboBox*>(widget))
        return combo->currentText();
    const auto* button = qobject_cast<const QAbstractButton*>(widget);
    if (button && !button->text().isEmpty())
        return button->text();
    QStringList shown;
    for (const QLabel* label : widget->findChildren<QLabel*>()) {
        if (label->isVisibleTo(widget) && !label->text().isEmpty())
            shown << label->text();
    }
    return shown.join(QLatin1Char('\n'));
}

void ScreenFixture::setLanguage(const QString& tag) {
    const AppLocale locale = AppLocale::fromTag(tag);
    // The provider's locale, the default QLocale and the layout direction are all changed, so
    // screens and Qt formatting agree.
    m_scope->read(localeProvider).setLocale(locale);
    QLocale::setDefault(QLocale(locale.tag()));
    QGuiApplication::setLayoutDirection(layoutDirectionFor(locale));
}

QString ScreenFixture::language() const {
    return m_scope->read(localeProvider).state().tag();
}

QString ScreenFixture::screenshotPath(const QString& state) const {
    const QString artifacts = qEnvironmentVariable("BRIMLET_TEST_ARTIFACTS", QDir::tempPath());
    // With artifacts at /tmp, screen "login", language "en" and state "empty", the path is
    // /tmp/screenshots/login-en-empty.png.
    return QStringLiteral("%1/screenshots/%2-%3-%4.png").arg(artifacts, m_screenName, language(), state);
}

bool ScreenFixture::screenshot(const QString& state) {
    if (!window())
        return false;
    const QString path = screenshotPath(state);
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    // Pending layout requests first, so the grab shows the settled geometry. A nested layout that
    // grows asks its parent again, so this takes a few rounds.
    for (int round = 0; round < 20; ++round) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }
    // The resting look: no control lit by a pointer a click left behind.
    if (!RestingPointer::moveAway(window()))
        return false;
    const QImage image = window()->grab().toImage();
    return !image.isNull() && image.save(path);
}

QByteArray ScreenFixture::preferencesFileBytes() {
    // Synced first, so that values set through the preferences object are in the file before it is
    // read.
    m_preferences.sync();
    QFile file(m_preferences.fileName());
    // A file that cannot be opened yields an empty array, the same as an empty file.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}
