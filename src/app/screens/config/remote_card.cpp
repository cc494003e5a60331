/*
 * Draws one saved storage remote as a card: a clickable header with a tinted kind tile, the name,
 * an active tag, the kind name and auto-sync and configured icons, then chips for each filled
 * field, an optional last-backup line and a row of action buttons. Everything shown comes from a
 * RemoteCardModel passed to apply(). The card returns early when the model equals the last one,
 * and the header redoes its type-dependent tile, icon and colours only when the remote type
 * changes. Clicks become signals carrying the remote id: the header asks for editing, and the
 * buttons ask to set active, toggle auto-sync, sync or delete. Nothing here changes the remote
 * itself.
 */
#include "screens/config/remote_card.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/theme/app_colors.h"
#include "core/ui/busy_button.h"
#include "core/ui/flow_layout.h"
#include "core/ui/icons.h"
#include "core/ui/kit.h"
#include "core/ui/label.h"
#include "core/ui/tag.h"

using CloudStorageDisplay::LastBackupLine;

namespace {

// Pixel sizes for the header's kind tile, its glyph and the two status icons.
constexpr int tileSize = 44;
constexpr int kindIconSize = 22;
constexpr int statusIconSize = 18;

// A fixed square with the pixmap centred, so icons of any size keep the row's alignment.
QLabel* iconLabel(int size) {
    auto* label = new QLabel;
    label->setFixedSize(size, size);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// Running, and any value outside the listed cases, falls through to cyan.
QColor lineColor(LastBackupLine::Kind kind) {
    switch (kind) {
    case LastBackupLine::Kind::completed:
        return AppColors::success();
    case LastBackupLine::Kind::failed:
        return AppColors::danger();
    case LastBackupLine::Kind::running:
        break;
    }
    return AppColors::cyan();
}

// Running, and any value outside the listed cases, falls through to the clock glyph.
QString lineGlyph(LastBackupLine::Kind kind) {
    switch (kind) {
    case LastBackupLine::Kind::completed:
        return QStringLiteral("check-circle");
    case LastBackupLine::Kind::failed:
        return QStringLiteral("x-circle");
    case LastBackupLine::Kind::running:
        break;
    }
    return QStringLiteral("clock");
}

// One field chip: the text on one line, cut with an ellipsis when the card is narrower.
QWidget* chip(const QString& text) {
    auto* box = new Panel;
    // The chip and its text share fixed object names on every card; the card's own name carries
    // the remote id.
    box->setObjectName(QStringLiteral("fieldChip"));
    box->setFill(AppColors::panel());
    box->setBorder(AppColors::border());
    box->setRadius(8);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(8, 4, 8, 4);
    auto* label = new ElidedLabel(text, TextStyle::bodySmall);
    label->setObjectName(QStringLiteral("fieldChipText"));
    // Its full width when there is room; cut only when the card is narrower.
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    Kit::setTextColor(label, AppColors::textTertiary());
    layout->addWidget(label);
    return box;
}

} // namespace

// ---- Header ----

RemoteCardHeader::RemoteCardHeader(QWidget* parent)
    : QAbstractButton(parent)
    , m_tile(new Panel)
    , m_icon(iconLabel(kindIconSize))
    , m_name(new ElidedLabel(QString(), TextStyle::titleMedium))
    , m_badge(new Tag(QString(), AppColors::primary()))
    , m_kind(Kit::label(QString(), TextStyle::bodySmall))
    , m_autoSync(iconLabel(statusIconSize))
    , m_status(iconLabel(statusIconSize)) {
    // Being a QAbstractButton gives the header clicked(), keyboard activation and isDown() for the
    // pressed fill.
    setObjectName(QStringLiteral("remoteHeader"));
    setCursor(Qt::PointingHandCursor);
    // Strong focus lets both Tab and clicks focus the header, and paintEvent() then draws its
    // highlight.
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 14, 16, 10);
    row->setSpacing(12);
    m_tile->setFixedSize(tileSize, tileSize);
    m_tile->setRadius(12);
    auto* tileLayout = new QHBoxLayout(m_tile);
    tileLayout->setContentsMargins(0, 0, 0, 0);
    tileLayout->addWidget(m_icon, 0, Qt::AlignCenter);
    row->addWidget(m_tile);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(8);
    m_name->setObjectName(QStringLiteral("remoteName"));
    // Preferred width keeps the name at its own width so the tag sits beside it, elided only when
    // room runs short.
    m_name->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    QFont nameFont = m_name->font();
    nameFont.setWeight(QFont::DemiBold);
    m_name->setFont(nameFont);
    nameRow->addWidget(m_name);
    m_badge->setObjectName(QStringLiteral("activeBadge"));
    nameRow->addWidget(m_badge);
    // Spare room goes after the tag, not between the tag and the name.
    nameRow->addStretch(1);
    texts->addLayout(nameRow);
    m_kind->setObjectName(QStringLiteral("remoteKind"));
    // Sized to its text and placed at the leading edge: an English kind name sits beside the
    // tile in a right-to-left layout too.
    texts->addWidget(m_kind, 0, Qt::AlignLeft);
    row->addLayout(texts, 1);

