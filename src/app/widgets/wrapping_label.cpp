/*
 * Lays out the text as one QTextLayout per newline-separated part, stacked top to bottom, and
 * keeps that layout at the widget's current width. heightForWidth lays the text out again at any
 * width it is asked for and caches only the last answer. Painting, hit-testing and selection all
 * use positions in the whole text: each paragraph's start is its offset there, so each newline
 * counts as one position. The selection is the span between m_anchor and m_cursor, both -1 when
 * there is none. A press or drag sets it, a double click or Select All takes the whole text, and
 * Copy puts the span on the clipboard.
 */
#include "widgets/wrapping_label.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>

#include "core/ui/accessibility.h"

// One newline-free part of the text; top is its offset from the widget's top, and height is that
// of its wrapped lines.
struct WrappingLabel::Paragraph {
    std::unique_ptr<QTextLayout> layout;
    int start = 0; // position of its first character in the whole text
    qreal top = 0;
    qreal height = 0;
};

WrappingLabel::WrappingLabel(QWidget* parent)
    : QWidget(parent) {
    Kit::setAccessibleRole(this, QAccessible::StaticText);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setCursor(Qt::IBeamCursor);
    setFocusPolicy(Qt::ClickFocus);
}

WrappingLabel::~WrappingLabel() = default;

// Positions from the old selection would point into the old text, so any change clears them. A
// fresh widget has no paragraphs, so even an empty text is laid out once; its single empty part
// gives one paragraph.
void WrappingLabel::setText(const QString& text) {
    if (text == m_text && !m_paragraphs.empty())
        return;
    m_text = text;
    m_anchor = m_cursor = -1;
    setAccessibleName(text);
    textChanged();
}

// A cached width of -1 matches no real width, so the next heightForWidth measures again.
void WrappingLabel::textChanged() {
    m_cachedWidth = -1;
    relayout();
    updateGeometry();
    update();
}

// Builds a new vector rather than touching m_paragraphs, so heightForWidth can measure any width
// without disturbing what is shown.
std::vector<WrappingLabel::Paragraph> WrappingLabel::layOut(qreal width) const {
    std::vector<Paragraph> paragraphs;
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // AlignAbsolute keeps right meaning right, so in a right-to-left widget every line sits
    // against the right edge.
    option.setAlignment(layoutDirection() == Qt::RightToLeft ? Qt::AlignRight | Qt::AlignAbsolute
                                                             : Qt::AlignLeft | Qt::AlignAbsolute);
    // A widget not yet sized (width 0 or less) still gets a layout, only a very narrow one.
    const qreal lineWidth = std::max<qreal>(1, width);
    qreal y = 0;
    int start = 0;
    for (const QString& part : m_text.split(QLatin1Char('\n'))) {
        Paragraph paragraph;
        paragraph.layout = std::make_unique<QTextLayout>(part, font());
        // Each paragraph takes its direction from its own text, so a mixed message reads correctly
        // line by line.
        option.setTextDirection(part.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
        paragraph.layout->setTextOption(option);
        paragraph.layout->setCacheEnabled(true);
        paragraph.layout->beginLayout();
        qreal height = 0;
        for (QTextLine line = paragraph.layout->createLine(); line.isValid(); line = paragraph.layout->createLine()) {
            line.setLineWidth(lineWidth);
            // Line positions are relative to the paragraph; its top is added when it is drawn.
            line.setPosition(QPointF(0, height));
            height += line.height();
        }
        paragraph.layout->endLayout();
        paragraph.start = start;
        paragraph.top = y;
        // An empty paragraph, such as two newlines in a row, still takes one font line of height.
        paragraph.height = std::max(height, QFontMetricsF(font()).height());
        y += paragraph.height;
        // The +1 counts the newline that split removed: for "ab\ncd", the second paragraph starts
        // at 3.
        start += int(part.size()) + 1;
        paragraphs.push_back(std::move(paragraph));
    }
    return paragraphs;
}

void WrappingLabel::relayout() {
    m_paragraphs = layOut(width());
}

int WrappingLabel::lineCount() const {
    int lines = 0;
    for (const Paragraph& paragraph : m_paragraphs)
        lines += std::max(1, paragraph.layout->lineCount());
    return lines;
}

// Only one width is cached: repeated asks for the same width lay out once, and a new width lays
// out a throwaway copy. The fields are mutable because this override is const.
int WrappingLabel::heightForWidth(int width) const {
    if (width != m_cachedWidth) {
        const std::vector<Paragraph> paragraphs = layOut(width);
        qreal height = 0;
        for (const Paragraph& paragraph : paragraphs)
            height += paragraph.height;
        m_cachedWidth = width;
        // Rounds up so a fractional total never cuts off the last line: three lines of 16.5 give
        // 49.5, which becomes 50.
        m_cachedHeight = int(std::ceil(height));
    }
    return m_cachedHeight;
}

// The natural width is the widest paragraph left unwrapped, plus one pixel over the rounded-up
// advance, capped at maximumWidth; the height is then taken at that width.
QSize WrappingLabel::sizeHint() const {
    const QFontMetricsF metrics(font());
    qreal natural = 0;
    for (const QString& part : m_text.split(QLatin1Char('\n')))
        natural = std::max(natural, metrics.horizontalAdvance(part));
    const int width = std::min(int(std::ceil(natural)) + 1, maximumWidth());
    return {width, heightForWidth(width)};
}

QSize WrappingLabel::minimumSizeHint() const {
    // Any width holds the text: it wraps inside words when it has to.
    const int width = std::min(sizeHint().width(), fontMetrics().averageCharWidth() * 4);
    // Only one line high; the real height comes through heightForWidth.
    return {width, fontMetrics().height()};
}

void WrappingLabel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The layout follows the new width once the base handler has run.
    relayout();
}

