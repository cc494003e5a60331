#include "core/ui/label.h"

#include <QEvent>
#include <QFontMetrics>

namespace Kit {

QLabel* label(const QString& text, TextStyle style, QWidget* parent) {
    auto* result = new QLabel(parent);
    result->setTextFormat(Qt::PlainText);
    result->setText(text);
    AppTheme::applyTextStyle(result, style);
    return result;
}

void setTextColor(QWidget* widget, const QColor& color) {
    // A widget without a foreground role of its own takes its parent's: inside a button that is
    // ButtonText, so the label would draw in the button's colour.
    if (widget->foregroundRole() != QPalette::WindowText)
        widget->setForegroundRole(QPalette::WindowText);
    QPalette p = widget->palette();
    if (p.color(QPalette::WindowText) == color && p.color(QPalette::Text) == color)
        return;
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::Text, color);
    widget->setPalette(p);
}

void setText(QLabel* label, const QString& text) {
    if (label->text() != text)
        label->setText(text);
}

} // namespace Kit

ElidedLabel::ElidedLabel(const QString& text, TextStyle style, QWidget* parent)
    : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    AppTheme::applyTextStyle(this, style);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setFullText(text);
}

void ElidedLabel::setFullText(const QString& text) {
    if (text == m_fullText && !text.isEmpty())
        return;
    m_fullText = text;
    updateGeometry();
    refit();
}

QSize ElidedLabel::minimumSizeHint() const {
    return QSize(0, fontMetrics().height());
}

QSize ElidedLabel::sizeHint() const {
    return QSize(fontMetrics().horizontalAdvance(m_fullText) + 2, fontMetrics().height());
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    refit();
}

void ElidedLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        refit();
}

void ElidedLabel::refit() {
    // Qt::ElideRight elides at the end of the text's own direction.
    const QString shown = fontMetrics().elidedText(m_fullText, Qt::ElideRight, qMax(0, width()));
    m_elided = shown != m_fullText;
    if (text() != shown)
        QLabel::setText(shown);
    const QString tip = m_elided ? m_fullText : QString();
    if (toolTip() != tip)
        setToolTip(tip);
}
