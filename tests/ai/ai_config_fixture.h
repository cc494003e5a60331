#pragma once

#include <memory>

#include <QFile>
#include <QTemporaryDir>

#include <qcoro/qcorotimer.h>

#include "core/json.h"
#include "platform/preferences.h"
#include "providers/ai_config_provider.h"
#include "services/api_client.h"
#include "support/memory_secure_store.h"

// A throwaway preferences file and an in-memory secure store, and notifiers over them.
struct AIConfigStores {
    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.ini"))};
    MemorySecureStore secure;

    // The preferences file as it is on disk.
    QByteArray fileOnDisk() {
        prefs.sync();
        QFile file(prefs.fileName());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return file.readAll();
    }
};

namespace AIConfigTest {

inline QCoro::Task<ApiClient*> noClient() {
    throw std::runtime_error("no backend in this test");
    co_return nullptr;
}

// What authenticatedApiClientProvider does: waits for a fresh token, puts it on the client.
inline QCoro::Task<ApiClient*> withFreshToken(ApiClient* client, QString token, int delayMs) {
    co_await QCoro::sleepFor(std::chrono::milliseconds(delayMs));
    client->authToken = token;
    co_return client;
}

inline QCoro::Task<ApiClient*> failingTokenRefresh() {
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    throw std::runtime_error("token refresh failed");
}

inline std::unique_ptr<AIConfigNotifier> notifier(AIConfigStores& stores, SecureStore* secure = nullptr,
                                                  AIConfigNotifier::ApiClientSource source = noClient) {
    return std::make_unique<AIConfigNotifier>(&stores.prefs, secure ? secure : &stores.secure, std::move(source));
}

// A stored key list: [{"id", "name", "key", "createdAt"}, ...].
inline QString keyList(const QList<std::array<const char*, 3>>& entries) {
    Json array = Json::array();
    for (const auto& [id, name, key] : entries)
        array.push_back(Json{{"id", id}, {"name", name}, {"key", key}, {"createdAt", "2025-01-02T03:04:05.678"}});
    return JsonUtil::dump(array);
}

inline QStringList keyTexts(const AIProviderConfig& config) {
    QStringList texts;
    for (const ApiKeyEntry& entry : config.apiKeys)
        texts << entry.key;
    return texts;
}

inline QStringList envLines(const StringMap& map) {
    QStringList lines;
    for (const auto& [name, value] : map)
        lines << name + u'=' + value;
    return lines;
}

} // namespace AIConfigTest
