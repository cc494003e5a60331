#pragma once

#include <QPointer>
#include <QSet>
#include <QTextDocument>
#include <QTextFormat>
#include <QUrl>

class MarkdownImageLoader;

// One rendered block of Markdown in the dark theme: GitHub-flavoured, raw HTML shown as text,
// pictures only through the image loader (nothing is read from files or other schemes).
class MarkdownDocument final : public QTextDocument {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MarkdownDocument)
public:
    explicit MarkdownDocument(MarkdownImageLoader* images, QObject* parent = nullptr);
    ~MarkdownDocument() override = default;

    // Parses and styles the block. A later stretch of a cut table names its columns' shares and
    // drops the header row it carries for the parser.
    void setBlock(const QString& markdown, const QList<qreal>& columnShares = {}, bool dropFirstRow = false);
    // Keeps each paragraph's shaped text once laid out, so that painting it does not shape it
    // again (Qt lets it go by default); for text painted again and again, as a reply that grows.
    void keepShapes();
    // Plain text in the body style, wrapped anywhere a word is longer than the line.
    void setPlain(const QString& text);

    // Picture addresses the block names.
    const QSet<QUrl>& imageUrls() const { return m_imageUrls; }
    // Puts a settled picture (or its broken box) in place of its placeholder.
    void refreshImage(const QUrl& url);

    // The body text's font.
    static QFont bodyFont();
    // What the importer marks a block as: fenced or indented code, and how deep in quotes.
    static bool isCode(const QTextBlockFormat& format) {
        return format.hasProperty(QTextFormat::BlockCodeLanguage) || format.hasProperty(QTextFormat::BlockCodeFence);
    }
    static int quoteLevel(const QTextBlockFormat& format) {
        return format.property(QTextFormat::BlockQuoteLevel).toInt();
    }

    // The widest a picture is drawn.
    static constexpr int maxImageWidth = 480;
    // Room between a table cell's text and its rules (a pixel wide, drawn by the view).
    static constexpr int tableCellPadding = 7;

protected:
    QVariant loadResource(int type, const QUrl& name) override;

private:
    void applyStyle();
    QImage pictureFor(const QUrl& url) const;

    QPointer<MarkdownImageLoader> m_images;
    QSet<QUrl> m_imageUrls;
};
