#include "widgets/markdown/markdown_view.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QFontMetricsF>
#include <QPixmap>
#include <QResizeEvent>
#include <QTextBlock>
#include <QTextFrame>
#include <QTextLayout>

#include "core/theme/app_colors.h"
#include "widgets/markdown/markdown_accessible.h"
#include "widgets/markdown/markdown_document.h"
#include "widgets/markdown/markdown_image_loader.h"
#include "widgets/markdown/markdown_view_block.h"

namespace {

using MarkdownBlocks::Piece;
using namespace MarkdownViewLayout;

constexpr std::chrono::milliseconds frameInterval{16};

bool samePiece(const Piece& a, QStringView aText, const Piece& b, QStringView bText) {
    if (a.kind != b.kind)
        return false;
    if (a.kind == Piece::Kind::markdown)
        return a == b;
    return a.start == b.start && a.length == b.length && a.join == b.join && a.joint == b.joint &&
           aText.mid(a.start, a.length) == bText.mid(b.start, b.length);
}

// Where in a block its text or character formats first differ from another's from `from` on (in
// the second's positions); -1 when the second is the first's text from there.
int firstDifference(const QTextBlock& a, const QTextBlock& b, int from = 0) {
    const QString at = a.text().mid(from);
    const QString bt = b.text();
    const int common = int(std::min(at.size(), bt.size()));
    int differs = common;
    for (int i = 0; i < common; ++i) {
        if (at.at(i) != bt.at(i)) {
            differs = i;
            break;
        }
    }
    if (differs == common && at.size() == bt.size())
        differs = -1;
    QTextBlock::iterator x = a.begin();
    for (QTextBlock::iterator y = b.begin(); !y.atEnd(); ++y) {
        const QTextFragment fy = y.fragment();
        const int start = fy.position() - b.position();
        if (differs >= 0 && start >= differs)
            break;
        // The first's fragment where this one starts.
        const auto endOf = [&](const QTextFragment& f) { return f.position() - a.position() + f.length() - from; };
        while (!x.atEnd() && endOf(x.fragment()) <= start)
            ++x;
        if (x.atEnd())
            return start;
        const QTextFragment fx = x.fragment();
        if (fx.charFormat() != fy.charFormat())
            return start;
        if (const int aEnd = endOf(fx), bEnd = start + fy.length(); aEnd != bEnd) {
            const int end = std::min(aEnd, bEnd);
            differs = differs < 0 ? end : std::min(differs, end);
        }
    }
    return differs;
}

// Whether a line's text holds a character written right to left: its glyphs are not laid out
// from the left in the order of its characters.
bool holdsRightToLeft(QStringView text) {
    for (const QChar c : text) {
        switch (c.direction()) {
        case QChar::DirR:
        case QChar::DirAL:
        case QChar::DirRLE:
        case QChar::DirRLO:
        case QChar::DirRLI:
            return true;
        default:
            break;
        }
    }
    return false;
}

// Left of where a line whose text changed at `differs` still paints as it did: the start of its
// changed word (which may move to the next line, and whose glyphs may depend on its next
// character), when the line's glyphs stand where they stood.
std::optional<qreal> unchangedLeftOf(const QTextLine& before, const QTextLine& after, const QTextBlock& afterBlock,
                                     int differs) {
    const QString text = afterBlock.text();
    const qsizetype space = differs > 0 ? text.lastIndexOf(QLatin1Char(' '), differs - 1) : -1;
    if (space < after.textStart() || before.height() != after.height() || before.ascent() != after.ascent() ||
        afterBlock.textDirection() != Qt::LeftToRight ||
        holdsRightToLeft(QStringView(text).mid(after.textStart(), space - after.textStart())))
        return std::nullopt;
    return after.cursorToX(int(space + 1));
}

// What of a document paints as another one does, in its coordinates.
struct SamePaint {
    // The blocks and the lines above this are the same text in the same formats at the same places.
    qreal above = 0;
    // In the line below `above`, what lies left of this, when the line changed only at its end
    // (its last word may change, and a word's glyphs may depend on its next character).
    std::optional<qreal> leftOf;
    qreal lineBottom = 0;
};

// A line is kept only when it ends two characters before the first difference: a word growing at
// a line's end may move to the next line, and a break depends on the character after it.
SamePaint samePaint(const QTextDocument& before, const QTextDocument& after) {
    QAbstractTextDocumentLayout* beforeLayout = before.documentLayout();
    QAbstractTextDocumentLayout* afterLayout = after.documentLayout();
    SamePaint same;
    QTextBlock a = before.begin();
    QTextBlock b = after.begin();
    for (; a.isValid() && b.isValid(); a = a.next(), b = b.next()) {
        const QRectF ra = beforeLayout->blockBoundingRect(a);
        const QRectF rb = afterLayout->blockBoundingRect(b);
        if (a.blockFormat() != b.blockFormat() || a.position() != b.position() || ra.topLeft() != rb.topLeft())
            return same;
        const int differs = firstDifference(a, b);
        if (differs < 0 && ra == rb) {
            same.above = rb.bottom();
            continue;
        }
        const QTextLayout* la = a.layout();
        const QTextLayout* lb = b.layout();
        same.above = rb.top();
        for (int i = 0; i < la->lineCount() && i < lb->lineCount(); ++i) {
            const QTextLine x = la->lineAt(i);
            const QTextLine y = lb->lineAt(i);
            if (x.textStart() != y.textStart() || x.y() != y.y())
                break;
            if (differs >= 0 && y.textStart() + y.textLength() + 2 > differs) {
                if (const auto left = unchangedLeftOf(x, y, b, differs)) {
                    same.leftOf = rb.left() + *left;
                    same.lineBottom = rb.top() + y.rect().bottom();
                }
                break;
            }
            if (x.textLength() != y.textLength() || x.rect() != y.rect())
                break;
            same.above = rb.top() + y.rect().bottom();
        }
        return same;
    }
    return same;
}

// Where in a piece's Markdown source its rendered text has passed `spaces` spaces: just after the
// source's space of that count, not counting those that do not show (in a link's target, or in a
// picture's text). A guess, which the caller checks against what renders.
qsizetype afterSpaces(QStringView source, qsizetype spaces) {
    bool escaped = false;
    bool code = false;
    int hidden = 0; // depth of a link target or picture text
    for (qsizetype i = 0; i < source.size(); ++i) {
        const QChar c = source[i];
        if (escaped) {
            escaped = false;
            continue;
        }
        if (c == QLatin1Char('\\') && !code) {
            escaped = true;
        } else if (c == QLatin1Char('`')) {
            code = !code;
        } else if (!code && hidden == 0 && c == QLatin1Char('!') && i + 1 < source.size() &&
                   source[i + 1] == QLatin1Char('[')) {
            ++hidden;
            ++i;
        } else if (!code && c == QLatin1Char(']') && i + 1 < source.size() && source[i + 1] == QLatin1Char('(')) {
            hidden = std::max(hidden, 1);
            ++i;
        } else if (!code && hidden > 0 && (c == QLatin1Char(')') || c == QLatin1Char(']'))) {
            --hidden;
        } else if (c == QLatin1Char(' ') && hidden == 0 && --spaces == 0) {
            return i + 1;
        }
    }
    return -1;
}

// Where the line of a one-paragraph document that starts at `position` starts.
int lineTopAt(const QTextDocument& doc, int position) {
    const QTextBlock paragraph = doc.begin();
    const QTextLine line = paragraph.layout()->lineForTextPosition(position);
    return int(std::ceil(doc.documentLayout()->blockBoundingRect(paragraph).top() + line.y()));
}

// Where a line after a document's last would start: its lines advance by their height with its
// leading, rounded up, while the document ends at its last line's height.
int nextLineTop(const QTextDocument& doc) {
    const QTextBlock last = doc.lastBlock();
    const QTextLayout* layout = last.layout();
    if (!layout || layout->lineCount() == 0)
        return int(std::ceil(doc.size().height()));
    const QTextLine line = layout->lineAt(layout->lineCount() - 1);
    const qreal top = doc.documentLayout()->blockBoundingRect(last).top() + line.y();
    return int(std::ceil(top + std::ceil(line.ascent() + line.descent() + line.leading())));
}

} // namespace

