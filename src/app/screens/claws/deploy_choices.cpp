// The deploy form's choices: what a tap or a pick changes in the form's state, and how the widgets
// the screen keeps follow that state.
#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/state/root_scope.h"
#include "core/ui/banner.h"
#include "core/ui/dropdown.h"
#include "core/ui/selectable_tile.h"
#include "providers/auth_provider.h"
#include "providers/cloud_storage_provider.h"
#include "screens/claws/deploy_screen.h"
#include "screens/claws/deploy_tile.h"

// Looks the id up in the app-type table; an unknown id or a disabled type changes nothing. A
// chosen type is dropped only while another stays chosen, so the last one cannot be unticked. With
// ["a"], tapping "a" leaves ["a"]; with ["a", "b"], it leaves ["b"]. _applyState then redraws
// every tile from the new list.
void TestDeployScreen::_tapAppType(const QString& id) {
    const AppType* type = nullptr;
    for (const AppType& row : DeployTables::appTypes()) {
        if (row.id == id)
            type = &row;
    }
    if (!type || !type->enabled)
        return;
    QStringList& chosen = m_state->selectedAppTypes;
    if (chosen.contains(id)) {
        if (chosen.size() > 1)
            chosen.removeAll(id);
    } else {
        chosen.append(id);
    }
    _applyState();
}

void TestDeployScreen::_tapMethod(const QString& id) {
    // Availability depends on the current provider, so a method that provider cannot use is
    // refused here as well as shown disabled by _applyState.
    if (!DeployTables::isMethodAvailable(id, m_state->selectedProvider))
        return;
    m_state->deploymentMethod = id;
    _applyState();
}

// Changing provider resets every choice that depends on it. The method becomes the docker method
// for a container provider and the npm method for any other. Plan and region come from that
// provider's starting choice. _applyPlans then sees a new provider and rebuilds the plan tiles.
void TestDeployScreen::_tapProvider(const QString& id) {
    const StartingChoice start = DeployTables::startingChoiceFor(id);
    m_state->selectedProvider = id;
    m_state->deploymentMethod = DeployTables::containerProviders().contains(id)
                                    ? QString::fromLatin1(DeployTables::dockerMethod)
                                    : QString::fromLatin1(DeployTables::npmMethod);
    m_state->selectedPlan = start.plan;
    m_state->selectedRegion = start.region;
    _applyState();
}

void TestDeployScreen::_tapPlan(const QString& id) {
    // The id is stored as given; a plan missing from the current list just leaves no tile
    // selected.
    m_state->selectedPlan = id;
    _applyState();
}

void TestDeployScreen::_chooseRegion(const QString& id) {
    // An empty id from the dropdown is ignored, so the region keeps its last value.
    if (id.isEmpty())
        return;
    m_state->selectedRegion = id;
    _applyState();
}

void TestDeployScreen::_chooseStorage(const QString& id) {
    // The dropdown's first row has an empty id and stands for no storage, so it is stored as
    // nothing; any other id is the chosen remote.
    m_state->selectedStorageId = id.isEmpty() ? std::nullopt : std::optional<QString>(id);
    _applyState();
}

// Plans and regions follow the selected provider alone and are read from DeployTables anew on
// every apply.
const QList<DeployPlan>& TestDeployScreen::_currentPlans() const {
    return DeployTables::plansFor(m_state->selectedProvider);
}

const QList<DeployRegion>& TestDeployScreen::_currentRegions() const {
    return DeployTables::regionsFor(m_state->selectedProvider);
}

// Redraws every widget from m_state. Each choice method ends here after changing the state, so the
// widgets always follow the latest state rather than their own clicks.
void TestDeployScreen::_applyState() {
    const TestDeployState& s = *m_state;
    for (auto it = m_appTiles.begin(); it != m_appTiles.end(); ++it)
        it.value()->setSelected(s.selectedAppTypes.contains(it.key()));
    // Method tiles are redone on each call because availability depends on the provider. An
    // unavailable method is disabled and says so in place of its description.
    for (const DeploymentMethod& method : DeployTables::deploymentMethods()) {
        SelectableTile* tile = m_methodTiles.value(method.id);
        const bool available = DeployTables::isMethodAvailable(method.id, s.selectedProvider);
        tile->setEnabled(available);
        tile->setSubtitle(available ? method.desc : QStringLiteral("Not available for this provider"));
        tile->setSelected(s.deploymentMethod == method.id);
    }
    for (auto it = m_providerTiles.begin(); it != m_providerTiles.end(); ++it)
        it.value()->setSelected(s.selectedProvider == it.key());
    _applyPlans();
    _applyRegions();
    _applyStorage();

    // The banner's text is replaced only when there is a message; with none, the whole box is
    // hidden, so old text is never seen.
    if (s.errorMessage)
        m_errorBanner->setText(*s.errorMessage);
    m_errorBox->setVisible(s.errorMessage.has_value());
    if (m_statusText->text() != s.deployStatus)
        m_statusText->setText(s.deployStatus);
    // The line and the box are shown separately: the box whenever a deployment runs, and the line
    // inside it only once there is status text.
    m_statusText->setVisible(!s.deployStatus.isEmpty());
    m_statusBox->setVisible(s.isDeploying);
    // The button is disabled and relabelled for the whole deployment, which also switches
    // DeployButton to its hourglass icon.
    const QString label = s.isDeploying ? QStringLiteral("Deploying...") : QStringLiteral("🚀 Deploy");
    if (m_deployButton->text() != label)
        m_deployButton->setText(label);
    m_deployButton->setAccessibleName(label);
    m_deployButton->setEnabled(!s.isDeploying);
}

