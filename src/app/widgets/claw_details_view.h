#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include "models/ai_model_config.h"
#include "models/claw.h"
#include "widgets/claw_card_logic.h"

class AppLocalizations;
class BoxButton;
class ElidingLabel;
class ElidedLabel;
class Panel;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class Spinner;
class SpecsRow;
class TintedButton;

// The card's body for an instance that is not being provisioned: its resources, the model chip,
// the button that applies the AI settings, the address rows, the storage row and the actions.
// Every control only reports what was asked; the card decides what it does.
class ClawDetailsView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ClawDetailsView)
public:
    explicit ClawDetailsView(QWidget* parent = nullptr);

    void apply(const Claw& claw, const AIConfigState& ai, bool isMounting, const AppLocalizations& l10n);

Q_SIGNALS:
    void modelChipClicked();
    void syncClicked();
    // The row's address to open and its text, as the title of the panel.
    void openAddress(const QString& url, const QString& title);
    void copyAddress(const QString& text);
    void mountClicked();
    void unmountClicked();
    void startClicked();
    void stopClicked();
    void gatewayClicked();
    void deleteClicked();

private:
    struct UrlRow {
        Panel* panel;
        QLabel* tag;
        TintedButton* open;
        ElidingLabel* text;
        BoxButton* copy;
        ClawCardLogic::AddressRow row;
    };

    QWidget* _buildSpecs();
    QWidget* _buildModelSelector();
    QWidget* _buildSyncButton();
    QWidget* _buildIpAddress();
    UrlRow _buildUrlRow();
    QWidget* _buildStorageMountRow();
    QWidget* _buildActions();
    TintedButton* _buildActionButton(const QColor& color, const QString& icon, void (ClawDetailsView::*signal)());

    void _insertBefore(QWidget* part, QWidget* before);
    void _applyModel(const Claw& claw, const AIConfigState& ai, const AppLocalizations& l10n);
    void _applyAddresses(const Claw& claw);
    void _applyStorage(const Claw& claw, bool isMounting, const AppLocalizations& l10n);
    void _applyActions(const Claw& claw, const AppLocalizations& l10n);

    QVBoxLayout* m_layout = nullptr;
    QWidget* m_actions = nullptr;
    SpecsRow* m_specs = nullptr;

    BoxButton* m_chip = nullptr;
    QLabel* m_chipIcon = nullptr;
    ElidedLabel* m_chipText = nullptr;
    QLabel* m_customTag = nullptr;

    QWidget* m_syncRow = nullptr;
    TintedButton* m_sync = nullptr;
    Panel* m_syncing = nullptr;
    QLabel* m_syncingText = nullptr;

    QWidget* m_addresses = nullptr;
    QVBoxLayout* m_addressLayout = nullptr;
    QList<UrlRow> m_urlRows;

    Panel* m_storageRow = nullptr;
    Panel* m_storageIconBox = nullptr;
    QLabel* m_storageIcon = nullptr;
    QLabel* m_storageTitle = nullptr;
    QWidget* m_storageDot = nullptr;
    QLabel* m_storageState = nullptr;
    Spinner* m_mountSpinnerPrimary = nullptr;
    Spinner* m_mountSpinnerAmber = nullptr;
    TintedButton* m_mount = nullptr;
    TintedButton* m_unmount = nullptr;

    TintedButton* m_start = nullptr;
    TintedButton* m_stop = nullptr;
    TintedButton* m_gateway = nullptr;
    TintedButton* m_delete = nullptr;
};
