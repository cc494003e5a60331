/*
 * Implements the deploy form's tile: a QAbstractButton that holds a leading mark, a title over a
 * subtitle, a trailing text and a check mark in one box layout, stacked in a column or laid out in
 * a row. Each setter stores a flag or a text and then calls refresh(), which recolours the labels,
 * or update(), which repaints. paintEvent draws the rounded frame, the tint and the hover wash
 * from the same flags. A tile counts as chosen only while it is both selected and available, so an
 * unavailable tile that is still selected looks unchosen. Hover is tracked in enterEvent and
 * leaveEvent.
 */
#include "screens/claws/deploy_tile.h"

#include <QBoxLayout>
#include <QGuiApplication>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStringList>

#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/ui/accessibility.h"
#include "core/ui/icons.h"

namespace {

// Corner radius of the frame drawn in paintEvent, in pixels.
constexpr int tileRadius = 12;
// Opacity of the whole tile while unavailable; 0.4 renders it at 40 %.
constexpr qreal unavailableOpacity = 0.4;

// Changes a label's text colour only when needed, so setPalette is not called again on every
// refresh.
void setColor(QLabel* label, const QColor& color) {
    QPalette palette = label->palette();
    // A colour that only matches because it is inherited does not count as set; it is written
    // explicitly once, so a later parent palette change does not override it.
    if (palette.color(QPalette::WindowText) == color && palette.isBrushSet(QPalette::Active, QPalette::WindowText))
        return;
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

// Builds the plain-text labels for the title, subtitle and trailing text, each in the font of the
// given theme style.
QLabel* textLabel(TextStyle style) {
    auto* label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    // Inside a button a label would take the button's text role.
    label->setForegroundRole(QPalette::WindowText);
    // English texts still start at the leading edge of a right-to-left layout.
    label->setAlignment(Qt::AlignAbsolute | Qt::AlignVCenter |
                        (QGuiApplication::layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft));
    label->setFont(AppTheme::textFont(style));
    // Clicks on the text fall through to the tile itself, so pressing anywhere on the tile
    // activates the button.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// Skipping an unchanged text avoids needless relayout.
void setTextIfChanged(QLabel* label, const QString& text) {
    if (label->text() != text)
        label->setText(text);
    // An empty text hides its label, so the layout reserves no space for a missing subtitle or
    // trailing text.
    label->setVisible(!text.isEmpty());
}

} // namespace

TestDeployTile::TestDeployTile(Layout layout, Kind kind, QWidget* parent)
    : QAbstractButton(parent)
    , m_kind(kind)
    , m_layout(new QBoxLayout(layout == Layout::column ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight, this))
    , m_leading(new QLabel)
    , m_title(textLabel(TextStyle::bodyMedium))
    , m_subtitle(textLabel(TextStyle::bodySmall))
    , m_trailing(textLabel(TextStyle::bodyMedium))
    , m_check(new QLabel) {
    // Every label starts hidden and is shown only by its setter, so an unused part takes no room.
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleDescription(QString());
    if (kind == Kind::choice)
        Kit::setChoiceRole(this);
    m_leading->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_leading->setAlignment(Qt::AlignCenter);
    m_leading->hide();
    m_check->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_check->setPixmap(Icons::pixmap(QStringLiteral("check-circle"), IconStyle::fill, AppColors::primary(), 20));
    m_check->hide();
    m_trailing->hide();
    m_title->hide();
    m_subtitle->hide();
    m_title->setObjectName(QStringLiteral("tileTitle"));
    m_subtitle->setObjectName(QStringLiteral("tileSubtitle"));
    m_trailing->setObjectName(QStringLiteral("tileTrailing"));
    // Wrapping is enabled only in the column layout; a row keeps its title and subtitle on one
    // line each.
    m_subtitle->setWordWrap(layout == Layout::column);
    m_title->setWordWrap(layout == Layout::column);

    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    // A stretch on each side of the text column centres the title and subtitle vertically in the
    // tile.
    texts->addStretch(1);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    texts->addStretch(1);
    if (layout == Layout::column) {
        m_layout->setContentsMargins(10, 14, 10, 14);
        m_layout->setSpacing(8);
        m_title->setAlignment(Qt::AlignHCenter);
        m_subtitle->setAlignment(Qt::AlignHCenter);
        // In a column the check mark sits above the mark at the trailing edge. In a row it comes
        // last, and a chevron added later goes after it.
        m_layout->addWidget(m_check, 0, Qt::AlignTrailing);
        m_layout->addWidget(m_leading, 0, Qt::AlignHCenter);
        m_layout->addLayout(texts);
    } else {
        m_layout->setContentsMargins(14, 12, 14, 12);
        m_layout->setSpacing(12);
        m_layout->addWidget(m_leading);
        m_layout->addLayout(texts, 1);
        m_layout->addWidget(m_trailing);
        m_layout->addWidget(m_check);
    }
    // Applies the starting colours and font weight before any setter runs.
    refresh();
}

void TestDeployTile::setLeading(const QPixmap& pixmap) {
    m_leading->setPixmap(pixmap);
    m_leading->show();
}

void TestDeployTile::setLeadingText(const QString& text) {
    m_leading->setTextFormat(Qt::PlainText);
    // Leading text uses the large title font so that an emoji mark matches the size of a pixmap
    // mark.
    m_leading->setFont(AppTheme::textFont(TextStyle::titleLarge));
    m_leading->setText(text);
    m_leading->show();
}

void TestDeployTile::setTitle(const QString& title) {
    setTextIfChanged(m_title, title);
    refreshAccessibleText();
}

void TestDeployTile::setSubtitle(const QString& subtitle) {
    setTextIfChanged(m_subtitle, subtitle);
    // The subtitle becomes the accessible description, while the accessible name is built from the
    // title and the trailing text.
    setAccessibleDescription(subtitle);
}

void TestDeployTile::refreshAccessibleText() {
    // What the tile shows, in reading order: a plan is "2 CPU / 4GB RAM, $24/mo" to a screen reader.
    QStringList parts;
    // Empty labels are skipped, so a tile without a price is named by its title alone, with no
    // trailing comma.
    for (const QLabel* label : {m_title, m_trailing}) {
        if (!label->text().isEmpty())
            parts << label->text();
    }
    setAccessibleName(parts.join(QStringLiteral(", ")));
}

void TestDeployTile::setTrailing(const QString& text) {
    setTextIfChanged(m_trailing, text);
    refreshAccessibleText();
}

void TestDeployTile::setSelected(bool selected) {
    if (m_selected == selected)
        return;
    m_selected = selected;
    refresh();
}

void TestDeployTile::setAvailable(bool available) {
    // The enabled state is compared as well as the flag, so a tile disabled elsewhere is brought
    // back in line with m_available.
    if (m_available == available && isEnabled() == available)
        return;
    m_available = available;
    setEnabled(available);
    if (available) {
        // Replacing the graphics effect makes Qt delete the one installed before, so switching
        // availability back and forth does not pile up effects.
        setGraphicsEffect(nullptr);
    } else {
        auto* effect = new QGraphicsOpacityEffect(this);
        effect->setOpacity(unavailableOpacity);
        setGraphicsEffect(effect);
    }
    refresh();
}

// Changes only the painting; the width is used only while the tile is chosen, and an unchosen tile
// always draws a 1 px edge.
void TestDeployTile::setSelectedLook(qreal borderWidth, bool tinted) {
    m_borderWidth = borderWidth;
    m_tinted = tinted;
    update();
}

void TestDeployTile::setShowCheck(bool show) {
    m_showCheck = show;
    refresh();
}

void TestDeployTile::setChevron(bool chevron) {
    // The chevron is created once, on first use, and appended after everything already in the
    // layout. Later calls only show or hide it.
    if (!m_chevron) {
        m_chevron = new QLabel;
        m_chevron->setObjectName(QStringLiteral("tileChevron"));
        m_chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
        const bool rtl = QGuiApplication::layoutDirection() == Qt::RightToLeft;
        m_chevron->setPixmap(Icons::pixmap(rtl ? QStringLiteral("caret-left") : QStringLiteral("caret-right"),
                                           IconStyle::regular, AppColors::textSecondary(), 18));
        m_layout->addWidget(m_chevron);
    }
    m_chevron->setVisible(chevron);
}

void TestDeployTile::setAccentTitle(bool accentTitle) {
    m_accentTitle = accentTitle;
    refresh();
}

void TestDeployTile::setTitleColor(const QColor& color) {
    m_titleColor = color;
    refresh();
}

void TestDeployTile::setAccentTrailing(bool accentTrailing) {
    m_accentTrailing = accentTrailing;
    refresh();
}

QString TestDeployTile::title() const {
    return m_title->text();
}

QString TestDeployTile::subtitle() const {
    return m_subtitle->text();
}

QString TestDeployTile::trailing() const {
    return m_trailing->text();
}

// The size comes from the layout, because the button has no text or icon of its own to size by.
QSize TestDeployTile::sizeHint() const {
    return m_layout->sizeHint();
}

QSize TestDeployTile::minimumSizeHint() const {
    return m_layout->minimumSize();
}

void TestDeployTile::refresh() {
    // Every look in refresh depends on this combined flag rather than on m_selected alone.
    const bool chosen = m_selected && m_available;
    // An invalid colour from setTitleColor falls back to the theme's primary text colour.
    const QColor titleColor = m_titleColor.isValid() ? m_titleColor : AppColors::textPrimary();
    setColor(m_title, chosen && m_accentTitle ? AppColors::primary() : titleColor);
    setColor(m_subtitle, AppColors::textSecondary());
    setColor(m_trailing, chosen && m_accentTrailing ? AppColors::primary() : AppColors::textPrimary());
    setColor(m_leading, AppColors::textPrimary());
    QFont titleFont = m_title->font();
    // The title is drawn heavier while chosen (DemiBold) and lighter otherwise (Medium).
    titleFont.setWeight(chosen ? QFont::DemiBold : QFont::Medium);
    m_title->setFont(titleFont);
    m_check->setVisible(m_showCheck && chosen);
    // Only choice tiles report a chosen state to assistive tools; action tiles stay plain buttons.
    if (m_kind == Kind::choice)
        Kit::setChosen(this, chosen);
    update();
}

void TestDeployTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool chosen = m_selected && m_available;
    const qreal border = chosen ? m_borderWidth : 1.0;
    // The frame is inset by half the pen width because the stroke is centred on the path; for a
    // 1.5 px border the frame shrinks by 0.75 px on each side, so the whole stroke stays inside
    // the widget.
    const QRectF frame = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
    QPainterPath path;
    path.addRoundedRect(frame, tileRadius, tileRadius);
    painter.fillPath(path, AppColors::surface());
    // A chosen tile that is tinted gets the accent wash and no hover wash. A chosen tile that is
    // not tinted still falls through to the hover branch.
    if (chosen && m_tinted) {
        QColor tint = AppColors::primary();
        tint.setAlphaF(0.1);
        painter.fillPath(path, tint);
    } else if (m_hovered && m_available) {
        QColor hover = AppColors::textPrimary();
        hover.setAlphaF(0.04);
        painter.fillPath(path, hover);
    }
    QColor edge = chosen ? AppColors::primary() : AppColors::border();
    // The focus edge shows only on unchosen tiles, since a chosen tile already draws its frame in
    // the accent colour.
    if (hasFocus() && !chosen)
        edge = AppColors::textSecondary();
    painter.setPen(QPen(edge, border));
    painter.drawPath(path);
}

void TestDeployTile::showEvent(QShowEvent* event) {
    // The labels are polished when first shown, which may reset their colours.
    refresh();
    QAbstractButton::showEvent(event);
}

void TestDeployTile::enterEvent(QEnterEvent* event) {
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void TestDeployTile::leaveEvent(QEvent* event) {
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}