void TestDeployScreen::_applyPlans() {
    const QList<DeployPlan>& plans = _currentPlans();
    // A new provider brings a new list; within one provider only the choice moves.
    if (m_plansShownFor != m_state->selectedProvider || m_planTiles.size() != plans.size()) {
        // The old tiles go before new ones are built, so m_planList holds one tile per plan. Each
        // new tile calls _tapPlan with its own plan id.
        qDeleteAll(m_planTiles);
        m_planTiles.clear();
        for (const DeployPlan& plan : plans) {
            auto* tile = new TestDeployTile(TestDeployTile::Layout::row);
            tile->setObjectName(QStringLiteral("plan_") + plan.id);
            tile->setTitle(plan.name);
            tile->setTrailing(plan.price);
            tile->setSelectedLook(1.5, false);
            tile->setShowCheck(true);
            tile->setAccentTrailing(true);
            const QString id = plan.id;
            connect(tile, &QAbstractButton::clicked, this, [this, id] { _tapPlan(id); });
            m_planList->addWidget(tile);
            m_planTiles.append(tile);
        }
        m_plansShownFor = m_state->selectedProvider;
    }
    // A rebuild runs whenever the counts differ, so tiles and plans line up index by index. A tile
    // is selected when its plan's id equals the stored plan.
    for (qsizetype i = 0; i < plans.size(); ++i)
        m_planTiles.at(i)->setSelected(plans.at(i).id == m_state->selectedPlan);
}

void TestDeployScreen::_applyRegions() {
    // The region list is rebuilt on each apply from the provider's regions, and the stored region
    // is then chosen in it.
    QList<Dropdown::Item> items;
    for (const DeployRegion& region : _currentRegions())
        items.append({region.id, region.name});
    m_regionDropdown->setItems(items);
    m_regionDropdown->setCurrentId(m_state->selectedRegion);
}

void TestDeployScreen::_applyStorage() {
    // Also runs from the cloud storage watch, so the list follows remotes added, removed or
    // switched off on another screen. The first row, with an empty id, means no storage. Each
    // enabled remote adds a row of its emoji, name and type name in brackets.
    const CloudStorageState& storage = m_scope.read(cloudStorageProvider).state();
    QList<Dropdown::Item> items{{QString(), QStringLiteral("No persistent storage")}};
    bool chosenOffered = false;
    for (const CloudStorageRemote& remote : storage.remotes) {
        if (!remote.isEnabled)
            continue;
        items.append({remote.id, remote.type.emoji() + u' ' + remote.name + QStringLiteral(" (") +
                                     remote.type.displayName() + u')'});
        chosenOffered = chosenOffered || remote.id == m_state->selectedStorageId;
    }
    // A remote deleted or switched off elsewhere is no longer a choice, nor sent with a deployment.
    if (!chosenOffered)
        m_state->selectedStorageId.reset();
    // offered means at least one enabled remote exists. Example: with remote A enabled, B disabled
    // and B chosen, the rows are [none, A], the choice is reset, the dropdown shows none and the
    // rclone note hides. With no enabled remote, the dropdown hides and the configure row shows
    // instead.
    const bool offered = items.size() > 1;
    m_storageDropdown->setItems(items);
    m_storageDropdown->setCurrentId(m_state->selectedStorageId.value_or(QString()));
    m_storageDropdown->setVisible(offered);
    m_rcloneNote->setVisible(offered && m_state->selectedStorageId.has_value());
    m_configureStorageRow->setVisible(!offered);
}

void TestDeployScreen::_applySignIn() {
    // The sign-in banner shows only while the user is not signed in; the constructor's watch
    // reruns this on every change.
    m_loginBanner->setVisible(!m_scope.read(isAuthenticatedProvider).state());
}