    m_autoSync->setObjectName(QStringLiteral("autoSyncIcon"));
    // The pixmap is set once here; apply() only shows or hides the icon.
    m_autoSync->setPixmap(
        Icons::pixmap(QStringLiteral("arrows-clockwise"), IconStyle::bold, AppColors::success(), statusIconSize));
    row->addWidget(m_autoSync);
    m_status->setObjectName(QStringLiteral("configuredIcon"));
    // Gets its pixmap in apply(), once the configured state is known.
    row->addWidget(m_status);
}

void RemoteCardHeader::apply(const RemoteCardModel& model) {
    const CloudStorageRemote& remote = model.remote;
    const QColor accent = CloudStorageDisplay::accentColor(remote.type);
    // The tile fill, glyph, kind text and tag colour depend only on the type, so they are redone
    // only when it differs from the last one applied.
    if (m_type != remote.type) {
        m_type = remote.type;
        m_tile->setFill(AppColors::tint(accent, 0.15));
        m_tile->setBorder(Qt::transparent, 0);
        m_icon->setPixmap(CloudStorageDisplay::providerIcon(remote.type, accent, kindIconSize));
        Kit::setText(m_kind, remote.type.displayName());
        Kit::setTextColor(m_kind, AppColors::tint(accent, 0.8));
        m_badge->setColor(accent);
    }
    m_name->setFullText(remote.name);
    // The tag text comes from the model's texts; the tag is shown only on the active remote.
    m_badge->setText(model.texts.active);
    m_badge->setVisible(model.isActive);
    m_autoSync->setVisible(remote.autoSync);
    const bool configured = remote.isConfigured();
    // The last state is cached in a dynamic property; on the first call the property is an invalid
    // QVariant, which differs from either bool, so the pixmap is always set once.
    if (m_status->property("configured") != QVariant(configured)) {
        m_status->setProperty("configured", configured);
        m_status->setPixmap(
            configured
                ? Icons::pixmap(QStringLiteral("check-circle"), IconStyle::fill, AppColors::success(), statusIconSize)
                : Icons::pixmap(QStringLiteral("warning-circle"), IconStyle::fill, AppColors::amber(), statusIconSize));
    }
    // A remote named "Home" of a kind shown as "K" is read out as "Home, K".
    setAccessibleName(remote.name + QStringLiteral(", ") + remote.type.displayName());
}

void RemoteCardHeader::paintEvent(QPaintEvent*) {
    // With no hover, press or focus, nothing is painted and the frame shows through.
    if (!m_hovered && !isDown() && !hasFocus())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // Inset by 2 px with a radius of 14, so the highlight stays inside the card frame's 16 px
    // corners; a press takes the pressed colour over hover.
    path.addRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 14, 14);
    painter.fillPath(path, isDown() ? AppColors::pressed() : AppColors::hover());
}

