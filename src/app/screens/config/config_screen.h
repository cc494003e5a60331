#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QColor>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include "core/json.h"
#include "core/ticker.h"
#include "models/cloud_account.h"
#include "platform/web_view_loader.h"
#include "services/api_client.h"
#include "services/azure_auth_service.h"
#include "services/gcp_auth_service.h"
#include "services/ip_geolocation.h"

class AppBar;
class AzureBox;
class GcpLoginButton;
class GoogleSignIn;
class CloudSyncCard;
class ProviderCard;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class RootScope;
class RotationAnimation;
class Spinner;

struct ConfigScreenOptions {
    // The 800 ms autosave's ticker. Empty: a timer.
    TickerFactory autosaveTimer;
    IpGeolocation::Options geolocation;
    // A fresh ID token or nothing. Empty: the sign-in service's.
    std::function<QCoro::Task<std::optional<QString>>()> idToken;
    // Where the per-action clients go. Empty: where the shared backend client goes.
    std::optional<ApiClient::Options> backend;
    // Pushed as a page of its own: the app bar offers the way back.
    bool showBack = false;
    // The Azure and Google Cloud look-ups (tests point them at local servers).
    AzureAuthService::Options azure;
    GcpAuthService::Options gcp;
    QString azurePortalOrigin = QString::fromUtf8(BuildSettings::azurePortalUrl);
    std::function<WebViewBackend*()> webViews = &WebViewLoader::backend;
    // The Google sign-in of the Google Cloud look-up. Empty: the platform's one for the process.
    GoogleSignIn* googleSignIn = nullptr;
};

// The cloud-providers tab: every provider's credential fields on one scrolling form, filled from
// the credential entries and saved on their own 800 ms after the last change, the OVHcloud endpoint
// picked by location when none is stored, and the cloud actions of the credential store. The form
// updates its widgets in place; a keystroke never rebuilds it. A failed save keeps the form as
// typed and the tab dirty; closing the window while it is dirty first makes a last save attempt.
class ConfigScreen final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ConfigScreen)
public:
    using Options = ConfigScreenOptions;

    explicit ConfigScreen(RootScope& scope, Options options = {}, QWidget* parent = nullptr);
    ~ConfigScreen() override;

    static constexpr std::chrono::milliseconds autosaveDelay{800};

protected:
    // The entries are read, and the location looked up, when the tab is first shown.
    void showEvent(QShowEvent* event) override;
    // Watches its window's close.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct State {
        bool isLoading = true;
        bool isSaving = false;
        bool hasUnsavedChanges = false;
        QString ovhEndpoint = QStringLiteral("ovh-eu");
        QString awsRegion = QStringLiteral("us-east-1");
        QHash<QString, bool> tokenVisible;
        QHash<QString, bool> syncingProviders;
        QHash<QString, bool> deletingProviders;
        bool isAzureLoggingIn = false;
        bool isGcpLoggingIn = false;

        friend bool operator==(const State&, const State&) = default;
    };

    void _buildPage();
    QWidget* _buildSectionHeader();
    QWidget* _buildRequiredNotice();
    QWidget* _buildSecurityNote();
    void _connectCard(ProviderCard* card);
    void setState(State state);
    void applyState();
    void retranslate();

    // Load and save (config_load_save.cpp).
    QCoro::Task<void> _loadConfig();
    QCoro::Task<QString> _detectOvhEndpointByIp();
    void _onChanged();
    void _onAutosaveTimer();
    QCoro::Task<void> _saveConfig();
    void _watchWindow();
    // true: the close waits for a last save.
    bool _holdCloseForSave();
    void _launchUrl(const QString& address);
    void _clearLocalToken(const QString& providerId);
    void _copyToken(ProviderCard* card);

    // Cloud actions (config_cloud_actions.cpp).
    StringMap _getProviderTokenMap(const QString& providerId) const;
    QCoro::Task<std::unique_ptr<ApiClient>> _authorisedClient();
    QCoro::Task<void> _syncToCloud();
    QCoro::Task<void> _loadFromCloud();
    void _confirmDeleteAll();
    QCoro::Task<void> _deleteAllCloudTokens();
    QCoro::Task<void> _syncSingleProviderToCloud(QString providerId);
    void _confirmDeleteSingle(const QString& providerId);
    QCoro::Task<void> _deleteSingleProviderFromCloud(QString providerId);
    // What a card's Sync and Delete Cloud differ in.
    struct CardCloudAction {
        QHash<QString, bool> State::*busy;
        QString signInMessage;
        std::function<QCoro::Task<bool>(ApiClient&)> request;
        QString doneMessage;
        QColor doneColor;
        QString doneIcon;
        QString failedMessage;
    };
    // The card shows the action busy while its signed-in request runs; a snack bar tells the outcome.
    QCoro::Task<void> _runCardCloudAction(QString providerId, CardCloudAction action);
    void setProviderFlag(QHash<QString, bool> State::*map, const QString& providerId, bool value);

    // Azure and Google Cloud look-ups (config_account_lookup.cpp).
    void _buildAccountLookups();
    void _applyAccountLookups();
    QCoro::Task<void> _handleAzureLogin();
    QCoro::Task<void> _handleGcpLogin();
    QCoro::Task<void> _showGcpProjectPicker(QList<GcpProject> projects);
    void fillFields(const StringMap& values);

    QString fieldText(const QString& storageKey) const;
    void setFieldText(const QString& storageKey, const QString& text);
    QString translated(const char* key) const;
    // icon: an Icons glyph before the text, none when empty.
    void showMessage(const QString& text, const QColor& color, int durationMs = 4000, const QString& icon = {});

    RootScope& m_scope;
    Options m_options;
    State m_state;
    bool m_loadStarted = false;
    // Counts the user's changes: a save ends clean only when none came while it ran.
    quint64 m_editCount = 0;
    QPointer<QWidget> m_window;
    // The window's close waits for a save; the save's end closes it when it succeeded.
    bool m_closeWaitsForSave = false;
    // The save made for a close failed: the next close goes through (the failure was shown).
    bool m_closeSaveFailed = false;
    Ticker* m_autosaveTimer;
    RotationAnimation* m_syncRotation;
    RotationAnimation* m_loadRotation;
    RotationAnimation* m_cardActionRotation;

    AppBar* m_appBar = nullptr;
    QPushButton* m_saveAction = nullptr;
    Spinner* m_savingSpinner = nullptr;
    QStackedWidget* m_body = nullptr;
    QLabel* m_sectionTitle = nullptr;
    QLabel* m_sectionSubtitle = nullptr;
    QList<ProviderCard*> m_cards;
    CloudSyncCard* m_syncCard = nullptr;
    AzureBox* m_azureBox = nullptr;
    GcpLoginButton* m_gcpLoginButton = nullptr;
    // Every storage key with a field on a card; the other text entries (Contabo's) are held here.
    QHash<QString, QLineEdit*> m_fields;
    QHash<QString, QString> m_unshownFields;
};
