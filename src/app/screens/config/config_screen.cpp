/*
 * Builds and drives the credentials tab. It has an app bar with a save action and a stacked body
 * that shows a spinner until loading ends, then a scroll column with the AI card, notices,
 * provider cards and the Cloud Sync card. The view follows m_state: setState ignores equal states,
 * and applyState pushes the whole state into the app bar, the cards and the account look-ups. A
 * value lives either in a card's line edit or, for a storage key with no field, in
 * m_unshownFields. fieldText and setFieldText hide that difference from load, save and fill.
 * Loading starts on the first show.
 */
#include "screens/config/config_screen.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "core/detached.h"
#include "core/l10n/app_localizations.h"
#include "core/state/root_scope.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_shades.h"
#include "core/ui/icons.h"
#include "core/ui/kit.h"
#include "core/ui/label.h"
#include "core/ui/page_stack.h"
#include "core/ui/panel.h"
#include "core/ui/snack_bar.h"
#include "core/ui/spinner.h"
#include "platform/platform_services.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "platform/url_launcher.h"
#include "platform/web_view_factory.h"
#include "providers/locale_provider.h"
#include "providers/provider_config_provider.h"
#include "screens/config/ai_entry_card.h"
#include "screens/config/cloud_sync_card.h"
#include "screens/config/config_tables.h"
#include "screens/config/provider_card.h"
#include "screens/config/rotation_animation.h"

namespace {

// Width cap handed to Kit::centreInScroll for the content column.
constexpr int kMaxContentWidth = 640;
const QString kOvhEndpointKey = QStringLiteral("config_ovh_endpoint");
const QString kAwsRegionKey = QStringLiteral("config_aws_region");

// An invalid colour, which is the default, leaves the text style's own colour in place.
QLabel* styledLabel(const QString& text, TextStyle style, const QColor& color = QColor()) {
    QLabel* label = Kit::label(text, style);
    label->setWordWrap(true);
    if (color.isValid())
        Kit::setTextColor(label, color);
    return label;
}

// A tinted box with a glyph, a title and a line under it.
QWidget* noticeBox(const QString& objectName, const QString& glyph, const QColor& color, const QString& title,
                   const QString& text) {
    auto* panel = new Panel;
    panel->setObjectName(objectName);
    // The fill is the colour at 10% opacity and the border the same colour at 30%.
    QColor fill = color;
    fill.setAlphaF(0.1);
    QColor line = color;
    line.setAlphaF(0.3);
    panel->setFill(fill);
    panel->setBorder(line);
    panel->setRadius(12);
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    auto* icon = new QLabel;
    icon->setPixmap(Icons::pixmap(glyph, IconStyle::fill, color, 22));
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    QLabel* heading = styledLabel(title, TextStyle::bodyMedium, color);
    QFont f = heading->font();
    f.setWeight(QFont::DemiBold);
    heading->setFont(f);
    texts->addWidget(heading);
    texts->addWidget(styledLabel(text, TextStyle::bodySmall, AppColors::textTertiary()));
    row->addLayout(texts, 1);
    return panel;
}

} // namespace

// Every provider starts with its token hidden. The autosave ticker can be supplied through the
// options, otherwise a TimerTicker is made. _buildPage must run before the store watch,
// retranslate and applyState, because they all use widgets it creates. The sync card takes the
// store's current flags first and then follows each change.
ConfigScreen::ConfigScreen(RootScope& scope, Options options, QWidget* parent)
    : QWidget(parent)
    , m_scope(scope)
    , m_options(std::move(options))
    , m_syncRotation(new RotationAnimation(this))
    , m_loadRotation(new RotationAnimation(this))
    , m_cardActionRotation(new RotationAnimation(this)) {
    setObjectName(QStringLiteral("configScreen"));
    for (const auto& [provider, keys] : ProviderConfigKeys::all())
        m_state.tokenVisible.insert(provider, false);
    m_autosaveTimer = m_options.autosaveTimer ? m_options.autosaveTimer(this) : new TimerTicker(this);
    connect(m_autosaveTimer, &Ticker::tick, this, &ConfigScreen::_onAutosaveTimer);
    _buildPage();

    const ProviderConfigState& store = m_scope.read(providerConfigProvider).state();
    m_syncCard->apply(store.isSyncing, store.isLoading);
    m_scope.watch(providerConfigProvider, this,
                  [this](const ProviderConfigState& s) { m_syncCard->apply(s.isSyncing, s.isLoading); });
    m_scope.watch(localeProvider, this, [this](const AppLocale&) { retranslate(); });
    retranslate();
    applyState();
}