void RemoteCardHeader::enterEvent(QEnterEvent* event) {
    // m_hovered feeds paintEvent(); update() schedules the repaint that adds or removes the fill.
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void RemoteCardHeader::leaveEvent(QEvent* event) {
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

// ---- Card ----

RemoteCard::RemoteCard(const QString& remoteId, QWidget* parent)
    : QWidget(parent)
    , m_remoteId(remoteId)
    , m_frame(new Panel)
    , m_header(new RemoteCardHeader)
    , m_chips(new QWidget)
    , m_chipLayout(new Kit::FlowLayout(m_chips, 6, 6))
    , m_lastBackup(new QWidget)
    , m_lastBackupIcon(iconLabel(14))
    , m_lastBackupText(Kit::label(QString(), TextStyle::bodySmall))
    , m_setActive(new BusyButton(QStringLiteral("check-circle"), QString(), AppColors::textSecondary()))
    , m_autoSync(new BusyButton(QStringLiteral("arrows-clockwise"), QString(), AppColors::textSecondary()))
    , m_sync(new BusyButton(QStringLiteral("cloud-arrow-up"), QString(), AppColors::cyan()))
    , m_delete(Kit::iconButton(QStringLiteral("trash"), AppColors::danger(), 20)) {
    // The remote id in the name tells the cards apart; their inner widgets share fixed names.
    setObjectName(QStringLiteral("remoteCard_") + remoteId);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_frame);
    m_frame->setObjectName(QStringLiteral("remoteCardFrame"));
    m_frame->setFill(AppColors::surface());
    m_frame->setRadius(16);

    auto* column = new QVBoxLayout(m_frame);
    // No frame margins: the header's highlight reaches close to the frame edge, and each row below
    // sets its own 16 px side margins.
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_header);

    m_chipLayout->setContentsMargins(16, 0, 16, 10);
    m_chips->setObjectName(QStringLiteral("fieldChips"));
    column->addWidget(m_chips);

    auto* lastRow = new QHBoxLayout(m_lastBackup);
    lastRow->setContentsMargins(16, 0, 16, 10);
    lastRow->setSpacing(6);
    lastRow->addWidget(m_lastBackupIcon);
    m_lastBackupText->setObjectName(QStringLiteral("lastBackupText"));
    lastRow->addWidget(m_lastBackupText);
    lastRow->addStretch(1);
    m_lastBackup->setObjectName(QStringLiteral("lastBackup"));
    column->addWidget(m_lastBackup);

    column->addWidget(Kit::divider());
    // The text buttons wrap onto a second line where their labels are long; delete stays at the end.
    auto* actions = new QHBoxLayout;
    actions->setContentsMargins(8, 4, 8, 4);
    actions->setSpacing(4);
    auto* buttons = new QWidget;
    auto* flow = new Kit::FlowLayout(buttons, 4, 0);
    flow->setContentsMargins(0, 0, 0, 0);
    m_setActive->setObjectName(QStringLiteral("setActiveButton"));
    m_autoSync->setObjectName(QStringLiteral("autoSyncButton"));
    m_sync->setObjectName(QStringLiteral("syncButton"));
    m_delete->setObjectName(QStringLiteral("deleteRemoteButton"));
    flow->addWidget(m_setActive);
    flow->addWidget(m_autoSync);
    flow->addWidget(m_sync);
    actions->addWidget(buttons, 1);
    // Top alignment keeps the delete button level with the first line when the text buttons wrap
    // onto a second one.
    actions->addWidget(m_delete, 0, Qt::AlignTop);
    column->addLayout(actions);

    // Each lambda emits the id this card was built for; the card keeps no other link to the
    // remote.
    connect(m_header, &QAbstractButton::clicked, this, [this] { Q_EMIT editRequested(m_remoteId); });
    connect(m_setActive, &QAbstractButton::clicked, this, [this] { Q_EMIT setActiveRequested(m_remoteId); });
    connect(m_autoSync, &QAbstractButton::clicked, this, [this] { Q_EMIT autoSyncRequested(m_remoteId); });
    connect(m_sync, &QAbstractButton::clicked, this, [this] { Q_EMIT syncRequested(m_remoteId); });
    connect(m_delete, &QPushButton::clicked, this, [this] { Q_EMIT deleteRequested(m_remoteId); });
}

