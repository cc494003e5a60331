/*
 * Gives chat tests an in-memory device identity, ChatService instances with two-second waits that
 * run on hand-driven tickers, and helpers that check a detached Ed25519 signature and list a JSON
 * object's member names. Every service made by service() gets the fixture's ticker factory. Its
 * time-outs therefore end only when fireTimeout finds an active ticker with that interval, and
 * isWaiting reports whether one is armed. identitySource returns a closure over this, so the
 * fixture must outlive every service that calls it.
 */
#pragma once

#include <chrono>
#include <memory>

#include <QByteArray>
#include <QString>

#include <sodium.h>

#include "services/chat_service.h"
#include "services/device_identity.h"
#include "support/manual_ticker.h"
#include "support/memory_secure_store.h"
#include "support/task_wait.h"

// A device identity kept in memory, and short waits, for services under test. The services it
// makes time out only when a test fires their tickers.
struct ChatFixture {
    MemorySecureStore store;
    DeviceIdentityService identities{store};
    ManualTickers ticks;

    DeviceIdentitySource identitySource() {
        // Captures this, so each call goes back to the fixture's identity service; a service must
        // not call it after the fixture is gone.
        return [this] { return identities.getOrCreate(); };
    }
    // Blocks the test until the getOrCreate task finishes.
    DeviceIdentity identity() { return TaskWait::waitFor(identities.getOrCreate()); }

    static ChatServiceOptions shortOptions() {
        using namespace std::chrono_literals;
        ChatServiceOptions options;
        // All four waits share 2000 ms, so isWaiting and fireTimeout with 2000ms match whichever
        // of them is armed, not one wait in particular.
        options.acceptanceTimeout = 2000ms;
        options.requestTimeout = 2000ms;
        options.chatSendTimeout = 2000ms;
        options.runTimeout = 2000ms;
        return options;
    }

    std::unique_ptr<ChatService> service(const QString& url, std::optional<QString> token = QStringLiteral("gw-secret"),
                                         ChatServiceOptions options = shortOptions()) {
        // Replaces any tickers in the options passed in, so even custom options time out only when
        // a test fires them.
        options.tickers = ticks.factory();
        return std::make_unique<ChatService>(url, std::move(token), identitySource(), options);
    }

    // Whether a wait of that time-out is running.
    bool isWaiting(std::chrono::milliseconds timeout) const {
        for (ManualTicker* ticker : ticks.alive()) {
            if (ticker->isActive() && ticker->interval() == timeout)
                return true;
        }
        return false;
    }

    // Ends the waits of that time-out that are running; false when none is.
    bool fireTimeout(std::chrono::milliseconds timeout) const {
        bool fired = false;
        for (ManualTicker* ticker : ticks.alive()) {
            // Both checks are needed: a ticker that is not active still keeps its interval.
            if (ticker->isActive() && ticker->interval() == timeout) {
                ticker->fire();
                fired = true;
            }
        }
        return fired;
    }
};

inline bool signatureVerifies(const QString& signature, const QString& payload, const QString& publicKey) {
    const QByteArray sig = QByteArray::fromBase64(signature.toLatin1());
    const QByteArray message = payload.toUtf8();
    const QByteArray key = QByteArray::fromBase64(publicKey.toLatin1());
    // The lengths are checked first because libsodium reads exactly these sizes from each pointer.
    if (sig.size() != crypto_sign_BYTES || key.size() != crypto_sign_PUBLICKEYBYTES)
        return false;
    // Returns 0 only when the signature matches the message under that key.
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
