/*
 * Turns one block of Markdown, or plain text, into a styled document for the view. setBlock
 * imports GitHub-flavoured Markdown and then applyStyle rewrites every fragment's font, size and
 * colour, strips Qt's table borders and trims the outer margins; a later stretch of a cut table
 * then gets its column shares and loses its repeated header row. While styling, each picture the
 * block names is recorded and asked of the image loader. The document's own image requests go
 * through loadResource to pictureFor, which gives the fetched picture, a pending box or a broken
 * box, and refreshImage swaps the box for the result once the loader settles.
 */
#include "widgets/markdown/markdown_document.h"

#include <vector>

#include <QFontDatabase>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>

#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/ui/icons.h"
#include "widgets/markdown/markdown_image_loader.h"

namespace {

constexpr int bodyPixels = 15;
// Indexed by heading level minus one, with the level clamped to 6: a level 2 heading gets 20
// pixels, levels 4 to 6 the body size.
constexpr int headingPixels[] = {24, 20, 17, 15, 15, 15};

// The rectangle is inset by half a pixel so the one-pixel antialiased border lies inside the image
// instead of being half cut off at its edges.
QImage box(const QString& glyph, int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(AppColors::border());
    painter.setBrush(AppColors::surface());
    painter.drawRoundedRect(QRectF(image.rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    const QPixmap icon = Icons::pixmap(glyph, IconStyle::regular, AppColors::textSecondary(), 32, 1.0);
    painter.drawPixmap((width - icon.width()) / 2, (height - icon.height()) / 2, icon);
    return image;
}

// Built once on first use and shared by every document, for a picture still on its way.
const QImage& pendingBox() {
    static const QImage image = box(QStringLiteral("image"), 160, 120);
    return image;
}

// Same size as the pending box, so a picture that fails or cannot be fetched does not change the
// layout.
const QImage& brokenBox() {
    static const QImage image = box(QStringLiteral("warning"), 160, 120);
    return image;
}

// Built once; code blocks and inline code both take its families and its 13-pixel size.
const QFont& monospace() {
    static const QFont font = [] {
        QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        f.setPixelSize(13);
        return f;
    }();
    return font;
}

} // namespace

// Undo is off so the import and the restyling edits keep no history.
MarkdownDocument::MarkdownDocument(MarkdownImageLoader* images, QObject* parent)
    : QTextDocument(parent)
    , m_images(images) {
    setDocumentMargin(0);
    setDefaultFont(bodyFont());
    setUndoRedoEnabled(false);
}

QFont MarkdownDocument::bodyFont() {
    QFont font(AppTheme::fontFamily());
    font.setPixelSize(bodyPixels);
    return font;
}

// Every call replaces the recorded picture addresses; applyStyle fills them again. Only the first
// table in the root frame is adjusted. For example, a stretch "| a | b |", "|---|---|", "| 1 | 2
// |" with dropFirstRow ends as the single row 1, 2.
void MarkdownDocument::setBlock(const QString& markdown, const QList<qreal>& columnShares, bool dropFirstRow) {
    m_imageUrls.clear();
    setMarkdown(markdown, MarkdownFeatures(MarkdownDialectGitHub | MarkdownNoHTML));
    applyStyle();
    // A block that is not a later table stretch needs no walk over its frames.
    if (columnShares.isEmpty() && !dropFirstRow)
        return;
    for (QTextFrame* frame : rootFrame()->childFrames()) {
        auto* table = qobject_cast<QTextTable*>(frame);
        if (!table)
            continue;
        // The stretches of one table line up: the same columns across the whole width.
        QTextTableFormat format = table->format();
        // The shares apply only with one share per column; a list of another length is ignored and
        // Qt sizes the columns itself.
        if (!columnShares.isEmpty() && columnShares.size() == table->columns()) {
            QList<QTextLength> widths;
            for (qreal share : columnShares)
                widths.append(QTextLength(QTextLength::PercentageLength, share));
            format.setColumnWidthConstraints(widths);
            format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
            format.setHeaderRowCount(0);
            table->setFormat(format);
        }
        // A table of one row keeps it, so a stretch never ends as an empty table.
        if (dropFirstRow && table->rows() > 1)
            table->removeRows(0, 1);
        break;
    }
}

// Covers only the blocks present now; call it after the text is set.
void MarkdownDocument::keepShapes() {
    for (QTextBlock block = begin(); block.isValid(); block = block.next())
        block.layout()->setCacheEnabled(true);
}

// Sets no Markdown and runs no restyling, so a plain piece requests no pictures and keeps the
// default body font.
void MarkdownDocument::setPlain(const QString& text) {
    m_imageUrls.clear();
    QTextOption option = defaultTextOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setDefaultTextOption(option);
    setPlainText(text);
}

// Block margins come first, then each fragment's character format, then tables, then the first and
// last margins.
void MarkdownDocument::applyStyle() {
    QTextCursor cursor(this);
    cursor.beginEditBlock();
    for (QTextBlock block = begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat blockFormat = block.blockFormat();
        const int heading = blockFormat.headingLevel();
        const bool code = isCode(blockFormat);
        const bool quote = quoteLevel(blockFormat) > 0;
        if (code) {
            // The box behind the code is painted by the view; the text keeps clear of its edges.
            blockFormat.setLeftMargin(12);
            blockFormat.setRightMargin(12);
            QTextCursor(block).setBlockFormat(blockFormat);
        } else if (quote) {
            // Nested quotes step in by 14 pixels a level: level 2 gives a 28-pixel left margin.
            blockFormat.setLeftMargin(14 * blockFormat.property(QTextFormat::BlockQuoteLevel).toInt());
            QTextCursor(block).setBlockFormat(blockFormat);
        }
        // The fragments as they are before any is restyled: a new format can merge a fragment
        // with its neighbour, which leaves an iterator over them, or a fragment kept, dangling.
        struct Run {
            int position;
            int length;
            QTextCharFormat format;
        };
        std::vector<Run> runs;
        for (auto it = block.begin(); !it.atEnd(); ++it)
            runs.push_back({it.fragment().position(), it.fragment().length(), it.fragment().charFormat()});
        for (Run& run : runs) {
            QTextCharFormat& format = run.format;
            // A picture's format is left unstyled. Requesting again is harmless: the loader
            // ignores unfetchable addresses and ones it has seen.
            if (format.isImageFormat()) {
                const QUrl url(format.toImageFormat().name());
                m_imageUrls.insert(url);
                if (m_images)
                    m_images->request(url);
                continue;
            }
            // The importer sizes headings and code by adjustment and points: replace both.
            format.clearProperty(QTextFormat::FontSizeAdjustment);
            format.clearProperty(QTextFormat::FontPointSize);
            // Fixed pitch outside a code block can only come from an inline code span.
            const bool inlineCode = format.fontFixedPitch() && !code;
            if (code || inlineCode) {
                format.setFontFamilies(monospace().families());
                format.setFontFixedPitch(true);
                format.setProperty(QTextFormat::FontPixelSize, monospace().pixelSize());
            } else if (heading > 0) {
                // For example, level 1 is 24 pixels bold and level 3 is 17 pixels demibold.
                format.setProperty(QTextFormat::FontPixelSize, headingPixels[std::min(heading, 6) - 1]);
                format.setFontWeight(heading <= 2 ? QFont::Bold : QFont::DemiBold);
            } else {
                format.setProperty(QTextFormat::FontPixelSize, bodyPixels);
            }
            // The first matching case wins: a link inside a quote is coloured as a link, and code
            // in a quote as code.
            if (code) {
                format.setForeground(AppColors::textTertiary());
            } else if (inlineCode) {
                format.setForeground(AppColors::primary());
                format.setBackground(AppColors::surface());
            } else if (format.isAnchor()) {
                format.setForeground(AppColors::primary());
                format.setFontUnderline(true);
                format.setUnderlineColor(AppColors::primary());
            } else if (quote) {
                format.setForeground(AppColors::textTertiary());
            } else {
                format.setForeground(AppColors::textPrimary());
            }
            // The positions recorded before any restyling stay valid, because a new format never
            // changes the text's length.
            QTextCursor range(this);
            range.setPosition(run.position);
            range.setPosition(run.position + run.length, QTextCursor::KeepAnchor);
            range.setCharFormat(format);
        }
    }
    // Tables without borders of Qt's: the view rules them itself (Qt resolves every cell's
    // collapsed edges against its neighbours' at each layout and paint, which costs more than the
    // text). The padding leaves room for the rule.
    for (QTextFrame* frame : rootFrame()->childFrames()) {
        if (auto* table = qobject_cast<QTextTable*>(frame)) {
            QTextTableFormat format = table->format();
            format.setBorder(0);
            format.setBorderStyle(QTextFrameFormat::BorderStyle_None);
            format.setCellPadding(tableCellPadding);
            format.setCellSpacing(0);
            format.setBorderCollapse(false);
            format.setMargin(0);
            table->setFormat(format);
        }
    }
    // The view spaces blocks itself: no margin above the first paragraph or below the last.
    if (QTextBlock first = begin(); first.isValid() && first.blockFormat().topMargin() > 0) {
        QTextBlockFormat format = first.blockFormat();
        format.setTopMargin(0);
        QTextCursor(first).setBlockFormat(format);
    }
    if (QTextBlock last = lastBlock(); last.isValid() && last.blockFormat().bottomMargin() > 0) {
        QTextBlockFormat format = last.blockFormat();
        format.setBottomMargin(0);
        QTextCursor(last).setBlockFormat(format);
    }
    cursor.endEditBlock();
}

// For example, a ready picture 960 by 600 is drawn 480 by 300, keeping its proportions; narrower
// ones are drawn as they are.
QImage MarkdownDocument::pictureFor(const QUrl& url) const {
    if (!m_images || !MarkdownImageLoader::isFetchable(url))
        return brokenBox();
    switch (m_images->status(url)) {
    case MarkdownImageLoader::Status::ready: {
        const QImage image = m_images->image(url);
        return image.width() > maxImageWidth ? image.scaledToWidth(maxImageWidth, Qt::SmoothTransformation) : image;
    }
    case MarkdownImageLoader::Status::failed:
        return brokenBox();
    case MarkdownImageLoader::Status::none:
    case MarkdownImageLoader::Status::pending:
        break;
    }
    return pendingBox();
}

// Any resource other than an image gets an empty answer.
QVariant MarkdownDocument::loadResource(int type, const QUrl& name) {
    // Never the base class: it would read files (and ask a parent browser for them).
    if (type != ImageResource)
        return {};
    return pictureFor(name);
}

// Addresses this block does not name are ignored. The whole text is marked dirty because the
// picture usually differs in size from its 160 by 120 box and moves everything after it.
void MarkdownDocument::refreshImage(const QUrl& url) {
    if (!m_imageUrls.contains(url))
        return;
    addResource(ImageResource, url, pictureFor(url));
    markContentsDirty(0, characterCount());
}
