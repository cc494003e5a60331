/*
 * Builds the card for one AI provider on the settings page, and the ApiKeyRow widgets inside it.
 * The card is assembled once in its constructor from a header, a keys section, the model chips and
 * a footer button. After that, apply() pushes a provider config and an active flag into it, and
 * retranslate() pushes texts. Key rows live in a KeyedList keyed by key id and receive a factory
 * and an update callback. Each row holds its own id and reports button taps as signals, which the
 * card re-emits unchanged. retranslate() stores its texts in m_texts so that rows created by a
 * later apply() are translated when they are built.
 */
#include "screens/config/ai_provider_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/l10n/app_localizations.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/ui/flow_layout.h"
#include "core/ui/icons.h"
#include "core/ui/kit.h"
#include "core/ui/label.h"
#include "core/ui/panel.h"
#include "core/ui/selectable_tile.h"
#include "core/ui/tag.h"
#include "core/ui/tinted_button.h"
#include "screens/config/ai_provider_icon.h"

namespace {

// Starts from the theme font of a text style and then overrides the pixel size and weight. For
// example, bodyMedium at 13 px with DemiBold weight.
QFont sized(TextStyle style, int pixels, QFont::Weight weight = QFont::Normal) {
    QFont font = AppTheme::textFont(style);
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

// Keys are Latin-1 C strings, which lets the call sites pass plain literals such as
// "aiConfig.default".
QString translated(const AppLocalizations& texts, const char* key) {
    return texts.translate(QString::fromLatin1(key));
}

} // namespace

ApiKeyRow::ApiKeyRow(const QString& keyId, QWidget* parent)
    : QWidget(parent)
    , m_keyId(keyId)
    , m_panel(new Panel)
    , m_name(new ElidedLabel(QString(), TextStyle::bodyMedium))
    , m_defaultTag(new Tag(QString(), AppColors::primary()))
    , m_masked(Kit::label(QString(), TextStyle::bodySmall))
    , m_setDefault(Kit::iconButton(QStringLiteral("check-circle"), AppColors::textSecondary(), 18))
    , m_edit(Kit::iconButton(QStringLiteral("pencil-simple"), AppColors::textSecondary(), 18))
    , m_delete(Kit::iconButton(QStringLiteral("trash"), AppColors::primary(), 18)) {
    // The key id goes into the object name, for example keyRow_ followed by the id, so every row
    // on a card has a distinct name.
    setObjectName(QStringLiteral("keyRow_") + keyId);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_panel);
    m_panel->setRadius(8);
    m_panel->setFill(AppColors::panel());

    auto* layout = new QHBoxLayout(m_panel);
    layout->setContentsMargins(12, 8, 6, 8);
    layout->setSpacing(4);

    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    auto* nameLine = new QHBoxLayout;
    nameLine->setSpacing(8);
    m_name->setObjectName(QStringLiteral("keyName"));
    Kit::setTextColor(m_name, AppColors::textPrimary());
    // The tag follows the name; a long name gives way and elides.
    m_name->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    nameLine->addWidget(m_name);
    m_defaultTag->setObjectName(QStringLiteral("defaultKeyTag"));
    nameLine->addWidget(m_defaultTag);
    nameLine->addStretch(1);
    text->addLayout(nameLine);
    m_masked->setObjectName(QStringLiteral("maskedKey"));
    QFont mono = sized(TextStyle::bodySmall, 11);
    // The family list and the Monospace style hint together steer Qt to a fixed-pitch face for the
    // masked key, even where no family named monospace exists.
    mono.setFamilies({QStringLiteral("monospace")});
    mono.setStyleHint(QFont::Monospace);
    m_masked->setFont(mono);
    text->addWidget(m_masked);
    layout->addLayout(text, 1);

    m_setDefault->setObjectName(QStringLiteral("setDefaultKeyButton"));
    m_edit->setObjectName(QStringLiteral("editKeyButton"));
    m_delete->setObjectName(QStringLiteral("deleteKeyButton"));
    // Each of the three action buttons gets at least 32x32 pixels and is added in the order
    // set-default, edit, delete.
    for (QPushButton* button : {m_setDefault, m_edit, m_delete}) {
        button->setMinimumSize(32, 32);
        layout->addWidget(button);
    }
    // Every signal carries the id captured at construction; the row keeps no other link to its
    // entry.
    connect(m_setDefault, &QPushButton::clicked, this, [this] { Q_EMIT setDefaultRequested(m_keyId); });
    connect(m_edit, &QPushButton::clicked, this, [this] { Q_EMIT editRequested(m_keyId); });
    connect(m_delete, &QPushButton::clicked, this, [this] { Q_EMIT deleteRequested(m_keyId); });
}

