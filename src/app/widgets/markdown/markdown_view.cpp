#include "widgets/markdown/markdown_view.h"

#include <algorithm>
#include <cmath>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextLayout>

#include "core/theme/app_colors.h"
#include "widgets/markdown/markdown_blocks.h"
#include "widgets/markdown/markdown_document.h"
#include "widgets/markdown/markdown_image_loader.h"

namespace {

constexpr int blockSpacing = 10;
constexpr int codeBoxPadding = 8;
constexpr int quoteBarWidth = 3;

bool isCode(const QTextBlock& block) {
    const QTextBlockFormat format = block.blockFormat();
    return format.hasProperty(QTextFormat::BlockCodeLanguage) || format.hasProperty(QTextFormat::BlockCodeFence);
}

int quoteLevel(const QTextBlock& block) {
    return block.blockFormat().property(QTextFormat::BlockQuoteLevel).toInt();
}

} // namespace

struct MarkdownView::Block {
    QString source;
    std::unique_ptr<MarkdownDocument> doc;
    int idealWidth = 0;
    int width = -1; // the width the document is laid out at
    int y = 0;
    int height = 0;
};

MarkdownView::MarkdownView(MarkdownImageLoader* images, QWidget* parent)
    : QWidget(parent)
    , m_images(images) {
    setFocusPolicy(Qt::ClickFocus);
    setMouseTracking(true);
    setCursor(Qt::IBeamCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    if (m_images)
        connect(m_images, &MarkdownImageLoader::settled, this, &MarkdownView::onImageSettled);
}

MarkdownView::~MarkdownView() = default;

void MarkdownView::setMarkdown(const QString& markdown) {
    if (markdown == m_markdown)
        return;
    m_markdown = markdown;
    m_pending = true;
    // In sight, the new text shows in the same frame; out of sight it waits for its first paint.
    if (isVisible() && !visibleRegion().isEmpty())
        parse();
    m_layoutWidth = -1;
    updateGeometry();
    update();
}

void MarkdownView::parse() const {
    if (!m_pending)
        return;
    m_pending = false;
    const QStringList sources = MarkdownBlocks::split(m_markdown);
    bool changed = m_blocks.size() != size_t(sources.size());
    for (qsizetype i = 0; i < sources.size(); ++i) {
        if (size_t(i) < m_blocks.size() && m_blocks[size_t(i)]->source == sources.at(i))
            continue;
        if (size_t(i) >= m_blocks.size()) {
            auto block = std::make_unique<Block>();
            block->doc = std::make_unique<MarkdownDocument>(m_images.data());
            m_blocks.push_back(std::move(block));
        }
        Block& block = *m_blocks[size_t(i)];
        block.source = sources.at(i);
        block.doc->setBlock(MarkdownBlocks::withHardBreaks(block.source));
        block.doc->setTextWidth(m_maxTextWidth);
        block.idealWidth = int(std::ceil(block.doc->idealWidth()));
        block.width = m_maxTextWidth;
        changed = true;
    }
    m_blocks.resize(size_t(sources.size()));
    if (!changed)
        return;
    // A selection in blocks that changed may no longer exist.
    auto* self = const_cast<MarkdownView*>(this);
    self->m_anchor = self->m_cursor = Position{};
    m_layoutWidth = -1;
}

int MarkdownView::estimatedHeight(int width) const {
    // About a line per 8 pixels of width, 22 pixels a line.
    const int perLine = std::max(10, width / 8);
    int lines = 0;
    for (const QStringView line : QStringView(m_markdown).split(QLatin1Char('\n')))
        lines += 1 + int(line.size()) / perLine;
    return lines * 22;
}

void MarkdownView::setMaximumTextWidth(int width) {
    width = std::max(width, 40);
    if (width == m_maxTextWidth)
        return;
    m_maxTextWidth = width;
    for (auto& block : m_blocks) {
        block->doc->setTextWidth(width);
        block->idealWidth = int(std::ceil(block->doc->idealWidth()));
        block->width = width;
    }
    m_layoutWidth = -1;
    updateGeometry();
}

const QTextDocument* MarkdownView::blockDocument(int index) const {
    parse();
    return index >= 0 && index < blockCount() ? m_blocks[size_t(index)]->doc.get() : nullptr;
}

void MarkdownView::layoutBlocks(int width) const {
    width = std::max(1, width);
    if (width == m_layoutWidth)
        return;
    int y = 0;
    for (const auto& block : m_blocks) {
        if (block->width != width) {
            block->doc->setTextWidth(width);
            block->width = width;
        }
        block->y = y;
        block->height = int(std::ceil(block->doc->size().height()));
        y += block->height + blockSpacing;
    }
    m_height = m_blocks.empty() ? 0 : y - blockSpacing;
    m_layoutWidth = width;
}

int MarkdownView::laidOutWidth() const {
    return std::min(width(), m_maxTextWidth);
}

int MarkdownView::heightForWidth(int width) const {
    if (m_pending)
        return estimatedHeight(std::min(width, m_maxTextWidth));
    layoutBlocks(std::min(width, m_maxTextWidth));
    return m_height;
}

QSize MarkdownView::sizeHint() const {
    if (m_pending)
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
}

void MarkdownView::paintEvent(QPaintEvent* event) {
    if (m_pending) {
        parse();
        // Now the real size is known: lay out again and paint then.
        updateGeometry();
        update();
        return;
    }
    layoutBlocks(laidOutWidth());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect visible = event->rect();
    const Position from = std::min(m_anchor, m_cursor);
    const Position to = std::max(m_anchor, m_cursor);
    const bool hasSelection = from.valid() && from < to;

    for (int index = 0; index < blockCount(); ++index) {
        const Block& block = *m_blocks[size_t(index)];
        if (block.y > visible.bottom() || block.y + block.height < visible.top())
            continue;
        painter.save();
        painter.translate(0, block.y);
        QAbstractTextDocumentLayout* layout = block.doc->documentLayout();

        // Code in dark boxes with a thin border, quotes behind a red bar.
        QRectF codeBox;
        auto flushCode = [&] {
            if (codeBox.isNull())
                return;
            painter.setPen(QPen(AppColors::border(), 1));
            painter.setBrush(AppColors::surface());
            painter.drawRoundedRect(codeBox.adjusted(0.5, -codeBoxPadding + 0.5, -0.5, codeBoxPadding - 0.5), 8, 8);
            codeBox = QRectF();
        };
        for (QTextBlock text = block.doc->begin(); text.isValid(); text = text.next()) {
            const QRectF rect = layout->blockBoundingRect(text);
            if (isCode(text)) {
                const QRectF row(0, rect.top(), laidOutWidth(), rect.height());
                codeBox = codeBox.isNull() ? row : codeBox.united(row);
                continue;
            }
            flushCode();
            if (const int level = quoteLevel(text); level > 0) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(AppColors::primary());
                for (int i = 0; i < level; ++i)
                    painter.drawRect(QRectF(i * 14, rect.top(), quoteBarWidth, rect.height()));
            }
        }
        flushCode();

        QAbstractTextDocumentLayout::PaintContext context;
        context.palette = palette();
        context.palette.setColor(QPalette::Text, AppColors::textPrimary());
        context.clip = QRectF(visible.translated(0, -block.y));
        if (hasSelection && index >= from.block && index <= to.block) {
            QTextCursor cursor(block.doc.get());
            cursor.setPosition(index == from.block ? from.offset : 0);
            cursor.setPosition(index == to.block ? to.offset : block.doc->characterCount() - 1,
                               QTextCursor::KeepAnchor);
            QAbstractTextDocumentLayout::Selection selection;
            selection.cursor = cursor;
            QColor tint = AppColors::primary();
            tint.setAlphaF(0.35);
            selection.format.setBackground(tint);
            context.selections.append(selection);
        }
        layout->draw(&painter, context);
        painter.restore();
    }
}

