#pragma once

#include <map>
#include <memory>

#include <QString>
#include <QWidget>

#include "core/l10n/app_localizations.h"
#include "core/ui/keyed_list.h"
#include "models/ai_model_config.h"

class ElidedLabel;
class Panel;
class QLabel;
class QAbstractButton;
class QPushButton;
class QVBoxLayout;
class SelectableTile;
class Tag;

// One stored key: its name, the default tag, the masked key and its three actions.
class ApiKeyRow final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ApiKeyRow)
public:
    explicit ApiKeyRow(const QString& keyId, QWidget* parent = nullptr);

    void apply(const ApiKeyEntry& entry, bool isDefault);
    void retranslate(const AppLocalizations& texts);

Q_SIGNALS:
    void setDefaultRequested(const QString& keyId);
    void editRequested(const QString& keyId);
    void deleteRequested(const QString& keyId);

private:
    QString m_keyId;
    Panel* m_panel;
    ElidedLabel* m_name;
    Tag* m_defaultTag;
    QLabel* m_masked;
    QPushButton* m_setDefault;
    QPushButton* m_edit;
    QPushButton* m_delete;
};

// The card of one AI provider on the settings screen: header, keys, model chips and the
// set-default button. It shows what apply() gives it and reports taps as signals.
class AIProviderCard final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AIProviderCard)
public:
    explicit AIProviderCard(AIProvider provider, QWidget* parent = nullptr);
    ~AIProviderCard() override;

    AIProvider provider() const { return m_provider; }
    void apply(const AIProviderConfig& config, bool isActive);
    void retranslate(const AppLocalizations& texts);

Q_SIGNALS:
    void addKeyRequested();
    void setDefaultKeyRequested(const QString& keyId);
    void editKeyRequested(const QString& keyId);
    void deleteKeyRequested(const QString& keyId);
    void modelChosen(const QString& modelId);
    void setDefaultProviderRequested();

private:
    QWidget* _buildHeader();
    QWidget* _buildKeysSection();
    QWidget* _buildModelSelector();

    AIProvider m_provider;
    Panel* m_frame;
    QLabel* m_title;
    QLabel* m_subtitle;
    Tag* m_configuredTag;
    Tag* m_activeTag;
    QLabel* m_description;
    QLabel* m_keysLabel;
    QAbstractButton* m_addKey;
    Panel* m_noKeys;
    QLabel* m_noKeysText;
    QWidget* m_keyRows;
    std::unique_ptr<KeyedList> m_keys;
    QLabel* m_modelLabel;
    std::map<QString, SelectableTile*> m_chips;
    QAbstractButton* m_setDefault;
    AppLocalizations m_texts;
};