// A default key gets a primary border at 40% alpha, a DemiBold name and the visible tag, and its
// set-default button is hidden. Other keys get the plain border, the normal weight and the button.
void ApiKeyRow::apply(const ApiKeyEntry& entry, bool isDefault) {
    QColor border = AppColors::primary();
    border.setAlphaF(0.4);
    m_panel->setBorder(isDefault ? border : AppColors::border());
    m_name->setText(entry.name);
    QFont nameFont = sized(TextStyle::bodyMedium, 13, isDefault ? QFont::DemiBold : QFont::Normal);
    // The font and the masked text are set only when they differ, because apply() runs on every
    // store publication and each set would redo the layout.
    if (m_name->font() != nameFont)
        m_name->setFont(nameFont);
    m_defaultTag->setVisible(isDefault);
    if (m_masked->text() != entry.maskedKey())
        m_masked->setText(entry.maskedKey());
    m_setDefault->setVisible(!isDefault);
}

void ApiKeyRow::retranslate(const AppLocalizations& texts) {
    m_defaultTag->setText(translated(texts, "aiConfig.default"));
    // Each button is paired with its text key, and the same translation serves as both tooltip and
    // accessible name.
    const std::pair<QPushButton*, const char*> tips[] = {
        {m_setDefault, "aiConfig.setDefault"}, {m_edit, "aiConfig.editKey"}, {m_delete, "aiConfig.deleteKey"}};
    for (const auto& [button, key] : tips) {
        button->setToolTip(translated(texts, key));
        button->setAccessibleName(translated(texts, key));
    }
}

AIProviderCard::AIProviderCard(AIProvider provider, QWidget* parent)
    : QWidget(parent)
    , m_provider(provider)
    , m_frame(new Panel)
    , m_title(Kit::label(provider.displayName(), TextStyle::titleMedium))
    , m_subtitle(Kit::label(provider.subtitle(), TextStyle::bodySmall))
    , m_configuredTag(new Tag(QString(), AppColors::success()))
    , m_activeTag(new Tag(QString(), AppColors::primary()))
    , m_description(Kit::label(QString(), TextStyle::bodySmall))
    , m_keysLabel(Kit::label(QString(), TextStyle::bodyMedium))
    , m_addKey(new TintedButton(QStringLiteral("plus"), QString(), AppColors::primary(), TintedButton::Look::plain))
    , m_noKeys(new Panel)
    , m_noKeysText(Kit::label(QString(), TextStyle::bodyMedium))
    , m_keyRows(new QWidget)
    , m_modelLabel(Kit::label(QString(), TextStyle::bodyMedium))
    , m_setDefault(new TintedButton(QStringLiteral("check-circle"), QString(), AppColors::primary()))
    , m_texts(AppLocale{QStringLiteral("en"), std::nullopt}) {
    setObjectName(QStringLiteral("providerCard_") + provider.id());
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_frame);
    m_frame->setRadius(12);
    m_frame->setFill(AppColors::surface());

    auto* layout = new QVBoxLayout(m_frame);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(0);
    // The sections are stacked with 16 pixels between them, and the footer adds 12 more above the
    // set-default button.
    layout->addWidget(_buildHeader());
    layout->addSpacing(16);
    layout->addWidget(_buildKeysSection());
    layout->addSpacing(16);
    layout->addWidget(_buildModelSelector());

    m_setDefault->setObjectName(QStringLiteral("setDefaultProviderButton"));
    // The provider's set-default button is wired straight to the card's signal; the page decides
    // what it does.
    connect(m_setDefault, &QAbstractButton::clicked, this, &AIProviderCard::setDefaultProviderRequested);
    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(0, 12, 0, 0);
    footer->addStretch(1);
    footer->addWidget(m_setDefault);
    layout->addLayout(footer);
}

