/*
 * Builds one provider's credentials card from a ProviderCardSpec. The card has a header with logo,
 * title, a "Configured" tag and a help button, then a masked main field with show and copy
 * buttons, any extra fields, lists or hint boxes the spec names, and a row of Sync, Delete Cloud
 * and Clear chips. User actions only emit signals. The tab pushes state back through apply(),
 * which compares the new View with the last one so that only changed parts are redone.
 * refreshConfigured() ties the tag, border, copy button and Sync and Clear chips to whether the
 * main field holds text, so it must run only after every builder has created those widgets.
 */
#include "screens/config/provider_card.h"

#include <algorithm>

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_shades.h"
#include "core/ui/accessibility.h"
#include "core/ui/dropdown.h"
#include "core/ui/icons.h"
#include "core/ui/kit.h"
#include "core/ui/label.h"
#include "core/ui/panel.h"
#include "core/ui/provider_logo.h"
#include "core/ui/tag.h"
#include "screens/config/card_action_chip.h"
#include "screens/config/hint_box.h"

namespace {

// Side of the square tile drawn behind the provider logo in the header.
constexpr int kLogoTile = 40;
// Pasted keys and certificates can be long; the line edit's default would cut them at 32767.
constexpr int kMaxFieldLength = 1 << 20;

// A default, invalid QColor means the kit's own text colour for that style is kept.
QLabel* styledLabel(const QString& text, TextStyle style, const QColor& color = QColor()) {
    QLabel* label = Kit::label(text, style);
    if (color.isValid())
        Kit::setTextColor(label, color);
    return label;
}

// Starts from the theme's body font so size and weight match the other fields, then asks for a
// fixed-pitch family; the style hint lets font matching fall back to some monospace face when no
// family has that name.
QFont monospace() {
    QFont f = AppTheme::textFont(TextStyle::bodyMedium);
    f.setFamily(QStringLiteral("monospace"));
    f.setStyleHint(QFont::Monospace);
    return f;
}

// Every object name is the provider id followed by a fixed suffix, so each card's widgets get
// distinct names: an id P with "Card" gives "PCard".
QString id(const QString& providerId, const char* suffix) {
    return providerId + QString::fromLatin1(suffix);
}

// The button a line edit shows for one of its actions.
QToolButton* buttonOf(QLineEdit* edit, const QAction* action) {
    // Each action added to a line edit appears as a direct child tool button whose default action
    // is that action; returns nullptr when none matches, so every caller checks the result.
    for (QToolButton* button : edit->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly)) {
        if (button->defaultAction() == action)
            return button;
    }
    return nullptr;
}

// The label above a list or an extra field.
QLabel* fieldLabel(const QString& text) {
    return styledLabel(text, TextStyle::bodySmall, AppColors::textTertiary());
}

} // namespace

ProviderCard::ProviderCard(const ConfigTables::ProviderCardSpec& spec, QWidget* parent)
    : QWidget(parent)
    , m_spec(spec)
    , m_frame(new Panel) {
    // The card's name carries the provider id, like every other object name built with id().
    setObjectName(id(spec.providerId, "Card"));
    // Zero margins so the rounded Panel fills the whole card; the content margins live on the
    // frame's own column.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_frame);
    m_frame->setFill(AppColors::surface());
    m_frame->setBorder(AppColors::border());
    m_frame->setRadius(AppTheme::cardRadius);

    auto* column = new QVBoxLayout(m_frame);
    column->setContentsMargins(16, 16, 16, 14);
    column->setSpacing(12);
    column->addWidget(_buildHeader());
    column->addWidget(_buildMainField());
    // Extras appear in the spec's order; a kind _buildExtra does not handle yields nullptr and is
    // skipped.
    for (const ConfigTables::CardExtra& extra : m_spec.extras) {
        if (QWidget* w = _buildExtra(extra))
            column->addWidget(w);
    }
    column->addWidget(_buildChips());
    // On an empty field the cached flag already matches, but the new tag is not yet hidden, so the
    // visibility test lets this first call hide the tag and copy button and deactivate the chips.
    refreshConfigured();
    // m_view starts with tokenVisible false, so apply() with false would never reach
    // applyVisibility; this call sets the password echo, eye icon and labels from the start.
    applyVisibility(false);
}

