/*
 * Builds the add and edit sheets for a storage remote and turns their inputs into a call back to
 * the screen. showAdd and showEdit create the content, store the matching callback and hand the
 * content to BottomSheet::show. The constructor lays out a title row with a close button, then a
 * scrolling body: a provider selector when adding or a fixed kind tile when editing, the name
 * field, and a layout for the kind's fields. rebuildFields refills that layout whenever the kind
 * changes. save reads the name and fields, calls the stored callback and dismisses the sheet
 * through m_sheet, a QPointer that is null once the sheet is gone.
 */
#include "screens/config/remote_sheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/theme/app_colors.h"
#include "core/ui/bottom_sheet.h"
#include "core/ui/flow_layout.h"
#include "core/ui/icons.h"
#include "core/ui/kit.h"
#include "core/ui/label.h"
#include "core/ui/overlay.h"
#include "core/ui/panel.h"
#include "core/ui/selectable_tile.h"
#include "core/ui/text_field.h"
#include "screens/config/cloud_storage_display.h"

namespace {

// sizeHint asks for this share of the window's height. For example, an 800 px window gives
// int(680) - 30 = 650.
constexpr qreal sheetShare = 0.85;
// What the sheet adds around its content (handle and margins).
constexpr int sheetChrome = 30;
// Rows given to a multiline field that is not secret.
constexpr int multilineRows = 4;

// The kind's brand logo where it has one, else its glyph.
void setKindIcon(SelectableTile* tile, CloudStorageType type) {
    // The logo is used only when its name is non-empty and Icons::logo gives a non-null 16 px
    // pixmap, so a kind whose logo is missing falls back to its glyph.
    const QString logo = CloudStorageDisplay::kindLogo(type);
    if (!logo.isEmpty() && !Icons::logo(logo, Qt::white, 16).isNull())
        tile->setLogo(logo);
    else
        tile->setIcon(CloudStorageDisplay::kindGlyph(type));
}

} // namespace

// An add sheet has no remote being edited and starts on the s3 kind. The name field takes focus so
// the user can type at once.
RemoteSheet* RemoteSheet::showAdd(QWidget* anchor, const RemoteSheetTexts& texts, OnAdd onAdd) {
    auto* content = new RemoteSheet(texts, std::nullopt);
    content->m_onAdd = std::move(onAdd);
    content->m_sheet = BottomSheet::show(anchor, content);
    content->m_sheet->setPanelColor(AppColors::background());
    content->m_name->setFocus();
    return content;
}

// The edited remote is kept as it was when opened. Its type fixes the kind, and its id is what
// m_onUpdate later receives.
RemoteSheet* RemoteSheet::showEdit(QWidget* anchor, const CloudStorageRemote& remote, const RemoteSheetTexts& texts,
                                   OnUpdate onUpdate) {
    auto* content = new RemoteSheet(texts, remote);
    content->m_onUpdate = std::move(onUpdate);
    content->m_sheet = BottomSheet::show(anchor, content);
    content->m_sheet->setPanelColor(AppColors::background());
    content->m_name->setFocus();
    return content;
}

