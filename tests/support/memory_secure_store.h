#pragma once

#include <chrono>
#include <optional>
#include <utility>

#include <QMap>
#include <QString>
#include <QStringList>

#include "platform/secure_store.h"

// A secure store kept in memory, for tests. Calls finish synchronously unless a latency is set,
// in which case each one first goes through the event loop (so calls can overlap). With
// setFailing(true) every call throws SecureStoreError and changes nothing; setFailingWrites() makes
// only the writes to some keys fail.
class MemorySecureStore final : public SecureStore {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MemorySecureStore)
public:
    explicit MemorySecureStore(QObject* parent = nullptr);
    ~MemorySecureStore() override = default;

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

    void setFailing(bool failing, QString message = QStringLiteral("secure store unavailable"));
    bool isFailing() const { return m_failing; }
    void setFailingWrites(QStringList keys) { m_failingWrites = std::move(keys); }
    // Zero still defers every call to the event loop; nullopt makes calls synchronous again.
    void setLatency(std::optional<std::chrono::milliseconds> latency) { m_latency = latency; }

    // Direct access, bypassing the failure switch and the call counters.
    int count() const { return static_cast<int>(m_items.size()); }
    bool contains(const QString& key) const { return m_items.contains(key); }
    std::optional<QString> value(const QString& key) const;
    QStringList keys() const { return m_items.keys(); }
    const QMap<QString, QString>& items() const { return m_items; }
    void setValue(const QString& key, const QString& value) { m_items.insert(key, value); }
    void removeValue(const QString& key) { m_items.remove(key); }
    void clear() { m_items.clear(); }

    // Calls made through the SecureStore interface, failed ones included.
    int readCount() const { return m_readCount; }
    int writeCount() const { return m_writeCount; }
    int removeCount() const { return m_removeCount; }
    // Keys of the successful writes, in order.
    const QStringList& writtenKeys() const { return m_writtenKeys; }
    void resetCounters();

private:
    QCoro::Task<void> enter(bool fails);

    QMap<QString, QString> m_items;
    bool m_failing = false;
    QStringList m_failingWrites;
    QString m_failureMessage = QStringLiteral("secure store unavailable");
    std::optional<std::chrono::milliseconds> m_latency;
    int m_readCount = 0;
    int m_writeCount = 0;
    int m_removeCount = 0;
    QStringList m_writtenKeys;
};