QWidget* ProviderCard::_buildHeader() {
    auto* header = new QWidget;
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);

    // chopped(4) drops the last four characters of the file name, so "name.svg" becomes "name".
    auto* tile = new ProviderLogo(m_spec.logoFile.chopped(4), m_spec.brand, 22);
    tile->setObjectName(id(m_spec.providerId, "Logo"));
    tile->setTile(kLogoTile, 0.15, 10);
    row->addWidget(tile, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    auto* title = new ElidedLabel(m_spec.title, TextStyle::titleMedium);
    title->setObjectName(id(m_spec.providerId, "Title"));
    QFont titleFont = title->font();
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    // Its own width when there is room, so the tag sits beside it; less, elided, when there is not.
    title->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    titleRow->addWidget(title);
    // Shown only while the main field holds text; refreshConfigured() hides and shows it.
    m_badge = new Tag(QStringLiteral("Configured"), AppColors::success());
    m_badge->setObjectName(id(m_spec.providerId, "ConfiguredBadge"));
    titleRow->addWidget(m_badge);
    // The room left over goes after the tag, not between it and the title.
    titleRow->addStretch(1);
    texts->addLayout(titleRow);
    QLabel* description = styledLabel(m_spec.description, TextStyle::bodySmall, AppColors::textSecondary());
    description->setWordWrap(true);
    texts->addWidget(description);
    // Stretch 1 gives the texts all spare width, keeping the help button at the row's far edge.
    row->addLayout(texts, 1);

    QPushButton* help = Kit::iconButton(QStringLiteral("question"), AppColors::textSecondary(), 22);
    help->setObjectName(id(m_spec.providerId, "HelpButton"));
    help->setToolTip(QStringLiteral("Get API Token"));
    help->setAccessibleName(QStringLiteral("Get API Token"));
    // The card opens nothing itself; the click is only forwarded.
    connect(help, &QPushButton::clicked, this, &ProviderCard::helpRequested);
    row->addWidget(help, 0, Qt::AlignTop);
    return header;
}

QWidget* ProviderCard::_buildMainField() {
    m_main = new QLineEdit;
    m_main->setObjectName(id(m_spec.providerId, "MainField"));
    m_main->setPlaceholderText(m_spec.hint);
    m_main->setAccessibleName(m_spec.hint);
    m_main->setFont(monospace());
    // Without this, the line edit's default limit of 32767 characters would cut long keys.
    m_main->setMaxLength(kMaxFieldLength);
    // Turns off the macOS focus ring around the field.
    m_main->setAttribute(Qt::WA_MacShowFocusRect, false);
    // Registered under the spec's main key, so field(mainKey) returns this edit like any other
    // field.
    m_fields.insert(m_spec.mainKey(), m_main);
    // Visible only while the field holds text; refreshConfigured() toggles it.
    m_copy = m_main->addAction(Icons::icon(QStringLiteral("copy"), IconStyle::regular, AppColors::textSecondary(), 18),
                               QLineEdit::TrailingPosition);
    m_copy->setObjectName(id(m_spec.providerId, "CopyAction"));
    m_copy->setText(QStringLiteral("Copy token"));
    m_copy->setToolTip(QStringLiteral("Copy token"));
    // Added with no icon; applyVisibility() gives it the eye or eye-slash glyph and its labels.
    m_visibility = m_main->addAction(QIcon(), QLineEdit::TrailingPosition);
    m_visibility->setObjectName(id(m_spec.providerId, "VisibilityToggle"));
    // The field's own buttons take Tab (not clicks: a click leaves the focus in the field), in the
    // order they are shown: the toggle, then the copy button at the field's end.
    QWidget* previous = m_main;
    // A button that cannot be found is skipped, and the chain continues from the last one found.
    for (const QAction* action : {m_visibility, m_copy}) {
        if (QToolButton* button = buttonOf(m_main, action)) {
            button->setFocusPolicy(Qt::TabFocus);
            QWidget::setTabOrder(previous, button);
            previous = button;
        }
    }
    if (QToolButton* copy = buttonOf(m_main, m_copy))
        copy->setAccessibleName(QStringLiteral("Copy ") + m_spec.title + QStringLiteral(" token"));
    // The toggle only emits; the tab decides and sends tokenVisible back through apply(), which
    // calls applyVisibility().
    connect(m_visibility, &QAction::triggered, this, &ProviderCard::visibilityToggled);
    connect(m_copy, &QAction::triggered, this, &ProviderCard::copyRequested);
    // textEdited fires only for the user's edits, not for setText(), so text set by the tab is
    // picked up by the refreshConfigured() call at the end of apply().
    connect(m_main, &QLineEdit::textEdited, this, [this] {
        refreshConfigured();
        Q_EMIT edited();
    });
    return m_main;
}

