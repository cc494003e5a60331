#include "widgets/flag_label.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOption>

FlagLabel::FlagLabel(QWidget* parent)
    : QLabel(parent) {
    setTextFormat(Qt::PlainText);
}

void FlagLabel::setFlag(const QString& flag) {
    if (flag == text())
        return;
    m_hint = QSize();
    m_drawn = QPixmap();
    setText(flag);
}

// What QLabel lays plain text out with, without a frame, margin or indent.
int FlagLabel::textFlags() const {
    const Qt::LayoutDirection direction = text().isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
    return int(QStyle::visualAlignment(direction, alignment())) |
           (direction == Qt::LeftToRight ? Qt::TextForceLeftToRight : Qt::TextForceRightToLeft);
}

// One line that never wraps: the label's preferred and smallest sizes are the same text box.
QSize FlagLabel::sizeHint() const {
    // By the font's description: a font passed on by a parent can differ in what a comparison
    // sees (its resolution) while it measures the same.
    if (!m_hint.isValid() || m_hintFont != font().key()) {
        m_hintFont = font().key();
        const QRect box = fontMetrics().boundingRect(QRect(0, 0, 2000, 2000), textFlags(), text());
        const QMargins margins = contentsMargins();
        m_hint = (box.size() + QSize(margins.left() + margins.right(), margins.top() + margins.bottom()))
                     .expandedTo(minimumSize())
                     .boundedTo(maximumSize());
    }
    return m_hint;
}

QSize FlagLabel::minimumSizeHint() const {
    return sizeHint();
}

void FlagLabel::paintEvent(QPaintEvent*) {
    const qreal ratio = devicePixelRatioF();
    const QColor colour = palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole());
    if (m_drawn.isNull() || m_drawn.deviceIndependentSize() != QSizeF(size()) || m_drawn.devicePixelRatio() != ratio ||
        m_drawnFont != font().key() || m_drawnColour != colour) {
        m_drawnFont = font().key();
        m_drawnColour = colour;
        m_drawn = QPixmap(size() * ratio);
        m_drawn.setDevicePixelRatio(ratio);
        m_drawn.fill(Qt::transparent);
        QStyleOption option;
        option.initFrom(this);
        QPainter painter(&m_drawn);
        painter.setFont(font());
        style()->drawItemText(&painter, contentsRect(), textFlags(), option.palette, isEnabled(), text(),
                              foregroundRole());
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_drawn);
}
