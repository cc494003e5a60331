#pragma once

#include <optional>

#include <QList>
#include <QString>
#include <QWidget>

#include "core/l10n/app_localizations.h"
#include "widgets/model_picker_state.h"

class BoxButton;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The content of the per-instance model picker: the global row and every model of the providers
// that have keys; for a provider with two or more keys, a second view asks which key to use. It
// shows the settings as they were when it opened and reports the choice; the card stores it.
class ModelPickerSheet final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ModelPickerSheet)
public:
    ModelPickerSheet(ModelPickerState state, QString clawName, AppLocalizations l10n, QWidget* parent = nullptr);

    const ModelPickerState& state() const { return m_state; }
    QSize sizeHint() const override;

Q_SIGNALS:
    void selected(AIProvider provider, const QString& modelId, const std::optional<QString>& keyId);
    void useGlobal();

private:
    QWidget* _buildModelSelectionView();
    QWidget* _buildKeySelectionView();
    QWidget* _buildGlobalRow();
    BoxButton* _buildModelRow(AIProvider provider, const AIModelOption& option);
    void _selectModel(AIProvider provider, const QString& modelId);
    void _confirmKeySelection();
    void _backToModelSelection();
    void _showKeyView();
    void _dropKeyView();
    void _fitSheet();
    void _applyKeyMarks();
    QString text(const char* key) const { return m_l10n.translate(QString::fromLatin1(key)); }

    ModelPickerState m_state;
    QString m_clawName;
    AppLocalizations m_l10n;
    QVBoxLayout* m_views;
    QWidget* m_modelView = nullptr;
    QWidget* m_keyView = nullptr;
    QLabel* m_keyTitleIcon = nullptr;
    QLabel* m_keySubtitle = nullptr;
    QVBoxLayout* m_keyRows = nullptr;
    struct KeyRow {
        QString id;
        BoxButton* button;
        QLabel* name;
        QLabel* check;
    };
    QList<KeyRow> m_keyRowWidgets;
    QPushButton* m_confirm = nullptr;
};