void ConfigScreen::showEvent(QShowEvent* event) {
    // The window is re-checked on every show, since the tab may now sit in another window. Loading
    // starts only once.
    _watchWindow();
    if (!m_loadStarted) {
        m_loadStarted = true;
        detached(_loadConfig());
    }
    QWidget::showEvent(event);
}

// A change made less than the autosave delay before the tab goes is not saved.
ConfigScreen::~ConfigScreen() {
    // Stops the pending autosave and detaches from the watched window.
    m_autosaveTimer->stop();
    if (m_window)
        m_window->removeEventFilter(this);
}

// Builds the localizations from the current locale on each call, so texts follow a locale change
// when retranslate runs.
QString ConfigScreen::translated(const char* key) const {
    return AppLocalizations(m_scope.read(localeProvider).state()).translate(QString::fromLatin1(key));
}

// ---- Page ----

void ConfigScreen::_buildPage() {
    // The body's page order matters: index 0 is the loading spinner and index 1 is the scroll
    // area, as applyState assumes.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_appBar = new AppBar(QString(), m_options.showBack);
    connect(m_appBar, &AppBar::backRequested, this, [this] {
        if (PageStack* stack = PageStack::of(this))
            stack->pop();
    });
    m_saveAction = Kit::textButton(QString());
    m_saveAction->setObjectName(QStringLiteral("saveAction"));
    connect(m_saveAction, &QPushButton::clicked, this, [this] {
        // A click while a save runs does nothing, so two saves never overlap from this button.
        if (!m_state.isSaving)
            detached(_saveConfig());
    });
    m_savingSpinner = new Spinner(AppColors::primary(), 18);
    m_savingSpinner->setObjectName(QStringLiteral("savingSpinner"));
    m_appBar->addAction(m_saveAction);
    m_appBar->addAction(m_savingSpinner);
    layout->addWidget(m_appBar);

    m_body = new QStackedWidget;
    auto* loading = new QWidget;
    auto* loadingLayout = new QVBoxLayout(loading);
    auto* spinner = new Spinner(AppColors::primary(), 32);
    spinner->setObjectName(QStringLiteral("configLoading"));
    loadingLayout->addWidget(spinner, 0, Qt::AlignCenter);
    m_body->addWidget(loading);

    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("configScroll"));
    auto* columnWidget = new QWidget;
    auto* column = new QVBoxLayout(columnWidget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    Kit::centreInScroll(scroll, columnWidget, kMaxContentWidth, QMargins(16, 8, 16, 24));
    m_body->addWidget(scroll);
    layout->addWidget(m_body, 1);

    column->addWidget(new AIEntryCard(m_scope));
    column->addWidget(_buildSectionHeader());
    column->addWidget(_buildRequiredNotice());
    // Each card from the table registers those of its provider's keys for which it has a line
    // edit.
    for (const ConfigTables::ProviderCardSpec& spec : ConfigTables::providerCards()) {
        auto* card = new ProviderCard(spec);
        m_cards.append(card);
        const QStringList* keys = ProviderConfigKeys::of(spec.providerId);
        for (const QString& key : keys ? *keys : QStringList()) {
            if (QLineEdit* edit = card->field(key))
                m_fields.insert(key, edit);
        }
        _connectCard(card);
        column->addWidget(card);
    }
    // The account look-ups need m_cards filled, because they search it for the Azure and GCP
    // cards.
    _buildAccountLookups();
    // A storage key with neither a field nor a place in the state gets an empty entry here, so
    // load, save and fillFields still keep its value.
    for (const QString& key : ProviderConfigKeys::storageKeys()) {
        if (!m_fields.contains(key) && key != kOvhEndpointKey && key != kAwsRegionKey)
            m_unshownFields.insert(key, QString());
    }
    m_syncCard = new CloudSyncCard;
    connect(m_syncCard, &CloudSyncCard::syncRequested, this, [this] { detached(_syncToCloud()); });
    connect(m_syncCard, &CloudSyncCard::loadRequested, this, [this] { detached(_loadFromCloud()); });
    connect(m_syncCard, &CloudSyncCard::deleteAllRequested, this, &ConfigScreen::_confirmDeleteAll);
    connect(m_syncRotation, &RotationAnimation::angleChanged, m_syncCard, &CloudSyncCard::setSyncAngle);
    connect(m_loadRotation, &RotationAnimation::angleChanged, m_syncCard, &CloudSyncCard::setLoadAngle);
    column->addWidget(m_syncCard);
    column->addWidget(_buildSecurityNote());
    column->addStretch(1);
}

