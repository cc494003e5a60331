#pragma once

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include "core/json.h"
#include "platform/preferences.h"
#include "providers/provider_config_provider.h"
#include "support/memory_secure_store.h"

// A throwaway preferences file and an in-memory secure store.
struct CredentialStores {
    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.ini"))};
    MemorySecureStore secure;

    // The preferences file as it is on disk.
    QByteArray fileOnDisk() {
        QFile file(prefs.fileName());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return file.readAll();
    }
};

namespace CredentialsTest {

// "NAME=value" lines of a map, in its order.
inline QStringList envLines(const StringMap& map) {
    QStringList lines;
    for (const auto& [name, value] : map)
        lines << name + u'=' + value;
    return lines;
}

// "provider: NAME=value, NAME=value" per set, in state order.
inline QStringList describe(const ProviderConfigState& state) {
    QStringList lines;
    for (const ProviderConfig& config : state.configs)
        lines << config.provider + QStringLiteral(": ") + envLines(config.tokens).join(QStringLiteral(", "));
    return lines;
}

} // namespace CredentialsTest
