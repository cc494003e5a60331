#pragma once

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QAbstractTextDocumentLayout>
#include <QColor>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include "core/ticker.h"
#include "widgets/markdown/markdown_blocks.h"

class MarkdownDocument;
class MarkdownImageLoader;
class QPainter;
class QTextDocument;

// Read-only, selectable Markdown sized to its content. The text is kept in pieces, each its own
// document: top-level blocks, and long blocks in stretches (code every few lines, tables every
// few rows, paragraphs of many lines every few hundred characters, a line longer than nearly any
// paragraph every few thousand, and a streamed paragraph where its layout wrapped it, until its
// width changes) painted as one. A text that grew at its end
// re-renders only the pieces that changed, each into a fresh document, at most once a frame, and
// repaints from the word that changed: texts set within one frame render once. A text too
// large or too deep to render quickly shows, from there on, as plain text laid out only where it
// is seen. A view out of sight parses when it is first painted and meanwhile estimates its
// height, so a long conversation opens quickly. Selection runs across pieces; Ctrl+C copies it.
// Links are reported, not opened. Screen readers read the text through the view's accessible
// text interface.
class MarkdownView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MarkdownView)
public:
    explicit MarkdownView(MarkdownImageLoader* images, QWidget* parent = nullptr);
    ~MarkdownView() override;

    // The same text again changes nothing; a new text renders on the next frame tick.
    void setMarkdown(const QString& markdown);
    const QString& markdown() const { return m_markdown; }
    // The frame ticks (a timer by default); set before the first text.
    void setFrameTickers(const TickerFactory& tickers) { m_tickers = tickers; }
    // Renders a waiting text now, on a frame its owner drives; nothing when none waits.
    void render();

    // The widest the text is laid out.
    void setMaximumTextWidth(int width);
    // Paints this colour under the text and counts as opaque: a view on a plain ground then
    // grows and scrolls without what lies under it painting again, and a scroll while it
    // repaints still moves the rest by copying. Transparent by default.
    void setGround(const QColor& ground);

    int blockCount() const {
        parse();
        return int(m_blocks.size());
    }
    // True while the text waits for its render.
    bool isPending() const { return m_pending; }
    // A piece's document, as the piece renders on its own.
    const QTextDocument* blockDocument(int index) const;
    // True when the piece shows as plain text, not Markdown.
    bool isPlainBlock(int index) const;
    // How many renders ran, how much Markdown they parsed into documents, and how much of it was
    // laid out (again at each width).
    int renderCount() const { return m_renders; }
    qint64 charactersRendered() const { return m_charactersRendered; }
    qint64 charactersLaidOut() const { return m_charactersLaidOut; }

    QString toPlainText() const;
    QString selectedText() const;
    void selectAll();
    // The selection as offsets into toPlainText(); equal when nothing is selected.
    std::pair<int, int> selection() const;
    void setSelection(int from, int to);
    // Where a link's text is, in the view's coordinates; empty when none holds href.
    QRect linkRect(const QString& href) const;
    // While the text still arrives, screen readers see the view busy; its end is announced
    // (the busy state cleared and the name changed).
    void setStreaming(bool streaming);
    bool isStreaming() const { return m_streaming; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void linkActivated(const QUrl& url);
    // A new text was rendered on a frame tick.
    void rendered();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Block;
    struct Position {
        int block = -1;
        int offset = 0;
        bool valid() const { return block >= 0; }
        friend bool operator<(const Position& a, const Position& b) {
            return a.block != b.block ? a.block < b.block : a.offset < b.offset;
        }
    };

    void parse() const;
    // Cuts the lines of a streamed paragraph that its layout finished from the end that still
    // grows, where they wrapped: that end then lays out only its last lines at each frame. Gives
    // where the growing end's document was cut, and how much of its text the lines above show.
    struct LinesCut {
        int at = 0;
        int length = 0;
    };
    std::optional<LinesCut> cutFinishedLines(QList<MarkdownBlocks::Piece>& next) const;
    // A piece's document of its own, from its Markdown, at its width.
    std::unique_ptr<MarkdownDocument> ownDocument(const Block& block) const;
    // A piece that kept a growing end's document gets one of its own.
    void unclip(Block& block) const;
    // Whether stretches of a paragraph were cut where it wrapped at another width than this, or
    // no longer start where it wraps.
    bool wrappedElsewhere(int width) const;
    // Cuts a finished text afresh when it keeps stretches that wrapped at another width.
    void rejoinAt(int width) const;
    void onFrame();
    void scheduleFrame();
    MarkdownDocument* documentOf(const Block& block) const;
    QString textOf(const Block& block) const;
    int lengthOf(const Block& block) const;
    int spacingBefore(size_t index) const;
    int estimatedHeight(int width) const;
    int estimatedHeight(const Block& block, int width) const;
    void layoutBlocks(int width) const;
    void paintBlock(QPainter& painter, const Block& block, const QRectF& clip, bool codeAbove, bool codeBelow,
                    const QAbstractTextDocumentLayout::Selection* selection) const;
    bool realize(Block& block) const;
    int laidOutWidth() const;
    // The width the view asks for: its widest line's, up to the maximum text width.
    int askedWidth() const;
    Position hitTest(const QPoint& point) const;
    QString anchorAt(const QPoint& point) const;
    void onImageSettled(const QUrl& url);
    const std::vector<int>& blockStarts() const;
    Position positionAt(int offset) const;
    int offsetOf(const Position& position) const;

    QPointer<MarkdownImageLoader> m_images;
    QString m_markdown;
    TickerFactory m_tickers;
    Ticker* m_frame = nullptr;
    mutable QString m_parsed;
    mutable QList<MarkdownBlocks::Piece> m_pieces;
    mutable std::vector<std::unique_ptr<Block>> m_blocks;
    mutable std::vector<int> m_blockStarts;
    // The first piece the last parse drew anew (or the end, when pieces were only dropped).
    mutable size_t m_firstRedrawn = 0;
    // That piece's document before the parse, when only its end may have changed.
    mutable std::unique_ptr<MarkdownDocument> m_replaced;
    // A growing end whose layout could not be cut where it wrapped, at that many lines: tried
    // again once it has more.
    mutable qsizetype m_uncut = -1;
    mutable int m_uncutLines = 0;
    // The next parse cuts the text afresh: stretches cut where a paragraph wrapped no longer fit.
    mutable bool m_rejoin = false;
    // The last parse cut finished lines off the growing end.
    mutable bool m_cutFinished = false;
    mutable bool m_pending = false;
    mutable bool m_everParsed = false;
    mutable int m_renders = 0;
    mutable qint64 m_charactersRendered = 0;
    mutable qint64 m_charactersLaidOut = 0;
    int m_maxTextWidth = 640;
    QColor m_ground;
    mutable int m_layoutWidth = -1;
    mutable int m_lastLayoutWidth = -1; // kept when a parse asks for a new layout
    mutable int m_height = 0;
    Position m_anchor;
    Position m_cursor;
    QString m_pressedLink;
    bool m_selecting = false;
    bool m_streaming = false;
};
