/*
 * Decides, after the keychain reports an item missing, whether that answer can be believed, by
 * asking the Secret Service over the session D-Bus. It searches for the item by its attributes,
 * then reads the default collection alias and that collection's Locked property, awaiting each
 * reply through a small coroutine helper. An unreachable bus or service, a match among locked
 * items, or a locked default keyring each give a reason string; only a confirmed absence gives
 * nullopt. Without BRIMLET_SECRET_SERVICE_PROBE defined, the function always answers nullopt.
 */
#include "platform/secret_service_probe.h"

#include <QtGlobal>

#ifdef BRIMLET_SECRET_SERVICE_PROBE

#include <memory>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QMap>

#include <qcoro/qcorosignal.h>

namespace {

// Well-known name, object path and interface of the Secret Service on the session bus.
const QString kService = QStringLiteral("org.freedesktop.secrets");
const QString kServicePath = QStringLiteral("/org/freedesktop/secrets");
const QString kServiceInterface = QStringLiteral("org.freedesktop.Secret.Service");

using Attributes = QMap<QString, QString>;

// Sends the message without blocking and suspends until the reply arrives. A call that has already
// finished is read at once, because its finished signal would not come again and awaiting it would
// never resume.
QCoro::Task<QDBusMessage> call(QDBusMessage message) {
    auto watcher = std::make_unique<QDBusPendingCallWatcher>(QDBusConnection::sessionBus().asyncCall(message));
    if (!watcher->isFinished()) {
        auto finished = qCoro(watcher.get(), &QDBusPendingCallWatcher::finished);
        co_await finished;
    }
    // An error or timeout comes back as an error message rather than an exception; callers tell it
    // apart by the message type.
    co_return watcher->reply();
}

// SearchItems packs each list of object paths in a D-Bus argument; qdbus_cast unpacks one, giving
// an empty list when it holds none.
QList<QDBusObjectPath> pathsOf(const QVariant& value) {
    return qdbus_cast<QList<QDBusObjectPath>>(value);
}

} // namespace

namespace SecretServiceProbe {

QCoro::Task<std::optional<QString>> whyNotFoundIsUncertain(QString service, QString key) {
    // The attribute map's type must be registered before it can be marshalled as the
    // string-to-string dictionary SearchItems takes.
    qDBusRegisterMetaType<Attributes>();
    if (!QDBusConnection::sessionBus().isConnected())
        co_return QStringLiteral("the session bus cannot be reached");

    QDBusMessage search =
        QDBusMessage::createMethodCall(kService, kServicePath, kServiceInterface, QStringLiteral("SearchItems"));
    // The attributes mirror how the keychain library files an item: the key as "user", the service
    // as "server".
    search << QVariant::fromValue(Attributes{{QStringLiteral("user"), key}, {QStringLiteral("server"), service}});
    auto searching = call(search);
    const QDBusMessage found = co_await searching;
    // SearchItems answers with two path lists, unlocked items then locked ones; an error or fewer
    // than two arguments gives no usable answer.
    if (found.type() != QDBusMessage::ReplyMessage || found.arguments().size() < 2)
        co_return QStringLiteral("the Secret Service cannot be reached");
    // A match among the locked items means the item exists but its keyring could not be opened.
    if (!pathsOf(found.arguments().at(1)).isEmpty())
        co_return QStringLiteral("the keyring holding the item is locked");

    // Nothing matches: absent, unless the keyring it would be kept in is locked and so could not be looked in.
    QDBusMessage alias =
        QDBusMessage::createMethodCall(kService, kServicePath, kServiceInterface, QStringLiteral("ReadAlias"));
    alias << QStringLiteral("default");
    auto readingAlias = call(alias);
    const QDBusMessage aliasReply = co_await readingAlias;
    // ReadAlias answers "/" when no collection holds the alias, so there is then no keyring that
    // could be locked.
    if (aliasReply.type() != QDBusMessage::ReplyMessage || aliasReply.arguments().isEmpty())
        co_return QStringLiteral("the Secret Service cannot be reached");
    const QString collection = qdbus_cast<QDBusObjectPath>(aliasReply.arguments().at(0)).path();
    if (collection.isEmpty() || collection == u"/")
        co_return std::nullopt;

    // The collection's Locked flag is read through the standard Properties interface; the reply
    // wraps it in a D-Bus variant, unpacked below.
    QDBusMessage locked = QDBusMessage::createMethodCall(
        kService, collection, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    locked << QStringLiteral("org.freedesktop.Secret.Collection") << QStringLiteral("Locked");
    auto readingLocked = call(locked);
    const QDBusMessage lockedReply = co_await readingLocked;
    if (lockedReply.type() != QDBusMessage::ReplyMessage || lockedReply.arguments().isEmpty())
        co_return QStringLiteral("the Secret Service cannot be reached");
    if (qdbus_cast<QDBusVariant>(lockedReply.arguments().at(0)).variant().toBool())
        co_return QStringLiteral("the keyring is locked");
    // No match and an unlocked default keyring: the item is really absent.
    co_return std::nullopt;
}

} // namespace SecretServiceProbe

#else

namespace SecretServiceProbe {

// Elsewhere the keychain tells a denied read from an absent item itself.
QCoro::Task<std::optional<QString>> whyNotFoundIsUncertain(QString, QString) {
    co_return std::nullopt;
}

} // namespace SecretServiceProbe

#endif
