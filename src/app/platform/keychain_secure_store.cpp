#include "platform/keychain_secure_store.h"

#include <memory>

#include <qcoro/qcorosignal.h>
#include <qt6keychain/keychain.h>

#include "platform/secret_service_probe.h"

namespace {

// Jobs are deleted through the event loop: the coroutine resumes from a queued call after
// finished(), so the job has already returned from its own emission by then.
struct JobDeleter {
    void operator()(QKeychain::Job* job) const { job->deleteLater(); }
};

template <typename J> using JobPtr = std::unique_ptr<J, JobDeleter>;

template <typename J> JobPtr<J> makeJob(const QString& service, const QString& key) {
    JobPtr<J> job(new J(service));
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

// start() only queues the job, so the finished() connection made by the await is in place
// before the job can finish.
QCoro::Task<void> run(QKeychain::Job* job) {
    job->start();
    auto finished = qCoro(job, &QKeychain::Job::finished);
    co_await finished;
}

SecureStoreError failure(const char* operation, const QString& key, const QKeychain::Job& job) {
    return SecureStoreError(
        QStringLiteral("Could not %1 %2: %3").arg(QLatin1String(operation), key, job.errorString()).toStdString());
}

} // namespace

// qtkeychain takes only a service name and a key. The other options are what its Keychain items
// get anyway on macOS: generic passwords accessible when unlocked and not synchronised. It
// cannot choose the data-protection keychain, so items go to the user's default keychain there.
KeychainSecureStore::KeychainSecureStore(const SecureStoreOptions& options, QObject* parent)
    : SecureStore(parent)
    , m_service(options.service.isEmpty() ? QString::fromLatin1(defaultServiceName) : options.service) {}

QCoro::Task<std::optional<QString>> KeychainSecureStore::read(QString key) {
    auto job = makeJob<QKeychain::ReadPasswordJob>(m_service, key);
    auto running = run(job.get());
    co_await running;
    if (job->error() == QKeychain::EntryNotFound) {
        // A locked keyring whose unlock prompt was dismissed also answers "not found": that is a failure.
        auto probe = SecretServiceProbe::whyNotFoundIsUncertain(m_service, key);
        if (const std::optional<QString> reason = co_await probe)
            throw SecureStoreError(QStringLiteral("Could not read %1: %2").arg(key, *reason).toStdString());
        co_return std::nullopt;
    }
    if (job->error() != QKeychain::NoError)
        throw failure("read", key, *job);
    const QString value = job->textData();
    co_return value.isNull() ? QStringLiteral("") : value;
}

QCoro::Task<void> KeychainSecureStore::write(QString key, QString value) {
    auto job = makeJob<QKeychain::WritePasswordJob>(m_service, key);
    job->setTextData(value);
    auto running = run(job.get());
    co_await running;
    if (job->error() != QKeychain::NoError)
        throw failure("write", key, *job);
}

QCoro::Task<void> KeychainSecureStore::remove(QString key) {
    auto job = makeJob<QKeychain::DeletePasswordJob>(m_service, key);
    auto running = run(job.get());
    co_await running;
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        throw failure("remove", key, *job);
}
