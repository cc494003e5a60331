// The credentials tab's entries: the load, the autosave and the save, and the last save a close of
// the window waits for.
#include "screens/config/config_screen.h"

#include <algorithm>
#include <utility>

#include <QEvent>
#include <QPointer>

#include "core/detached.h"
#include "core/l10n/app_localizations.h"
#include "core/state/root_scope.h"
#include "core/theme/material_shades.h"
#include "platform/platform_services.h"
#include "platform/secure_store.h"
#include "providers/provider_config_provider.h"
#include "screens/config/config_tables.h"
#include "screens/config/provider_card.h"

namespace {

// The endpoint and region live in the state, and the Fly slug has a default when nothing is
// stored.
const QString kOvhEndpointKey = QStringLiteral("config_ovh_endpoint");
const QString kAwsRegionKey = QStringLiteral("config_aws_region");
const QString kFlySlugKey = QStringLiteral("config_flyio_org_slug");

} // namespace

// Runs on every show. It does nothing while the tab is its own window or the window is unchanged.
// Otherwise the filter moves from the old window to the new one.
void ConfigScreen::_watchWindow() {
    QWidget* top = window();
    if (top == this || top == m_window)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = top;
    m_window->installEventFilter(this);
}

bool ConfigScreen::eventFilter(QObject* watched, QEvent* event) {
    // A close of the watched window is swallowed only when _holdCloseForSave starts or joins a
    // save that must finish first.
    if (watched == m_window && event->type() == QEvent::Close && _holdCloseForSave()) {
        event->ignore();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Returns true only for a close while changes are unsaved, loading is done, no close is already
// waiting and no close-time save has failed.
bool ConfigScreen::_holdCloseForSave() {
    // A second close while the last save runs, or after it failed, is the user's choice to leave.
    if (!m_state.hasUnsavedChanges || m_state.isLoading || m_closeWaitsForSave || m_closeSaveFailed)
        return false;
    m_closeWaitsForSave = true;
    // The autosave timer is stopped so it cannot start a second save. If a save is already
    // running, that save sees m_closeWaitsForSave when it ends and answers the close.
    m_autosaveTimer->stop();
    if (!m_state.isSaving)
        detached(_saveConfig());
    return true;
}

// First moves credential entries from the preferences into the secure store, then reads every
// storage key into the fields and the state. Any exception only ends the loading look. When no OVH
// endpoint was stored, an IP-based guess is made after the loading look ends.
QCoro::Task<void> ConfigScreen::_loadConfig() {
    QPointer<ConfigScreen> self(this);
    Preferences* preferences = m_scope.platform().preferences;
    SecureStore* store = m_scope.platform().secureStore;
    bool hasEndpoint = true;
    try {
        auto move = moveCredentialEntriesToSecureStore(preferences, store);
        co_await move;
        QHash<QString, std::optional<QString>> entries;
        // The screen is checked before each read, because every read is a separate wait.
        for (const QString& key : ProviderConfigKeys::storageKeys()) {
            if (!self)
                co_return;
            auto read = store->read(key);
            entries.insert(key, co_await read);
        }
        if (!self)
            co_return;
        for (const QString& key : ProviderConfigKeys::storageKeys()) {
            // The endpoint and region go into the state below, not into fields.
            if (key == kOvhEndpointKey || key == kAwsRegionKey)
                continue;
            const std::optional<QString>& entry = entries.value(key);
            // A missing Fly slug becomes "personal", and any other missing entry becomes an empty
            // field.
            setFieldText(key, entry ? *entry : key == kFlySlugKey ? QStringLiteral("personal") : QString());
        }
        State next = m_state;
        const std::optional<QString> endpoint = entries.value(kOvhEndpointKey);
        hasEndpoint = endpoint.has_value();
        if (endpoint)
            next.ovhEndpoint = *endpoint;
        const QString region = entries.value(kAwsRegionKey).value_or(QString());
        // An unreadable or unknown region, for example an empty string, falls back to "us-east-1".
        next.awsRegion = ConfigTables::isAwsRegion(region) ? region : QStringLiteral("us-east-1");
        next.isLoading = false;
        setState(std::move(next));
        for (ProviderCard* card : m_cards)
            card->refreshConfigured();
    } catch (...) {
        if (!self)
            co_return;
        State next = m_state;
        next.isLoading = false;
        setState(std::move(next));
        co_return;
    }
    // Detection runs only when the endpoint entry is absent. A stored empty string counts as
    // present.
    if (hasEndpoint)
        co_return;
    auto detection = _detectOvhEndpointByIp();
    const QString detected = co_await detection;
    if (!self)
        co_return;
    State next = m_state;
    // The guessed endpoint is not marked unsaved. It is written only with a later save.
    next.ovhEndpoint = detected;
    setState(std::move(next));
}

QCoro::Task<QString> ConfigScreen::_detectOvhEndpointByIp() {
    return IpGeolocation::detectOvhEndpoint(m_options.geolocation);
}

// The edit count lets a running save tell whether edits arrived while it wrote. Clearing
// m_closeSaveFailed makes the next close wait for a save again. Restarting the timer means the
// autosave fires one autosaveDelay after the last change.
void ConfigScreen::_onChanged() {
    ++m_editCount;
    m_closeSaveFailed = false;
    if (!m_state.hasUnsavedChanges) {
        State next = m_state;
        next.hasUnsavedChanges = true;
        setState(std::move(next));
    }
    m_autosaveTimer->stop();
    m_autosaveTimer->start(autosaveDelay, false);
}

void ConfigScreen::_onAutosaveTimer() {
    if (m_state.hasUnsavedChanges && !m_state.isSaving)
        detached(_saveConfig());
}

// Writes every storage key one at a time, awaiting each write. The endpoint and region come from
// the state, and other values are trimmed field text. It records the edit count at the start so
// edits made during the writes keep the tab dirty.
QCoro::Task<void> ConfigScreen::_saveConfig() {
    QPointer<ConfigScreen> self(this);
    SecureStore* store = m_scope.platform().secureStore;
    const quint64 editsAtStart = m_editCount;
    State saving = m_state;
    saving.isSaving = true;
    setState(std::move(saving));
    QString failure;
    try {
        // A missing store goes through the same failure path as a failed write.
        if (!store)
            throw SecureStoreError("no secure store");
        for (const QString& key : ProviderConfigKeys::storageKeys()) {
            QString value;
            if (key == kOvhEndpointKey)
                value = m_state.ovhEndpoint;
            else if (key == kAwsRegionKey)
                value = m_state.awsRegion;
            else
                value = fieldText(key).trimmed();
            auto write = store->write(key, value);
            co_await write;
            if (!self)
                co_return;
        }
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
        if (failure.isEmpty())
            failure = QStringLiteral("unknown error");
    }
    if (!self)
        co_return;
    // Reading and clearing the close wait in one step lets this save answer at most one close.
    const bool closing = std::exchange(m_closeWaitsForSave, false);
    if (!failure.isEmpty()) {
        // The fields keep what was typed and the tab stays dirty: the next autosave, Save or a
        // close tries again. Entries written before the failure stay written.
        State failed = m_state;
        failed.isSaving = false;
        setState(std::move(failed));
        // A failed save during a close lets the next close through, because _holdCloseForSave
        // returns false while this flag is set.
        m_closeSaveFailed = closing;
        showMessage(fillPlaceholder(translated("config.saveFailed"), QStringLiteral("error"), failure),
                    MaterialShades::red700());
        co_return;
    }
    // A change typed while the entries were written still needs a save of its own.
    const bool changedMeanwhile = m_editCount != editsAtStart;
    State saved = m_state;
    saved.isSaving = false;
    // For example, if editsAtStart was 7 and a key was typed during the writes, the count is 8.
    // The tab stays dirty and the timer is started again below.
    saved.hasUnsavedChanges = changedMeanwhile;
    setState(std::move(saved));
    m_closeSaveFailed = false;
    showMessage(translated("config.saved"), MaterialShades::green700(), 4000, QStringLiteral("check-circle"));
    // The timer is not restarted while closing, because the close below follows this save.
    if (changedMeanwhile && !closing && !m_autosaveTimer->isActive())
        m_autosaveTimer->start(autosaveDelay, false);
    if (closing && m_window) {
        // Another credentials page of the window may still be saving for this close, or have failed to.
        const QList<ConfigScreen*> pages = m_window->findChildren<ConfigScreen*>();
        const bool othersHold = std::any_of(pages.cbegin(), pages.cend(), [this](const ConfigScreen* page) {
            return page != this && (page->m_closeWaitsForSave || page->m_closeSaveFailed);
        });
        // Queued: a save that finished at once is still inside the close it answers.
        if (!othersHold)
            QMetaObject::invokeMethod(m_window, &QWidget::close, Qt::QueuedConnection);
    }
}