void WrappingLabel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Font and direction both change glyph widths and alignment, so the layout and the height
    // cache are both rebuilt.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::LayoutDirectionChange)
        textChanged();
}

void WrappingLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    // from and to are both -1 when nothing is selected.
    const int from = std::min(m_anchor, m_cursor);
    const int to = std::max(m_anchor, m_cursor);
    for (const Paragraph& paragraph : m_paragraphs) {
        QList<QTextLayout::FormatRange> selections;
        const int length = int(paragraph.layout->text().size());
        // Clips the selection to this paragraph, in its local positions. For a selection 2..5 over
        // "ab\ncd", the first paragraph gets 2..2 (nothing) and the second 0..2, which is "cd";
        // the newline itself is never painted.
        const int start = std::max(from, paragraph.start) - paragraph.start;
        const int end = std::min(to, paragraph.start + length) - paragraph.start;
        if (from >= 0 && end > start) {
            QTextLayout::FormatRange range;
            range.start = start;
            range.length = end - start;
            range.format.setBackground(palette().color(QPalette::Highlight));
            range.format.setForeground(palette().color(QPalette::HighlightedText));
            selections.append(range);
        }
        paragraph.layout->draw(&painter, QPointF(0, paragraph.top), selections);
    }
}

// Takes the first paragraph whose bottom lies below the point, or the last paragraph when the
// point is under all the text. Inside it, takes the first line whose bottom lies below the point,
// or its last line, and turns x into a position on that line.
int WrappingLabel::positionAt(const QPointF& point) const {
    if (m_paragraphs.empty())
        return 0;
    const Paragraph* hit = &m_paragraphs.back();
    for (const Paragraph& paragraph : m_paragraphs) {
        if (point.y() < paragraph.top + paragraph.height) {
            hit = &paragraph;
            break;
        }
    }
    const QTextLayout& layout = *hit->layout;
    if (layout.lineCount() == 0)
        return hit->start;
    QTextLine line = layout.lineAt(layout.lineCount() - 1);
    for (int i = 0; i < layout.lineCount(); ++i) {
        // Line rectangles are relative to the paragraph, hence the subtraction of its top.
        if (point.y() - hit->top < layout.lineAt(i).rect().bottom()) {
            line = layout.lineAt(i);
            break;
        }
    }
    return hit->start + line.xToCursor(point.x());
}

QString WrappingLabel::selectedText() const {
    // A click without a drag leaves anchor equal to cursor, which selects nothing. Positions index
    // m_text, so a span across paragraphs includes the newlines between them.
    if (m_anchor < 0 || m_anchor == m_cursor)
        return {};
    const int from = std::min(m_anchor, m_cursor);
    return m_text.mid(from, std::max(m_anchor, m_cursor) - from);
}

void WrappingLabel::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    // A press collapses the selection at the clicked position; dragging then moves only m_cursor,
    // so the anchor stays where the press was.
    m_anchor = m_cursor = positionAt(event->position());
    update();
}

void WrappingLabel::mouseMoveEvent(QMouseEvent* event) {
    // Without a left button held, or without an anchor set by a press, the move is not a selection
    // drag.
    if (!(event->buttons() & Qt::LeftButton) || m_anchor < 0)
        return QWidget::mouseMoveEvent(event);
    m_cursor = positionAt(event->position());
    update();
}

void WrappingLabel::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseDoubleClickEvent(event);
    // A double click selects the whole text, not a word.
    m_anchor = 0;
    m_cursor = int(m_text.size());
    update();
}

void WrappingLabel::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::SelectAll)) {
        m_anchor = 0;
        m_cursor = int(m_text.size());
        update();
        return;
    }
    // Copy with nothing selected falls through to the base handler, like every other key.
    if (event->matches(QKeySequence::Copy) && !selectedText().isEmpty()) {
        QApplication::clipboard()->setText(selectedText());
        return;
    }
    QWidget::keyPressEvent(event);
}

void WrappingLabel::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    // Like a label: the selection goes when the user turns elsewhere.
    if (event->reason() != Qt::PopupFocusReason && m_anchor >= 0) {
        m_anchor = m_cursor = -1;
        update();
    }
}
