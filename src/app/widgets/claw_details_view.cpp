/*
 * Builds and refreshes the details body of an instance card: a specs row, a model chip, an
 * optional AI-apply row, address rows, an optional storage row and the action buttons, stacked in
 * one vertical layout. The constructor builds the fixed parts once. apply() is then called with
 * the instance, AI configuration, mounting flag and localizations, and each _apply step updates
 * texts, colours and visibility in place. The sync and storage rows are built on first need and
 * inserted before the address block and the action row, so the order never changes. User actions
 * leave the view only as signals.
 */
#include "widgets/claw_details_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "core/l10n/app_localizations.h"
#include "core/theme/app_colors.h"
#include "core/ui/label.h"
#include "core/ui/panel.h"
#include "core/ui/spinner.h"
#include "core/ui/tinted_button.h"
#include "models/hosting_suffixes.h"
#include "widgets/claw_card_parts.h"

using namespace ClawCardParts;

namespace {

// Returns a parentless Panel with fill, border and radius set; the layout it is added to takes
// ownership.
Panel* panel(const QColor& fill, const QColor& border, int radius) {
    auto* result = new Panel;
    result->setFill(fill);
    result->setBorder(border);
    result->setRadius(radius);
    return result;
}

// True as soon as one provider record holds an API key; an empty config list gives false.
bool hasAnyKey(const AIConfigState& ai) {
    for (const AIProviderConfig& record : ai.configs) {
        if (record.hasApiKey())
            return true;
    }
    return false;
}

} // namespace

