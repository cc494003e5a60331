/*
 * Keeps a SecureStore in a map for tests. Each interface call increments its counter, then awaits
 * enter(), which may sleep for the set latency and may throw. A throw ends the call before the map
 * changes, so a failed write leaves neither a value nor a writtenKeys entry.
 */
#include "support/memory_secure_store.h"

#include <utility>

#include <qcoro/qcorotimer.h>

MemorySecureStore::MemorySecureStore(QObject* parent)
    : SecureStore(parent) {}

void MemorySecureStore::setFailing(bool failing, QString message) {
    m_failing = failing;
    // The message is used for every error thrown after this call.
    m_failureMessage = std::move(message);
}

std::optional<QString> MemorySecureStore::value(const QString& key) const {
    auto it = m_items.constFind(key);
    if (it == m_items.constEnd())
        return std::nullopt;
    return *it;
}

void MemorySecureStore::resetCounters() {
    m_readCount = 0;
    m_writeCount = 0;
    m_removeCount = 0;
    m_writtenKeys.clear();
}

// The failure switch is checked after the latency, as a real store reports failures late.
QCoro::Task<void> MemorySecureStore::enter(bool fails) {
    // A set latency, even zero, suspends the call on a timer.
    if (m_latency)
        co_await QCoro::sleepFor(*m_latency);
    if (m_failing || fails)
        throw SecureStoreError(m_failureMessage.toStdString());
}

QCoro::Task<std::optional<QString>> MemorySecureStore::read(QString key) {
    // Counted before enter(), so calls that throw are counted too.
    ++m_readCount;
    co_await enter(false);
    co_return value(key);
}

QCoro::Task<void> MemorySecureStore::write(QString key, QString value) {
    ++m_writeCount;
    // The store-wide switch or a key in m_failingWrites makes this write throw.
    co_await enter(m_failingWrites.contains(key));
    m_items.insert(key, value);
    m_writtenKeys.append(key);
}

QCoro::Task<void> MemorySecureStore::remove(QString key) {
    ++m_removeCount;
    co_await enter(false);
    m_items.remove(key);
}