MarkdownView::MarkdownView(MarkdownImageLoader* images, QWidget* parent)
    : QWidget(parent)
    , m_images(images) {
    MarkdownAccessible::install();
    setFocusPolicy(Qt::ClickFocus);
    setMouseTracking(true);
    setCursor(Qt::IBeamCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // A reply grows at its end: a taller view paints only its new part (and what render() marks).
    setAttribute(Qt::WA_StaticContents);
    if (m_images)
        connect(m_images, &MarkdownImageLoader::settled, this, &MarkdownView::onImageSettled);
}

MarkdownView::~MarkdownView() = default;

void MarkdownView::setMarkdown(const QString& markdown) {
    if (markdown == m_markdown)
        return;
    m_markdown = markdown;
    m_pending = true;
    // Shown text renders on the next frame, once for every text set until then; a view never
    // seen waits for its first paint and meanwhile estimates its height.
    if (m_everParsed || (isVisible() && !visibleRegion().isEmpty())) {
        scheduleFrame();
        return;
    }
    m_layoutWidth = -1;
    updateGeometry();
    update();
}

void MarkdownView::scheduleFrame() {
    if (!m_frame) {
        m_frame = m_tickers ? m_tickers(this) : new TimerTicker(this);
        connect(m_frame, &Ticker::tick, this, &MarkdownView::onFrame);
    }
    if (!m_frame->isActive())
        m_frame->start(frameInterval, false);
}

void MarkdownView::render() {
    if (!m_pending || !m_everParsed)
        return;
    if (m_frame)
        m_frame->stop();
    onFrame();
}

void MarkdownView::onFrame() {
    if (!m_pending)
        return;
    const QSize hintBefore = sizeHint();
    const int heightBefore = m_height;
    const size_t blocksBefore = m_blocks.size();
    parse();
    // A view that hugs its text (its layout gave it the width it asked for) takes the width it
    // asks for now: laid out at its old width, the new pieces would be laid out again at the new
    // one straight after.
    const bool hugs = width() == hintBefore.width();
    layoutBlocks(hugs ? askedWidth() : laidOutWidth());
    // Only a new size reaches the bubble and the list; the paint covers what changed.
    if (sizeHint() != hintBefore)
        updateGeometry();
    // A piece that grew at its end paints anew only below what it still paints the same, and in
    // the line it grew in, only from its changed word on.
    int same = 0;
    std::optional<QRect> changedLine;
    if (m_cutFinished && m_firstRedrawn + 1 < m_blocks.size()) {
        // Lines cut off the growing end paint as they did, and the line that grows now starts the
        // end, where it stood.
        const Block& head = *m_blocks[m_firstRedrawn];
        const Block& end = *m_blocks[m_firstRedrawn + 1];
        same = head.height;
        if (head.doc && head.clipAt >= 0 && end.doc && head.doc->textWidth() == end.doc->textWidth()) {
            const QTextBlock before = head.doc->begin();
            const QTextBlock after = end.doc->begin();
            const QTextLine was = before.layout()->lineForTextPosition(head.clipAt);
            const QTextLine now = after.layout()->lineCount() > 0 ? after.layout()->lineAt(0) : QTextLine();
            const int differs = firstDifference(before, after, head.clipAt);
            if (was.isValid() && now.isValid() && was.textStart() == head.clipAt && differs > 0 &&
                now.textLength() + 2 > differs) {
                if (const auto left = unchangedLeftOf(was, now, after, differs)) {
                    const int x = int(std::floor(*left));
                    const int bottom = int(std::ceil(now.rect().bottom()));
                    changedLine = QRect(x, end.y, width() - x, bottom);
                    same = head.height + bottom;
                }
            }
        }
    } else if (m_replaced && m_firstRedrawn < m_blocks.size()) {
        const Block& now = *m_blocks[m_firstRedrawn];
        if (now.doc && now.doc->textWidth() == m_replaced->textWidth()) {
            const SamePaint kept = samePaint(*m_replaced, *now.doc);
            same = int(std::floor(kept.above));
            // Less a box's padding and rounded end, which the old text's last line had under it.
            if (drawsAroundText(*m_replaced) || drawsAroundText(*now.doc)) {
                same -= codeBoxPadding + codeBoxRadius;
            } else if (kept.leftOf) {
                const int left = int(std::floor(*kept.leftOf));
                const int bottom = int(std::ceil(kept.lineBottom));
                changedLine = QRect(left, now.y + same, width() - left, bottom - same);
                same = bottom;
            }
        }
    }
    m_replaced.reset();
    if (m_firstRedrawn < m_blocks.size() || m_blocks.size() != blocksBefore) {
        int top = 0;
        if (m_firstRedrawn < m_blocks.size())
            top = m_blocks[m_firstRedrawn]->y + (same > 0 ? same : -blockSpacing);
        else if (!m_blocks.empty())
            top = m_blocks.back()->y + m_blocks.back()->height;
        QRegion changed(0, top, width(), std::max(heightBefore, m_height) + blockSpacing - top);
        if (changedLine)
            changed += *changedLine;
        update(changed);
    }
    Q_EMIT rendered();
}

void MarkdownView::parse() const {
    if (!m_pending)
        return;
    m_pending = false;
    m_everParsed = true;
    ++m_renders;
    // A finished text whose lines were cut where they wrapped at another width is cut afresh; the
    // selection stays on the same text.
    const bool recut = std::exchange(m_rejoin, false);
    std::optional<std::pair<int, int>> keptSelection;
    if (recut && m_markdown == m_parsed && m_anchor.valid())
        keptSelection = {offsetOf(m_anchor), offsetOf(m_cursor)};
    QList<Piece> next =
        recut ? MarkdownBlocks::pieces(m_markdown) : MarkdownBlocks::pieces(m_markdown, m_parsed, m_pieces);
    const std::optional<LinesCut> finishedLines = recut ? std::nullopt : cutFinishedLines(next);
    m_cutFinished = finishedLines.has_value();
    const qsizetype common = MarkdownBlocks::commonPrefix(m_markdown, m_parsed);
    // The growing end before a cut, whose start its first piece keeps.
    const int growingWrapWidth = finishedLines ? m_blocks.back()->wrapWidth : 0;
    std::vector<std::unique_ptr<Block>> blocks;
    blocks.reserve(size_t(next.size()));
    size_t firstChanged = size_t(next.size());
    m_replaced.reset();
    for (qsizetype i = 0; i < next.size(); ++i) {
        const Piece& piece = next.at(i);
        if (size_t(i) < m_blocks.size() && samePiece(m_blocks[size_t(i)]->piece, m_parsed, piece, m_markdown)) {
            blocks.push_back(std::move(m_blocks[size_t(i)]));
            continue;
        }
        const bool firstChange = firstChanged == size_t(next.size());
        firstChanged = std::min(firstChanged, size_t(i));
        auto block = std::make_unique<Block>();
        block->piece = piece;
        // A stretch starts where its paragraph wrapped when it was cut there, or when it starts
        // where such a stretch started and the text before it stayed.
        if (m_cutFinished && i + 1 == next.size())
            block->wrapWidth = laidOutWidth();
        else if (m_cutFinished && i + 2 == next.size())
            block->wrapWidth = growingWrapWidth;
        else if (size_t(i) < m_blocks.size() && m_blocks[size_t(i)] &&
                 m_blocks[size_t(i)]->piece.start == piece.start && piece.join == Piece::Join::text &&
                 piece.start <= common)
            block->wrapWidth = m_blocks[size_t(i)]->wrapWidth;
        if (piece.kind == Piece::Kind::markdown && finishedLines && i + 2 == next.size()) {
            // The lines cut off are the growing end's, as laid out and painted, shapes kept: the
            // piece shows them from its document, which is not laid out again.
            Block& grown = *m_blocks[size_t(i)];
            block->doc = std::move(grown.doc);
            block->clipAt = finishedLines->at;
            block->clipLength = finishedLines->length;
            block->idealWidth = grown.idealWidth;
            block->width = grown.width;
            m_replaced.reset();
        } else if (piece.kind == Piece::Kind::markdown) {
            // Always a fresh document: importing into one already laid out lays it out again and
            // again as it fills.
            block->doc = std::make_unique<MarkdownDocument>(m_images.data());
            block->doc->setBlock(piece.render, piece.columnShares, piece.dropFirstRow);
            // The end of a streamed reply is painted at every frame until the next piece starts.
            if (m_streaming && i + 1 == next.size())
                block->doc->keepShapes();
            block->doc->setTextWidth(m_maxTextWidth);
            block->idealWidth = int(std::ceil(block->doc->idealWidth()));
            block->width = m_maxTextWidth;
            m_charactersRendered += piece.render.size();
            m_charactersLaidOut += piece.render.size();
            // A piece that grew at its end keeps its picture above the change.
            // Kept until the frame has laid the new one out, to find what still paints the same.
            if (firstChange && size_t(i) < m_blocks.size() && m_blocks[size_t(i)]->piece.kind == Piece::Kind::markdown)
                m_replaced = std::move(m_blocks[size_t(i)]->doc);
        } else {
            block->idealWidth = m_maxTextWidth;
        }
        blocks.push_back(std::move(block));
    }
    const bool changed = firstChanged < blocks.size() || blocks.size() != m_blocks.size();
    // The piece before the first change may have drawn its code box's end for a piece that now
    // goes on.
    const size_t edge = std::min(firstChanged, blocks.size());
    const auto joinAt = [](const std::vector<std::unique_ptr<Block>>& list, size_t i) {
        return i < list.size() ? std::optional(list[i]->piece.join) : std::nullopt;
    };
    const bool edgeRedrawn = changed && edge > 0 && joinAt(blocks, edge) != joinAt(m_blocks, edge);
    if (edgeRedrawn) {
        blocks[edge - 1]->painted = QPixmap();
        m_replaced.reset();
    }
    m_firstRedrawn = !changed ? blocks.size() : edgeRedrawn ? edge - 1 : edge;
    m_blocks = std::move(blocks);
    m_pieces = std::move(next);
    m_parsed = m_markdown;
    m_blockStarts.clear();
    if (!changed)
        return;
    // A selection in pieces that changed may no longer exist.
    auto* self = const_cast<MarkdownView*>(this);
    const size_t kept = std::min(firstChanged, m_blocks.size());
    if (keptSelection) {
        self->m_anchor = positionAt(keptSelection->first);
        self->m_cursor = positionAt(keptSelection->second);
    } else if (std::max(m_anchor.block, m_cursor.block) >= int(kept)) {
        self->m_anchor = self->m_cursor = Position{};
    }
    m_layoutWidth = -1;
}

std::optional<MarkdownView::LinesCut> MarkdownView::cutFinishedLines(QList<Piece>& next) const {
    // The growing end of a streamed paragraph, as the last frame laid it out, after the same pieces.
    if (!m_streaming || m_blocks.empty() || next.size() != qsizetype(m_blocks.size()))
        return std::nullopt;
    const Block& before = *m_blocks.back();
    const Piece& growing = next.constLast();
    if (!before.doc || before.piece.kind != Piece::Kind::markdown || before.piece.start != growing.start ||
        growing.length <= before.piece.length || before.width != laidOutWidth())
        return std::nullopt;
    const QTextDocument& laidOut = *before.doc;
    if (laidOut.blockCount() != 1 || !laidOut.rootFrame()->childFrames().isEmpty())
        return std::nullopt;
    const QTextBlock paragraph = laidOut.begin();
    const QTextBlockFormat format = paragraph.blockFormat();
    if (paragraph.textList() || format.headingLevel() > 0 || MarkdownDocument::isCode(format) ||
        MarkdownDocument::quoteLevel(format) > 0)
        return std::nullopt;
    // A line above the last is final once the word after it is whole: the text grows only at its
    // end. The cut falls at the start of the last line it may (not inside a link's text, say).
    // A growing end of one line is left as it is.
    const QTextLayout* layout = paragraph.layout();
    if (layout->lineCount() < 2 || (growing.start == m_uncut && layout->lineCount() <= m_uncutLines))
        return std::nullopt;
    const QString text = paragraph.text();
    const QStringView source = QStringView(m_markdown).mid(growing.start, before.piece.length);
    std::optional<std::pair<Piece, Piece>> cut;
    int at = 0;
    for (int line = layout->lineCount() - 1; line > 0 && !cut; --line) {
        const QTextLine wrapped = layout->lineAt(line);
        at = wrapped.textStart();
        if (at <= 0 || text.at(at - 1) != QLatin1Char(' '))
            continue;
        // The last line's first word must be whole: a later hyphen in it could pull a part of it
        // up onto the line before.
        if (line + 1 == layout->lineCount()) {
            const qsizetype space = text.indexOf(QLatin1Char(' '), at);
            if (space < 0 || space + 1 >= at + wrapped.textLength())
                continue;
        }
        const qsizetype offset = afterSpaces(source, QStringView(text).left(at).count(QLatin1Char(' ')));
        if (offset > 0)
            cut = MarkdownBlocks::cutInLine(m_markdown, growing, growing.start + offset);
    }
    if (!cut)
        return std::nullopt;
    // The cut holds when the lines above it render as they did: the same text in the same formats
    // (which needs no layout).
    auto head = std::make_unique<MarkdownDocument>(m_images.data());
    head->setBlock(cut->first.render);
    QStringView shown = QStringView(text).left(at);
    while (!shown.isEmpty() && shown.back() == QLatin1Char(' '))
        shown.chop(1);
    const QTextBlock headParagraph = head->begin();
    const int differs = firstDifference(paragraph, headParagraph);
    if (head->blockCount() != 1 || headParagraph.blockFormat() != format || headParagraph.text() != shown ||
        (differs >= 0 && differs < shown.size())) {
        m_uncut = growing.start;
        m_uncutLines = layout->lineCount();
        return std::nullopt;
    }
    next.removeLast();
    next.append(std::move(cut->first));
    next.append(std::move(cut->second));
    return LinesCut{at, int(shown.size())};
}

QString MarkdownView::textOf(const Block& block) const {
    if (block.doc && block.piece.kind == Piece::Kind::markdown)
        return block.clipLength >= 0 ? block.doc->toPlainText().left(block.clipLength) : block.doc->toPlainText();
    QString text = m_parsed.mid(block.piece.start, block.piece.length);
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text;
}

int MarkdownView::lengthOf(const Block& block) const {
    if (block.doc)
        return block.clipLength >= 0 ? block.clipLength : block.doc->characterCount() - 1;
    const qsizetype length = block.piece.length;
    const bool newline = length > 0 && m_parsed.at(block.piece.start + length - 1) == QLatin1Char('\n');
    return int(length - (newline ? 1 : 0));
}

MarkdownDocument* MarkdownView::documentOf(const Block& block) const {
    if (!block.doc)
        realize(const_cast<Block&>(block));
    return block.doc.get();
}

std::unique_ptr<MarkdownDocument> MarkdownView::ownDocument(const Block& block) const {
    auto doc = std::make_unique<MarkdownDocument>(m_images.data());
    doc->setBlock(block.piece.render, block.piece.columnShares, block.piece.dropFirstRow);
    doc->setTextWidth(block.width > 0 ? block.width : m_maxTextWidth);
    return doc;
}

void MarkdownView::unclip(Block& block) const {
    block.doc = block.own ? std::move(block.own) : ownDocument(block);
    block.clipAt = block.clipLength = -1;
    block.painted = QPixmap();
}

bool MarkdownView::realize(Block& block) const {
    if (block.doc)
        return false;
    block.doc = std::make_unique<MarkdownDocument>(m_images.data());
    block.doc->setPlain(textOf(block));
    const int width = block.width > 0 ? block.width : m_maxTextWidth;
    block.doc->setTextWidth(width);
    block.width = width;
    const int height = int(std::ceil(block.doc->size().height()));
    return std::exchange(block.height, height) != height;
}

int MarkdownView::estimatedHeight(int width) const {
    // About a line per 8 pixels of width, 22 pixels a line.
    const int perLine = std::max(10, width / 8);
    int lines = 0;
    for (const QStringView line : QStringView(m_markdown).split(QLatin1Char('\n')))
        lines += 1 + int(line.size()) / perLine;
    return lines * 22;
}

int MarkdownView::estimatedHeight(const Block& block, int width) const {
    static const QFontMetricsF metrics(MarkdownDocument::bodyFont());
    const int perLine = std::max(1, int(width / std::max(1.0, metrics.averageCharWidth())));
    qsizetype lines = 0;
    for (const QStringView line :
         QStringView(m_parsed).mid(block.piece.start, lengthOf(block)).split(QLatin1Char('\n')))
        lines += 1 + line.size() / perLine;
    return int(std::ceil(qreal(lines) * metrics.lineSpacing()));
}

void MarkdownView::setGround(const QColor& ground) {
    if (ground == m_ground)
        return;
    m_ground = ground;
    setAttribute(Qt::WA_OpaquePaintEvent, ground.isValid() && ground.alpha() == 255);
    update();
}

void MarkdownView::setMaximumTextWidth(int width) {
    width = std::max(width, 40);
    if (width == m_maxTextWidth)
        return;
    m_maxTextWidth = width;
    rejoinAt(laidOutWidth());
    for (auto& block : m_blocks) {
        if (!block->doc)
            continue;
        block->width = width;
        // Lines kept from a growing end wrap anew at another width: the piece lays out its own.
        if (block->clipAt >= 0)
            unclip(*block);
        block->doc->setTextWidth(width);
        block->painted = QPixmap();
        if (block->piece.kind == Piece::Kind::markdown)
            block->idealWidth = int(std::ceil(block->doc->idealWidth()));
    }
    m_layoutWidth = -1;
    updateGeometry();
}

const QTextDocument* MarkdownView::blockDocument(int index) const {
    parse();
    if (index < 0 || index >= blockCount())
        return nullptr;
    Block& block = *m_blocks[size_t(index)];
    if (block.clipAt < 0)
        return documentOf(block);
    if (!block.own) {
        block.own = ownDocument(block);
        // Laid out now, as the view's own documents are.
        block.own->size();
    }
    return block.own.get();
}

bool MarkdownView::isPlainBlock(int index) const {
    parse();
    return index >= 0 && index < blockCount() && m_blocks[size_t(index)]->piece.kind == Piece::Kind::plain;
}

int MarkdownView::spacingBefore(size_t index) const {
    if (index == 0)
        return 0;
    switch (m_blocks[index]->piece.join) {
    case Piece::Join::block:
        return blockSpacing;
    case Piece::Join::code:
    case Piece::Join::text:
        return 0;
    case Piece::Join::table:
        // The two stretches' rules meet on one line.
        return -1;
    }
    return blockSpacing;
}

bool MarkdownView::wrappedElsewhere(int width) const {
    return std::any_of(m_blocks.cbegin(), m_blocks.cend(),
                       [width](const auto& block) { return block->wrapWidth != 0 && block->wrapWidth != width; });
}

void MarkdownView::rejoinAt(int width) const {
    if (m_streaming || m_pending || !wrappedElsewhere(width))
        return;
    m_rejoin = m_pending = true;
    parse();
    m_replaced.reset();
}

void MarkdownView::layoutBlocks(int width) const {
    width = std::max(1, width);
    if (width == m_layoutWidth)
        return;
    rejoinAt(width);
    int y = 0;
    for (size_t i = 0; i < m_blocks.size(); ++i) {
        Block& block = *m_blocks[i];
        if (block.doc) {
            if (block.width != width) {
                block.width = width;
                if (block.clipAt >= 0)
                    unclip(block);
                block.doc->setTextWidth(width);
                m_charactersLaidOut += block.piece.render.size();
                block.painted = QPixmap();
            }
            // A stretch of text that the next one goes on from ends where its next line would
            // start, as the lines of one paragraph follow each other.
            const bool goesOn = i + 1 < m_blocks.size() && m_blocks[i + 1]->piece.join == Piece::Join::text;
            if (block.clipAt >= 0)
                block.height = lineTopAt(*block.doc, block.clipAt);
            else if (goesOn && block.piece.kind == Piece::Kind::markdown)
                block.height = nextLineTop(*block.doc);
            else
                block.height = int(std::ceil(block.doc->size().height()));
        } else if (block.width != width || block.height == 0) {
            block.width = width;
            block.height = estimatedHeight(block, width);
        }
        y += spacingBefore(i);
        block.y = y;
        y += block.height;
    }
    m_height = y;
    m_layoutWidth = m_lastLayoutWidth = width;
}

int MarkdownView::laidOutWidth() const {
    return std::min(width(), m_maxTextWidth);
}

int MarkdownView::heightForWidth(int width) const {
    if (m_pending && !m_everParsed)
        return estimatedHeight(std::min(width, m_maxTextWidth));
    layoutBlocks(std::min(width, m_maxTextWidth));
    return m_height;
}

int MarkdownView::askedWidth() const {
    int ideal = 0;
    for (const auto& block : m_blocks)
        ideal = std::max(ideal, block->idealWidth);
    // Code boxes reach past their text by their padding.
    return std::min(ideal + 2 * codeBoxPadding, m_maxTextWidth);
}

QSize MarkdownView::sizeHint() const {
    if (m_pending && !m_everParsed)
        return {m_maxTextWidth, estimatedHeight(m_maxTextWidth)};
    const int ideal = askedWidth();
    // The height at the width the text is laid out at, once it is (a new text's pieces are laid
    // out at the last width): laying every piece out at another width only to answer would lay
    // them out again, and drop their pictures, at the next paint.
    return {ideal, heightForWidth(m_lastLayoutWidth > 0 ? m_lastLayoutWidth : ideal)};
}

QSize MarkdownView::minimumSizeHint() const {
    return {0, 0};
}

void MarkdownView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutBlocks(laidOutWidth());
    // The text wraps anew at another width.
    if (event->oldSize().width() != width())
        update();
}

