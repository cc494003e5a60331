#include "widgets/markdown/markdown_view.h"

#include <algorithm>
#include <cmath>

#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFrame>
#include <QTextTable>

#include "core/theme/app_colors.h"
#include "widgets/markdown/markdown_view_block.h"

// The view's painting: each piece in sight from its kept picture or drawn straight, with its code
// box, quote bar and selection.

namespace {

using MarkdownBlocks::Piece;
using namespace MarkdownViewLayout;

constexpr int quoteBarWidth = 3;
// A code box that goes on in the next or previous piece reaches past this one's edge by this
// much, so that its rounded corners fall outside (and are clipped).
constexpr int codeBoxReach = 40;

bool isCode(const QTextBlock& block) {
    return MarkdownDocument::isCode(block.blockFormat());
}

int quoteLevel(const QTextBlock& block) {
    return MarkdownDocument::quoteLevel(block.blockFormat());
}

// A table's rules, a pixel wide on whole pixels: along the top and the left of every cell, and
// along the table's bottom and right edge.
void drawTableRules(QPainter& painter, QAbstractTextDocumentLayout* layout, const QTextTable& table) {
    const int rows = table.rows();
    const int columns = table.columns();
    if (rows == 0 || columns == 0)
        return;
    // Where a cell starts: its text less the padding (and the text's own margins).
    const auto cellCorner = [&](int row, int column) {
        const QTextBlock text = table.cellAt(row, column).firstCursorPosition().block();
        const QTextBlockFormat format = text.blockFormat();
        const QPointF at = layout->blockBoundingRect(text).topLeft();
        const qreal inset = MarkdownDocument::tableCellPadding;
        return QPointF(at.x() - inset - format.leftMargin(), at.y() - inset - format.topMargin());
    };
    // The table's size; its bounding rect's corner is its first cell's text, not its own corner.
    const QSizeF size = layout->frameBoundingRect(const_cast<QTextTable*>(&table)).size();
    const QPointF corner = cellCorner(0, 0);
    const qreal left = std::round(corner.x());
    const qreal right = std::round(corner.x() + size.width()) - 1;
    const qreal top = std::round(corner.y());
    const qreal bottom = std::round(corner.y() + size.height()) - 1;
    const QColor rule = AppColors::border();
    for (int row = 0; row < rows; ++row) {
        const qreal y = row == 0 ? top : std::round(cellCorner(row, 0).y());
        painter.fillRect(QRectF(left, y, right + 1 - left, 1), rule);
    }
    painter.fillRect(QRectF(left, bottom, right + 1 - left, 1), rule);
    for (int column = 0; column < columns; ++column) {
        const qreal x = column == 0 ? left : std::round(cellCorner(0, column).x());
        painter.fillRect(QRectF(x, top, 1, bottom + 1 - top), rule);
    }
    painter.fillRect(QRectF(right, top, 1, bottom + 1 - top), rule);
}

} // namespace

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
        const bool selected = hasSelection && index >= from.block && index <= to.block;
        const Piece::Join below =
            size_t(index) + 1 < m_blocks.size() ? m_blocks[size_t(index) + 1]->piece.join : Piece::Join::block;
        const bool codeAbove = block.piece.join == Piece::Join::code;
        const bool codeBelow = below == Piece::Join::code;
        // The piece's band: its text and the spacing either side, where its code box reaches; a
        // stretch of text meets the next without spacing.
        const int bandTop = codeAbove || block.piece.join == Piece::Join::text ? 0 : -blockSpacing;
        const int bandBottom = codeBelow || below == Piece::Join::text ? block.height : block.height + blockSpacing;
        // A piece the paint does not reach is neither pictured nor drawn: lines just cut off a
        // growing end are on screen already.
        if (!event->region().intersects(QRect(0, block.y + bandTop, width(), bandBottom - bandTop)))
            continue;
        // Plain text is laid out only once it is seen.
        resized = realize(block) || resized;
        // The growing end of a streamed reply changes at every frame: drawn straight, not kept.
        const bool growing = m_streaming && size_t(index) + 1 == m_blocks.size();
        if (!selected && !growing && block.painted.isNull() && block.height > 0) {
            // On a plain ground, a piece that draws nothing around its text is pictured as its
            // lines on that ground: its text then looks as it did drawn straight while it grew
            // (text drawn on a transparent picture blends a shade apart), and the picture is
            // copied, not blended.
            const bool onGround = m_ground.isValid() && m_ground.alpha() == 255 && !drawsAroundText(*block.doc);
            const int top = onGround ? 0 : bandTop;
            const int bottom = onGround ? block.height : bandBottom;
            const qreal ratio = devicePixelRatioF();
            QPixmap picture(QSize(qRound(width() * ratio), qRound((bottom - top) * ratio)));
            picture.setDevicePixelRatio(ratio);
            picture.fill(onGround ? m_ground : QColor(Qt::transparent));
            QPainter onPicture(&picture);
            onPicture.setRenderHint(QPainter::Antialiasing);
            onPicture.translate(0, -top);
            paintBlock(onPicture, block, QRectF(0, top, width(), bottom - top), codeAbove, codeBelow, nullptr);
            onPicture.end();
            block.painted = picture;
            block.paintedTop = top;
        }
        if (!selected && !block.painted.isNull()) {
            painter.drawPixmap(QPointF(0, block.y + block.paintedTop), block.painted);
            continue;
        }
        QAbstractTextDocumentLayout::Selection selection;
        if (selected) {
            QTextCursor cursor(block.doc.get());
            cursor.setPosition(index == from.block ? from.offset : 0);
            cursor.setPosition(index == to.block ? to.offset : lengthOf(block), QTextCursor::KeepAnchor);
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
        for (QTextFrame* frame : block.doc->rootFrame()->childFrames()) {
            if (const auto* table = qobject_cast<const QTextTable*>(frame))
                drawTableRules(painter, layout, *table);
        }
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
