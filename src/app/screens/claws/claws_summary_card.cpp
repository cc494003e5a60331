/*
 * Draws a card that acts as one button and takes its whole look from outside. The constructor
 * builds the fixed row once: icon box, title over an icon-and-status line, and a trailing arrow.
 * apply stores the look and copies its parts into those children, while paintEvent draws the
 * rounded gradient and border from the same stored look, so the background always follows the last
 * applied look. changeEvent only swaps the arrow when the layout direction changes.
 */
#include "screens/claws/claws_summary_card.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "core/theme/app_colors.h"
#include "core/ui/label.h"
#include "core/ui/panel.h"
#include "widgets/claw_card_parts.h"

using namespace ClawCardParts;

ClawsSummaryCard::ClawsSummaryCard(QWidget* parent)
    : QAbstractButton(parent)
    , m_iconBox(new Panel)
    , m_icon(new QLabel)
    , m_title(label(QString(), 14, QFont::DemiBold, AppColors::textPrimary()))
    , m_statusIcon(new QLabel)
    , m_status(new ElidedLabel)
    , m_arrow(new QLabel) {
    // Strong focus lets the keyboard reach the card; paintEvent shows focus through the border
    // colour.
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 12, 12);
    row->setSpacing(12);
    m_iconBox->setFixedSize(40, 40);
    m_iconBox->setRadius(10);
    m_iconBox->setBorder(QColor(Qt::transparent), 0);
    auto* boxLayout = new QHBoxLayout(m_iconBox);
    boxLayout->setContentsMargins(10, 10, 10, 10);
    m_icon->setFixedSize(20, 20);
    boxLayout->addWidget(m_icon);
    row->addWidget(m_iconBox);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    m_title->setObjectName(QStringLiteral("summaryTitle"));
    texts->addWidget(m_title);
    auto* statusRow = new QHBoxLayout;
    statusRow->setSpacing(5);
    m_statusIcon->setFixedSize(12, 12);
    statusRow->addWidget(m_statusIcon);
    m_status->setObjectName(QStringLiteral("summaryStatus"));
    m_status->setFont(ClawCardParts::font(12, QFont::Normal));
    statusRow->addWidget(m_status, 1);
    texts->addLayout(statusRow);
    row->addLayout(texts, 1);
    m_arrow->setFixedSize(18, 18);
    row->addWidget(m_arrow);
    setGlyph(m_arrow, QStringLiteral("caret-right"), AppColors::textSecondary(), 18);
}

void ClawsSummaryCard::apply(const SummaryCardLook& look) {
    m_look = look;
    m_iconBox->setFill(look.iconBox);
    setGlyph(m_icon, look.icon, look.iconColor, 20);
    m_title->setText(look.title);
    // Without a status icon its label is hidden, so the status text starts at the beginning of the
    // line.
    m_statusIcon->setVisible(!look.statusIcon.isEmpty());
    if (!look.statusIcon.isEmpty())
        setGlyph(m_statusIcon, look.statusIcon, look.statusColor, 12);
    // The status label keeps the full text while showing it elided; statusText and the accessible
    // description both use the unelided text.
    m_status->setFullText(look.status);
    setTextColor(m_status, look.statusColor);
    setAccessibleName(look.title);
    setAccessibleDescription(look.status);
    // A repaint is needed because the gradient and border come from m_look, which only paintEvent
    // reads.
    update();
}

QString ClawsSummaryCard::statusText() const {
    return m_status->fullText();
}

QSize ClawsSummaryCard::sizeHint() const {
    return layout()->sizeHint();
}

QSize ClawsSummaryCard::minimumSizeHint() const {
    return layout()->minimumSize();
}

void ClawsSummaryCard::changeEvent(QEvent* event) {
    // The arrow points toward the end of the line in either direction.
    if (event->type() == QEvent::LayoutDirectionChange)
        setGlyph(m_arrow,
                 layoutDirection() == Qt::RightToLeft ? QStringLiteral("caret-left") : QStringLiteral("caret-right"),
                 AppColors::textSecondary(), 18);
    QAbstractButton::changeEvent(event);
}

void ClawsSummaryCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A half-pixel inset puts the 1-pixel border on pixel centres, so it is drawn sharp and not
    // clipped at the widget's edges.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, 12, 12);
    QLinearGradient gradient(box.topLeft(), box.bottomRight());
    gradient.setColorAt(0, m_look.gradientStart);
    gradient.setColorAt(1, m_look.gradientEnd);
    painter.fillPath(path, gradient);
    // While focused, the border becomes a 60% tint of the primary text colour instead of the
    // look's border colour.
    painter.setPen(QPen(hasFocus() ? AppColors::tint(AppColors::textPrimary(), 0.6) : m_look.border, 1));
    painter.drawPath(path);
}
