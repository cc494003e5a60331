#include "widgets/markdown/markdown_view.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QResizeEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextLayout>

#include "core/theme/app_colors.h"
#include "widgets/markdown/markdown_accessible.h"
#include "widgets/markdown/markdown_document.h"
#include "widgets/markdown/markdown_image_loader.h"

namespace {

using MarkdownBlocks::Piece;

constexpr int blockSpacing = 10;
constexpr int codeBoxPadding = 8;
constexpr int quoteBarWidth = 3;
// A code box that goes on in the next or previous piece reaches past this one's edge by this
// much, so that its rounded corners fall outside (and are clipped).
constexpr int codeBoxReach = 40;
constexpr int codeBoxRadius = 8;
constexpr std::chrono::milliseconds frameInterval{16};

bool isCode(const QTextBlock& block) {
    const QTextBlockFormat format = block.blockFormat();
    return format.hasProperty(QTextFormat::BlockCodeLanguage) || format.hasProperty(QTextFormat::BlockCodeFence);
}

int quoteLevel(const QTextBlock& block) {
    return block.blockFormat().property(QTextFormat::BlockQuoteLevel).toInt();
}

bool samePiece(const Piece& a, QStringView aText, const Piece& b, QStringView bText) {
    if (a.kind != b.kind)
        return false;
    if (a.kind == Piece::Kind::markdown)
        return a == b;
    return a.start == b.start && a.length == b.length && a.join == b.join && a.joint == b.joint &&
           aText.mid(a.start, a.length) == bText.mid(b.start, b.length);
}

// Where in a block its text or character formats first differ from another's; -1 when the two are
// the same.
int firstDifference(const QTextBlock& a, const QTextBlock& b) {
    const QString at = a.text();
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
    QTextBlock::iterator y = b.begin();
    for (; !x.atEnd() && !y.atEnd(); ++x, ++y) {
        const QTextFragment fx = x.fragment();
        const QTextFragment fy = y.fragment();
        const int start = fx.position() - a.position();
        if (differs >= 0 && start >= differs)
            break;
        if (fx.charFormat() != fy.charFormat())
            return start;
        if (fx.length() != fy.length()) {
            const int end = start + std::min(fx.length(), fy.length());
            differs = differs < 0 ? end : std::min(differs, end);
        }
    }
    if (differs < 0 && x.atEnd() != y.atEnd())
        differs = common;
    return differs;
}

// How far down a document paints as another one does, in its coordinates: the blocks and the
// lines above that are the same text in the same formats at the same places. A line is kept only
// when it ends two characters before the first difference: a word growing at a line's end may
// move to the next line, and a break depends on the character after it.
qreal samePaintAbove(const QTextDocument& before, const QTextDocument& after) {
    QAbstractTextDocumentLayout* beforeLayout = before.documentLayout();
    QAbstractTextDocumentLayout* afterLayout = after.documentLayout();
    qreal same = 0;
    QTextBlock a = before.begin();
    QTextBlock b = after.begin();
    for (; a.isValid() && b.isValid(); a = a.next(), b = b.next()) {
        const QRectF ra = beforeLayout->blockBoundingRect(a);
        const QRectF rb = afterLayout->blockBoundingRect(b);
        if (a.blockFormat() != b.blockFormat() || a.position() != b.position() || ra.topLeft() != rb.topLeft())
            return same;
        const int differs = firstDifference(a, b);
        if (differs < 0 && ra == rb) {
            same = rb.bottom();
            continue;
        }
        const QTextLayout* la = a.layout();
        const QTextLayout* lb = b.layout();
        same = rb.top();
        for (int i = 0; i < la->lineCount() && i < lb->lineCount(); ++i) {
            const QTextLine x = la->lineAt(i);
            const QTextLine y = lb->lineAt(i);
            if (differs >= 0 && y.textStart() + y.textLength() + 2 > differs)
                break;
            if (x.textStart() != y.textStart() || x.textLength() != y.textLength() || x.rect() != y.rect())
                break;
            same = rb.top() + y.rect().bottom();
        }
        return same;
    }
    return same;
}

} // namespace

