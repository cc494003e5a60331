#pragma once

#include <chrono>
#include <memory>

#include <QByteArray>
#include <QString>

#include <sodium.h>

#include "services/chat_service.h"
#include "services/device_identity.h"
#include "support/memory_secure_store.h"
#include "support/task_wait.h"

// A device identity kept in memory, and short waits, for services under test.
struct ChatFixture {
    MemorySecureStore store;
    DeviceIdentityService identities{store};

    DeviceIdentitySource identitySource() {
        return [this] { return identities.getOrCreate(); };
    }
    DeviceIdentity identity() { return TaskWait::waitFor(identities.getOrCreate()); }

    static ChatServiceOptions shortOptions() {
        using namespace std::chrono_literals;
        ChatServiceOptions options;
        options.acceptanceTimeout = 2000ms;
        options.requestTimeout = 2000ms;
        options.chatSendTimeout = 2000ms;
        options.runTimeout = 2000ms;
        return options;
    }

    std::unique_ptr<ChatService> service(const QString& url, std::optional<QString> token = QStringLiteral("gw-secret"),
                                         ChatServiceOptions options = shortOptions()) {
        return std::make_unique<ChatService>(url, std::move(token), identitySource(), options);
    }
};

inline bool signatureVerifies(const QString& signature, const QString& payload, const QString& publicKey) {
    const QByteArray sig = QByteArray::fromBase64(signature.toLatin1());
    const QByteArray message = payload.toUtf8();
    const QByteArray key = QByteArray::fromBase64(publicKey.toLatin1());
    if (sig.size() != crypto_sign_BYTES || key.size() != crypto_sign_PUBLICKEYBYTES)
        return false;
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(sig.constData()),
                                       reinterpret_cast<const unsigned char*>(message.constData()),
                                       static_cast<unsigned long long>(message.size()),
                                       reinterpret_cast<const unsigned char*>(key.constData())) == 0;
}

// The member names of a JSON object, in order.
inline QStringList memberNames(const Json& object) {
    QStringList names;
    for (auto it = object.begin(); it != object.end(); ++it)
        names.append(QString::fromStdString(it.key()));
    return names;
}
