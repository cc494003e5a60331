/*
 * Builds the AI settings screen: a selector of provider tiles for the active provider, then one
 * card for each provider with its API keys and model. Every edit goes through the aiConfigProvider
 * notifier; the screen only redraws when that notifier or the locale changes, through apply() and
 * retranslate(). Tiles and cards are stored in arrays indexed by the provider's enum value. The
 * add, edit and delete dialogs hold the notifier through a QPointer and start its calls as
 * detached tasks.
 */
#include "screens/config/ai_config_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "core/detached.h"
#include "core/l10n/app_localizations.h"
#include "core/state/root_scope.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/ui/app_dialog.h"
#include "core/ui/kit.h"
#include "core/ui/label.h"
#include "core/ui/page_scaffold.h"
#include "core/ui/panel.h"
#include "core/ui/section_header.h"
#include "core/ui/selectable_tile.h"
#include "core/ui/text_field.h"
#include "providers/ai_config_provider.h"
#include "providers/locale_provider.h"
#include "screens/config/ai_provider_card.h"
#include "screens/config/ai_provider_icon.h"

namespace {

constexpr int cardGap = 16;
constexpr int endSpace = 100;

// The provider's enum value doubles as its slot in m_tiles and m_cards.
int indexOf(AIProvider provider) {
    return static_cast<int>(provider.value());
}

// Texts of a key dialog's field, trimmed; both must be there for the dialog to act.
struct KeyInput {
    QString name;
    QString key;
    // Both trimmed fields must be non-empty; a name made only of spaces counts as empty.
    bool isComplete() const { return !name.isEmpty() && !key.isEmpty(); }
};

KeyInput inputOf(const TextField* name, const TextField* key) {
    return KeyInput{name->text().trimmed(), key->text().trimmed()};
}

} // namespace