// The add order fixes the on-screen order; the lazily built rows are placed relative to these
// parts through _insertBefore.
ClawDetailsView::ClawDetailsView(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("detailsView"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(12);
    m_layout->addWidget(_buildSpecs());
    m_layout->addWidget(_buildModelSelector());
    // The apply button and the storage row are made when first needed: most cards never show them.
    m_layout->addWidget(_buildIpAddress());
    m_layout->addWidget(_buildActions());
}

// before must already be in m_layout: otherwise indexOf gives −1, and insertWidget with a negative
// index appends the part at the end.
void ClawDetailsView::_insertBefore(QWidget* part, QWidget* before) {
    m_layout->insertWidget(m_layout->indexOf(before), part);
}

QWidget* ClawDetailsView::_buildSpecs() {
    m_specs = new SpecsRow;
    m_specs->setObjectName(QStringLiteral("specsRow"));
    return m_specs;
}

QWidget* ClawDetailsView::_buildModelSelector() {
    m_chip = new BoxButton;
    m_chip->setObjectName(QStringLiteral("modelChip"));
    m_chip->setRadius(8);
    m_chip->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The chip's content is a layout inside the BoxButton: icon, eliding model text with stretch
    // 1, custom tag, caret. The button paints only its frame and forwards clicks as
    // modelChipClicked.
    auto* row = new QHBoxLayout(m_chip);
    row->setContentsMargins(10, 7, 10, 7);
    row->setSpacing(6);
    m_chipIcon = new QLabel;
    m_chipIcon->setFixedSize(14, 14);
    row->addWidget(m_chipIcon);
    m_chipText = new ElidedLabel;
    m_chipText->setObjectName(QStringLiteral("modelChipText"));
    m_chipText->setFont(ClawCardParts::font(12, QFont::Medium));
    row->addWidget(m_chipText, 1);
    m_customTag = label(QString(), 9, QFont::DemiBold, AppColors::textPrimary());
    m_customTag->setObjectName(QStringLiteral("customTag"));
    m_customTag->setContentsMargins(5, 1, 5, 1);
    // autoFillBackground is what makes the fill set by setTagColors visible.
    m_customTag->setAutoFillBackground(true);
    row->addWidget(m_customTag);
    row->addWidget(glyph(QStringLiteral("caret-down"), AppColors::textSecondary(), 12));
    connect(m_chip, &QAbstractButton::clicked, this, &ClawDetailsView::modelChipClicked);
    return m_chip;
}

// The row holds both the apply button and the syncing indicator; _applyModel shows exactly one of
// them. The trailing stretch keeps them at the leading edge.
QWidget* ClawDetailsView::_buildSyncButton() {
    m_syncRow = new QWidget;
    auto* row = new QHBoxLayout(m_syncRow);
    row->setContentsMargins(0, 0, 0, 0);
    m_sync = new TintedButton(QStringLiteral("cloud-arrow-up"), QString(), AppColors::primary());
    m_sync->setObjectName(QStringLiteral("applyAiButton"));
    connect(m_sync, &QAbstractButton::clicked, this, &ClawDetailsView::syncClicked);
    row->addWidget(m_sync);
    m_syncing = panel(AppColors::tint(AppColors::primary(), 0.08), AppColors::tint(AppColors::primary(), 0.2), 8);
    m_syncing->setObjectName(QStringLiteral("syncingIndicator"));
    auto* busy = new QHBoxLayout(m_syncing);
    busy->setContentsMargins(12, 7, 12, 7);
    busy->setSpacing(6);
    busy->addWidget(new Spinner(AppColors::primary(), 14));
    m_syncingText = label(QString(), 11, QFont::Medium, AppColors::primary());
    busy->addWidget(m_syncingText);
    row->addWidget(m_syncing);
    row->addStretch(1);
    return m_syncRow;
}

// Starts empty; _applyAddresses adds one panel per address row as needed.
QWidget* ClawDetailsView::_buildIpAddress() {
    m_addresses = new QWidget;
    m_addresses->setObjectName(QStringLiteral("addressRows"));
    m_addressLayout = new QVBoxLayout(m_addresses);
    m_addressLayout->setContentsMargins(0, 0, 0, 0);
    m_addressLayout->setSpacing(8);
    return m_addresses;
}

ClawDetailsView::UrlRow ClawDetailsView::_buildUrlRow() {
    UrlRow row{};
    row.panel = panel(AppColors::background(), QColor(Qt::transparent), 8);
    // The suffix is the index this row will get, because it is built before being appended to
    // m_urlRows.
    row.panel->setObjectName(QStringLiteral("addressRow%1").arg(m_urlRows.size()));
    auto* layout = new QHBoxLayout(row.panel);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(8);
    row.tag = label(QString(), 10, QFont::DemiBold, AppColors::primary());
    row.tag->setObjectName(QStringLiteral("addressLabel"));
    row.tag->setContentsMargins(6, 2, 6, 2);
    row.tag->setAutoFillBackground(true);
    layout->addWidget(row.tag);
    row.open = new TintedButton(QStringLiteral("arrow-square-out"), QString(), AppColors::primary());
    row.open->setObjectName(QStringLiteral("openAddress"));
    layout->addWidget(row.open);
    row.text = new ElidingLabel;
    row.text->setObjectName(QStringLiteral("addressText"));
    row.text->setFont(ClawCardParts::font(13, QFont::Normal, true));
    // The address text is clickable (it copies), hence the hand cursor; its colour is fixed here,
    // not per apply.
    setTextColor(row.text, AppColors::textTertiary());
    row.text->setCursor(Qt::PointingHandCursor);
    layout->addWidget(row.text, 1);
    row.copy = new BoxButton;
    row.copy->setObjectName(QStringLiteral("copyAddress"));
    auto* copyLayout = new QHBoxLayout(row.copy);
    copyLayout->setContentsMargins(4, 4, 4, 4);
    copyLayout->addWidget(glyph(QStringLiteral("copy"), AppColors::textSecondary(), 14));
    layout->addWidget(row.copy);
    return row;
}

// Icon box, title and a state line with a dot, then two spinners and the mount and unmount
// buttons. _applyStorage shows exactly one of these four controls for every combination of mounted
// and mounting.
QWidget* ClawDetailsView::_buildStorageMountRow() {
    m_storageRow = panel(AppColors::background(), AppColors::neutralBorder(), 8);
    m_storageRow->setObjectName(QStringLiteral("storageRow"));
    auto* row = new QHBoxLayout(m_storageRow);
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(10);
    m_storageIconBox = panel(QColor(), QColor(Qt::transparent), 6);
    m_storageIconBox->setFixedSize(28, 28);
    auto* boxLayout = new QHBoxLayout(m_storageIconBox);
    boxLayout->setContentsMargins(6, 6, 6, 6);
    m_storageIcon = new QLabel;
    m_storageIcon->setFixedSize(16, 16);
    boxLayout->addWidget(m_storageIcon);
    row->addWidget(m_storageIconBox);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_storageTitle = label(QString(), 12, QFont::Normal, AppColors::textPrimary());
    texts->addWidget(m_storageTitle);
    auto* stateRow = new QHBoxLayout;
    stateRow->setSpacing(5);
    auto* dot = panel(QColor(), QColor(Qt::transparent), 3);
    // A 6×6 panel with radius 3 draws as a circle.
    dot->setFixedSize(6, 6);
    m_storageDot = dot;
    stateRow->addWidget(dot);
    m_storageState = label(QString(), 11, QFont::Normal, AppColors::textSecondary());
    m_storageState->setObjectName(QStringLiteral("storageState"));
    stateRow->addWidget(m_storageState);
    stateRow->addStretch(1);
    texts->addLayout(stateRow);
    row->addLayout(texts, 1);

    // One spinner per colour, each taking the place of the button it matches: primary where
    // unmount would be, amber where mount would be.
    m_mountSpinnerPrimary = new Spinner(AppColors::primary(), 20);
    m_mountSpinnerPrimary->setObjectName(QStringLiteral("mountSpinner"));
    m_mountSpinnerAmber = new Spinner(AppColors::amber(), 20);
    m_mountSpinnerAmber->setObjectName(QStringLiteral("mountSpinner"));
    row->addWidget(m_mountSpinnerPrimary);
    row->addWidget(m_mountSpinnerAmber);
    m_mount = new TintedButton(QStringLiteral("cloud-arrow-up"), QString(), AppColors::amber());
    m_mount->setFill(AppColors::tint(AppColors::darkAmber(), 0.2));
    m_mount->setObjectName(QStringLiteral("mountButton"));
    connect(m_mount, &QAbstractButton::clicked, this, &ClawDetailsView::mountClicked);
    row->addWidget(m_mount);
    m_unmount = new TintedButton(QStringLiteral("cloud-slash"), QString(), AppColors::primary());
    m_unmount->setObjectName(QStringLiteral("unmountButton"));
    connect(m_unmount, &QAbstractButton::clicked, this, &ClawDetailsView::unmountClicked);
    row->addWidget(m_unmount);
    return m_storageRow;
}

// The button is created without text; _applyActions sets and localizes it. Its clicks are
// forwarded to the given signal of this view.
TintedButton* ClawDetailsView::_buildActionButton(const QColor& color, const QString& icon,
                                                  void (ClawDetailsView::*signal)()) {
    auto* button = new TintedButton(icon, QString(), color);
    connect(button, &QAbstractButton::clicked, this, signal);
    return button;
}

QWidget* ClawDetailsView::_buildActions() {
    m_actions = new QWidget;
    m_actions->setObjectName(QStringLiteral("actionsRow"));
    auto* row = new QHBoxLayout(m_actions);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_start = _buildActionButton(AppColors::success(), QStringLiteral("play"), &ClawDetailsView::startClicked);
    m_start->setObjectName(QStringLiteral("startButton"));
    m_stop = _buildActionButton(AppColors::warning(), QStringLiteral("stop"), &ClawDetailsView::stopClicked);
    m_stop->setObjectName(QStringLiteral("stopButton"));
    m_gateway =
        _buildActionButton(AppColors::primary(), QStringLiteral("chat-circle-dots"), &ClawDetailsView::gatewayClicked);
    m_gateway->setObjectName(QStringLiteral("gatewayButton"));
    m_delete = _buildActionButton(AppColors::primary(), QStringLiteral("trash"), &ClawDetailsView::deleteClicked);
    m_delete->setObjectName(QStringLiteral("deleteButton"));
    row->addWidget(m_start);
    row->addWidget(m_stop);
    row->addWidget(m_gateway);
    // The stretch pushes the delete button to the trailing end, away from the other actions.
    row->addStretch(1);
    row->addWidget(m_delete);
    return m_actions;
}

void ClawDetailsView::apply(const Claw& claw, const AIConfigState& ai, bool isMounting, const AppLocalizations& l10n) {
    // The figures come straight from the instance: cpu 2 and memory 4 give "2 vCPUs" and "4GB".
    // SpecsRow ignores a list equal to the current one.
    m_specs->setItems({
        {QStringLiteral("cpu"), QString::number(claw.cpu()) + QStringLiteral(" vCPUs")},
        {QStringLiteral("memory"), QString::number(claw.memory()) + QStringLiteral("GB")},
        {QStringLiteral("hard-drive"), QString::number(claw.storage()) + QStringLiteral("GB")},
    });
    _applyModel(claw, ai, l10n);
    _applyAddresses(claw);
    _applyStorage(claw, isMounting, l10n);
    _applyActions(claw, l10n);
}

void ClawDetailsView::_applyModel(const Claw& claw, const AIConfigState& ai, const AppLocalizations& l10n) {
    const std::optional<ClawModelAssignment> assignment = ai.getClawModel(claw.id());
    // The chip colour is the accent of the provider in effect for this instance, used for the
    // border, fill tint, icon, text and custom tag.
    const QColor chipColor = QColor::fromRgba(ai.getEffectiveProvider(claw.id()).accentColor());
    const std::optional<AIProviderConfig> active = ai.activeConfig();
    // Configured means an active config exists and reports itself configured; otherwise the chip
    // is neutral and shows the prompt text.
    const bool configured = active && active->isConfigured();
    if (configured) {
        m_chip->setColors(AppColors::tint(chipColor, 0.08), AppColors::tint(chipColor, 0.25));
        setGlyph(m_chipIcon, QStringLiteral("brain"), chipColor, 14, true);
        m_chipText->setFullText(ai.getEffectiveModelName(claw.id()));
        // The font is set in both branches because the weight differs: medium for a model name,
        // normal for the prompt.
        m_chipText->setFont(ClawCardParts::font(12, QFont::Medium));
        setTextColor(m_chipText, chipColor);
    } else {
        m_chip->setColors(AppColors::background(), AppColors::border());
        setGlyph(m_chipIcon, QStringLiteral("brain"), AppColors::textSecondary(), 14);
        m_chipText->setFullText(l10n.translate(QStringLiteral("aiConfig.tapToSelect")));
        m_chipText->setFont(ClawCardParts::font(12, QFont::Normal));
        setTextColor(m_chipText, AppColors::textSecondary());
    }
    // The accessible name uses the full text, not the elided one shown.
    m_chip->setAccessibleName(m_chipText->fullText());
    // The custom tag appears only when this instance has its own model assignment.
    m_customTag->setVisible(assignment.has_value());
    if (assignment) {
        m_customTag->setText(l10n.translate(QStringLiteral("aiConfig.custom")));
        setTagColors(m_customTag, chipColor, AppColors::tint(chipColor, 0.15));
    }

    // The apply row needs a running instance and at least one stored key; when never needed it is
    // never built.
    const bool showSync = claw.status() == ClawStatus::running && hasAnyKey(ai);
    if (!showSync) {
        if (m_syncRow)
            m_syncRow->hide();
        return;
    }
    if (!m_syncRow)
        _insertBefore(_buildSyncButton(), m_addresses);
    m_syncRow->show();
    // Ids missing from syncingClaws count as not syncing; while syncing, the indicator replaces
    // the button.
    const bool syncing = ai.syncingClaws.value(claw.id(), false);
    m_sync->setVisible(!syncing);
    m_syncing->setVisible(syncing);
    m_sync->setText(l10n.translate(QStringLiteral("aiConfig.applyToServer")));
    m_sync->setAccessibleName(m_sync->text());
    m_syncingText->setText(l10n.translate(QStringLiteral("aiConfig.syncing")));
}

void ClawDetailsView::_applyAddresses(const Claw& claw) {
    const QList<ClawCardLogic::AddressRow> rows = ClawCardLogic::addressRows(claw, instanceDomain());
    m_addresses->setVisible(!rows.isEmpty());
    // Row widgets are reused: the list grows only when more rows are needed and never shrinks.
    // Going from two rows to one hides the second panel and keeps it for later.
    while (m_urlRows.size() < rows.size()) {
        UrlRow row = _buildUrlRow();
        const int index = int(m_urlRows.size());
        // The handlers capture the index, not the row data, and read m_urlRows at click time, so
        // they always act on the most recently applied address.
        connect(row.open, &QAbstractButton::clicked, this, [this, index] {
            const ClawCardLogic::AddressRow& shown = m_urlRows.at(index).row;
            Q_EMIT openAddress(shown.url, shown.text);
        });
        auto copy = [this, index] { Q_EMIT copyAddress(m_urlRows.at(index).row.text); };
        connect(row.text, &ElidingLabel::clicked, this, copy);
        connect(row.copy, &QAbstractButton::clicked, this, copy);
        m_addressLayout->addWidget(row.panel);
        m_urlRows.append(row);
    }
    for (int i = 0; i < m_urlRows.size(); ++i) {
        UrlRow& row = m_urlRows[i];
        row.panel->setVisible(i < rows.size());
        if (i >= rows.size())
            continue;
        // The stored copy is what the click handlers read.
        row.row = rows.at(i);
        row.tag->setVisible(!row.row.label.isEmpty());
        row.tag->setText(row.row.label);
        // A highlighted row's tag uses the primary colour, others the secondary text colour, each
        // with a 20% tint fill.
        const QColor tagColor = row.row.highlighted ? AppColors::primary() : AppColors::textSecondary();
        setTagColors(row.tag, tagColor, AppColors::tint(tagColor, 0.2));
        row.text->setFullText(row.row.text);
        row.open->setAccessibleName(row.row.text);
        row.open->setToolTip(row.row.text);
        row.copy->setAccessibleName(row.row.text);
        row.copy->setToolTip(row.row.text);
    }
}

void ClawDetailsView::_applyStorage(const Claw& claw, bool isMounting, const AppLocalizations& l10n) {
    // The storage row appears only for a running instance; it is built on first need just before
    // the action row.
    if (claw.status() != ClawStatus::running) {
        if (m_storageRow)
            m_storageRow->hide();
        return;
    }
    if (!m_storageRow)
        _insertBefore(_buildStorageMountRow(), m_actions);
    m_storageRow->show();
    const bool mounted = claw.storageMountEnabled();
    const QColor green = AppColors::success();
    const QColor grey = AppColors::grey();
    if (mounted) {
        m_storageRow->setFill(AppColors::tint(green, 0.1));
        m_storageRow->setBorder(AppColors::tint(green, 0.3));
    } else {
        m_storageRow->setFill(AppColors::background());
        m_storageRow->setBorder(AppColors::neutralBorder());
    }
    m_storageIconBox->setFill(AppColors::tint(mounted ? green : grey, 0.2));
    setGlyph(m_storageIcon, mounted ? QStringLiteral("cloud-check") : QStringLiteral("cloud"), mounted ? green : grey,
             16, mounted);
    m_storageTitle->setText(l10n.translate(QStringLiteral("cloudStorage.persistentStorage")));
    // m_storageDot is assigned only the Panel made in _buildStorageMountRow, which is what makes
    // this cast hold.
    static_cast<Panel*>(m_storageDot)->setFill(mounted ? green : AppColors::textSecondary());
    m_storageState->setText(
        l10n.translate(mounted ? QStringLiteral("cloudStorage.mounted") : QStringLiteral("cloudStorage.notMounted")));
    setTextColor(m_storageState, mounted ? green : AppColors::textSecondary());

    // Exactly one of these four is visible: while mounting, the spinner matching the current mount
    // state; otherwise the button that changes it.
    m_mountSpinnerPrimary->setVisible(isMounting && mounted);
    m_mountSpinnerAmber->setVisible(isMounting && !mounted);
    m_unmount->setVisible(!isMounting && mounted);
    m_mount->setVisible(!isMounting && !mounted);
    m_mount->setText(l10n.translate(QStringLiteral("cloudStorage.mount")));
    m_mount->setAccessibleName(m_mount->text());
    m_unmount->setText(l10n.translate(QStringLiteral("cloudStorage.unmount")));
    m_unmount->setAccessibleName(m_unmount->text());
}

void ClawDetailsView::_applyActions(const Claw& claw, const AppLocalizations& l10n) {
    const ClawStatus status = claw.status();
    // Start shows only when stopped, stop and gateway only when running; in any other status
    // neither start nor stop is shown.
    m_start->setVisible(status == ClawStatus::stopped);
    m_stop->setVisible(status == ClawStatus::running);
    m_gateway->setVisible(status == ClawStatus::running);
    const QList<std::pair<TintedButton*, QString>> texts{
        {m_start, QStringLiteral("card.start")},
        {m_stop, QStringLiteral("card.stop")},
        {m_gateway, QStringLiteral("card.gateway")},
        {m_delete, QStringLiteral("claws.delete")},
    };
    for (const auto& [button, key] : texts) {
        const QString text = l10n.translate(key);
        // Only changed texts are written; updateGeometry makes the layout re-measure a button
        // whose text width changed, such as after a language switch.
        if (button->text() != text) {
            button->setText(text);
            button->setAccessibleName(text);
            button->updateGeometry();
        }
    }
}
