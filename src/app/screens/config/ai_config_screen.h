#pragma once

#include <array>

#include <QWidget>

#include "models/ai_model_config.h"

class AIProviderCard;
class AppLocalizations;
class PageScaffold;
class Panel;
class QLabel;
class RootScope;
class SectionHeader;
class SelectableTile;

// The AI settings page: the default provider, and per provider its keys and model. It keeps no
// data of its own: every action goes to the AI settings store without waiting, and the page
// shows whatever the store publishes.
class AIConfigScreen final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AIConfigScreen)
public:
    explicit AIConfigScreen(RootScope& scope, QWidget* parent = nullptr);

private:
    void apply(const AIConfigState& state);
    void retranslate();
    QString text(const char* key) const;
    AppLocalizations texts() const;

    QWidget* _buildActiveProviderSelector();
    AIProviderCard* _buildAIProviderCard(AIProvider provider);

    void _showAddKeyDialog(AIProvider provider);
    void _showEditKeyDialog(AIProvider provider, const ApiKeyEntry& entry);
    void _confirmDeleteKey(AIProvider provider, const ApiKeyEntry& entry);
    std::optional<ApiKeyEntry> entryOf(AIProvider provider, const QString& keyId) const;

    RootScope& m_scope;
    PageScaffold* m_scaffold;
    SectionHeader* m_header;
    QLabel* m_selectorTitle = nullptr;
    QLabel* m_selectorText = nullptr;
    std::array<SelectableTile*, 4> m_tiles{};
    std::array<AIProviderCard*, 4> m_cards{};
};