void RemoteCard::apply(const RemoteCardModel& model) {
    // An equal model means nothing on the card would change.
    if (m_model == model)
        return;
    const QColor accent = CloudStorageDisplay::accentColor(model.remote.type);
    // The active remote's border is its kind colour at half tint; every other card has the neutral
    // border.
    m_frame->setBorder(model.isActive ? AppColors::tint(accent, 0.5) : AppColors::neutralBorder());
    m_header->apply(model);
    _buildConfigChips(model.remote);
    _buildLastBackupInfo(model.lastBackup);

    m_setActive->setLabel(model.texts.setActive);
    // Hidden on the active remote, which cannot be made active again.
    m_setActive->setVisible(!model.isActive);
    const bool on = model.remote.autoSync;
    m_autoSync->setLabel(model.texts.autoSync);
    // A filled glyph in the success colour while auto-sync is on; a plain outline in the secondary
    // colour when it is off.
    m_autoSync->setGlyph(QStringLiteral("arrows-clockwise"), on ? IconStyle::fill : IconStyle::regular);
    m_autoSync->setColor(on ? AppColors::success() : AppColors::textSecondary());
    m_delete->setToolTip(model.texts.deleteTip);
    m_delete->setAccessibleName(model.texts.deleteTip);
    _buildSyncButton(model);
    // Stored last, so the next apply() compares against the model just drawn.
    m_model = model;
}

void RemoteCard::_buildConfigChips(const CloudStorageRemote& remote) {
    QStringList texts;
    for (const StorageFieldDef& field : remote.type.fields()) {
        // A field is skipped when its stored value is empty; the chip then shows the masked value,
        // not the raw one.
        if (remote.value(field.key).isEmpty())
            continue;
        texts << CloudStorageDisplay::chipText(field.label, remote.getMaskedValue(field.key));
    }
    // An unchanged list of texts leaves the existing chips in place.
    if (texts == m_chipTexts)
        return;
    m_chipTexts = texts;
    // Chips hold nothing the user can focus or type in, so they are simply made anew.
    while (QLayoutItem* item = m_chipLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const QString& text : texts)
        m_chipLayout->addWidget(chip(text));
    // With no chips the container is hidden, so its bottom margin takes no space.
    m_chips->setVisible(!texts.isEmpty());
}

void RemoteCard::_buildLastBackupInfo(const std::optional<LastBackupLine>& line) {
    // Hidden when the model has no line; the icon and text keep their old values until a line
    // comes back.
    m_lastBackup->setVisible(line.has_value());
    if (!line)
        return;
    const QColor color = lineColor(line->kind);
    m_lastBackupIcon->setPixmap(Icons::pixmap(lineGlyph(line->kind), IconStyle::fill, color, 14));
    Kit::setText(m_lastBackupText, line->text);
    // The text is a lighter tint of the icon's colour: success, danger or cyan.
    Kit::setTextColor(m_lastBackupText, AppColors::tint(color, 0.8));
}

void RemoteCard::_buildSyncButton(const RemoteCardModel& model) {
    // When the model hides the button, its busy state, label and enabled state are left as they
    // were.
    m_sync->setVisible(model.showSync);
    if (!model.showSync)
        return;
    m_sync->setBusy(model.syncBusy);
    // While busy, the label reads as syncing and the text is a dimmed cyan; otherwise it offers
    // syncing again after a completed backup, and syncing now before one.
    if (model.syncBusy) {
        m_sync->setLabel(model.texts.syncing);
        m_sync->setTextColor(AppColors::tint(AppColors::cyan(), 0.6));
    } else {
        m_sync->setLabel(model.hasCompletedBackup ? model.texts.syncAgain : model.texts.syncNow);
        m_sync->setTextColor(AppColors::cyan());
    }
    // Enabled state comes only from syncDisabled, separately from whether the button is busy.
    m_sync->setEnabled(!model.syncDisabled);
}