QWidget* ConfigScreen::_buildSectionHeader() {
    auto* header = new QWidget;
    auto* column = new QVBoxLayout(header);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(4);
    m_sectionTitle = styledLabel(QString(), TextStyle::titleLarge);
    m_sectionTitle->setObjectName(QStringLiteral("cloudProvidersTitle"));
    m_sectionSubtitle = styledLabel(QString(), TextStyle::bodyMedium, AppColors::textSecondary());
    column->addWidget(m_sectionTitle);
    column->addWidget(m_sectionSubtitle);
    return header;
}

QWidget* ConfigScreen::_buildRequiredNotice() {
    return noticeBox(QStringLiteral("requiredTokenNotice"), QStringLiteral("warning"), AppColors::warning(),
                     QStringLiteral("API Token Required"),
                     QStringLiteral("You must configure at least one provider API token to deploy. Tap the ? icon on "
                                    "each provider card to learn how to get your token."));
}

QWidget* ConfigScreen::_buildSecurityNote() {
    return noticeBox(QStringLiteral("securityNote"), QStringLiteral("shield-check"), AppColors::success(),
                     QStringLiteral("Security Note"),
                     QStringLiteral("API tokens are stored locally on your device by default. If you use Cloud Sync, "
                                    "tokens will be encrypted and stored in your account on our servers. Tokens are "
                                    "only used for deployment and are never shared with third parties."));
}

// The card's signals map to screen actions. Endpoint and region choices go into the state and
// count as edits, so the autosave stores them. The help page uses the current OVH endpoint. Every
// card listens to the one shared rotation.
void ConfigScreen::_connectCard(ProviderCard* card) {
    const QString provider = card->providerId();
    connect(card, &ProviderCard::edited, this, &ConfigScreen::_onChanged);
    connect(card, &ProviderCard::helpRequested, this,
            [this, provider] { _launchUrl(ConfigTables::tokenPage(provider, m_state.ovhEndpoint)); });
    connect(card, &ProviderCard::visibilityToggled, this, [this, provider] {
        State next = m_state;
        // A provider missing from the map reads as hidden, so the first toggle shows the token.
        next.tokenVisible[provider] = !next.tokenVisible.value(provider);
        setState(std::move(next));
    });
    connect(card, &ProviderCard::copyRequested, this, [this, card] { _copyToken(card); });
    connect(card, &ProviderCard::syncRequested, this,
            [this, provider] { detached(_syncSingleProviderToCloud(provider)); });
    connect(card, &ProviderCard::deleteRequested, this, [this, provider] { _confirmDeleteSingle(provider); });
    connect(card, &ProviderCard::clearRequested, this, [this, provider] { _clearLocalToken(provider); });
    connect(card, &ProviderCard::ovhEndpointChosen, this, [this](const QString& endpoint) {
        State next = m_state;
        next.ovhEndpoint = endpoint;
        setState(std::move(next));
        _onChanged();
    });
    connect(card, &ProviderCard::awsRegionChosen, this, [this](const QString& region) {
        State next = m_state;
        next.awsRegion = region;
        setState(std::move(next));
        _onChanged();
    });
    connect(m_cardActionRotation, &RotationAnimation::angleChanged, card, &ProviderCard::setBusyAngle);
}

void ConfigScreen::retranslate() {
    // Called once at build and again on each locale change. It sets every translated text,
    // including the save action's accessible name.
    m_appBar->setTitle(translated("config.title"));
    m_saveAction->setText(translated("config.save"));
    m_saveAction->setAccessibleName(m_saveAction->text());
    m_sectionTitle->setText(translated("config.cloudProviders"));
    m_sectionSubtitle->setText(translated("config.cloudProvidersDesc"));
}

// ---- State ----

void ConfigScreen::setState(State state) {
    // State must compare by value. An equal state skips the whole view refresh.
    if (state == m_state)
        return;
    m_state = std::move(state);
    applyState();
}