AIConfigScreen::AIConfigScreen(RootScope& scope, QWidget* parent)
    : QWidget(parent)
    , m_scope(scope)
    , m_scaffold(new PageScaffold(QString(), true))
    , m_header(new SectionHeader(QString(), QString())) {
    setObjectName(QStringLiteral("aiConfigScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scaffold);

    m_scaffold->setContentMargins(QMargins(16, 16, 16, 16));
    QVBoxLayout* column = m_scaffold->column();
    column->setSpacing(0);
    m_header->setObjectName(QStringLiteral("aiConfigHeader"));
    QFont titleFont = AppTheme::textFont(TextStyle::headlineMedium);
    titleFont.setWeight(QFont::Bold);
    m_header->titleLabel()->setFont(titleFont);
    m_header->subtitleLabel()->setFont(AppTheme::textFont(TextStyle::bodyMedium));
    column->addWidget(m_header);
    column->addSpacing(cardGap);
    column->addWidget(_buildActiveProviderSelector());
    // Every card is built before the watchers are installed and before retranslate() and apply()
    // run, because both loop over m_cards and m_tiles.
    for (AIProvider provider : AIProvider::values()) {
        column->addSpacing(cardGap);
        m_cards[indexOf(provider)] = _buildAIProviderCard(provider);
        column->addWidget(m_cards[indexOf(provider)]);
    }
    column->addSpacing(endSpace);
    column->addStretch(1);

    m_scope.watch(localeProvider, this, [this](const AppLocale&) { retranslate(); });
    m_scope.watch(aiConfigProvider, this, [this](const AIConfigState& state) { apply(state); });
    retranslate();
    apply(m_scope.read(aiConfigProvider).state());
}

AppLocalizations AIConfigScreen::texts() const {
    // A new localizations object is built from the current locale on each call, so texts always
    // follow the latest language.
    return AppLocalizations(m_scope.read(localeProvider).state());
}

QString AIConfigScreen::text(const char* key) const {
    return texts().translate(QString::fromLatin1(key));
}

QWidget* AIConfigScreen::_buildActiveProviderSelector() {
    auto* panel = new Panel;
    panel->setObjectName(QStringLiteral("defaultProviderSelector"));
    panel->setRadius(12);
    panel->setFill(AppColors::surface());
    panel->setBorder(AppColors::border());
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(4);

    m_selectorTitle = Kit::label(QString(), TextStyle::titleMedium);
    m_selectorTitle->setObjectName(QStringLiteral("defaultProviderTitle"));
    layout->addWidget(m_selectorTitle);
    m_selectorText = Kit::label(QString(), TextStyle::bodySmall);
    m_selectorText->setWordWrap(true);
    layout->addWidget(m_selectorText);
    layout->addSpacing(12);

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    for (AIProvider provider : AIProvider::values()) {
        auto* tile = new SelectableTile(SelectableTile::Layout::iconOverLabel);
        tile->setObjectName(QStringLiteral("providerTile_") + provider.id());
        tile->setIcon(aiProviderIcon(provider));
        tile->setTitle(provider.displayName());
        // An ignored horizontal size hint with stretch 1 gives every tile the same width, however
        // long its provider's name.
        tile->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        connect(tile, &SelectableTile::clicked, this,
                [this, provider] { m_scope.read(aiConfigProvider).setActiveProvider(provider); });
        row->addWidget(tile, 1);
        m_tiles[indexOf(provider)] = tile;
    }
    layout->addLayout(row);
    return panel;
}

AIProviderCard* AIConfigScreen::_buildAIProviderCard(AIProvider provider) {
    auto* card = new AIProviderCard(provider);
    connect(card, &AIProviderCard::addKeyRequested, this, [this, provider] { _showAddKeyDialog(provider); });
    connect(card, &AIProviderCard::setDefaultKeyRequested, this, [this, provider](const QString& keyId) {
        detached(m_scope.read(aiConfigProvider).setDefaultApiKey(provider, keyId));
    });
    connect(card, &AIProviderCard::editKeyRequested, this, [this, provider](const QString& keyId) {
        // Edit and delete requests look the key up by id first and do nothing if the id no longer
        // matches a stored key.
        if (const std::optional<ApiKeyEntry> entry = entryOf(provider, keyId))
            _showEditKeyDialog(provider, *entry);
    });
    connect(card, &AIProviderCard::deleteKeyRequested, this, [this, provider](const QString& keyId) {
        if (const std::optional<ApiKeyEntry> entry = entryOf(provider, keyId))
            _confirmDeleteKey(provider, *entry);
    });
    connect(card, &AIProviderCard::modelChosen, this, [this, provider](const QString& modelId) {
        detached(m_scope.read(aiConfigProvider).setSelectedModel(provider, modelId));
    });
    connect(card, &AIProviderCard::setDefaultProviderRequested, this,
            [this, provider] { m_scope.read(aiConfigProvider).setActiveProvider(provider); });
    return card;
}

std::optional<ApiKeyEntry> AIConfigScreen::entryOf(AIProvider provider, const QString& keyId) const {
    const AIProviderConfig* config = m_scope.read(aiConfigProvider).state().configs.find(provider);
    // Yields nothing when the provider has no stored config or the config has no key with that id.
    return config ? config->getApiKeyById(keyId) : std::nullopt;
}

void AIConfigScreen::apply(const AIConfigState& state) {
    // While the config is loading, the page shows its loading state and the tiles and cards keep
    // their previous look.
    m_scaffold->setState(state.isLoading ? PageScaffold::State::loading : PageScaffold::State::content);
    if (state.isLoading)
        return;
    for (AIProvider provider : AIProvider::values()) {
        const AIProviderConfig* record = state.configs.find(provider);
        const bool isActive = provider == state.activeProvider;
        SelectableTile* tile = m_tiles[indexOf(provider)];
        tile->setSelected(isActive);
        // The green badge dot appears only for providers whose stored config reports itself
        // configured.
        tile->setBadgeDot(record && record->isConfigured(), AppColors::success());
        // A provider with no stored record gets an empty config, so its card is cleared rather
        // than left showing old data.
        m_cards[indexOf(provider)]->apply(record ? *record : AIProviderConfig::empty(provider), isActive);
    }
}

void AIConfigScreen::retranslate() {
    const AppLocalizations strings = texts();
    m_scaffold->appBar()->setTitle(strings.translate(QStringLiteral("aiConfig.title")));
    m_header->setTitle(strings.translate(QStringLiteral("aiConfig.subtitle")));
    m_header->setSubtitle(strings.translate(QStringLiteral("aiConfig.subtitleDesc")));
    m_selectorTitle->setText(strings.translate(QStringLiteral("aiConfig.defaultProvider")));
    m_selectorText->setText(strings.translate(QStringLiteral("aiConfig.defaultProviderDesc")));
    for (AIProviderCard* card : m_cards)
        card->retranslate(strings);
}

// Fresh field widgets are built for each dialog, with labels in the current language; the caller
// hands the body to the dialog.
AIConfigScreen::KeyFields AIConfigScreen::_buildKeyFields() const {
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto* name = new TextField;
    name->setObjectName(QStringLiteral("keyNameField"));
    name->setLabel(text("aiConfig.keyName"));
    layout->addWidget(name);
    auto* key = new TextField;
    key->setObjectName(QStringLiteral("apiKeyField"));
    key->setLabel(text("aiConfig.apiKey"));
    key->setMonospace(true);
    layout->addWidget(key);
    return {body, name, key};
}

void AIConfigScreen::_showAddKeyDialog(AIProvider provider) {
    const AIProviderConfig* record = m_scope.read(aiConfigProvider).state().configs.find(provider);
    const qsizetype count = record ? record->apiKeys.size() : 0;

    const KeyFields fields = _buildKeyFields();
    TextField* name = fields.name;
    TextField* key = fields.key;
    name->setPlaceholder(QStringLiteral("e.g., Work, Personal, Team"));
    // The suggested name counts on from the stored keys: a provider with 2 keys proposes "Key 3".
    name->setText(QStringLiteral("Key %1").arg(count + 1));
    key->setPlaceholder(provider.keyHint());

    QPointer<AIConfigNotifier> store(&m_scope.read(aiConfigProvider));
    DialogButton cancel{text("common.cancel"), QStringLiteral("addKeyCancel"), QColor(), false, {}};
    DialogButton add{text("common.add"), QStringLiteral("addKeyConfirm"), AppColors::primary(), false, {}};
    add.isDefault = true;
    // Returns false without saving when either trimmed field is empty. Otherwise it starts the add
    // and returns true. If the notifier is gone, it saves nothing but still returns true.
    add.onPressedKeepOpen = [store, provider, name, key] {
        const KeyInput input = inputOf(name, key);
        if (!input.isComplete())
            return false;
        if (store)
            detached(store->addApiKey(provider, input.name, input.key));
        return true;
    };
    AppDialog* dialog = AppDialog::showWidget(this, text("aiConfig.addKey"), fields.body, {cancel, add});
    dialog->setObjectName(QStringLiteral("addKeyDialog"));
    key->setFocus();
}

void AIConfigScreen::_showEditKeyDialog(AIProvider provider, const ApiKeyEntry& entry) {
    const KeyFields fields = _buildKeyFields();
    TextField* name = fields.name;
    TextField* key = fields.key;
    name->setText(entry.name);
    // The stored key is pre-filled hidden but can be revealed, while the name field gets the focus
    // instead.
    key->setSecret(true);
    key->setRevealable(true);
    key->setText(entry.key);

    QPointer<AIConfigNotifier> store(&m_scope.read(aiConfigProvider));
    DialogButton cancel{text("common.cancel"), QStringLiteral("editKeyCancel"), QColor(), false, {}};
    DialogButton save{text("common.save"), QStringLiteral("saveKeyConfirm"), AppColors::primary(), false, {}};
    save.isDefault = true;
    save.onPressedKeepOpen = [store, provider, entry, name, key] {
        const KeyInput input = inputOf(name, key);
        if (!input.isComplete())
            return false;
        // Only the parts that changed are sent. When both changed, the rename and the value update
        // run as two separate detached tasks.
        if (store && input.name != entry.name)
            detached(store->renameApiKey(provider, entry.id, input.name));
        if (store && input.key != entry.key)
            detached(store->updateApiKeyValue(provider, entry.id, input.key));
        return true;
    };
    AppDialog* dialog = AppDialog::showWidget(this, text("aiConfig.editKey"), fields.body, {cancel, save});
    dialog->setObjectName(QStringLiteral("editKeyDialog"));
    name->setFocus();
}

void AIConfigScreen::_confirmDeleteKey(AIProvider provider, const ApiKeyEntry& entry) {
    QPointer<AIConfigNotifier> store(&m_scope.read(aiConfigProvider));
    const QString message = fillPlaceholder(text("aiConfig.deleteKeyConfirm"), QStringLiteral("name"), entry.name);
    DialogButton cancel{text("common.cancel"), QStringLiteral("deleteKeyCancel"), QColor(), false, {}};
    DialogButton remove{text("common.delete"), QStringLiteral("deleteKeyConfirm"), AppColors::primary(), false, {}};
    remove.isDestructive = true;
    // The id is copied out of entry so the callback keeps its own value once this call returns.
    const QString keyId = entry.id;
    remove.onPressed = [store, provider, keyId] {
        if (store)
            detached(store->removeApiKey(provider, keyId));
    };
    AppDialog* dialog = AppDialog::show(this, text("aiConfig.deleteKey"), message, {cancel, remove});
    dialog->setObjectName(QStringLiteral("deleteKeyDialog"));
}
