#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <qcoro/qcorotimer.h>

#include "core/json.h"
#include "platform/preferences.h"
#include "providers/cloud_storage_provider.h"
#include "support/fake_backend.h"
#include "support/memory_secure_store.h"

// Hands out "tok-1", "tok-2", ... one per call, after a turn of the event loop like a real
// refresh; none at all while noToken is set.
struct TokenScript {
    int calls = 0;
    bool noToken = false;
};

inline QCoro::Task<std::optional<QString>> nextToken(TokenScript* script) {
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    ++script->calls;
    if (script->noToken)
        co_return std::nullopt;
    co_return QStringLiteral("tok-%1").arg(script->calls);
}

// A throwaway preferences file, an in-memory secure store and a token script; notifiers over them
// talk to the given backend. Declared before the notifiers, so it outlives them.
struct StorageStores {
    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.ini"))};
    MemorySecureStore secure;
    TokenScript tokens;

    // The preferences file as it is on disk.
    QByteArray fileOnDisk() const {
        QFile file(prefs.fileName());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return file.readAll();
    }

    // The stored remotes list, parsed; null when absent.
    Json storedList() const {
        const auto text = prefs.getString(QStringLiteral("cloud_storage_remotes"));
        return text ? Json::parse(text->toStdString()) : Json();
    }

    // The secure entry of the secret fields, parsed; null when absent.
    Json storedSecrets() const {
        const auto text = secure.value(QStringLiteral("cloud_storage_remote_secrets"));
        return text ? Json::parse(text->toStdString()) : Json();
    }

    std::unique_ptr<CloudStorageNotifier>
    notifier(const FakeBackend& backend, std::chrono::milliseconds pollInterval = std::chrono::milliseconds(5),
             SecureStore* secureStore = nullptr) {
        TokenScript* script = &tokens;
        return std::make_unique<CloudStorageNotifier>(
            &prefs, secureStore ? secureStore : &secure, [script] { return nextToken(script); },
            ApiClient::Options{backend.baseUrl()}, pollInterval);
    }
};

namespace StorageTest {

inline const CloudStorageRemote& remoteNamed(const CloudStorageState& state, const QString& name) {
    for (const CloudStorageRemote& remote : state.remotes) {
        if (remote.name == name)
            return remote;
    }
    static const CloudStorageRemote none;
    return none;
}

inline QStringList names(const CloudStorageState& state) {
    QStringList list;
    for (const CloudStorageRemote& remote : state.remotes)
        list << remote.name;
    return list;
}

// "METHOD path?query Bearer-token" of each request the backend got, in order.
inline QStringList requestLines(const FakeBackend& backend) {
    QStringList lines;
    for (const RecordedRequest& request : backend.requests()) {
        QString line = QString::fromLatin1(request.method) + u' ' + request.path;
        if (!request.rawQuery.isEmpty())
            line += u'?' + QString::fromLatin1(request.rawQuery);
        line += u' ' + QString::fromLatin1(request.header("Authorization"));
        lines << line.trimmed();
    }
    return lines;
}

inline QByteArray data(const char* json) {
    return QByteArray(R"({"data":)") + json + "}";
}

} // namespace StorageTest
