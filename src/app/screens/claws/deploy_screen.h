#pragma once

#include <memory>
#include <optional>

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include "models/deploy_tables.h"

class AppBar;
class Banner;
class Dropdown;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class RootScope;
class SelectableTile;
class TestDeployTile;

// The form's choices and the deploy action's three fields. Shared with a running deployment, so
// that a run outlives the screen and still reads the choices made last.
struct TestDeployState {
    QString selectedProvider = QString::fromLatin1(DeployTables::startingProvider);
    QString selectedPlan = QStringLiteral("g6-standard-2");
    QString selectedRegion = QStringLiteral("us-east");
    QString deploymentMethod = QString::fromLatin1(DeployTables::npmMethod);
    QStringList selectedAppTypes = {QStringLiteral("openclaw")};
    std::optional<QString> selectedStorageId;
    bool isDeploying = false;
    std::optional<QString> errorMessage;
    QString deployStatus;
};

// The form on which the user describes a new instance (application type, install method, name,
// provider, plan, region, optional storage remote) and starts its deployment. All its texts are
// fixed English. A deployment that has reached the backend goes on when the screen is closed.
class TestDeployScreen final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TestDeployScreen)
public:
    explicit TestDeployScreen(RootScope& scope, QWidget* parent = nullptr);
    ~TestDeployScreen() override;

    const TestDeployState& state() const { return *m_state; }

private:
    // Form
    void _initDefaultName();
    QWidget* _buildLoginRequiredBanner();
    QWidget* _buildAppTypeSelection();
    QWidget* _buildDeploymentMethodSelection();
    QWidget* _buildNameInput();
    QWidget* _buildProviderSelection();
    QWidget* _buildPlanSelection();
    QWidget* _buildRegionSelection();
    QWidget* _buildCloudStorageSelection();
    QWidget* _buildErrorMessage();
    QWidget* _buildDeployingStatus();
    QWidget* _buildDeployButton();

    // Choices (deploy_choices.cpp)
    void _tapAppType(const QString& id);
    void _tapMethod(const QString& id);
    void _tapProvider(const QString& id);
    void _tapPlan(const QString& id);
    void _chooseRegion(const QString& id);
    void _chooseStorage(const QString& id);

    // Applies the state to the widgets the screen keeps. A storage remote that is no longer offered
    // is no longer chosen.
    void _applyState();
    void _applyPlans();
    void _applyRegions();
    void _applyStorage();
    void _applySignIn();

    const QList<DeployPlan>& _currentPlans() const;
    const QList<DeployRegion>& _currentRegions() const;

    void _copyErrorMessage();

    // Other screens this one opens.
    void _openConfigScreen();
    void _openCloudStorageScreen();
    void _close();
    // Still on its page stack (a popped page lives on until its deferred deletion).
    bool _isMounted() const;

    // Deploy action (deploy_action.cpp)
    void _handleDeploy();
    static QCoro::Task<void> _deploy(QPointer<TestDeployScreen> screen, std::shared_ptr<TestDeployState> state,
                                     QPointer<RootScope> scope, QString name);
    static QCoro::Task<void> _deploySteps(QPointer<TestDeployScreen> screen, std::shared_ptr<TestDeployState> state,
                                          QPointer<RootScope> scope, QString name);
    QCoro::Task<void> _showTokenRequiredDialog(QString providerId);

    RootScope& m_scope;
    std::shared_ptr<TestDeployState> m_state;

    AppBar* m_appBar = nullptr;
    QWidget* m_loginBanner = nullptr;
    QLineEdit* m_nameController = nullptr;
    QHash<QString, SelectableTile*> m_appTiles;
    QHash<QString, SelectableTile*> m_methodTiles;
    QHash<QString, SelectableTile*> m_providerTiles;
    QVBoxLayout* m_planList = nullptr;
    QList<TestDeployTile*> m_planTiles;
    QString m_plansShownFor;
    Dropdown* m_regionDropdown = nullptr;
    Dropdown* m_storageDropdown = nullptr;
    TestDeployTile* m_configureStorageRow = nullptr;
    QLabel* m_rcloneNote = nullptr;
    QWidget* m_errorBox = nullptr;
    Banner* m_errorBanner = nullptr;
    QLabel* m_errorText = nullptr;
    QWidget* m_statusBox = nullptr;
    QLabel* m_statusText = nullptr;
    QPushButton* m_deployButton = nullptr;
};