void MarkdownView::setStreaming(bool streaming) {
    if (std::exchange(m_streaming, streaming) == streaming)
        return;
    QAccessible::State busy;
    busy.busy = true;
    QAccessibleStateChangeEvent stateChange(this, busy);
    QAccessible::updateAccessibility(&stateChange);
    if (!streaming) {
        QAccessibleEvent finished(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&finished);
        // Stretches cut where the paragraph wrapped before the width changed show whole.
        if (m_everParsed && wrappedElsewhere(laidOutWidth())) {
            m_rejoin = m_pending = true;
            scheduleFrame();
        }
    }
}

void MarkdownView::onImageSettled(const QUrl& url) {
    bool touched = false;
    for (size_t i = 0; i < m_blocks.size(); ++i) {
        const auto& block = m_blocks[i];
        if (block->piece.kind != Piece::Kind::markdown || !block->doc->imageUrls().contains(url))
            continue;
        // A picture's new size wraps the piece anew: the stretch after it no longer starts where
        // it wraps, and the text is cut afresh once it is finished.
        if (block->clipAt >= 0)
            unclip(*block);
        if (i + 1 < m_blocks.size() && m_blocks[i + 1]->wrapWidth != 0)
            m_blocks[i + 1]->wrapWidth = -1;
        block->doc->refreshImage(url);
        block->painted = QPixmap();
        block->doc->setTextWidth(m_maxTextWidth);
        block->idealWidth = int(std::ceil(block->doc->idealWidth()));
        block->width = m_maxTextWidth;
        touched = true;
    }
    if (!touched)
        return;
    m_layoutWidth = -1;
    updateGeometry();
    update();
}
