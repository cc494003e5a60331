/*
 * Maps between points, pieces and text offsets, and drives the selection, its copy and link clicks
 * from the mouse and keys. A position is a piece index and an offset inside that piece's text.
 * Document-wide offsets count each piece's joint and then its text, in the order toPlainText()
 * builds them; blockStarts() caches where each piece's text begins. Every query parses and lays
 * out first, so it also works on a view that was never painted. A press on a link starts no
 * selection, and the link is reported only if the release lands on the same link.
 */
#include "widgets/markdown/markdown_view.h"

#include <algorithm>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>

#include "widgets/markdown/markdown_view_block.h"

// The text as the user holds it: where a point falls, offsets across pieces, the selection and
// its copy, links under the pointer, and the mouse and keys that drive them.

using MarkdownBlocks::Piece;

MarkdownView::Position MarkdownView::hitTest(const QPoint& point) const {
    parse();
    layoutBlocks(laidOutWidth());
    if (m_blocks.empty())
        return {};
    // Finds the first piece below the point, starting the search at the second piece; the piece
    // before it holds the point. A point above all text therefore falls in the first piece.
    const auto after = std::partition_point(m_blocks.begin() + 1, m_blocks.end(),
                                            [&](const auto& block) { return point.y() >= block->y; });
    const int index = int(after - m_blocks.begin()) - 1;
    const Block& block = *m_blocks[size_t(index)];
    // Clamps the point into the piece's own rows so the layout's hit test always lands on a line.
    // A point in the spacing below a piece, or below the last piece, maps to that piece's end.
    const QPointF local(point.x(), std::clamp(point.y() - block.y, 0, std::max(0, block.height - 1)));
    int offset = documentOf(block)->documentLayout()->hitTest(local, Qt::FuzzyHit);
    if (point.y() >= block.y + block.height)
        offset = lengthOf(block);
    // The document's hit test may go past the text the piece shows when its lines are clipped, so
    // the offset is clamped to the piece's length.
    return {index, std::clamp(offset, 0, lengthOf(block))};
}

// Only Markdown pieces can hold links. A point in the spacing between pieces, or over a plain
// piece, gives an empty href.
QString MarkdownView::anchorAt(const QPoint& point) const {
    parse();
    layoutBlocks(laidOutWidth());
    for (const auto& block : m_blocks) {
        if (block->piece.kind == Piece::Kind::markdown && point.y() >= block->y && point.y() < block->y + block->height)
            return block->doc->documentLayout()->anchorAt(QPointF(point.x(), point.y() - block->y));
    }
    return {};
}

// Returns the first fragment carrying href, searching piece by piece. It is measured on the line
// that holds the fragment's start, from the piece's top plus that line's y.
QRect MarkdownView::linkRect(const QString& href) const {
    parse();
    layoutBlocks(laidOutWidth());
    for (const auto& block : m_blocks) {
        if (block->piece.kind != Piece::Kind::markdown)
            continue;
        for (QTextBlock text = block->doc->begin(); text.isValid(); text = text.next()) {
            for (auto it = text.begin(); !it.atEnd(); ++it) {
                const QTextFragment fragment = it.fragment();
                // Fragments at or past the piece's length lie in clipped text that belongs to the
                // next piece, so they are skipped.
                if (fragment.charFormat().anchorHref() != href || fragment.position() >= lengthOf(*block))
                    continue;
                const QRectF blockRect = block->doc->documentLayout()->blockBoundingRect(text);
                const int position = fragment.position() - text.position();
                const QTextLine line = text.layout()->lineForTextPosition(position);
                if (!line.isValid())
                    continue;
                const qreal x1 = line.cursorToX(position);
                const qreal x2 = line.cursorToX(position + fragment.length());
                // min and abs keep the width positive when the line runs right to left and x2 lies
                // left of x1.
                return QRectF(std::min(x1, x2), block->y + blockRect.top() + line.y(), std::abs(x2 - x1), line.height())
                    .toAlignedRect();
            }
        }
    }
    return {};
}

QString MarkdownView::toPlainText() const {
    parse();
    QString text;
    // The extra two characters per piece are spare room for the joints, so the appends rarely
    // reallocate.
    text.reserve(m_parsed.size() + 2 * qsizetype(m_blocks.size()));
    for (const auto& block : m_blocks) {
        text += block->piece.joint;
        text += textOf(*block);
    }
    return text;
}

// Each start is the offset of a piece's text after its joint. For example, joints "" and "\n\n"
// with piece lengths 5 and 3 give starts 0 and 7. The cache is rebuilt whenever its count differs
// from the number of pieces.
const std::vector<int>& MarkdownView::blockStarts() const {
    parse();
    if (m_blockStarts.size() != m_blocks.size()) {
        m_blockStarts.clear();
        int at = 0;
        for (const auto& block : m_blocks) {
            at += int(block->piece.joint.size());
            m_blockStarts.push_back(at);
            at += lengthOf(*block);
        }
    }
    return m_blockStarts;
}