QWidget* AIProviderCard::_buildHeader() {
    auto* header = new QWidget;
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);

    // The provider's RGBA accent is used at full strength for the glyph and at 10% alpha for the
    // tile behind it.
    const QColor accent = QColor::fromRgba(m_provider.accentColor());
    auto* iconTile = new Panel;
    iconTile->setFixedSize(40, 40);
    iconTile->setRadius(10);
    QColor tint = accent;
    tint.setAlphaF(0.1);
    iconTile->setFill(tint);
    iconTile->setBorder(Qt::transparent, 0);
    auto* iconLayout = new QHBoxLayout(iconTile);
    iconLayout->setContentsMargins(0, 0, 0, 0);
    auto* icon = new QLabel;
    icon->setPixmap(Icons::pixmap(aiProviderIcon(m_provider), IconStyle::fill, accent, 22));
    icon->setAlignment(Qt::AlignCenter);
    iconLayout->addWidget(icon);
    row->addWidget(iconTile, 0, Qt::AlignTop);

    auto* text = new QVBoxLayout;
    text->setSpacing(4);
    auto* titleLine = new QHBoxLayout;
    titleLine->setSpacing(8);
    m_title->setObjectName(QStringLiteral("providerTitle"));
    m_title->setFont(sized(TextStyle::titleMedium, 16, QFont::DemiBold));
    titleLine->addWidget(m_title);
    m_subtitle->setObjectName(QStringLiteral("providerSubtitle"));
    m_subtitle->setFont(sized(TextStyle::bodySmall, 12));
    titleLine->addWidget(m_subtitle);
    m_configuredTag->setObjectName(QStringLiteral("configuredTag"));
    titleLine->addWidget(m_configuredTag);
    titleLine->addStretch(1);
    text->addLayout(titleLine);
    m_description->setObjectName(QStringLiteral("providerDescription"));
    m_description->setWordWrap(true);
    text->addWidget(m_description);
    row->addLayout(text, 1);

    m_activeTag->setObjectName(QStringLiteral("activeTag"));
    // The active tag sits at the top of the header's right edge, beside the text column that takes
    // the stretch.
    row->addWidget(m_activeTag, 0, Qt::AlignTop);
    return header;
}

QWidget* AIProviderCard::_buildKeysSection() {
    auto* section = new QWidget;
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto* labelLine = new QHBoxLayout;
    m_keysLabel->setObjectName(QStringLiteral("keysLabel"));
    m_keysLabel->setFont(sized(TextStyle::bodyMedium, 13, QFont::Medium));
    Kit::setTextColor(m_keysLabel, AppColors::textTertiary());
    labelLine->addWidget(m_keysLabel, 1);
    m_addKey->setObjectName(QStringLiteral("addKeyButton"));
    connect(m_addKey, &QAbstractButton::clicked, this, &AIProviderCard::addKeyRequested);
    labelLine->addWidget(m_addKey);
    column->addLayout(labelLine);

    m_noKeys->setObjectName(QStringLiteral("noKeysPanel"));
    m_noKeys->setRadius(8);
    m_noKeys->setFill(AppColors::panel());
    auto* empty = new QVBoxLayout(m_noKeys);
    empty->setContentsMargins(16, 16, 16, 16);
    m_noKeysText->setAlignment(Qt::AlignCenter);
    m_noKeysText->setWordWrap(true);
    Kit::setTextColor(m_noKeysText, AppColors::textSecondary());
    empty->addWidget(m_noKeysText);
    column->addWidget(m_noKeys);

    auto* rows = new QVBoxLayout(m_keyRows);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    // The KeyedList manages the key rows inside the rows layout; apply() drives it with the ids.
    m_keys = std::make_unique<KeyedList>(rows);
    column->addWidget(m_keyRows);
    return section;
}

