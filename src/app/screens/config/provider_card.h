#pragma once

#include <QHash>
#include <QString>
#include <QWidget>

#include "screens/config/config_tables.h"

class CardActionChip;
class Panel;
class QAction;
class Dropdown;
class QLabel;
class QLineEdit;
class Tag;

// One cloud provider's card on the credentials tab. It keeps no state of its own: the tab owns
// the values and applies them with apply(); the card reports what the user does. Text fields are
// the tab's: it reads and sets them through field().
class ProviderCard final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProviderCard)
public:
    struct View {
        bool tokenVisible = false;
        bool syncing = false;
        bool deleting = false;
        QString ovhEndpoint;
        QString awsRegion;

        friend bool operator==(const View&, const View&) = default;
    };

    explicit ProviderCard(const ConfigTables::ProviderCardSpec& spec, QWidget* parent = nullptr);

    const QString& providerId() const { return m_spec.providerId; }
    // The text field of one of the provider's storage keys; nullptr for a key without a field.
    QLineEdit* field(const QString& storageKey) const { return m_fields.value(storageKey); }
    QLineEdit* mainField() const { return m_main; }
    // Any text in the main field, white space included.
    bool isConfigured() const;

    void apply(const View& view);
    // Badge, border, copy button and chips follow the main field's text.
    void refreshConfigured();
    // The shared turning angle of busy chips.
    void setBusyAngle(qreal degrees);

    // Where the sign-in flows of Azure and Google Cloud go; empty until they are built.
    QWidget* signInSlot() const { return m_signInSlot; }

Q_SIGNALS:
    // An edit by the user of any of the card's text fields.
    void edited();
    void helpRequested();
    void visibilityToggled();
    void copyRequested();
    void syncRequested();
    void deleteRequested();
    void clearRequested();
    void ovhEndpointChosen(const QString& endpointId);
    void awsRegionChosen(const QString& regionId);

private:
    QWidget* _buildHeader();
    QWidget* _buildMainField();
    QWidget* _buildTextField(const ConfigTables::TextFieldSpec& spec);
    QWidget* _buildOvhEndpointDropdown();
    QWidget* _buildAwsRegionDropdown();
    QWidget* _buildChips();
    QWidget* _buildExtra(const ConfigTables::CardExtra& extra);
    void applyVisibility(bool visible);

    ConfigTables::ProviderCardSpec m_spec;
    View m_view;
    bool m_configured = false;
    Panel* m_frame;
    Tag* m_badge = nullptr;
    QLineEdit* m_main = nullptr;
    QAction* m_visibility = nullptr;
    QAction* m_copy = nullptr;
    Dropdown* m_endpoints = nullptr;
    Dropdown* m_regions = nullptr;
    QWidget* m_signInSlot = nullptr;
    CardActionChip* m_sync = nullptr;
    CardActionChip* m_delete = nullptr;
    CardActionChip* m_clear = nullptr;
    QHash<QString, QLineEdit*> m_fields;
};
