#pragma once

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

class SecureStore;

// A stored device key that cannot be used (not base64, wrong length), or a signing failure.
class DeviceIdentityError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// This installation's Ed25519 identity: the device id (hex SHA-256 of the raw public key), the
// public key in base64, and signing with the private key. Copies share one key pair, whose
// secret bytes are wiped when the last copy goes.
class DeviceIdentity final {
public:
    const QString& id() const { return m_id; }
    const QString& publicKey() const { return m_publicKey; }

    // The Ed25519 signature of payload's UTF-8 bytes, in standard base64 (88 characters).
    QCoro::Task<QString> sign(QString payload) const;

private:
    friend class DeviceIdentityService;
    struct KeyPair;

    explicit DeviceIdentity(std::shared_ptr<const KeyPair> keyPair);

    QString m_id;
    QString m_publicKey;
    std::shared_ptr<const KeyPair> m_keyPair;
};

// Gives the device identity, made on first use and kept in the secure store across runs
// ("openclaw_device_ed25519_private" holds the seed, "openclaw_device_ed25519_public" the public
// key, both base64). The identity is cached for the service's life; the root scope keeps one
// service for the process. Calls that overlap before the identity exists share one load, so
// the two items always hold one pair. Failures are not caught and leave nothing cached.
class DeviceIdentityService final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DeviceIdentityService)
public:
    static constexpr auto privateKeyItem = "openclaw_device_ed25519_private";
    static constexpr auto publicKeyItem = "openclaw_device_ed25519_public";

    explicit DeviceIdentityService(SecureStore& storage, QObject* parent = nullptr);
    ~DeviceIdentityService() override;

    QCoro::Task<DeviceIdentity> getOrCreate();

Q_SIGNALS:
    // A load that getOrCreate calls were waiting on has finished, well or not.
    void loadSettled();

private:
    struct PendingLoad {
        bool settled = false;
        std::optional<DeviceIdentity> identity;
        std::exception_ptr error;
    };

    QCoro::Task<DeviceIdentity> loadOrGenerate();
    QCoro::Task<DeviceIdentity> generate();
    QCoro::Task<DeviceIdentity> awaitLoad(std::shared_ptr<PendingLoad> pending);

    SecureStore& m_storage;
    std::optional<DeviceIdentity> m_cache;
    std::shared_ptr<PendingLoad> m_pending;
};
