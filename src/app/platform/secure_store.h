#pragma once

#include <optional>
#include <stdexcept>

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

// A secure-store call that failed: the store could not be reached, was locked, or refused.
class SecureStoreError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// How items are kept. The defaults are the ones every caller uses: accessible while the device
// is unlocked, never synchronised, in the data-protection keychain, under the default service.
struct SecureStoreOptions {
    bool accessibleWhenUnlocked = true;
    bool synchronizable = false;
    bool useDataProtectionKeychain = true;
    QString service; // empty: the store's default service name
};

// An asynchronous key-value store backed by the system keychain. An absent item reads as
// nullopt, an empty one as "". Failures throw SecureStoreError; nothing falls back to a file.
class SecureStore : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~SecureStore() override = default;

    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<void> write(QString key, QString value) = 0;
    virtual QCoro::Task<void> remove(QString key) = 0;
};