struct MarkdownView::Block {
    Piece piece;
    // Plain pieces get theirs when first seen.
    std::unique_ptr<MarkdownDocument> doc;
    int idealWidth = 0;
    int width = -1; // the width the document (or the estimate) is laid out at
    int y = 0;
    int height = 0;
    // The piece as last painted, while it is in or near sight: scrolling and the growing end's
    // frames blit it instead of drawing its text again.
    QPixmap painted;
};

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
    layoutBlocks(laidOutWidth());
    // Only a new size reaches the bubble and the list; the paint covers what changed.
    if (sizeHint() != hintBefore)
        updateGeometry();
    // A piece that grew at its end paints anew only below what it still paints the same.
    int same = 0;
    if (m_replaced && m_firstRedrawn < m_blocks.size()) {
        const Block& now = *m_blocks[m_firstRedrawn];
        if (now.doc && now.doc->textWidth() == m_replaced->textWidth())
            // Less a box's padding and rounded end, which the old text's last line had under it.
            same = int(std::floor(samePaintAbove(*m_replaced, *now.doc))) - codeBoxPadding - codeBoxRadius;
    }
    m_replaced.reset();
    if (m_firstRedrawn < m_blocks.size() || m_blocks.size() != blocksBefore) {
        int top = 0;
        if (m_firstRedrawn < m_blocks.size())
            top = m_blocks[m_firstRedrawn]->y + (same > 0 ? same : -blockSpacing);
        else if (!m_blocks.empty())
            top = m_blocks.back()->y + m_blocks.back()->height;
        update(QRect(0, top, width(), std::max(heightBefore, m_height) + blockSpacing - top));
    }
    Q_EMIT rendered();
}

void MarkdownView::parse() const {
    if (!m_pending)
        return;
    m_pending = false;
    m_everParsed = true;
    ++m_renders;
    QList<Piece> next = MarkdownBlocks::pieces(m_markdown, m_parsed, m_pieces);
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
        if (piece.kind == Piece::Kind::markdown) {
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
    if (std::max(m_anchor.block, m_cursor.block) >= int(kept))
        self->m_anchor = self->m_cursor = Position{};
    m_layoutWidth = -1;
}

QString MarkdownView::textOf(const Block& block) const {
    if (block.doc && block.piece.kind == Piece::Kind::markdown)
        return block.doc->toPlainText();
    QString text = m_parsed.mid(block.piece.start, block.piece.length);
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text;
}

int MarkdownView::lengthOf(const Block& block) const {
    if (block.doc)
        return block.doc->characterCount() - 1;
    const qsizetype length = block.piece.length;
    const bool newline = length > 0 && m_parsed.at(block.piece.start + length - 1) == QLatin1Char('\n');
    return int(length - (newline ? 1 : 0));
}

MarkdownDocument* MarkdownView::documentOf(const Block& block) const {
    if (!block.doc)
        realize(const_cast<Block&>(block));
    return block.doc.get();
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
    for (auto& block : m_blocks) {
        if (!block->doc)
            continue;
        block->doc->setTextWidth(width);
        block->width = width;
        block->painted = QPixmap();
        if (block->piece.kind == Piece::Kind::markdown)
            block->idealWidth = int(std::ceil(block->doc->idealWidth()));
    }
    m_layoutWidth = -1;
    updateGeometry();
}

const QTextDocument* MarkdownView::blockDocument(int index) const {
    parse();
    return index >= 0 && index < blockCount() ? documentOf(*m_blocks[size_t(index)]) : nullptr;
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
        // The two stretches meet with their borders on one line: a collapsed border sits inside
        // the table's edge, past its half-pixel.
        return -4;
    }
    return blockSpacing;
}