void ConfigScreen::applyState() {
    // Index 0 is the loading spinner and index 1 the scroll area.
    m_body->setCurrentIndex(m_state.isLoading ? 0 : 1);
    // The save action and the spinner are never shown together. For example, when dirty and
    // saving, only the spinner shows, and after a clean save neither shows.
    m_saveAction->setVisible(m_state.hasUnsavedChanges && !m_state.isSaving);
    m_savingSpinner->setVisible(m_state.hasUnsavedChanges && m_state.isSaving);
    for (ProviderCard* card : m_cards) {
        const QString& provider = card->providerId();
        card->apply(ProviderCard::View{m_state.tokenVisible.value(provider), m_state.syncingProviders.value(provider),
                                       m_state.deletingProviders.value(provider), m_state.ovhEndpoint,
                                       m_state.awsRegion});
    }
    _applyAccountLookups();
}

QString ConfigScreen::fieldText(const QString& storageKey) const {
    // A key known to neither map yields an empty string.
    if (QLineEdit* edit = m_fields.value(storageKey))
        return edit->text();
    return m_unshownFields.value(storageKey);
}

void ConfigScreen::setFieldText(const QString& storageKey, const QString& text) {
    if (QLineEdit* edit = m_fields.value(storageKey)) {
        // The edit's text is set only when it differs.
        if (edit->text() != text)
            edit->setText(text);
    } else if (m_unshownFields.contains(storageKey)) {
        m_unshownFields.insert(storageKey, text);
    }
}

void ConfigScreen::showMessage(const QString& text, const QColor& color, int durationMs, const QString& icon) {
    SnackBarOptions options;
    options.text = text;
    options.icon = icon;
    options.background = color;
    options.durationMs = durationMs;
    SnackBar::show(this, std::move(options));
}

// ---- Card actions ----

void ConfigScreen::_copyToken(ProviderCard* card) {
    // Only the card's main field is copied, not its other fields.
    QGuiApplication::clipboard()->setText(card->mainField()->text());
    showMessage(QStringLiteral("Token copied to clipboard"), AppColors::success(), 1000);
}

// Opens an allowed address on an in-app help page pushed onto the page stack. When the address is
// not allowed, or there is no web view factory or page stack, or the view cannot be made, the
// address is copied to the clipboard with a notice. Any exception gets the same fallback with a
// different text.
void ConfigScreen::_launchUrl(const QString& address) {
    const QUrl url(address);
    try {
        WebViewFactory* factory = m_scope.platform().webView;
        PageStack* stack = PageStack::of(this);
        if (UrlLauncher::isAllowed(url) && factory && stack) {
            auto* page = new QWidget;
            page->setObjectName(QStringLiteral("helpPage"));
            auto* layout = new QVBoxLayout(page);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(0);
            auto* bar = new AppBar(url.host(), true);
            layout->addWidget(bar);
            auto* host = new QWidget;
            auto* hostLayout = new QVBoxLayout(host);
            hostLayout->setContentsMargins(0, 0, 0, 0);
            layout->addWidget(host, 1);
            if (factory->createView(host)) {
                // The engine's view type stays inside the web view module: reach it as a widget.
                QWidget* view = host->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).value(0);
                view->setObjectName(QStringLiteral("helpPageView"));
                hostLayout->addWidget(view);
                view->setProperty("url", url);
                QPointer<PageStack> target(stack);
                // The stack is held through a QPointer so a back press after it is gone does
                // nothing.
                connect(bar, &AppBar::backRequested, page, [target] {
                    if (target)
                        target->pop();
                });
                stack->push(page);
                return;
            }
            // The view could not be created, so the unused page is deleted before the clipboard
            // fallback.
            delete page;
        }
        QGuiApplication::clipboard()->setText(address);
        showMessage(QStringLiteral("Could not open URL. Copied to clipboard: ") + address, MaterialShades::orange700());
    } catch (...) {
        QGuiApplication::clipboard()->setText(address);
        showMessage(QStringLiteral("Error opening URL. Copied to clipboard: ") + address, MaterialShades::orange700());
    }
}

// Empties every field key of the provider, leaving the state-held endpoint and region untouched.
// It then refreshes only that provider's card and records a change, so the autosave writes the
// empty values.
void ConfigScreen::_clearLocalToken(const QString& providerId) {
    const QStringList* keys = ProviderConfigKeys::of(providerId);
    for (const QString& key : keys ? *keys : QStringList()) {
        if (key != kOvhEndpointKey && key != kAwsRegionKey)
            setFieldText(key, QString());
    }
    for (ProviderCard* card : m_cards) {
        if (card->providerId() == providerId)
            card->refreshConfigured();
    }
    _onChanged();
    showMessage(providerId + QStringLiteral(" token cleared"), MaterialShades::red700(), 4000, QStringLiteral("broom"));
}