QWidget* ProviderCard::_buildTextField(const ConfigTables::TextFieldSpec& spec) {
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(fieldLabel(spec.label));
    auto* edit = new QLineEdit;
    // Named "Field_" plus the storage key after the provider prefix, e.g. prefix P and key k give
    // "PField_k".
    edit->setObjectName(id(m_spec.providerId, "Field_") + spec.storageKey);
    edit->setPlaceholderText(spec.hint);
    edit->setAccessibleName(spec.label);
    edit->setMaxLength(kMaxFieldLength);
    // The echo mode is fixed; unlike the main field, extra fields get no show or hide toggle.
    if (spec.isPassword)
        edit->setEchoMode(QLineEdit::Password);
    const QAction* icon = edit->addAction(Icons::icon(spec.icon, IconStyle::regular, AppColors::textSecondary(), 18),
                                          QLineEdit::LeadingPosition);
    // Only a picture of what the field holds: nothing to press.
    if (QToolButton* button = buttonOf(edit, icon)) {
        Kit::setAccessibleRole(button, QAccessible::Graphic);
        button->setAccessibleName(spec.label);
    }
    // No refreshConfigured() here: the configured state depends only on the main field.
    connect(edit, &QLineEdit::textEdited, this, &ProviderCard::edited);
    column->addWidget(edit);
    // QHash::insert replaces, so a storage key given twice maps to the later edit.
    m_fields.insert(spec.storageKey, edit);
    return box;
}

QWidget* ProviderCard::_buildOvhEndpointDropdown() {
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(fieldLabel(QStringLiteral("API Endpoint")));
    m_endpoints = new Dropdown;
    m_endpoints->setObjectName(QStringLiteral("ovhEndpointList"));
    m_endpoints->setAccessibleName(QStringLiteral("API Endpoint"));
    QList<Dropdown::Item> endpoints;
    // Each entry becomes an item whose id is the endpoint and whose text is its name.
    for (const auto& [endpoint, label] : ConfigTables::ovhEndpointNames())
        endpoints.append({endpoint, label});
    m_endpoints->setItems(endpoints);
    // Choosing only emits; the tab stores the id and returns it as View::ovhEndpoint.
    connect(m_endpoints, &Dropdown::idChosen, this, &ProviderCard::ovhEndpointChosen);
    column->addWidget(m_endpoints);
    return box;
}

QWidget* ProviderCard::_buildAwsRegionDropdown() {
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(fieldLabel(QStringLiteral("Region")));
    m_regions = new Dropdown;
    m_regions->setObjectName(QStringLiteral("awsRegionList"));
    m_regions->setAccessibleName(QStringLiteral("Region"));
    // The width comes from a twelve-character minimum rather than the longest item, and the list
    // then expands into any spare width.
    m_regions->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_regions->setMinimumContentsLength(12);
    m_regions->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QList<Dropdown::Item> regions;
    for (const auto& [region, label] : ConfigTables::awsRegionNames())
        regions.append({region, label + QStringLiteral(" (") + region + u')'});
    m_regions->setItems(regions);
    connect(m_regions, &Dropdown::idChosen, this, &ProviderCard::awsRegionChosen);
    column->addWidget(m_regions);
    return box;
}

QWidget* ProviderCard::_buildExtra(const ConfigTables::CardExtra& extra) {
    using Kind = ConfigTables::CardExtra::Kind;
    switch (extra.kind) {
    case Kind::textField:
        return _buildTextField(extra.field);
    case Kind::ovhEndpointList:
        return _buildOvhEndpointDropdown();
    case Kind::awsRegionList:
        return _buildAwsRegionDropdown();
    case Kind::flyHint:
        return HintBoxes::flyTokenRequirements();
    case Kind::railwayHint:
        return HintBoxes::railwayTokenRequirements();
    case Kind::ovhHint:
        return HintBoxes::ovhRequiredPermissions();
    // Both sign-in kinds get a zero-height placeholder kept in m_signInSlot; should both appear,
    // the pointer holds the later one.
    case Kind::gcpSignIn:
    case Kind::azureSignIn:
        // The Azure and Google Cloud sign-in flows go here once they are built.
        m_signInSlot = new QWidget;
        m_signInSlot->setObjectName(id(m_spec.providerId, "SignInSlot"));
        m_signInSlot->setFixedHeight(0);
        return m_signInSlot;
    }
    // Reached only for a kind value outside the listed cases.
    return nullptr;
}