void MarkdownView::layoutBlocks(int width) const {
    width = std::max(1, width);
    if (width == m_layoutWidth)
        return;
    int y = 0;
    for (size_t i = 0; i < m_blocks.size(); ++i) {
        Block& block = *m_blocks[i];
        if (block.doc) {
            if (block.width != width) {
                block.doc->setTextWidth(width);
                block.width = width;
                block.painted = QPixmap();
            }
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
    m_layoutWidth = width;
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

QSize MarkdownView::sizeHint() const {
    if (m_pending && !m_everParsed)
        return {m_maxTextWidth, estimatedHeight(m_maxTextWidth)};
    int ideal = 0;
    for (const auto& block : m_blocks)
        ideal = std::max(ideal, block->idealWidth);
    // Code boxes reach past their text by their padding.
    ideal = std::min(ideal + 2 * codeBoxPadding, m_maxTextWidth);
    return {ideal, heightForWidth(ideal)};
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

void MarkdownView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QRect visible = event->rect();
    // An opaque view paints all it is asked to, even when it only parses now.
    if (m_ground.isValid())
        painter.fillRect(visible, m_ground);
    if (m_pending && !m_everParsed) {
        parse();
        // Now the real size is known: lay out again and paint then.
        updateGeometry();
        update();
        return;
    }
    layoutBlocks(laidOutWidth());
    painter.setRenderHint(QPainter::Antialiasing);
    const Position from = std::min(m_anchor, m_cursor);
    const Position to = std::max(m_anchor, m_cursor);
    const bool hasSelection = from.valid() && from < to;
    bool resized = false;

    // Pictures of pieces are kept for what is in sight and a screenful either side.
    const QRect seen = visibleRegion().boundingRect();
    const int keepTop = seen.top() - seen.height();
    const int keepBottom = seen.bottom() + seen.height();
    for (const auto& block : m_blocks) {
        if (!block->painted.isNull() && (block->y + block->height < keepTop || block->y > keepBottom ||
                                         block->painted.width() != qRound(width() * devicePixelRatioF())))
            block->painted = QPixmap();
    }

    const auto first = std::partition_point(m_blocks.begin(), m_blocks.end(), [&](const auto& block) {
        return block->y + block->height + blockSpacing < visible.top();
    });
    for (auto it = first; it != m_blocks.end() && (*it)->y - blockSpacing <= visible.bottom(); ++it) {
        const int index = int(it - m_blocks.begin());
        Block& block = **it;
        // Plain text is laid out only once it is seen.
        resized = realize(block) || resized;
        const bool selected = hasSelection && index >= from.block && index <= to.block;
        const bool codeAbove = block.piece.join == Piece::Join::code;
        const bool codeBelow =
            size_t(index) + 1 < m_blocks.size() && m_blocks[size_t(index) + 1]->piece.join == Piece::Join::code;
        // The piece's band: its text and the spacing either side, where its code box reaches.
        const int bandTop = codeAbove ? 0 : -blockSpacing;
        const int bandBottom = codeBelow ? block.height : block.height + blockSpacing;
        // The growing end of a streamed reply changes at every frame: drawn straight, not kept.
        const bool growing = m_streaming && size_t(index) + 1 == m_blocks.size();
        if (!selected && !growing && block.painted.isNull() && block.height > 0) {
            const qreal ratio = devicePixelRatioF();
            QPixmap picture(QSize(qRound(width() * ratio), qRound((bandBottom - bandTop) * ratio)));
            picture.setDevicePixelRatio(ratio);
            picture.fill(Qt::transparent);
            QPainter onPicture(&picture);
            onPicture.setRenderHint(QPainter::Antialiasing);
            onPicture.translate(0, -bandTop);
            paintBlock(onPicture, block, QRectF(0, bandTop, width(), bandBottom - bandTop), codeAbove, codeBelow,
                       nullptr);
            onPicture.end();
            block.painted = picture;
        }
        if (!selected && !block.painted.isNull()) {
            painter.drawPixmap(QPointF(0, block.y + bandTop), block.painted);
            continue;
        }
        QAbstractTextDocumentLayout::Selection selection;
        if (selected) {
            QTextCursor cursor(block.doc.get());
            cursor.setPosition(index == from.block ? from.offset : 0);
            cursor.setPosition(index == to.block ? to.offset : block.doc->characterCount() - 1,
                               QTextCursor::KeepAnchor);
            selection.cursor = cursor;
            QColor tint = AppColors::primary();
            tint.setAlphaF(0.35);
            selection.format.setBackground(tint);
        }
        painter.save();
        painter.translate(0, block.y);
        const QRectF clip =
            QRectF(visible.translated(0, -block.y)).intersected(QRectF(0, bandTop, width(), bandBottom - bandTop));
        paintBlock(painter, block, clip, codeAbove, codeBelow, selected ? &selection : nullptr);
        painter.restore();
    }
    if (resized) {
        // Seen plain text took other room than estimated.
        m_layoutWidth = -1;
        updateGeometry();
        update();
    }
}

void MarkdownView::paintBlock(QPainter& painter, const Block& block, const QRectF& clip, bool codeAbove, bool codeBelow,
                              const QAbstractTextDocumentLayout::Selection* selection) const {
    QAbstractTextDocumentLayout* layout = block.doc->documentLayout();
    painter.save();
    painter.setClipRect(clip, Qt::IntersectClip);
    if (block.piece.kind == Piece::Kind::markdown) {
        // Code in dark boxes with a thin border, quotes behind a red bar. A code block cut in
        // pieces is one box: each piece paints its part, clipped to its own band.
        QRectF codeBox;
        int boxes = 0;
        auto flushCode = [&](bool last) {
            if (codeBox.isNull())
                return;
            QRectF box = codeBox.adjusted(0.5, -codeBoxPadding + 0.5, -0.5, codeBoxPadding - 0.5);
            if (boxes++ == 0 && codeAbove)
                box.setTop(box.top() - codeBoxReach);
            if (last && codeBelow)
                box.setBottom(box.bottom() + codeBoxReach);
            painter.setPen(QPen(AppColors::border(), 1));
            painter.setBrush(AppColors::surface());
            painter.drawRoundedRect(box, codeBoxRadius, codeBoxRadius);
            codeBox = QRectF();
        };
        for (QTextBlock text = block.doc->begin(); text.isValid(); text = text.next()) {
            const QRectF rect = layout->blockBoundingRect(text);
            if (isCode(text)) {
                const QRectF row(0, rect.top(), laidOutWidth(), rect.height());
                codeBox = codeBox.isNull() ? row : codeBox.united(row);
                continue;
            }
            flushCode(false);
            if (const int level = quoteLevel(text); level > 0) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(AppColors::primary());
                for (int i = 0; i < level; ++i)
                    painter.drawRect(QRectF(i * 14, rect.top(), quoteBarWidth, rect.height()));
            }
        }
        flushCode(true);
    }
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = palette();
    context.palette.setColor(QPalette::Text, AppColors::textPrimary());
    context.clip = clip;
    if (selection)
        context.selections.append(*selection);
    layout->draw(&painter, context);
    painter.restore();
}

MarkdownView::Position MarkdownView::hitTest(const QPoint& point) const {
    parse();
    layoutBlocks(laidOutWidth());
    if (m_blocks.empty())
        return {};
    const auto after = std::partition_point(m_blocks.begin() + 1, m_blocks.end(),
                                            [&](const auto& block) { return point.y() >= block->y; });
    const int index = int(after - m_blocks.begin()) - 1;
    const Block& block = *m_blocks[size_t(index)];
    const QPointF local(point.x(), std::clamp(point.y() - block.y, 0, std::max(0, block.height - 1)));
    int offset = documentOf(block)->documentLayout()->hitTest(local, Qt::FuzzyHit);
    if (point.y() >= block.y + block.height)
        offset = lengthOf(block);
    return {index, std::max(0, offset)};
}

QString MarkdownView::anchorAt(const QPoint& point) const {
    parse();
    layoutBlocks(laidOutWidth());
    for (const auto& block : m_blocks) {
        if (block->piece.kind == Piece::Kind::markdown && point.y() >= block->y && point.y() < block->y + block->height)
            return block->doc->documentLayout()->anchorAt(QPointF(point.x(), point.y() - block->y));
    }
    return {};
}

QRect MarkdownView::linkRect(const QString& href) const {
    parse();
    layoutBlocks(laidOutWidth());
    for (const auto& block : m_blocks) {
        if (block->piece.kind != Piece::Kind::markdown)
            continue;
        for (QTextBlock text = block->doc->begin(); text.isValid(); text = text.next()) {
            for (auto it = text.begin(); !it.atEnd(); ++it) {
                const QTextFragment fragment = it.fragment();
                if (fragment.charFormat().anchorHref() != href)
                    continue;
                const QRectF blockRect = block->doc->documentLayout()->blockBoundingRect(text);
                const int position = fragment.position() - text.position();
                const QTextLine line = text.layout()->lineForTextPosition(position);
                if (!line.isValid())
                    continue;
                const qreal x1 = line.cursorToX(position);
                const qreal x2 = line.cursorToX(position + fragment.length());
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
    text.reserve(m_parsed.size() + 2 * qsizetype(m_blocks.size()));
    for (const auto& block : m_blocks) {
        text += block->piece.joint;
        text += textOf(*block);
    }
    return text;
}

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
    const auto after = std::upper_bound(starts.begin(), starts.end(), offset);
    const int index = std::max(0, int(after - starts.begin()) - 1);
    const int length = lengthOf(*m_blocks[size_t(index)]);
    const int within = offset - starts[size_t(index)];
    // In the gap between two pieces: the start of the next.
    if (within > length && size_t(index) + 1 < starts.size())
        return {index + 1, 0};
    return {index, std::clamp(within, 0, length)};
}

int MarkdownView::offsetOf(const Position& position) const {
    const std::vector<int>& starts = blockStarts();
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
    if (!from.valid() || !(from < to))
        return {};
    QString text;
    for (int index = from.block; index <= to.block && index < blockCount(); ++index) {
        const Block& block = *m_blocks[size_t(index)];
        const int start = index == from.block ? from.offset : 0;
        const int end = index == to.block ? to.offset : lengthOf(block);
        if (index > from.block)
            text += block.piece.joint;
        if (block.piece.kind == Piece::Kind::plain) {
            text += textOf(block).mid(start, end - start);
            continue;
        }
        QTextCursor cursor(block.doc.get());
        cursor.setPosition(start);
        cursor.setPosition(end, QTextCursor::KeepAnchor);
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
    }
}

void MarkdownView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    m_pressedLink = anchorAt(event->position().toPoint());
    if (!m_pressedLink.isEmpty())
        return;
    m_anchor = m_cursor = hitTest(event->position().toPoint());
    m_selecting = true;
    update();
}

void MarkdownView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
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
    const QString link = std::exchange(m_pressedLink, QString());
    if (anchorAt(event->position().toPoint()) == link)
        Q_EMIT linkActivated(QUrl(link));
}

void MarkdownView::mouseDoubleClickEvent(QMouseEvent* event) {
    // A double click selects the word under the pointer.
    const Position at = hitTest(event->position().toPoint());
    if (!at.valid())
        return;
    QTextCursor cursor(documentOf(*m_blocks[size_t(at.block)]));
    cursor.setPosition(at.offset);
    cursor.select(QTextCursor::WordUnderCursor);
    m_anchor = {at.block, cursor.selectionStart()};
    m_cursor = {at.block, cursor.selectionEnd()};
    update();
}

void MarkdownView::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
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

void MarkdownView::onImageSettled(const QUrl& url) {
    bool touched = false;
    for (auto& block : m_blocks) {
        if (block->piece.kind != Piece::Kind::markdown || !block->doc->imageUrls().contains(url))
            continue;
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
