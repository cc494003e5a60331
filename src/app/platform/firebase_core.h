#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include <QByteArray>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

class FirebaseAuth;
class FirebaseAuthRest;
class SecureStore;

// A failure of Firebase itself (not of one of its services): bad options, no app started.
class FirebaseException final : public std::exception {
public:
    FirebaseException(QString plugin, QString code, QString message);

    const QString& plugin() const { return m_plugin; }
    const QString& code() const { return m_code; }
    const QString& message() const { return m_message; }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    QString m_plugin;
    QString m_code;
    QString m_message;
    QByteArray m_what;
};

// The project's options, and where its Authentication services are reached.
struct FirebaseAppOptions {
    QString apiKey;
    QString appId;
    QString messagingSenderId;
    QString projectId;
    QString authDomain;
    QString storageBucket;
    QString iosBundleId;
    QString identityToolkitOrigin;
    QString secureTokenOrigin;
    // "host:port" of an Auth emulator; empty for the real services.
    QString authEmulatorHost;

    // The build-time settings.
    static FirebaseAppOptions fromBuildSettings();
    bool operator==(const FirebaseAppOptions&) const = default;
};

// The default Firebase app. initializeApp() validates the options, makes the app's
// Authentication and restores the signed-in user it keeps in the secure store; until it has
// finished, auth() throws "[core/no-app]". authAvailable fires once, when auth() starts to answer.
class FirebaseCore final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FirebaseCore)
public:
    // The secure store is asked for when the app starts (plug-ins register in a fixed order, the
    // store after Firebase).
    using SecureStoreSource = std::function<SecureStore*()>;

    explicit FirebaseCore(SecureStoreSource secureStore, QObject* parent = nullptr);
    explicit FirebaseCore(SecureStore* secureStore, QObject* parent = nullptr);
    ~FirebaseCore() override;

    // Throws FirebaseException: "invalid-options" for an empty API key or project id,
    // "duplicate-app" when the app was started with other options, "no-secure-store".
    // Starting it again with the same options does nothing.
    QCoro::Task<void> initializeApp(FirebaseAppOptions options);

    bool isInitialized() const { return m_ready; }
    const std::optional<FirebaseAppOptions>& options() const { return m_options; }

    // The default app's Authentication; throws FirebaseException "no-app" before initializeApp().
    FirebaseAuth* auth() const;

Q_SIGNALS:
    void authAvailable(FirebaseAuth* auth);

private:
    SecureStoreSource m_secureStore;
    std::optional<FirebaseAppOptions> m_options;
    std::unique_ptr<FirebaseAuthRest> m_auth;
    bool m_ready = false;
};
