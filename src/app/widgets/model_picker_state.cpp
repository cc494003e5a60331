/*
 * Keeps the picker's choices apart from its widgets, reading only the snapshot and assignment
 * taken at construction. A model tap goes through selectModel, which either returns the choice at
 * once or records a pending provider, model and preselected key and raises the key-view flag.
 * selectKey, canConfirm and confirmKeySelection then work on that pending state until
 * backToModelSelection clears it.
 */
#include "widgets/model_picker_state.h"

ModelPickerState::ModelPickerState(AIConfigState snapshot, std::optional<ClawModelAssignment> assignment)
    : m_snapshot(std::move(snapshot))
    , m_assignment(std::move(assignment))
    , m_providers(providersWithKeys(m_snapshot)) {}

QList<AIProvider> ModelPickerState::providersWithKeys(const AIConfigState& state) {
    QList<AIProvider> providers;
    // Iterating AIProvider::values() makes the result follow enumeration order; a provider with no
    // record, or a record without a key, is left out.
    for (AIProvider provider : AIProvider::values()) {
        const AIProviderConfig* record = state.configs.find(provider);
        if (record && record->hasApiKey())
            providers.append(provider);
    }
    return providers;
}

QString ModelPickerState::globalSubtitle() const {
    const AIProviderConfig* active = m_snapshot.configs.find(m_snapshot.activeProvider);
    return m_snapshot.activeProvider.displayName() + QStringLiteral(" · ") +
           (active ? active->selectedModel : QString());
}

bool ModelPickerState::isSelected(AIProvider provider, const QString& modelId) const {
    // Without an assignment the instance follows the global setting, so no model row is marked.
    return m_assignment && m_assignment->provider == provider && m_assignment->modelId == modelId;
}

int ModelPickerState::keyCount(AIProvider provider) const {
    const AIProviderConfig* record = m_snapshot.configs.find(provider);
    return record ? int(record->apiKeys.size()) : 0;
}

std::optional<ModelPickerState::Choice> ModelPickerState::selectModel(AIProvider provider, const QString& modelId) {
    const AIProviderConfig* record = m_snapshot.configs.find(provider);
    // Two or more keys need a pick by the user: the pending fields are stored and the caller gets
    // nullopt, meaning it must show the key view.
    if (record && record->apiKeys.size() >= 2) {
        m_pendingProvider = provider;
        m_pendingModelId = modelId;
        // The record's default id is only a preselection; canConfirm still checks that it names
        // one of the keys.
        m_selectedKeyId = record->defaultApiKeyId;
        m_showKeySelection = true;
        return std::nullopt;
    }
    std::optional<QString> keyId;
    // With exactly one key its id goes with the choice; with no record or no keys, keyId stays
    // empty.
    if (record && !record->apiKeys.isEmpty())
        keyId = record->apiKeys.first().id;
    return Choice{provider, modelId, keyId};
}

QString ModelPickerState::pendingModelName() const {
    if (!m_pendingProvider || !m_pendingModelId)
        return QString();
    for (const AIModelOption& option : ModelsByProvider::of(*m_pendingProvider)) {
        if (option.id == *m_pendingModelId)
            return option.displayName;
    }
    // Falls back to the raw id so the key view still has a name to show for a model that
    // ModelsByProvider lacks.
    return *m_pendingModelId;
}

QList<ApiKeyEntry> ModelPickerState::pendingKeys() const {
    if (!m_pendingProvider)
        return {};
    const AIProviderConfig* record = m_snapshot.configs.find(*m_pendingProvider);
    return record ? record->apiKeys : QList<ApiKeyEntry>();
}

std::optional<QString> ModelPickerState::pendingDefaultKeyId() const {
    if (!m_pendingProvider)
        return std::nullopt;
    const AIProviderConfig* record = m_snapshot.configs.find(*m_pendingProvider);
    return record ? record->defaultApiKeyId : std::nullopt;
}

bool ModelPickerState::canConfirm() const {
    if (!m_selectedKeyId)
        return false;
    for (const ApiKeyEntry& key : pendingKeys()) {
        if (key.id == *m_selectedKeyId)
            return true;
    }
    return false;
}

std::optional<ModelPickerState::Choice> ModelPickerState::confirmKeySelection() const {
    // Gives nullopt outside the key view or before a listed key is marked, so a confirm never
    // yields a half-filled choice.
    if (!m_pendingProvider || !m_pendingModelId || !canConfirm())
        return std::nullopt;
    return Choice{*m_pendingProvider, *m_pendingModelId, m_selectedKeyId};
}

void ModelPickerState::backToModelSelection() {
    // Clearing every pending field leaves canConfirm false until the next selectModel.
    m_showKeySelection = false;
    m_pendingProvider.reset();
    m_pendingModelId.reset();
    m_selectedKeyId.reset();
}