QWidget* AIProviderCard::_buildModelSelector() {
    auto* section = new QWidget;
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    m_modelLabel->setObjectName(QStringLiteral("modelLabel"));
    m_modelLabel->setFont(sized(TextStyle::bodyMedium, 13, QFont::Medium));
    Kit::setTextColor(m_modelLabel, AppColors::textTertiary());
    column->addWidget(m_modelLabel);

    auto* chips = new QWidget;
    auto* flow = new Kit::FlowLayout(chips, 8, 8);
    // One chip is built for each model of this provider. Each chip is recorded in m_chips under
    // its model id, so apply() can mark the selected model.
    for (const AIModelOption& option : ModelsByProvider::of(m_provider)) {
        auto* chip = new SelectableTile(SelectableTile::Layout::twoLines);
        chip->setObjectName(QStringLiteral("modelChip_") + option.id);
        chip->setTitle(option.displayName);
        chip->setSubtitle(option.description);
        // The lambda captures its own copy of the id, so the signal still carries it after the
        // loop's option is gone.
        const QString id = option.id;
        connect(chip, &SelectableTile::clicked, this, [this, id] { Q_EMIT modelChosen(id); });
        flow->addWidget(chip);
        m_chips.emplace(option.id, chip);
    }
    column->addWidget(chips);
    return section;
}

AIProviderCard::~AIProviderCard() = default;

// Border priority runs active, then configured, then plain. For example, an active configured card
// gets primary at 40%, a configured inactive card gets success at 30%, and any other card gets the
// plain border colour.
void AIProviderCard::apply(const AIProviderConfig& config, bool isActive) {
    const bool configured = config.isConfigured();
    QColor border = AppColors::border();
    if (isActive) {
        border = AppColors::primary();
        border.setAlphaF(0.4);
    } else if (configured) {
        border = AppColors::success();
        border.setAlphaF(0.3);
    }
    m_frame->setBorder(border);
    m_configuredTag->setVisible(configured);
    m_activeTag->setVisible(isActive);
    // The set-default button appears only on a configured card that is not already active.
    m_setDefault->setVisible(!isActive && configured);

    const bool hasKeys = !config.apiKeys.isEmpty();
    // The empty panel and the row list are mutually exclusive, chosen by whether the config holds
    // any key.
    m_noKeys->setVisible(!hasKeys);
    m_keyRows->setVisible(hasKeys);
    const std::optional<QString> defaultId = config.defaultApiKeyId;
    QStringList ids;
    ids.reserve(config.apiKeys.size());
    for (const ApiKeyEntry& entry : config.apiKeys)
        ids.append(entry.id);
    // The ids are passed in config order. The first callback builds a row for an id, and the
    // second fills a row from the config.
    m_keys->setItems(
        ids,
        [this](const QString& id) {
            // A new row is translated from m_texts here because retranslate() reaches only rows
            // that already exist when it runs.
            auto* row = new ApiKeyRow(id);
            row->retranslate(m_texts);
            connect(row, &ApiKeyRow::setDefaultRequested, this, &AIProviderCard::setDefaultKeyRequested);
            connect(row, &ApiKeyRow::editRequested, this, &AIProviderCard::editKeyRequested);
            connect(row, &ApiKeyRow::deleteRequested, this, &AIProviderCard::deleteKeyRequested);
            return row;
        },
        [&config, &defaultId](QWidget* row, const QString& id) {
            const std::optional<ApiKeyEntry> entry = config.getApiKeyById(id);
            if (entry)
                static_cast<ApiKeyRow*>(row)->apply(*entry, defaultId && *defaultId == id);
        });

    // At most one chip is selected: the one whose id equals selectedModel. No chip is selected if
    // none matches.
    for (const auto& [id, chip] : m_chips)
        chip->setSelected(id == config.selectedModel);
}

void AIProviderCard::retranslate(const AppLocalizations& texts) {
    // The texts are kept for rows that a later apply() creates.
    m_texts = texts;
    m_configuredTag->setText(translated(texts, "aiConfig.configured"));
    m_activeTag->setText(translated(texts, "aiConfig.active"));
    const QString description = texts.translate(m_provider.descriptionKey());
    // The description is set only on change, which avoids reflowing the word-wrapped label.
    if (m_description->text() != description)
        m_description->setText(description);
    m_keysLabel->setText(translated(texts, "aiConfig.apiKeys"));
    m_addKey->setText(translated(texts, "aiConfig.addKey"));
    m_noKeysText->setText(translated(texts, "aiConfig.noKeysYet"));
    m_modelLabel->setText(translated(texts, "aiConfig.model"));
    m_setDefault->setText(translated(texts, "aiConfig.setDefault"));
    // Existing rows are reached through the list's keys and retranslated in place.
    for (const QString& key : m_keys->keys())
        static_cast<ApiKeyRow*>(m_keys->row(key))->retranslate(texts);
}