QWidget* ProviderCard::_buildChips() {
    auto* chips = new QWidget;
    auto* row = new QHBoxLayout(chips);
    row->setContentsMargins(0, 4, 0, 0);
    row->setSpacing(8);
    m_sync = new CardActionChip(QStringLiteral("cloud-arrow-up"), QStringLiteral("Sync"), AppColors::primary());
    m_sync->setObjectName(id(m_spec.providerId, "SyncChip"));
    m_delete =
        new CardActionChip(QStringLiteral("cloud-slash"), QStringLiteral("Delete Cloud"), MaterialShades::orange400());
    m_delete->setObjectName(id(m_spec.providerId, "DeleteCloudChip"));
    m_clear = new CardActionChip(QStringLiteral("x-circle"), QStringLiteral("Clear"), AppColors::primary());
    m_clear->setObjectName(id(m_spec.providerId, "ClearChip"));
    // The chips emit only; syncing and deleting states come back through apply().
    connect(m_sync, &CardActionChip::triggered, this, &ProviderCard::syncRequested);
    connect(m_delete, &CardActionChip::triggered, this, &ProviderCard::deleteRequested);
    connect(m_clear, &CardActionChip::triggered, this, &ProviderCard::clearRequested);
    row->addWidget(m_sync);
    row->addWidget(m_delete);
    row->addWidget(m_clear);
    row->addStretch(1);
    return chips;
}

bool ProviderCard::isConfigured() const {
    // Any character counts, so a field holding only a space is configured.
    return !m_main->text().isEmpty();
}

void ProviderCard::refreshConfigured() {
    const bool configured = isConfigured();
    // Skips the work when the flag and the tag's visibility both already agree with the text.
    if (configured == m_configured && m_badge->isVisibleTo(this) == configured)
        return;
    m_configured = configured;
    m_badge->setVisible(configured);
    m_frame->setBorder(configured ? AppColors::primary() : AppColors::border());
    m_copy->setVisible(configured);
    // Delete Cloud is not tied to the field's text and stays as it is.
    m_sync->setActive(configured);
    m_clear->setActive(configured);
}

void ProviderCard::applyVisibility(bool visible) {
    m_main->setEchoMode(visible ? QLineEdit::Normal : QLineEdit::Password);
    // The glyph shows what pressing does: eye-slash while the token is shown, eye while it is
    // masked.
    m_visibility->setIcon(Icons::icon(visible ? QStringLiteral("eye-slash") : QStringLiteral("eye"), IconStyle::regular,
                                      AppColors::textSecondary(), 18));
    const QString label = visible ? QStringLiteral("Hide token") : QStringLiteral("Show token");
    m_visibility->setText(label);
    m_visibility->setToolTip(label);
    // Fourteen cards each have one: the name says whose.
    if (QToolButton* button = buttonOf(m_main, m_visibility))
        button->setAccessibleName((visible ? QStringLiteral("Hide ") : QStringLiteral("Show ")) + m_spec.title +
                                  QStringLiteral(" token"));
}

void ProviderCard::apply(const View& view) {
    // Only a change in visibility redoes the echo mode and icons.
    if (view.tokenVisible != m_view.tokenVisible)
        applyVisibility(view.tokenVisible);
    // Busy states and labels are set on every call; a chip whose state has not changed simply gets
    // the same values again.
    m_sync->setBusy(view.syncing);
    m_sync->setLabel(view.syncing ? QStringLiteral("Syncing...") : QStringLiteral("Sync"));
    m_delete->setBusy(view.deleting);
    m_delete->setLabel(view.deleting ? QStringLiteral("Deleting...") : QStringLiteral("Delete Cloud"));
    // m_endpoints exists only on a card whose spec lists the OVH endpoints; the id is handled only
    // when it changes.
    if (m_endpoints && view.ovhEndpoint != m_view.ovhEndpoint) {
        QList<Dropdown::Item> endpoints = m_endpoints->items();
        // An unknown id is appended once, with the id as both value and text; later applies either
        // match it or skip it, so it is never added twice.
        const bool known = std::any_of(endpoints.cbegin(), endpoints.cend(),
                                       [&view](const Dropdown::Item& item) { return item.first == view.ovhEndpoint; });
        if (!known) {
            // A stored id outside the known three is shown as it is.
            endpoints.append({view.ovhEndpoint, view.ovhEndpoint});
            m_endpoints->setItems(endpoints);
        }
        m_endpoints->setCurrentId(view.ovhEndpoint);
    }
    if (m_regions && view.awsRegion != m_view.awsRegion)
        m_regions->setCurrentIndex(m_regions->findData(view.awsRegion));
    // Stored before refreshConfigured() so the next apply() compares with this view.
    m_view = view;
    refreshConfigured();
}

void ProviderCard::setBusyAngle(qreal degrees) {
    // Both chips get the same angle, so any busy chips turn together.
    m_sync->setAngle(degrees);
    m_delete->setAngle(degrees);
}