MarkdownView::Position MarkdownView::positionAt(int offset) const {
    const std::vector<int>& starts = blockStarts();
    if (starts.empty())
        return {};
    // upper_bound finds the first piece starting after the offset, and the one before it holds the
    // offset. An offset before the first start, inside the first joint, maps to piece 0.
    const auto after = std::upper_bound(starts.begin(), starts.end(), offset);
    const int index = std::max(0, int(after - starts.begin()) - 1);
    const int length = lengthOf(*m_blocks[size_t(index)]);
    // With starts {0, 7} and lengths {5, 3}, offset 6 gives piece 0 with within 6. That is past
    // its end of 5, so the result is the start of piece 1. Offset 12 in the last piece clamps to
    // {1, 3}.
    const int within = offset - starts[size_t(index)];
    // In the gap between two pieces: the start of the next.
    if (within > length && size_t(index) + 1 < starts.size())
        return {index + 1, 0};
    return {index, std::clamp(within, 0, length)};
}

int MarkdownView::offsetOf(const Position& position) const {
    const std::vector<int>& starts = blockStarts();
    // An invalid position, or one naming a piece that no longer exists, counts as offset 0.
    return position.valid() && size_t(position.block) < starts.size() ? starts[size_t(position.block)] + position.offset
                                                                      : 0;
}

std::pair<int, int> MarkdownView::selection() const {
    const Position from = std::min(m_anchor, m_cursor);
    const Position to = std::max(m_anchor, m_cursor);
    return {offsetOf(from), offsetOf(to)};
}

void MarkdownView::setSelection(int from, int to) {
    m_anchor = positionAt(from);
    m_cursor = positionAt(to);
    update();
}

QString MarkdownView::selectedText() const {
    const Position from = std::min(m_anchor, m_cursor);
    const Position to = std::max(m_anchor, m_cursor);
    // No selection, or an empty one, copies nothing.
    if (!from.valid() || !(from < to))
        return {};
    QString text;
    // Every piece after the first brings its joint, so the copy reads as toPlainText() does over
    // the same range.
    for (int index = from.block; index <= to.block && index < blockCount(); ++index) {
        const Block& block = *m_blocks[size_t(index)];
        const int start = index == from.block ? from.offset : 0;
        const int end = index == to.block ? to.offset : lengthOf(block);
        if (index > from.block)
            text += block.piece.joint;
        // Plain pieces are sliced from their text directly, without a cursor on their document.
        if (block.piece.kind == Piece::Kind::plain) {
            text += textOf(block).mid(start, end - start);
            continue;
        }
        QTextCursor cursor(block.doc.get());
        cursor.setPosition(start);
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        // Markdown pieces go through a cursor, so the copy holds the rendered text rather than the
        // Markdown source.
        text += cursor.selection().toPlainText();
    }
    return text;
}

void MarkdownView::selectAll() {
    parse();
    if (m_blocks.empty())
        return;
    m_anchor = {0, 0};
    m_cursor = {blockCount() - 1, lengthOf(*m_blocks.back())};
    update();
}

void MarkdownView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    // A press on a link keeps the current selection and only remembers the link for the release.
    m_pressedLink = anchorAt(event->position().toPoint());
    if (!m_pressedLink.isEmpty())
        return;
    m_anchor = m_cursor = hitTest(event->position().toPoint());
    m_selecting = true;
    update();
}

void MarkdownView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    // Only a drag that began on text, with the left button still held, extends the selection.
    // Otherwise the move just picks the pointer shape.
    if (m_selecting && (event->buttons() & Qt::LeftButton)) {
        m_cursor = hitTest(point);
        update();
        return;
    }
    setCursor(anchorAt(point).isEmpty() ? Qt::IBeamCursor : Qt::PointingHandCursor);
}

void MarkdownView::mouseReleaseEvent(QMouseEvent* event) {
    m_selecting = false;
    if (event->button() != Qt::LeftButton || m_pressedLink.isEmpty())
        return;
    // The remembered link is cleared whether or not it fires. A release away from the link, after
    // dragging off it, reports nothing.
    const QString link = std::exchange(m_pressedLink, QString());
    if (anchorAt(event->position().toPoint()) == link)
        Q_EMIT linkActivated(QUrl(link));
}

void MarkdownView::mouseDoubleClickEvent(QMouseEvent* event) {
    // A double click selects the word under the pointer.
    const Position at = hitTest(event->position().toPoint());
    if (!at.valid())
        return;
    // The word is found in the piece's document, so a double click never selects across pieces.
    QTextCursor cursor(documentOf(*m_blocks[size_t(at.block)]));
    cursor.setPosition(at.offset);
    cursor.select(QTextCursor::WordUnderCursor);
    m_anchor = {at.block, cursor.selectionStart()};
    m_cursor = {at.block, cursor.selectionEnd()};
    update();
}

void MarkdownView::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        // Copy leaves the clipboard alone when nothing is selected.
        if (const QString text = selectedText(); !text.isEmpty())
            QGuiApplication::clipboard()->setText(text);
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return;
    }
    QWidget::keyPressEvent(event);
}
