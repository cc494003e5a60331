/*
 * Builds the default Firebase app and guards access to it. initializeApp validates the options,
 * refuses a second start with different options, asks the store source for the secure store only
 * at that point, and builds FirebaseAuthRest from the options. It then awaits restoreSession
 * before setting m_ready and emitting authAvailable, and auth() throws until then.
 * FirebaseException carries plugin, code and message, plus a prebuilt UTF-8 what() text.
 */
#include "platform/firebase_core.h"

#include <QPointer>

#include "brimlet/build_settings.h"
#include "platform/firebase_auth_rest.h"
#include "platform/secure_store.h"

// m_what is declared after the other three fields, so they are already moved in when it is built;
// plugin "core" and code "no-app" give "[core/no-app] " followed by the message.
FirebaseException::FirebaseException(QString plugin, QString code, QString message)
    : m_plugin(std::move(plugin))
    , m_code(std::move(code))
    , m_message(std::move(message))
    , m_what(("[" + m_plugin + "/" + m_code + "] " + m_message).toUtf8()) {}

FirebaseAppOptions FirebaseAppOptions::fromBuildSettings() {
    const auto& o = BuildSettings::firebaseOptions;
    FirebaseAppOptions options;
    options.apiKey = QString::fromUtf8(o.apiKey);
    options.appId = QString::fromUtf8(o.appId);
    options.messagingSenderId = QString::fromUtf8(o.messagingSenderId);
    options.projectId = QString::fromUtf8(o.projectId);
    options.authDomain = QString::fromUtf8(o.authDomain);
    options.storageBucket = QString::fromUtf8(o.storageBucket);
    options.iosBundleId = QString::fromUtf8(o.iosBundleId);
    options.identityToolkitOrigin = QString::fromUtf8(BuildSettings::firebaseIdentityToolkitUrl);
    options.secureTokenOrigin = QString::fromUtf8(BuildSettings::firebaseSecureTokenUrl);
    options.authEmulatorHost = QString::fromUtf8(BuildSettings::firebaseAuthEmulatorHost);
    return options;
}

FirebaseCore::FirebaseCore(SecureStoreSource secureStore, QObject* parent)
    : QObject(parent)
    , m_secureStore(std::move(secureStore)) {}

// The QPointer makes the source yield null once the store is destroyed, so initializeApp then
// throws "no-secure-store".
FirebaseCore::FirebaseCore(SecureStore* secureStore, QObject* parent)
    : FirebaseCore(SecureStoreSource([store = QPointer<SecureStore>(secureStore)] { return store.data(); }), parent) {}

FirebaseCore::~FirebaseCore() = default;

QCoro::Task<void> FirebaseCore::initializeApp(FirebaseAppOptions options) {
    const QString core = QStringLiteral("core");
    if (options.apiKey.trimmed().isEmpty())
        throw FirebaseException(core, QStringLiteral("invalid-options"),
                                QStringLiteral("The API key must not be empty."));
    if (options.projectId.trimmed().isEmpty())
        throw FirebaseException(core, QStringLiteral("invalid-options"),
                                QStringLiteral("The project id must not be empty."));
    // This runs after validation, so an empty key still throws "invalid-options" even on an app
    // already started; equality compares every field.
    if (m_options) {
        if (*m_options == options)
            co_return;
        throw FirebaseException(
            core, QStringLiteral("duplicate-app"),
            QStringLiteral("A Firebase App named \"[DEFAULT]\" already exists with other options."));
    }
    SecureStore* store = m_secureStore ? m_secureStore() : nullptr;
    if (!store)
        throw FirebaseException(core, QStringLiteral("no-secure-store"),
                                QStringLiteral("Firebase Authentication needs the secure store to keep the user."));

    // m_options is set before the restore is awaited, so a repeat call with equal options during
    // the restore returns at once while m_ready is still false.
    m_options = options;
    FirebaseAuthRestOptions authOptions;
    authOptions.apiKey = options.apiKey;
    authOptions.projectId = options.projectId;
    // An empty origin keeps the FirebaseAuthRestOptions default taken from the build settings.
    if (!options.identityToolkitOrigin.isEmpty())
        authOptions.identityToolkitOrigin = options.identityToolkitOrigin;
    if (!options.secureTokenOrigin.isEmpty())
        authOptions.secureTokenOrigin = options.secureTokenOrigin;
    authOptions.emulatorHost = options.authEmulatorHost;
    m_auth = std::make_unique<FirebaseAuthRest>(authOptions, store);

    // If this object is destroyed during the awaited restore, the guard skips setting m_ready and
    // emitting the signal.
    QPointer<FirebaseCore> self(this);
    auto restore = m_auth->restoreSession();
    co_await restore;
    if (!self)
        co_return;
    m_ready = true;
    Q_EMIT authAvailable(m_auth.get());
}

FirebaseAuth* FirebaseCore::auth() const {
    if (!m_ready)
        throw FirebaseException(QStringLiteral("core"), QStringLiteral("no-app"),
                                QStringLiteral("No Firebase App '[DEFAULT]' has been created - call initializeApp()"));
    return m_auth.get();
}