MarkdownView::Position MarkdownView::hitTest(const QPoint& point) const {
    parse();
    layoutBlocks(laidOutWidth());
    if (m_blocks.empty())
        return {};
    int index = 0;
    while (index + 1 < blockCount() && point.y() >= m_blocks[size_t(index) + 1]->y)
        ++index;
    const Block& block = *m_blocks[size_t(index)];
    const QPointF local(point.x(), std::clamp(point.y() - block.y, 0, std::max(0, block.height - 1)));
    int offset = block.doc->documentLayout()->hitTest(local, Qt::FuzzyHit);
    if (point.y() >= block.y + block.height)
        offset = block.doc->characterCount() - 1;
    return {index, std::max(0, offset)};
}

QString MarkdownView::anchorAt(const QPoint& point) const {
    parse();
    layoutBlocks(laidOutWidth());
    for (const auto& block : m_blocks) {
        if (point.y() >= block->y && point.y() < block->y + block->height)
            return block->doc->documentLayout()->anchorAt(QPointF(point.x(), point.y() - block->y));
    }
    return {};
}

QRect MarkdownView::linkRect(const QString& href) const {
    parse();
    layoutBlocks(laidOutWidth());
    for (const auto& block : m_blocks) {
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
    QStringList parts;
    for (const auto& block : m_blocks)
        parts << block->doc->toPlainText();
    return parts.join(QStringLiteral("\n\n"));
}

QString MarkdownView::selectedText() const {
    const Position from = std::min(m_anchor, m_cursor);
    const Position to = std::max(m_anchor, m_cursor);
    if (!from.valid() || !(from < to))
        return {};
    QStringList parts;
    for (int index = from.block; index <= to.block && index < blockCount(); ++index) {
        const MarkdownDocument* doc = m_blocks[size_t(index)]->doc.get();
        QTextCursor cursor(const_cast<MarkdownDocument*>(doc));
        cursor.setPosition(index == from.block ? from.offset : 0);
        cursor.setPosition(index == to.block ? to.offset : doc->characterCount() - 1, QTextCursor::KeepAnchor);
        parts << cursor.selection().toPlainText();
    }
    return parts.join(QStringLiteral("\n\n"));
}

void MarkdownView::selectAll() {
    parse();
    if (m_blocks.empty())
        return;
    m_anchor = {0, 0};
    m_cursor = {blockCount() - 1, m_blocks.back()->doc->characterCount() - 1};
    update();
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
    QTextCursor cursor(m_blocks[size_t(at.block)]->doc.get());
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
        if (!block->doc->imageUrls().contains(url))
            continue;
        block->doc->refreshImage(url);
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
