#pragma once

#include <optional>

#include <QList>
#include <QString>

#include "models/ai_model_config.h"

// What the per-instance model picker shows and does, apart from its widgets. Fixed at opening:
// the settings snapshot, the instance's assignment and the providers that have keys.
class ModelPickerState final {
public:
    ModelPickerState(AIConfigState snapshot, std::optional<ClawModelAssignment> assignment);

    // The providers whose record has at least one key, in provider order.
    static QList<AIProvider> providersWithKeys(const AIConfigState& state);

    const AIConfigState& snapshot() const { return m_snapshot; }
    const std::optional<ClawModelAssignment>& assignment() const { return m_assignment; }
    const QList<AIProvider>& providers() const { return m_providers; }

    bool usesGlobal() const { return !m_assignment.has_value(); }
    // The active provider's name, " · " and its selected model id (nothing after the dot without a record).
    QString globalSubtitle() const;
    bool isSelected(AIProvider provider, const QString& modelId) const;
    int keyCount(AIProvider provider) const;

    // What a tap on a model row leads to.
    struct Choice {
        AIProvider provider;
        QString modelId;
        std::optional<QString> keyId;
    };
    // A provider with two or more keys opens the key view (nullopt); otherwise the choice to store.
    std::optional<Choice> selectModel(AIProvider provider, const QString& modelId);

    bool showKeySelection() const { return m_showKeySelection; }
    const std::optional<AIProvider>& pendingProvider() const { return m_pendingProvider; }
    const std::optional<QString>& pendingModelId() const { return m_pendingModelId; }
    const std::optional<QString>& selectedKeyId() const { return m_selectedKeyId; }
    // The pending model's display name, or its id when the table has no such row.
    QString pendingModelName() const;
    // The keys of the pending provider, in the record's order.
    QList<ApiKeyEntry> pendingKeys() const;
    std::optional<QString> pendingDefaultKeyId() const;

    void selectKey(const QString& keyId) { m_selectedKeyId = keyId; }
    // Only a marked row confirms: a default id that names no key marks nothing.
    bool canConfirm() const;
    std::optional<Choice> confirmKeySelection() const;
    void backToModelSelection();

private:
    AIConfigState m_snapshot;
    std::optional<ClawModelAssignment> m_assignment;
    QList<AIProvider> m_providers;
    std::optional<AIProvider> m_pendingProvider;
    std::optional<QString> m_pendingModelId;
    std::optional<QString> m_selectedKeyId;
    bool m_showKeySelection = false;
};
