#pragma once

#include <optional>

#include <QString>

#include "platform/secure_store.h"

// The secure store on the system keychain through qtkeychain: the Keychain on macOS, the Secret
// Service (gnome-keyring and the like) on Linux. Each item is one keychain entry under the
// service name; nothing is ever kept in a plain file, so without a reachable keychain every call
// fails with SecureStoreError.
class KeychainSecureStore final : public SecureStore {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(KeychainSecureStore)
public:
    static constexpr auto defaultServiceName = "app.brimlet.desktop";

    explicit KeychainSecureStore(const SecureStoreOptions& options = {}, QObject* parent = nullptr);
    ~KeychainSecureStore() override = default;

    QString serviceName() const { return m_service; }

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

private:
    QString m_service;
};
