/*
 * Builds themed plain-text labels and keeps them aligned to the layout's leading side. Both
 * label() and ElidedLabel call followLayoutDirection, which installs one shared event filter owned
 * by the application and aligns the label at once; the filter aligns it again on each polish and
 * layout-direction change. ElidedLabel keeps its full text apart from what QLabel shows. refit()
 * recomputes the shown, elided text and the tooltip whenever the text, width or font changes, and
 * the size hints ask for the full width but accept zero.
 */
#include "core/ui/label.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>

namespace Kit {

QLabel* label(const QString& text, TextStyle style, QWidget* parent) {
    auto* result = new QLabel(parent);
    result->setTextFormat(Qt::PlainText);
    result->setText(text);
    AppTheme::applyTextStyle(result, style);
    followLayoutDirection(result);
    return result;
}

void setTextColor(QWidget* widget, const QColor& color) {
    // A widget without a foreground role of its own takes its parent's: inside a button that is
    // ButtonText, so the label would draw in the button's colour.
    if (widget->foregroundRole() != QPalette::WindowText)
        widget->setForegroundRole(QPalette::WindowText);
    QPalette p = widget->palette();
    // Returns before setPalette when both roles already hold the colour, so a repeated call causes
    // no palette change.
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

namespace {

void alignLeading(QLabel* target) {
    const Qt::Alignment current = target->alignment();
    const Qt::Alignment horizontal = current & Qt::AlignHorizontal_Mask;
    // Only the default (left, as Qt reads it: leading) or a side set here before is changed.
    const bool ours = (horizontal & Qt::AlignAbsolute) || horizontal == Qt::AlignLeft;
    // A centred or justified label keeps its alignment, and so does one set to right without
    // AlignAbsolute, because it is not ours.
    if (!ours || (horizontal & (Qt::AlignHCenter | Qt::AlignJustify)))
        return;
    const Qt::Alignment side = target->layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft;
    // AlignAbsolute makes left and right literal, so the chosen side is not mirrored again, and it
    // marks the alignment as set here for the next call. Example: a left-aligned label in a
    // right-to-left layout becomes AlignRight | AlignAbsolute and keeps its vertical flags.
    const Qt::Alignment wanted = (current & Qt::AlignVertical_Mask) | Qt::AlignAbsolute | side;
    if (wanted != current)
        target->setAlignment(wanted);
}

class LeadingAlignment final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Polish arrives before the first show, so a label created before its direction was
        // settled is aligned then. Returning false lets the event go on to the label.
        if (event->type() == QEvent::LayoutDirectionChange || event->type() == QEvent::Polish) {
            if (auto* target = qobject_cast<QLabel*>(watched))
                alignLeading(target);
        }
        return false;
    }
};

} // namespace

void followLayoutDirection(QLabel* label) {
    // One filter serves the whole process. It is created on first use and parented to the
    // application, so it outlives every label.
    static LeadingAlignment* filter = new LeadingAlignment(QCoreApplication::instance());
    label->installEventFilter(filter);
    alignLeading(label);
}

} // namespace Kit

ElidedLabel::ElidedLabel(const QString& text, TextStyle style, QWidget* parent)
    : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    AppTheme::applyTextStyle(this, style);
    // The Ignored horizontal policy lets layouts shrink the label below its text width, which is
    // what makes eliding happen.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    Kit::followLayoutDirection(this);
    setFullText(text);
}

void ElidedLabel::setFullText(const QString& text) {
    // An empty text always passes this check, so the constructor's first call with empty text
    // still runs refit.
    if (text == m_fullText && !text.isEmpty())
        return;
    m_fullText = text;
    // The size hint depends on the full text, so the layout is told to ask for it again.
    updateGeometry();
    refit();
}

QSize ElidedLabel::minimumSizeHint() const {
    return QSize(0, fontMetrics().height());
}

QSize ElidedLabel::sizeHint() const {
    // Asks for the full text's width plus 2 pixels, on one line of the current font.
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
    // m_elided decides the tooltip: the full text shows as a tip only when something was cut.
    // QLabel::setText is called directly because this class's own setText replaces the full text.
    m_elided = shown != m_fullText;
    if (text() != shown)
        QLabel::setText(shown);
    const QString tip = m_elided ? m_fullText : QString();
    if (toolTip() != tip)
        setToolTip(tip);
}
