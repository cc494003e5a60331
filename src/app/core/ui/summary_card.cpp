/*
 * Builds a button-like card that paints its own background: a diagonal gradient inside a 1px
 * rounded border. Beside the background sit an icon box and a column of value, label and status
 * labels. The text setters hide any label left empty, and the colour setters skip the repaint when
 * nothing changed. Pressing stays off until setPressable turns it on, because hitButton,
 * Return/Enter handling and focus all depend on m_pressable.
 */
#include "core/ui/summary_card.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "core/theme/app_colors.h"
#include "core/ui/icons.h"
#include "core/ui/label.h"

namespace {
constexpr int iconBox = 44;
} // namespace

SummaryCard::SummaryCard(QWidget* parent)
    : QAbstractButton(parent)
    , m_from(AppColors::primary())
    , m_to(AppColors::primaryDark())
    , m_border(AppColors::neutralBorder())
    , m_iconBox(new QLabel)
    , m_value(Kit::label(QString(), TextStyle::displaySmall))
    , m_label(Kit::label(QString(), TextStyle::bodyMedium))
    , m_status(Kit::label(QString(), TextStyle::bodySmall)) {
    setObjectName(QStringLiteral("summaryCard"));
    // The card takes no focus until setPressable(true), so a display-only card is skipped by Tab
    // and receives no keys.
    setFocusPolicy(Qt::NoFocus);
    m_value->setObjectName(QStringLiteral("summaryValue"));
    m_label->setObjectName(QStringLiteral("summaryLabel"));
    m_status->setObjectName(QStringLiteral("summaryStatus"));
    m_iconBox->setFixedSize(iconBox, iconBox);
    m_iconBox->setAlignment(Qt::AlignCenter);
    // The icon box and the status line stay hidden until setIcon and setStatus give them content.
    m_iconBox->hide();
    m_status->hide();
    m_label->setWordWrap(true);
    m_status->setWordWrap(true);
    Kit::setTextColor(m_label, AppColors::textTertiary());

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(18, 16, 18, 16);
    layout->setSpacing(14);
    layout->addWidget(m_iconBox, 0, Qt::AlignTop);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    lines->addWidget(m_value);
    lines->addWidget(m_label);
    lines->addWidget(m_status);
    layout->addLayout(lines, 1);
}

void SummaryCard::setGradient(const QColor& from, const QColor& to) {
    if (from == m_from && to == m_to)
        return;
    m_from = from;
    m_to = to;
    update();
}

void SummaryCard::setBorderColor(const QColor& color) {
    if (color == m_border)
        return;
    m_border = color;
    update();
}

void SummaryCard::setIcon(const QString& icon, const QColor& iconColor) {
    if (icon == m_icon && iconColor == m_iconColor)
        return;
    m_icon = icon;
    m_iconColor = iconColor;
    // The 24px glyph is rendered at the widget's device pixel ratio so it stays sharp on
    // high-density screens.
    m_iconBox->setPixmap(Icons::pixmap(icon, IconStyle::fill, iconColor, 24, devicePixelRatioF()));
    // An empty icon hides the box, and paintEvent then also skips the tinted backing.
    m_iconBox->setVisible(!icon.isEmpty());
    update();
}

void SummaryCard::setValue(const QString& value) {
    Kit::setText(m_value, value);
    // An empty value hides the large line, and the label moves up to the top of the column.
    m_value->setVisible(!value.isEmpty());
}

void SummaryCard::setLabel(const QString& label) {
    Kit::setText(m_label, label);
    // The button's own text is its accessible name; the labels draw it.
    if (text() != label)
        setText(label);
}

void SummaryCard::setStatus(const QString& status, const QColor& color) {
    Kit::setText(m_status, status);
    // An invalid colour, such as a default QColor(), falls back to the theme's secondary text
    // colour.
    Kit::setTextColor(m_status, color.isValid() ? color : AppColors::textSecondary());
    m_status->setVisible(!status.isEmpty());
}

void SummaryCard::setPressable(bool pressable) {
    // This flag is read by hitButton and keyPressEvent on every press. Changing it takes effect at
    // once.
    m_pressable = pressable;
    setCursor(pressable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(pressable ? Qt::StrongFocus : Qt::NoFocus);
}

void SummaryCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
    gradient.setColorAt(0, m_from);
    gradient.setColorAt(1, m_to);
    painter.setBrush(gradient);
    painter.setPen(QPen(m_border, 1));
    // The half-pixel inset puts the 1px border on whole pixels, so the widget edge does not clip
    // it; the corner radius is 16.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    if (!m_icon.isEmpty()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppColors::tint(m_iconColor, 0.15));
        // The icon's backing is painted here rather than by the QLabel. It is iconColor at 0.15,
        // drawn under the box's current layout geometry with radius 12.
        painter.drawRoundedRect(QRectF(m_iconBox->geometry()), 12, 12);
    }
}

bool SummaryCard::hitButton(const QPoint& pos) const {
    // A card that is not pressable never counts a point as on the button, so mouse presses never
    // emit clicked().
    return m_pressable && rect().contains(pos);
}

void SummaryCard::keyPressEvent(QKeyEvent* event) {
    // Return and Enter click at once. Space falls through to QAbstractButton, which presses on key
    // down and clicks on release.
    if (m_pressable && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}
