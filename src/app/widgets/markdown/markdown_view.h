#pragma once

#include <memory>
#include <vector>

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

class MarkdownDocument;
class MarkdownImageLoader;
class QTextDocument;

// Read-only, selectable Markdown sized to its content. The text is kept as top-level blocks,
// each its own document: setting a text that grew at its end parses and lays out only the blocks
// that changed. A view out of sight parses when it is first painted and meanwhile estimates its
// height, so a long conversation opens quickly. Selection runs across blocks; Ctrl+C copies it.
// Links are reported, not opened.
class MarkdownView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MarkdownView)
public:
    explicit MarkdownView(MarkdownImageLoader* images, QWidget* parent = nullptr);
    ~MarkdownView() override;

    // The same text again changes nothing.
    void setMarkdown(const QString& markdown);
    const QString& markdown() const { return m_markdown; }

    // The widest the text is laid out.
    void setMaximumTextWidth(int width);

    int blockCount() const {
        parse();
        return int(m_blocks.size());
    }
    // True while the text waits for its first paint.
    bool isPending() const { return m_pending; }
    const QTextDocument* blockDocument(int index) const;
    QString toPlainText() const;
    QString selectedText() const;
    void selectAll();
    // Where a link's text is, in the view's coordinates; empty when none holds href.
    QRect linkRect(const QString& href) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void linkActivated(const QUrl& url);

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
    int estimatedHeight(int width) const;
    void layoutBlocks(int width) const;
    int laidOutWidth() const;
    Position hitTest(const QPoint& point) const;
    QString anchorAt(const QPoint& point) const;
    void onImageSettled(const QUrl& url);

    QPointer<MarkdownImageLoader> m_images;
    QString m_markdown;
    mutable std::vector<std::unique_ptr<Block>> m_blocks;
    mutable bool m_pending = false;
    int m_maxTextWidth = 640;
    mutable int m_layoutWidth = -1;
    mutable int m_height = 0;
    Position m_anchor;
    Position m_cursor;
    QString m_pressedLink;
    bool m_selecting = false;
};
