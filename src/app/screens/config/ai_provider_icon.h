#pragma once

#include <QString>

#include "models/ai_model_config.h"

// The glyph that stands for an AI provider wherever providers are listed.
inline QString aiProviderIcon(AIProvider provider) {
    switch (provider.value()) {
    case AIProvider::Value::claude:
        return QStringLiteral("brain");
    case AIProvider::Value::openai:
        return QStringLiteral("robot");
    case AIProvider::Value::gemini:
        return QStringLiteral("sparkle");
    case AIProvider::Value::other:
        return QStringLiteral("lightning");
    }
    return QStringLiteral("brain");
}