// m_type is read from m_editing, which works only because m_editing is declared before m_type in
// the class.
RemoteSheet::RemoteSheet(const RemoteSheetTexts& texts, std::optional<CloudStorageRemote> editing)
    : m_texts(texts)
    , m_editing(std::move(editing))
    , m_type(m_editing ? m_editing->type : CloudStorageType::s3) {
    setObjectName(m_editing ? QStringLiteral("editRemoteSheet") : QStringLiteral("addRemoteSheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 0, 20, 12);
    column->setSpacing(12);

    auto* header = new QHBoxLayout;
    QLabel* title = Kit::label(m_editing ? texts.editTitle : texts.addTitle, TextStyle::titleLarge);
    title->setObjectName(QStringLiteral("sheetTitle"));
    header->addWidget(title, 1);
    QPushButton* close = Kit::iconButton(QStringLiteral("x"), AppColors::textSecondary(), 22);
    close->setObjectName(QStringLiteral("sheetCloseButton"));
    close->setToolTip(texts.close);
    close->setAccessibleName(texts.close);
    // The check on m_sheet lets a click that comes after the sheet is gone do nothing.
    connect(close, &QPushButton::clicked, this, [this] {
        if (m_sheet)
            m_sheet->dismiss();
    });
    header->addWidget(close);
    column->addLayout(header);

    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("sheetBody"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* bodyWidget = new QWidget;
    auto* body = new QVBoxLayout(bodyWidget);
    body->setContentsMargins(0, 0, 4, 0);
    body->setSpacing(16);
    if (m_editing)
        _buildKindTile(body);
    else
        _buildProviderSelector(body);

    // Only an add sheet gets the kind's name hint. An edit sheet fills in the remote's real name
    // below.
    m_name = _buildTextField(texts.remoteName, m_editing ? QString() : CloudStorageDisplay::nameHint(m_type));
    m_name->setObjectName(QStringLiteral("remoteNameField"));
    body->addWidget(m_name);
    // The kind's fields get their own layout, below the name, so rebuildFields can swap them and
    // leave the name alone.
    m_fieldsLayout = new QVBoxLayout;
    m_fieldsLayout->setSpacing(16);
    body->addLayout(m_fieldsLayout);
    body->addStretch(1);
    scroll->setWidget(bodyWidget);
    column->addWidget(scroll, 1);

    QPushButton* saveButton = Kit::filledButton(texts.save);
    saveButton->setObjectName(QStringLiteral("sheetSaveButton"));
    connect(saveButton, &QPushButton::clicked, this, &RemoteSheet::save);
    column->addWidget(saveButton);

    // Fields are built last because rebuildFields chains the tab order from m_name. An edit sheet
    // fills each field from the remote's config.
    if (m_editing) {
        m_name->setText(m_editing->name);
        rebuildFields(m_editing->config);
    } else {
        rebuildFields({});
    }
}

// When no separate window is found, the height is 560. It is never less than 200. For example, a
// 200 px window gives 170 - 30 = 140, raised to 200.
QSize RemoteSheet::sizeHint() const {
    const QWidget* window = windowOf(const_cast<RemoteSheet*>(this));
    const int height = window && window != this ? int(window->height() * sheetShare) - sheetChrome : 560;
    return {QWidget::sizeHint().width(), qMax(height, 200)};
}

void RemoteSheet::_buildProviderSelector(QVBoxLayout* body) {
    QLabel* label = Kit::label(m_texts.selectProvider, TextStyle::labelLarge);
    label->setObjectName(QStringLiteral("selectProviderLabel"));
    body->addWidget(label);
    auto* chips = new QWidget;
    chips->setObjectName(QStringLiteral("kindSelector"));
    auto* flow = new Kit::FlowLayout(chips, 8, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    // m_chips keeps each tile with its kind so selectType can move the selection.
    for (const CloudStorageType type : CloudStorageType::visibleValues()) {
        auto* tile = new SelectableTile(SelectableTile::Layout::twoLines);
        tile->setObjectName(QStringLiteral("kindChip_") + type.id());
        setKindIcon(tile, type);
        tile->setTitle(type.displayName());
        tile->setAccent(CloudStorageDisplay::accentColor(type));
        tile->setSelected(type == m_type);
        connect(tile, &SelectableTile::clicked, this, [this, type] { selectType(type); });
        flow->addWidget(tile);
        m_chips.append({type, tile});
    }
    body->addWidget(chips);
}

// When editing, the kind can't change. The tile only shows its icon and name in the kind's accent
// colour.
void RemoteSheet::_buildKindTile(QVBoxLayout* body) {
    const QColor accent = CloudStorageDisplay::accentColor(m_type);
    auto* tile = new Panel;
    tile->setObjectName(QStringLiteral("kindTile"));
    tile->setFill(AppColors::surface());
    tile->setBorder(AppColors::neutralBorder());
    tile->setRadius(12);
    auto* row = new QHBoxLayout(tile);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(10);
    auto* icon = new QLabel;
    icon->setPixmap(CloudStorageDisplay::providerIcon(m_type, accent, 20));
    icon->setFixedSize(20, 20);
    row->addWidget(icon);
    QLabel* name = Kit::label(m_type.displayName(), TextStyle::bodyLarge);
    name->setObjectName(QStringLiteral("kindName"));
    QFont font = name->font();
    font.setWeight(QFont::DemiBold);
    name->setFont(font);
    Kit::setTextColor(name, accent);
    row->addWidget(name, 1);
    body->addWidget(tile);
}

// When a field is both secret and multiline, the secret path wins and it stays on one line. Return
// saves from every field except a multiline one that is not secret.
TextField* RemoteSheet::_buildTextField(const QString& label, const QString& hint, bool isSecret, bool isMultiline,
                                        bool isOptional) {
    auto* field = new TextField(label);
    field->setColors(AppColors::sheetField(), AppColors::neutralBorder(), AppColors::textPrimary());
    if (isOptional)
        field->setOptional(true, QStringLiteral("(") + m_texts.optional + u')');
    field->setPlaceholder(hint);
    if (isSecret) {
        // A pasted document that is a secret stays on one obscured line: nothing shows its text.
        field->setSecret(true);
        field->setCopyable(true);
        QPushButton* copy = field->copyButton();
        // The copy button starts disabled and follows the typed text. Prefilled text is handled
        // separately in rebuildFields.
        copy->setEnabled(false);
        connect(field, &TextField::textEdited, copy,
                [copy](const QString& text) { copy->setEnabled(!text.isEmpty()); });
    } else if (isMultiline) {
        field->setMultiLine(multilineRows);
    }
    if (!isMultiline || isSecret)
        connect(field, &TextField::returnPressed, this, &RemoteSheet::save);
    return field;
}

void RemoteSheet::selectType(CloudStorageType type) {
    m_type = type;
    for (const auto& [chipType, tile] : m_chips)
        tile->setSelected(chipType == type);
    m_name->setPlaceholder(CloudStorageDisplay::nameHint(type));
    // Values typed for the previous kind are dropped, also when the same kind is chosen again.
    rebuildFields({});
}

// Deletes the old inputs, then builds one per field of m_type and prefills it from the first entry
// of values with the same key. For example, values {bucket: "b1"} and a field keyed "bucket" give
// that field the text "b1". Keys with no field are ignored.
void RemoteSheet::rebuildFields(const StringMap& values) {
    for (const auto& [key, field] : m_fields)
        delete field;
    m_fields.clear();
    for (const StorageFieldDef& def : m_type.fields()) {
        TextField* field =
            _buildTextField(def.label, def.hint.value_or(QString()), def.isSecret, def.isMultiline, def.isOptional);
        field->setObjectName(QStringLiteral("field_") + def.key);
        for (const auto& [key, value] : values) {
            if (key == def.key) {
                field->setText(value);
                // copyButton exists only for secret fields. Its state here follows the prefilled
                // value, as typing does elsewhere.
                if (field->copyButton())
                    field->copyButton()->setEnabled(!value.isEmpty());
                break;
            }
        }
        m_fieldsLayout->addWidget(field);
        m_fields.append({def.key, field});
    }
    // Tab runs down the form: the name, then the fields in form order.
    QWidget* previous = m_name;
    for (const auto& [key, field] : m_fields) {
        setTabOrder(previous, field);
        previous = field;
    }
}

// A name that is blank after trimming returns at once and leaves the sheet open. Otherwise the
// sheet is dismissed even when no callback was set.
void RemoteSheet::save() {
    const QString name = m_name->text().trimmed();
    if (name.isEmpty())
        return;
    QHash<QString, QString> inputs;
    for (const auto& [key, field] : m_fields)
        inputs.insert(key, field->text());
    // CloudStorageDisplay::fieldValues decides which entries go into values, from the kind and the
    // raw texts keyed by field.
    const StringMap values = CloudStorageDisplay::fieldValues(m_type, inputs);
    if (m_editing) {
        if (m_onUpdate)
            m_onUpdate(m_editing->id, name, values);
    } else if (m_onAdd) {
        m_onAdd(values, name, m_type);
    }
    if (m_sheet)
        m_sheet->dismiss();
}
