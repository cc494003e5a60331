// Markdown cut into blocks, the reply's cleaning, the Markdown view and the picture limits,
// with hostile input.
#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QPaintEvent>
#include <QScreen>
#include <QTextLayout>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "screens/chat/chat_image_view.h"
#include "screens/chat/chat_markdown.h"
#include "support/fake_backend.h"
#include "support/manual_ticker.h"
#include "support/painted_area.h"
#include "widgets/chat_image.h"
#include "widgets/markdown/markdown_blocks.h"
#include "widgets/markdown/markdown_image_loader.h"
#include "widgets/markdown/markdown_lines.h"
#include "widgets/markdown/markdown_view.h"

namespace {

quint32 crc32(const QByteArray& data) {
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : data) {
        crc ^= quint8(byte);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray chunk(const QByteArray& type, const QByteArray& data) {
    QByteArray out;
    const quint32 size = quint32(data.size());
    out.append(char(size >> 24)).append(char(size >> 16)).append(char(size >> 8)).append(char(size));
    const QByteArray body = type + data;
    out.append(body);
    const quint32 crc = crc32(body);
    out.append(char(crc >> 24)).append(char(crc >> 16)).append(char(crc >> 8)).append(char(crc));
    return out;
}

// A well-formed PNG header that claims width x height pixels, with a token image stream.
QByteArray pngClaiming(quint32 width, quint32 height) {
    QByteArray ihdr;
    for (quint32 v : {width, height})
        ihdr.append(char(v >> 24)).append(char(v >> 16)).append(char(v >> 8)).append(char(v));
    ihdr.append(char(8)).append(char(6)).append(char(0)).append(char(0)).append(char(0));
    const QByteArray idat = QByteArray::fromHex("789c636000000000050001");
    return QByteArray::fromHex("89504e470d0a1a0a") + chunk("IHDR", ihdr) + chunk("IDAT", idat) +
           chunk("IEND", QByteArray());
}

QByteArray realPng(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QStringList imageNames(const MarkdownView& view) {
    QStringList names;
    for (int i = 0; i < view.blockCount(); ++i)
        for (QTextBlock block = view.blockDocument(i)->begin(); block.isValid(); block = block.next())
            for (auto it = block.begin(); !it.atEnd(); ++it)
                if (it.fragment().charFormat().isImageFormat())
                    names << it.fragment().charFormat().toImageFormat().name();
    return names;
}

QString tableOf(int rows) {
    QString text = QStringLiteral("| # | Name | Value |\n|---|:---|---:|\n");
    for (int i = 0; i < rows; ++i)
        text += QStringLiteral("| %1 | name %1 | `v%1` |\n").arg(i);
    return text;
}

QString codeOf(int lines) {
    QString text = QStringLiteral("```cpp\n");
    for (int i = 0; i < lines; ++i)
        text += QStringLiteral("int value%1 = %1; // line %1\n").arg(i);
    return text + QStringLiteral("```\n");
}

QString paragraphOf(int chars) {
    QString text;
    for (int i = 0; text.size() < chars; ++i)
        text += QStringLiteral("word%1 %2").arg(i).arg(i % 7 == 6 ? QStringLiteral("**strong** ") : QString());
    return text;
}

QString mixedOf(int chars) {
    QString text;
    for (int i = 0; text.size() < chars; ++i)
        text += QStringLiteral("## Step %1\n\nRead [the guide](https://docs.example.com/%1) and keep `token` "
                               "values out of logs.\n\n- open the file\n- set the port\n\n```bash\nrun %1\n```\n\n")
                    .arg(i);
    return text;
}

// The text as it streams: after each line, or every `chars` characters when chars > 0.
QStringList prefixesOf(const QString& text, int chars) {
    QStringList prefixes;
    for (qsizetype at = 0; at < text.size();) {
        qsizetype next = chars > 0 ? std::min(text.size(), at + chars) : text.indexOf(QLatin1Char('\n'), at) + 1;
        if (next <= at)
            next = text.size();
        prefixes << text.left(next);
        at = next;
    }
    return prefixes;
}

// Streams the texts into the view, one frame tick after each.
void stream(MarkdownView& view, const ManualTickers& ticks, const QStringList& prefixes) {
    for (const QString& prefix : prefixes) {
        view.setMarkdown(prefix);
        // Until its first render the view waits to be seen: render it now.
        if (view.isPending() && view.renderCount() == 0)
            view.blockCount();
        ticks.fireAll();
    }
}

// A view 600 pixels wide told that its text streams, on frames given by hand.
struct StreamingView {
    ManualTickers ticks;
    MarkdownView view;

    explicit StreamingView(MarkdownImageLoader* images = nullptr)
        : view(images) {
        view.setFrameTickers(ticks.factory());
        view.setMaximumTextWidth(600);
        view.resize(600, 400);
        view.setStreaming(true);
    }
    void streamIn(const QStringList& prefixes) { stream(view, ticks, prefixes); }
    // The run ends: the view renders what waits for it.
    void finish() {
        view.setStreaming(false);
        ticks.fireAll();
    }
};

// How many events of a type reach an object.
struct EventCount final : QObject {
    EventCount(QObject* target, QEvent::Type type)
        : m_type(type) {
        target->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        count += event->type() == m_type ? 1 : 0;
        return false;
    }
    int count = 0;

private:
    QEvent::Type m_type;
};

// Each piece's document, as HTML (plain pieces marked).
QStringList documentsOf(const MarkdownView& view) {
    QStringList docs;
    for (int i = 0; i < view.blockCount(); ++i)
        docs << (view.isPlainBlock(i) ? QStringLiteral("plain:") : QString()) + view.blockDocument(i)->toHtml();
    return docs;
}

} // namespace

class TestChatMarkdown final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { AppTheme::apply(*qApp); }

    void splitsAtTopLevelBlankLines_data() {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QStringList>("blocks");
        QTest::newRow("paragraphs") << QStringLiteral("one\n\ntwo") << QStringList{"one\n\n", "two"};
        QTest::newRow("blank lines inside fenced code stay")
            << QStringLiteral("```\na\n\nb\n```\n\nafter") << QStringList{"```\na\n\nb\n```\n\n", "after"};
        QTest::newRow("indented continuation stays")
            << QStringLiteral("- item\n\n  more\n\nnext") << QStringList{"- item\n\n  more\n\n", "next"};
        QTest::newRow("tilde fence, unclosed") << QStringLiteral("~~~\nx\n\ny") << QStringList{"~~~\nx\n\ny"};
        QTest::newRow("single block") << QStringLiteral("# Title\ntext") << QStringList{"# Title\ntext"};
        QTest::newRow("empty") << QString() << QStringList();
    }
    void splitsAtTopLevelBlankLines() {
        QFETCH(QString, markdown);
        QFETCH(QStringList, blocks);
        QCOMPARE(MarkdownBlocks::split(markdown), blocks);
        QCOMPARE(MarkdownBlocks::split(markdown).join(QString()), markdown);
    }

    // A text cut again as it grows, from the pieces of its earlier text, is cut as the whole text
    // is: at every step, whatever the size of the steps.
    void piecesOfAGrowingTextAreThoseOfTheWhole_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("step");
        QString lines;
        for (int i = 0; i < 40; ++i)
            lines += QStringLiteral("- item %1 with [a link](https://e.example/%1) and `code`\n").arg(i);
        QString prose;
        for (int i = 0; i < 30; ++i)
            prose += QStringLiteral("Line %1 of prose that goes on for a while, with *some* emphasis.\n").arg(i);
        const QString mixed =
            mixedOf(3000) + tableOf(12) + QStringLiteral("\n") + codeOf(14) + QStringLiteral("\n") + paragraphOf(1500);
        // A long line that a list item's first line keeps whole, after lines cut at their starts.
        const QString item =
            QStringLiteral("- item\n") + QStringLiteral("a line of the item's text\n").repeated(40) + paragraphOf(2000);
        // Lines cut at their starts, then one that turns out to be a numbered item once its dot
        // arrives.
        const QString numbered = QStringLiteral("- item\n") +
                                 QStringLiteral("a line of the item's text\n").repeated(50) +
                                 QStringLiteral("1. first\n2. second\n");
        // A paragraph that a "===" or "---" line turns into a heading once it arrives.
        const QString proseHeading = prose + QStringLiteral("===\n\nAfter it.\n");
        const QString lineHeading = paragraphOf(2500) + QStringLiteral("\n---\n\nAfter it.\n");
        for (const int step : {1, 7, 43}) {
            const QByteArray by = " by " + QByteArray::number(step);
            QTest::newRow("prose lines that end a heading" + by) << proseHeading << step;
            QTest::newRow("a long line that ends a heading" + by) << lineHeading << step;
            QTest::newRow("one long line" + by) << paragraphOf(3000) << step;
            QTest::newRow("list lines" + by) << lines << step;
            QTest::newRow("prose lines" + by) << prose << step;
            QTest::newRow("table" + by) << tableOf(30) << step;
            QTest::newRow("code" + by) << codeOf(30) << step;
            QTest::newRow("mixed" + by) << mixed << step;
            QTest::newRow("item's long line" + by) << item << step;
            QTest::newRow("numbered after lines" + by) << numbered << step;
        }
        // Past what renders as Markdown, the rest is plain text in stretches.
        QTest::newRow("past the budget") << codeOf(2000) + QStringLiteral("\n") + paragraphOf(30000) << 1009;
    }
    void piecesOfAGrowingTextAreThoseOfTheWhole() {
        QFETCH(QString, text);
        QFETCH(int, step);
        QString earlier;
        QList<MarkdownBlocks::Piece> pieces;
        for (const QString& now : prefixesOf(text, step)) {
            pieces = MarkdownBlocks::pieces(now, earlier, pieces);
            const QList<MarkdownBlocks::Piece> whole = MarkdownBlocks::pieces(now);
            if (pieces != whole) {
                qsizetype at = 0;
                while (at < std::min(pieces.size(), whole.size()) && pieces[at] == whole[at])
                    ++at;
                QFAIL(qPrintable(QStringLiteral("at %1 characters: piece %2 of %3 differs (%4 from the whole)")
                                     .arg(now.size())
                                     .arg(at)
                                     .arg(pieces.size())
                                     .arg(whole.size())));
            }
            earlier = now;
        }
        QVERIFY(pieces.size() > 1);
    }

    // A cut inside a line of prose leaves prose at the start of the next stretch: a stretch that
    // started with "1. " would show as a list while the line streams.
    void aCutInALineLeavesProseAfterIt() {
        const QString text = QStringLiteral("Counting ") + QStringLiteral("1. ").repeated(600);
        using MarkdownBlocks::Piece;
        for (const Piece& p : MarkdownBlocks::pieces(text))
            QCOMPARE(MarkdownLines::kindOf(p.render), MarkdownLines::LineKind::plain);
    }

    // Where a growing end of one line of prose may be cut in two, as its layout wrapped it.
    void aLineIsCutOnlyBetweenWordsOfProse_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("cutBefore"); // the first cut of that text, or none
        QTest::addColumn<bool>("cuts");
        QTest::newRow("between words") << QStringLiteral("one two three four") << QStringLiteral("three") << true;
        QTest::newRow("after a closed span")
            << QStringLiteral("one **two** `x y` [a link](https://e.example) three") << QStringLiteral("three") << true;
        QTest::newRow("in emphasis") << QStringLiteral("one **two three** four") << QStringLiteral("three") << false;
        QTest::newRow("in a link's text")
            << QStringLiteral("one [two three](https://e.example) four") << QStringLiteral("three") << false;
        QTest::newRow("in inline code") << QStringLiteral("one `two three` four") << QStringLiteral("three") << false;
        QTest::newRow("before a number that would start a list")
            << QStringLiteral("rose by 3. Then it fell") << QStringLiteral("3.") << false;
        QTest::newRow("before a dash that would start a list")
            << QStringLiteral("one - two") << QStringLiteral("- two") << false;
        QTest::newRow("inside a word") << QStringLiteral("one twothree four") << QStringLiteral("three") << false;
        QTest::newRow("a list item") << QStringLiteral("- one two three") << QStringLiteral("three") << false;
        QTest::newRow("a heading") << QStringLiteral("## one two three") << QStringLiteral("three") << false;
        QTest::newRow("a quote") << QStringLiteral("> one two three") << QStringLiteral("three") << false;
        QTest::newRow("over two lines") << QStringLiteral("one two\nthree four") << QStringLiteral("four") << false;
    }
    void aLineIsCutOnlyBetweenWordsOfProse() {
        QFETCH(QString, text);
        QFETCH(QString, cutBefore);
        QFETCH(bool, cuts);
        using MarkdownBlocks::Piece;
        const QList<Piece> pieces = MarkdownBlocks::pieces(text);
        QCOMPARE(pieces.size(), 1);
        const qsizetype at = text.indexOf(cutBefore);
        const auto cut = MarkdownBlocks::cutInLine(text, pieces[0], at);
        QCOMPARE(cut.has_value(), cuts);
        if (!cut)
            return;
        const auto& [head, tail] = *cut;
        QCOMPARE(head.start, 0);
        QCOMPARE(head.length, at);
        QCOMPARE(head.join, Piece::Join::block);
        QCOMPARE(tail.start, at);
        QCOMPARE(tail.start + tail.length, text.size());
        QCOMPARE(tail.join, Piece::Join::text);
        QCOMPARE(tail.joint, QStringLiteral(" "));
        QCOMPARE(head.render + tail.render, text);
        QCOMPARE(head.cost + tail.cost, pieces[0].cost);
    }

    // A view that hugs its text, as a reply does in the chat, widens when a render makes its text
    // wrap: the new pieces are laid out once, at the width the view is then shown at (asking the
    // view for its size laid them out at its old, narrow width too, then again at the new one).
    void aRenderThatWidensTheViewLaysOutOnlyAtTheNewWidth() {
        ManualTickers ticks;
        QWidget host;
        auto* row = new QHBoxLayout(&host);
        row->setContentsMargins(0, 0, 0, 0);
        MarkdownView view(nullptr);
        view.setFrameTickers(ticks.factory());
        view.setMaximumTextWidth(600);
        view.setStreaming(true);
        row->addWidget(&view);
        row->addStretch(1);
        host.resize(700, 400);
        host.show();
        view.setMarkdown(QStringLiteral("A short start."));
        ticks.fireAll();
        QTRY_VERIFY(view.width() > 0 && view.width() < 300 && view.width() == view.sizeHint().width());

        const QString text = QStringLiteral("A short start. ") + paragraphOf(2000);
        const qint64 before = view.charactersLaidOut();
        view.setMarkdown(text);
        ticks.fireAll();
        QTRY_VERIFY(view.width() > 500);
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        // Once, and what the cut of its growing end lays out again.
        QCOMPARE_LE(view.charactersLaidOut() - before, text.size() * 5 / 4);
        row->removeWidget(&view);
    }

    // A streamed paragraph wraps as it will when finished: its growing end is cut where its
    // layout wrapped, so that it lays out only its last lines at each frame and no cut shows as
    // a line break of its own.
    void aStreamedParagraphWrapsAsItWillEnd_data() {
        QTest::addColumn<QString>("text");
        // The most lines the growing end lays out: one more where a link's text spans a wrap,
        // which is not cut.
        QTest::addColumn<int>("lines");
        QTest::newRow("words") << paragraphOf(2000) << 2;
        QString spans;
        for (int i = 0; spans.size() < 2000; ++i)
            spans += QStringLiteral("see [the guide %1](https://docs.example.com/%1 \"its title\") and `a b` or "
                                    "![a picture](https://e.example/p.png) then **more words** go on ")
                         .arg(i);
        QTest::newRow("links, code and pictures") << spans << 3;
    }
    void aStreamedParagraphWrapsAsItWillEnd() {
        QFETCH(QString, text);
        QFETCH(int, lines);
        StreamingView streaming;
        MarkdownView& view = streaming.view;
        int cutFrames = 0;
        for (const QString& prefix : prefixesOf(text, 43)) {
            streaming.streamIn({prefix});
            MarkdownView once(nullptr);
            once.setMaximumTextWidth(600);
            once.setMarkdown(prefix);
            QCOMPARE(once.blockCount(), 1);
            QCOMPARE(view.heightForWidth(600), once.heightForWidth(600));
            QCOMPARE(view.toPlainText(), once.toPlainText());
            const QTextDocument* growing = view.blockDocument(view.blockCount() - 1);
            const QTextLayout* last = growing->lastBlock().layout();
            cutFrames += view.blockCount() > 1 ? 1 : 0;
            QVERIFY2(last->lineCount() <= lines,
                     qPrintable(QStringLiteral("%1 lines at %2 characters").arg(last->lineCount()).arg(prefix.size())));
        }
        QVERIFY(cutFrames > 0);
    }

    // A line of prose is cut only when it is longer than nearly any paragraph: a cut inside a line
    // starts a new line on screen (a streamed paragraph is cut where it wraps, by the view). Such
    // a line is still cut, and stays Markdown.
    void aTextKeepsItsLinesWhole_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("whole"); // whether no piece starts inside a line
        QString prose;
        for (int i = 0; i < 30; ++i)
            prose += QStringLiteral("Line %1 of prose that goes on for a while, with *some* emphasis.\n").arg(i);
        QTest::newRow("one long line") << paragraphOf(1800) << true;
        QTest::newRow("a long line after lines") << prose + paragraphOf(1800) << true;
        QTest::newRow("a long line at the end of a mixed reply")
            << mixedOf(3000) + tableOf(12) + QStringLiteral("\n") + paragraphOf(1500) << true;
        QTest::newRow("lines of prose") << prose << true;
        QTest::newRow("a list item's long line")
            << QStringLiteral("- item\n") + QStringLiteral("a line of the item's text\n").repeated(40) +
                   paragraphOf(2000)
            << true;
        QTest::newRow("code and a table") << codeOf(30) + QStringLiteral("\n") + tableOf(30) << true;
        QTest::newRow("a line longer than any paragraph") << paragraphOf(30000) << false;
        // A heading as a whole.
        QTest::newRow("a long line under which a heading's line comes")
            << paragraphOf(5000) + QStringLiteral("\n===\n") << true;
    }
    void aTextKeepsItsLinesWhole() {
        QFETCH(QString, text);
        QFETCH(bool, whole);
        using MarkdownBlocks::Piece;
        const QList<Piece> pieces = MarkdownBlocks::pieces(text);
        const auto cutsInLines = std::count_if(pieces.cbegin(), pieces.cend(), [&text](const Piece& p) {
            return p.join == Piece::Join::text && text[p.start - 1] != QLatin1Char('\n');
        });
        QCOMPARE(cutsInLines == 0, whole);
        for (const Piece& p : pieces)
            QCOMPARE(p.kind, Piece::Kind::markdown);
        // The pieces still cover the text, one after the other.
        qsizetype at = 0;
        for (const Piece& p : pieces) {
            QCOMPARE(p.start, at);
            at += p.length;
        }
        QCOMPARE(at, text.size());
    }

    // A selection made while a long line streamed in stretches holds the same text once the
    // line is finished, and once it shows whole at another width.
    void aSelectionOutlivesTheEndOfItsStream() {
        ManualTickers ticks;
        MarkdownView view(nullptr);
        view.setFrameTickers(ticks.factory());
        view.setMaximumTextWidth(600);
        view.setStreaming(true);
        const QString text = paragraphOf(1800);
        stream(view, ticks, prefixesOf(text, 43));
        QVERIFY(view.blockCount() > 1);
        view.setSelection(100, 1500);
        const QString selected = view.selectedText();
        QCOMPARE(selected.size(), 1400);
        view.setStreaming(false);
        ticks.fireAll();
        QCOMPARE(view.selection(), std::make_pair(100, 1500));
        QCOMPARE(view.selectedText(), selected);
        view.setMaximumTextWidth(500);
        QCOMPARE(view.blockCount(), 1);
        QCOMPARE(view.selection(), std::make_pair(100, 1500));
        QCOMPARE(view.selectedText(), selected);
    }

    // A paragraph whose width changed while it streamed shows whole once it is finished, as the
    // text rendered once at that width.
    void aParagraphResizedWhileItStreamsEndsWhole() {
        StreamingView streaming;
        MarkdownView& view = streaming.view;
        const QString text = paragraphOf(1800);
        const QStringList prefixes = prefixesOf(text, 43);
        streaming.streamIn(prefixes.mid(0, prefixes.size() / 2));
        QVERIFY(view.blockCount() > 2);
        view.setMaximumTextWidth(500);
        streaming.streamIn(prefixes.mid(prefixes.size() / 2));
        streaming.finish();
        QVERIFY(!view.isPending());
        MarkdownView once(nullptr);
        once.setMaximumTextWidth(500);
        once.setMarkdown(text);
        QCOMPARE(documentsOf(view), documentsOf(once));
        QCOMPARE(view.heightForWidth(500), once.heightForWidth(500));
    }

    // A picture in a streamed paragraph that arrives once the lines around it were cut, while
    // the text streams or after it is finished, wraps the paragraph anew: once finished, it shows
    // as the text rendered once.
    void aPictureThatArrivesLateWrapsTheParagraphAnew_data() {
        QTest::addColumn<bool>("whileStreaming");
        QTest::newRow("while it streams") << true;
        QTest::newRow("once it is finished") << false;
    }
    void aPictureThatArrivesLateWrapsTheParagraphAnew() {
        QFETCH(bool, whileStreaming);
        FakeBackend server;
        QVERIFY(server.listen());
        server.on("GET", QStringLiteral("/wide.png"), FakeReply{200, "image/png", realPng(240, 60)});
        MarkdownImageLoader loader(nullptr, MarkdownImageLimits{1 << 20, std::chrono::milliseconds(5000)});
        const QString picture = server.baseUrl() + QStringLiteral("/wide.png");
        const QString text = QStringLiteral("Some words and ![a picture](%1) ").arg(picture) + paragraphOf(1500);
        StreamingView streaming(&loader);
        MarkdownView& view = streaming.view;
        const QStringList prefixes = prefixesOf(text, 43);
        streaming.streamIn(prefixes.mid(0, prefixes.size() / 2));
        QVERIFY(view.blockCount() > 2);
        if (whileStreaming)
            QTRY_COMPARE(loader.status(QUrl(picture)), MarkdownImageLoader::Status::ready);
        streaming.streamIn(prefixes.mid(prefixes.size() / 2));
        streaming.finish();
        QTRY_COMPARE(loader.status(QUrl(picture)), MarkdownImageLoader::Status::ready);
        streaming.ticks.fireAll();
        QVERIFY(!view.isPending());
        MarkdownView once(&loader);
        once.setMaximumTextWidth(600);
        once.setMarkdown(text);
        once.blockCount();
        QCOMPARE(view.heightForWidth(600), once.heightForWidth(600));
        QCOMPARE(documentsOf(view), documentsOf(once));
    }

    // Lines cut off a streamed paragraph select as they show: a drag to past the end of the
    // first stretch's last line selects that stretch's text and no more, and copies it.
    void aDragAcrossCutLinesSelectsWhatShows() {
        StreamingView streaming;
        MarkdownView& view = streaming.view;
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        streaming.streamIn(prefixesOf(paragraphOf(1200), 43));
        QVERIFY(view.blockCount() > 2);
        const QTextDocument* first = view.blockDocument(0);
        const int lastLineMiddle = int(first->size().height()) - 8;
        QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(1, 2));
        QTest::mouseMove(&view, QPoint(599, lastLineMiddle));
        QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(599, lastLineMiddle));
        const auto [from, to] = view.selection();
        QCOMPARE(from, 0);
        QCOMPARE(view.selectedText(), first->toPlainText());
        QCOMPARE(view.toPlainText().mid(from, to - from), view.selectedText());
    }

    // A finished paragraph that streamed in stretches cut where it wrapped keeps them while its
    // width stays: it looks as the paragraph rendered whole, pixel for pixel, without laying it
    // out again. At another width, or when its end turned it into something else, it is
    // rendered whole.
    void aFinishedParagraphKeepsTheLinesItWrappedIn_data() {
        QTest::addColumn<int>("chars");
        QTest::addColumn<QString>("finalEnd"); // what the finished text adds to the streamed one
        QTest::addColumn<bool>("kept");
        QTest::newRow("as streamed") << 1800 << QString() << true;
        QTest::newRow("a few more words") << 1800 << QStringLiteral(" and a few more words to end with.") << true;
        QTest::newRow("a heading after all") << 1800 << QStringLiteral("\n===") << false;
        // Rendered once, so long a line is cut in long stretches, each starting a line; streamed,
        // it keeps the stretches it wrapped in.
        QTest::newRow("longer than any paragraph") << 6000 << QString() << true;
    }
    void aFinishedParagraphKeepsTheLinesItWrappedIn() {
        QFETCH(int, chars);
        QFETCH(QString, finalEnd);
        QFETCH(bool, kept);
        const QString streamedText = paragraphOf(chars);
        const QString text = streamedText + finalEnd;
        const QColor ground(20, 20, 30);
        StreamingView streaming;
        MarkdownView& view = streaming.view;
        view.setGround(ground);
        streaming.streamIn(prefixesOf(streamedText, 43));
        const int stretches = view.blockCount();
        QVERIFY(stretches > 3);
        const qint64 renderedWhileStreaming = view.charactersRendered();
        view.setMarkdown(text);
        streaming.finish();
        QVERIFY(!view.isPending());
        // The whole text, rendered once, as it looks at a width.
        const auto whole = [&](int width) {
            MarkdownView once(nullptr);
            once.setGround(ground);
            once.setMaximumTextWidth(width);
            once.setMarkdown(text);
            once.blockCount();
            once.resize(width, once.heightForWidth(width));
            return std::tuple{documentsOf(once), once.grab().toImage(), once.toPlainText()};
        };
        const auto shown = [&view](int width) {
            view.resize(width, view.heightForWidth(width));
            return view.grab().toImage();
        };
        const auto [docs, image, plain] = whole(600);
        QCOMPARE(view.toPlainText(), plain);
        if (docs.size() == 1)
            QCOMPARE(shown(600), image);
        if (kept) {
            QCOMPARE(view.blockCount(), stretches);
            // Only the last stretch, which the end grew, is laid out again.
            QVERIFY(view.charactersRendered() - renderedWhileStreaming < 400);
        } else {
            QCOMPARE(documentsOf(view), docs);
        }
        const auto [narrowDocs, narrowImage, narrowPlain] = whole(500);
        QCOMPARE(shown(500), narrowImage);
        QCOMPARE(documentsOf(view), narrowDocs);
    }

    void singleLineBreaksBecomeBreaks_data() {
        QTest::addColumn<QString>("block");
        QTest::addColumn<QString>("expected");
        QTest::newRow("paragraph") << QStringLiteral("a\nb") << QStringLiteral("a  \nb");
        QTest::newRow("code untouched") << QStringLiteral("```\na\nb\n```") << QStringLiteral("```\na\nb\n```");
        QTest::newRow("table untouched") << QStringLiteral("| a |\n|---|\n| 1 |")
                                         << QStringLiteral("| a |\n|---|\n| 1 |");
        QTest::newRow("already hard") << QStringLiteral("a  \nb") << QStringLiteral("a  \nb");
    }
    void singleLineBreaksBecomeBreaks() {
        QFETCH(QString, block);
        QFETCH(QString, expected);
        QCOMPARE(MarkdownBlocks::withHardBreaks(block), expected);
    }

    void cleaningRemovesDataImagePlaceholders_data() {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("cleaned");
        QTest::newRow("with breaks") << QStringLiteral(
                                            "Look\n\n![image](data:image/png;base64,IMG_PLACEHOLDER_0)\n\nthere")
                                     << QStringLiteral("Lookthere");
        QTest::newRow("two") << QStringLiteral("![image](data:image/jpeg;base64,IMG_PLACEHOLDER_0)"
                                               "![image](data:image/png;base64,IMG_PLACEHOLDER_1)x")
                             << QStringLiteral("x");
        QTest::newRow("address image stays") << QStringLiteral("![image](https://a.example/p.png)")
                                             << QStringLiteral("![image](https://a.example/p.png)");
        QTest::newRow("inline data without placeholder stays")
            << QStringLiteral("![image](data:image/png;base64,AAAA)")
            << QStringLiteral("![image](data:image/png;base64,AAAA)");
    }
    void cleaningRemovesDataImagePlaceholders() {
        QFETCH(QString, content);
        QFETCH(QString, cleaned);
        QCOMPARE(cleanChatMarkdown(content), cleaned);
    }

    void rendersTheDarkStyle() {
        MarkdownView view(nullptr);
        view.setMarkdown(QStringLiteral("# Big\n\n## Less\n\nA [link](https://e.example) and `code`.\n\n"
                                        "> quoted\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\nline one\nline two"));
        QList<int> headingSizes;
        bool linkRedUnderlined = false;
        bool codeRed = false;
        bool table = false;
        QStringList blockTexts;
        for (int i = 0; i < view.blockCount(); ++i) {
            const QTextDocument* doc = view.blockDocument(i);
            for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
                for (auto it = block.begin(); !it.atEnd(); ++it) {
                    const QTextCharFormat f = it.fragment().charFormat();
                    if (block.blockFormat().headingLevel() > 0)
                        headingSizes << f.font().pixelSize();
                    if (f.isAnchor())
                        linkRedUnderlined = f.foreground().color() == QColor(0xEF5350) && f.fontUnderline();
                    if (f.fontFixedPitch() || f.font().family() == QFont(QStringLiteral("monospace")).family())
                        codeRed = codeRed || f.foreground().color() == QColor(0xEF5350);
                }
                table = table || block.text() == QLatin1String("2");
                blockTexts << block.text();
            }
        }
        QCOMPARE(headingSizes, (QList<int>{24, 20}));
        QVERIFY(linkRedUnderlined);
        QVERIFY(codeRed);
        QVERIFY(table);
        // A single line break shows as a break, not as a blank.
        QVERIFY2(blockTexts.mid(blockTexts.size() - 2) == QStringList({"line one", "line two"}) ||
                     blockTexts.constLast() == QStringLiteral("line one\u2028line two"),
                 qPrintable(blockTexts.join(QLatin1Char('|'))));
    }

    void htmlShowsAsText() {
        MarkdownView view(nullptr);
        view.setMarkdown(QStringLiteral("<b>bold?</b> <img src=x onerror=alert(1)> <script>alert(2)</script>"));
        const QString text = view.toPlainText();
        QVERIFY2(text.contains(QLatin1String("<b>bold?</b>")), qPrintable(text));
        QVERIFY(text.contains(QLatin1String("<script>alert(2)</script>")));
        QVERIFY(imageNames(view).isEmpty());
    }

    void picturesComeOnlyFromHttp() {
        FakeBackend server;
        QVERIFY(server.listen());
        server.on("GET", QStringLiteral("/ok.png"), FakeReply{200, "image/png", realPng(20, 10)});
        server.on("GET", QStringLiteral("/big.png"), FakeReply{200, "image/png", QByteArray(3000, 'x')});
        MarkdownImageLoader loader(nullptr, MarkdownImageLimits{2000, std::chrono::milliseconds(5000)});
        MarkdownView view(&loader);
        const QString ok = server.baseUrl() + QStringLiteral("/ok.png");
        const QString big = server.baseUrl() + QStringLiteral("/big.png");
        view.setMarkdown(
            QStringLiteral("![a](%1) ![b](%2) ![c](file:///etc/passwd) ![d](ftp://x.example/y.png)").arg(ok, big));
        QCOMPARE(imageNames(view).size(), 4);
        QTRY_COMPARE(loader.status(QUrl(ok)), MarkdownImageLoader::Status::ready);
        QTRY_COMPARE(loader.status(QUrl(big)), MarkdownImageLoader::Status::failed);
        QCOMPARE(loader.image(QUrl(ok)).size(), QSize(20, 10));
        QCOMPARE(loader.status(QUrl(QStringLiteral("file:///etc/passwd"))), MarkdownImageLoader::Status::none);
        QCOMPARE(loader.status(QUrl(QStringLiteral("ftp://x.example/y.png"))), MarkdownImageLoader::Status::none);
        QCOMPARE(server.requests().size(), 2);
    }

    void aSilentImageServerIsGivenUp() {
        FakeBackend server;
        QVERIFY(server.listen());
        server.on("GET", QStringLiteral("/slow.png"), FakeReply{200, "image/png", realPng(2, 2), 60000});
        MarkdownImageLoader loader(nullptr, MarkdownImageLimits{1 << 20, std::chrono::milliseconds(200)});
        const QUrl url(server.baseUrl() + QStringLiteral("/slow.png"));
        loader.request(url);
        QTRY_COMPARE(loader.status(url), MarkdownImageLoader::Status::failed);
    }

    void hostileMarkdownRenders_data() {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QString>("contains");
        QString big;
        while (big.size() < 1024 * 1024)
            big += QStringLiteral("## Part\n\nSome text with **bold** and a [link](https://e.example).\n\n");
        QTest::newRow("1 MB reply") << big << QStringLiteral("Some text with bold");
        QString code = QStringLiteral("```\n");
        for (int i = 0; i < 50000; ++i)
            code += QStringLiteral("line %1\n").arg(i);
        code += QStringLiteral("```\n");
        QTest::newRow("50,000-line code block") << code << QStringLiteral("line 49999");
        QTest::newRow("10,000 nested quotes")
            << QStringLiteral("> ").repeated(10000) + QStringLiteral("deep") << QStringLiteral("deep");
        QString list;
        for (int i = 0; i < 10000; ++i)
            list += QString(i * 2, QLatin1Char(' ')) + QStringLiteral("- level\n");
        QTest::newRow("10,000 nested lists") << list << QStringLiteral("level");
        QTest::newRow("10,000 brackets") << QStringLiteral("[").repeated(10000) + QStringLiteral("x") +
                                                QStringLiteral("](y)").repeated(10000)
                                         << QStringLiteral("x");
    }
    void hostileMarkdownRenders() {
        QFETCH(QString, markdown);
        QFETCH(QString, contains);
        MarkdownView view(nullptr);
        view.setMaximumTextWidth(600);
        view.setMarkdown(markdown);
        QVERIFY(view.heightForWidth(600) > 0);
        QVERIFY(view.toPlainText().contains(contains));
        // A streamed append re-renders only the tail.
        view.setMarkdown(markdown + QStringLiteral("\n\ntail"));
        QVERIFY(view.toPlainText().endsWith(QLatin1String("tail")));
    }

    // A reply streamed in small deltas ends as the same documents as the reply rendered once,
    // whatever its shape.
    void streamedReplyEndsAsRenderedOnce_data() {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<int>("chars");
        // A view told that its text streams keeps its growing end's shapes and paints it straight.
        QTest::addColumn<bool>("streaming");
        QTest::newRow("table row by row") << tableOf(120) << 0 << false;
        QTest::newRow("code line by line") << codeOf(120) << 0 << false;
        QTest::newRow("paragraph in 43-character deltas") << paragraphOf(6000) << 43 << false;
        QTest::newRow("mixed reply in 10-character deltas") << mixedOf(6000) << 10 << false;
        QTest::newRow("table row by row, streaming") << tableOf(120) << 0 << true;
        QTest::newRow("code line by line, streaming") << codeOf(120) << 0 << true;
        QTest::newRow("mixed reply in 10-character deltas, streaming") << mixedOf(6000) << 10 << true;
        QTest::newRow("paragraph in 43-character deltas, streaming") << paragraphOf(6000) << 43 << true;
        QTest::newRow("paragraph after lines, streaming")
            << QStringLiteral("A first line.\nA second line.\n") + paragraphOf(2000) << 43 << true;
    }
    void streamedReplyEndsAsRenderedOnce() {
        QFETCH(QString, markdown);
        QFETCH(int, chars);
        QFETCH(bool, streaming);
        ManualTickers ticks;
        MarkdownView streamed(nullptr);
        streamed.setFrameTickers(ticks.factory());
        streamed.setMaximumTextWidth(600);
        streamed.setStreaming(streaming);
        stream(streamed, ticks, prefixesOf(markdown, chars));
        streamed.setStreaming(false);
        ticks.fireAll();
        QVERIFY(!streamed.isPending());
        MarkdownView once(nullptr);
        once.setMaximumTextWidth(600);
        once.setMarkdown(markdown);
        QCOMPARE(streamed.toPlainText(), once.toPlainText());
        // A paragraph cut where it wrapped keeps its stretches until its width changes, and
        // breaks no line that the text rendered once does not (that cuts a line longer than
        // nearly any paragraph in long stretches, each starting a line).
        QVERIFY(streamed.heightForWidth(600) <= once.heightForWidth(600));
        streamed.setMaximumTextWidth(599);
        once.setMaximumTextWidth(599);
        QCOMPARE(streamed.heightForWidth(599), once.heightForWidth(599));
        QCOMPARE(documentsOf(streamed), documentsOf(once));
    }

    // What streaming parses grows with the reply, not with its square: three times the reply in
    // three times the deltas parses about three times as much.
    void streamingParsesOnlyTheGrowingEnd_data() {
        QTest::addColumn<QString>("small");
        QTest::addColumn<QString>("large");
        QTest::addColumn<int>("chars");
        QTest::newRow("table") << tableOf(60) << tableOf(180) << 0;
        QTest::newRow("code") << codeOf(60) << codeOf(180) << 0;
        QTest::newRow("paragraph") << paragraphOf(3000) << paragraphOf(9000) << 43;
        QString list;
        for (int i = 0; i < 180; ++i)
            list += QStringLiteral("- item %1 of a long list\n").arg(i);
        QTest::newRow("list") << list.left(list.size() / 3) << list << 0;
    }
    void streamingParsesOnlyTheGrowingEnd() {
        QFETCH(QString, small);
        QFETCH(QString, large);
        QFETCH(int, chars);
        qint64 parsed[2] = {};
        for (int i = 0; i < 2; ++i) {
            ManualTickers ticks;
            MarkdownView view(nullptr);
            view.setFrameTickers(ticks.factory());
            view.setStreaming(true);
            stream(view, ticks, prefixesOf(i == 0 ? small : large, chars));
            parsed[i] = view.charactersRendered();
        }
        QVERIFY2(parsed[1] < 4 * parsed[0], qPrintable(QStringLiteral("%1 then %2").arg(parsed[0]).arg(parsed[1])));
    }

    // Texts set within one frame render once, on its tick, as the last of them.
    void textsWithinOneFrameRenderOnce() {
        ManualTickers ticks;
        QWidget window;
        window.resize(640, 400);
        auto* view = new MarkdownView(nullptr, &window);
        view->setFrameTickers(ticks.factory());
        view->resize(600, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        view->setMarkdown(QStringLiteral("first"));
        QTRY_COMPARE(ticks.alive().size(), 1);
        ticks.fireAll();
        QCOMPARE(view->renderCount(), 1);
        for (int i = 1; i <= 20; ++i)
            view->setMarkdown(QStringLiteral("first ") + QStringLiteral("more ").repeated(i));
        QCoreApplication::processEvents();
        QCOMPARE(view->renderCount(), 1);
        QVERIFY(view->isPending());
        ticks.fireAll();
        QCOMPARE(view->renderCount(), 2);
        QCOMPARE(view->toPlainText(), QStringLiteral("first ") + QStringLiteral("more ").repeated(19) + "more");
        ticks.fireAll();
        QCOMPARE(view->renderCount(), 2);
    }

    // A render that keeps the view's size asks nothing of the layout around it (the list above a
    // reply is not laid out again); one that makes it taller does.
    void onlyANewSizeReachesTheLayout() {
        ManualTickers ticks;
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* view = new MarkdownView(nullptr);
        view->setFrameTickers(ticks.factory());
        layout->addWidget(view);
        window.resize(640, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // A first paragraph wider than the view: the view's width is settled.
        const QString head =
            QStringLiteral("A first paragraph that wraps. ").repeated(8) + QStringLiteral("\n\nThe reply");
        view->setMarkdown(head);
        ticks.fireAll();
        QTRY_COMPARE(view->renderCount(), 1);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        EventCount requests(&window, QEvent::LayoutRequest);

        view->setMarkdown(head + QStringLiteral(" goes"));
        ticks.fireAll();
        QCOMPARE(view->renderCount(), 2);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCOMPARE(requests.count, 0);

        view->setMarkdown(head + QStringLiteral(" goes\n\non and on."));
        ticks.fireAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QVERIFY(requests.count > 0);
    }

    // A render repaints the pieces that changed, not the text above them.
    void aRenderPaintsOnlyWhatChanged() {
        ManualTickers ticks;
        QWidget window;
        window.resize(640, 600);
        auto* view = new MarkdownView(nullptr, &window);
        view->setFrameTickers(ticks.factory());
        view->setGeometry(0, 0, 600, 560);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QString text = QStringLiteral("First paragraph, kept as it is.\n\nSecond paragraph.\n\nThe end");
        view->setMarkdown(text);
        ticks.fireAll();
        QTRY_COMPARE(view->renderCount(), 1);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        window.repaint();
        PaintedArea painted(view);

        view->setMarkdown(text + QStringLiteral(" grows"));
        ticks.fireAll();
        QCOMPARE(view->renderCount(), 2);
        QTRY_VERIFY(!painted.region.isEmpty());
        const int firstBottom = int(view->blockDocument(0)->size().height());
        QVERIFY2(painted.region.boundingRect().top() > firstBottom,
                 qPrintable(QStringLiteral("painted from %1").arg(painted.region.boundingRect().top())));
    }

    // A piece that grows at its end repaints from the first line that changed, and what is on
    // the screen then is what a view given the whole text at once shows.
    void aGrowingPieceRepaintsFromItsChangedLine_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        // What stays as it was painted: nothing, the first line, or all but the last line.
        QTest::addColumn<int>("kept");
        // Whether the start of the last line, left of the word that changed, stays as well.
        QTest::addColumn<bool>("lineStartKept");
        const QString prose = QStringLiteral("The gateway keeps every word of the answer in order. ").repeated(6);
        QTest::newRow("words at the end") << prose << prose + QStringLiteral("and then some more") << 2 << true;
        QTest::newRow("a word that wraps") << prose + QStringLiteral("over")
                                           << prose + QStringLiteral("overwhelmingly-long-words-keep-going") << 1
                                           << false;
        QTest::newRow("words at the end of its one line")
            << QStringLiteral("The gateway keeps every word") << QStringLiteral("The gateway keeps every word in order")
            << 0 << true;
        QTest::newRow("emphasis closed") << QStringLiteral("**") + prose << QStringLiteral("**") + prose.trimmed() + "**"
                                         << 0 << false;
        // Lines no wider than the first: the box keeps its width.
        QTest::newRow("code grows") << QStringLiteral("```\nthe first line\nline two\n")
                                    << QStringLiteral("```\nthe first line\nline two\nline 3\n") << 1 << false;
        QTest::newRow("code grows wider") << QStringLiteral("```\nline one\n")
                                          << QStringLiteral("```\nline one\nand a much longer line\n") << 0 << false;
        QTest::newRow("list item added") << QStringLiteral("- the first item\n- two")
                                         << QStringLiteral("- the first item\n- two\n- 3") << 1 << false;
        QTest::newRow("table row added") << QStringLiteral("| Region | Plan |\n|---|---|\n| fsn1 | cx22 |")
                                         << QStringLiteral("| Region | Plan |\n|---|---|\n| fsn1 | cx22 |\n| nbg1 | cx3 |")
                                         << 1 << false;
        QTest::newRow("quote goes on") << QStringLiteral("> " ) + prose << QStringLiteral("> ") + prose + QStringLiteral("on")
                                       << 1 << false;
        QTest::newRow("heading becomes a paragraph")
            << QStringLiteral("Title\n=") << QStringLiteral("Title\n=x") << 0 << false;
    }
    void aGrowingPieceRepaintsFromItsChangedLine() {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(int, kept);
        QFETCH(bool, lineStartKept);
        struct Shown {
            ManualTickers ticks;
            QWidget window;
            MarkdownView* view = new MarkdownView(nullptr, &window);
            Shown() {
                window.resize(420, 400);
                view->setGround(window.palette().color(QPalette::Window));
                view->setFrameTickers(ticks.factory());
                view->setStreaming(true);
                view->setGeometry(0, 0, 400, 380);
                window.show();
            }
            void show(const QString& text) {
                view->setMarkdown(text);
                ticks.fireAll();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                QCoreApplication::processEvents();
            }
            QImage screen() const { return window.screen()->grabWindow(window.winId()).toImage(); }
        };
        Shown streamed;
        QVERIFY(QTest::qWaitForWindowExposed(&streamed.window));
        streamed.show(before);
        QTRY_COMPARE(streamed.view->renderCount(), 1);
        streamed.window.repaint();
        const QTextDocument* shown = streamed.view->blockDocument(0);
        const QRectF firstLine = shown->begin().layout()->lineAt(0).rect();
        const QTextLayout* lastLayout = shown->lastBlock().layout();
        // Where the line before the last ends: all above it stays.
        const qreal beforeLastLine = shown->documentLayout()->blockBoundingRect(shown->lastBlock()).top() +
                                     lastLayout->lineAt(lastLayout->lineCount() - 2).rect().bottom();
        const QRectF lastLine = lastLayout->lineAt(lastLayout->lineCount() - 1).rect().translated(
            shown->documentLayout()->blockBoundingRect(shown->lastBlock()).topLeft());
        PaintedArea painted(streamed.view);
        streamed.show(after);
        QCOMPARE(streamed.view->renderCount(), 2);
        QTRY_VERIFY(!painted.region.isEmpty());
        const int top = painted.region.boundingRect().top();
        const QByteArray from = QByteArray("painted from ") + QByteArray::number(top);
        if (kept == 0)
            QVERIFY2(top <= int(firstLine.top()), from.constData());
        else
            QVERIFY2(top >= int(kept == 1 ? firstLine.bottom() : beforeLastLine), from.constData());
        if (lineStartKept) {
            const QRect lineStart = lastLine.toAlignedRect().adjusted(0, 1, 0, -1);
            QVERIFY(
                painted.region.intersected(QRect(lineStart.left(), lineStart.top(), 24, lineStart.height())).isEmpty());
        }

        Shown once;
        QVERIFY(QTest::qWaitForWindowExposed(&once.window));
        once.show(after);
        QTRY_COMPARE(once.view->renderCount(), 1);
        QCOMPARE(streamed.screen(), once.screen());
    }

    // A view with a ground paints all of its rect, so the list under it need not.
    void aGroundedViewIsOpaque() {
        QWidget window;
        window.resize(300, 200);
        auto* view = new MarkdownView(nullptr, &window);
        view->setGeometry(0, 0, 300, 200);
        QVERIFY(!view->testAttribute(Qt::WA_OpaquePaintEvent));
        view->setGround(QColor(20, 20, 30));
        QVERIFY(view->testAttribute(Qt::WA_OpaquePaintEvent));
        view->setMarkdown(QStringLiteral("Some text"));
        const QImage image = view->grab().toImage();
        QCOMPARE(image.pixelColor(image.width() - 1, image.height() - 1), QColor(20, 20, 30));
        view->setGround(QColor());
        QVERIFY(!view->testAttribute(Qt::WA_OpaquePaintEvent));
    }

    // One-pixel rules along the top of every row, the table's bottom and between its columns,
    // where the cells are, whether the table renders whole or in stretches that meet on one rule.
    void aTableIsRuledAlongItsCells_data() {
        QTest::addColumn<int>("rows");
        QTest::newRow("whole") << 3;
        QTest::newRow("in stretches") << 10;
    }

    void aTableIsRuledAlongItsCells() {
        QFETCH(int, rows);
        QWidget window;
        window.resize(420, 900);
        auto* view = new MarkdownView(nullptr, &window);
        view->setGeometry(window.rect());
        view->setGround(QColor(0, 0, 0));
        view->setMarkdown(tableOf(rows));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        view->grab();
        QVERIFY(view->blockCount() >= (rows > 4 ? 2 : 1));
        const QImage image = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRgb rule = AppColors::border().rgb();
        // Runs of rule pixels along a line: where each starts and how long it is.
        const auto runs = [&](bool down, int at) {
            QList<std::pair<int, int>> found;
            const int length = down ? image.height() : image.width();
            for (int i = 0; i < length; ++i) {
                const bool hit = (down ? image.pixel(at, i) : image.pixel(i, at)) == rule;
                if (hit && (found.isEmpty() || found.last().first + found.last().second != i))
                    found.append({i, 1});
                else if (hit)
                    ++found.last().second;
            }
            return found;
        };
        // Down the first cells, clear of their text: the header's rule, one per row, the bottom.
        const QList<std::pair<int, int>> across = runs(true, 3);
        QCOMPARE(across.size(), rows + 2);
        QCOMPARE(across.first().first, 0);
        QList<int> heights;
        for (qsizetype i = 0; i < across.size(); ++i) {
            QCOMPARE(across[i].second, 1);
            if (i > 1)
                heights << across[i].first - across[i - 1].first;
        }
        const auto [lowest, highest] = std::minmax_element(heights.begin(), heights.end());
        QVERIFY2(*highest - *lowest <= 1, "the rows are of one height");
        // Across the first row of values: a rule at the left, between the columns, at the right.
        const QList<std::pair<int, int>> down = runs(false, across[1].first + 3);
        QCOMPARE(down.size(), 4);
        QCOMPARE(down.first().first, 0);
        for (const auto& run : down)
            QCOMPARE(run.second, 1);
    }

    // Past what renders quickly, the reply shows as plain text from there on; an ordinary long
    // reply stays Markdown.
    void bombsShowAsPlainText_data() {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<bool>("plainTail");
        QString table = QStringLiteral("| a | b | c |\n|---|---|---|\n");
        while (table.size() < 1024 * 1024)
            table += QStringLiteral("| cell | another cell | [x](https://e.example) |\n");
        QTest::newRow("1 MB table") << table + QStringLiteral("| end | end | end |") << true;
        QTest::newRow("100,000 links") << QStringLiteral("[link](https://e.example/p) ").repeated(100000) +
                                              QStringLiteral("end")
                                       << true;
        QTest::newRow("one 2 MB line") << QStringLiteral("x").repeated(2 * 1024 * 1024) + QStringLiteral(" end")
                                       << true;
        QTest::newRow("quotes 100 deep") << QStringLiteral("> ").repeated(100) + QStringLiteral("end") << true;
        QTest::newRow("brackets 100 deep")
            << QStringLiteral("[").repeated(100) + QStringLiteral("end") + QStringLiteral("](y)").repeated(100) << true;
        QTest::newRow("20 KB reply") << mixedOf(20 * 1024) + QStringLiteral("end") << false;
        QTest::newRow("300-row table") << tableOf(300) + QStringLiteral("| end | end | end |") << false;
        QTest::newRow("quotes 5 deep") << QStringLiteral("> ").repeated(5) + QStringLiteral("end") << false;
    }
    void bombsShowAsPlainText() {
        QFETCH(QString, markdown);
        QFETCH(bool, plainTail);
        QWidget window;
        window.resize(640, 480);
        auto* view = new MarkdownView(nullptr, &window);
        view->setMaximumTextWidth(600);
        view->resize(600, 400);
        view->setMarkdown(markdown);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(view->isPlainBlock(view->blockCount() - 1), plainTail);
        QVERIFY(!view->isPlainBlock(0) || plainTail);
        QVERIFY(view->heightForWidth(600) > 0);
        QVERIFY(view->toPlainText().contains(QLatin1String("end")));
        // Selection and copy run across plain and Markdown pieces alike.
        view->selectAll();
        QCOMPARE(view->selectedText(), view->toPlainText());
        window.grab();
    }

    void picturesWithinLimits_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("decodes");
        QTest::newRow("small png") << realPng(4, 3) << true;
        QTest::newRow("claims 30000 x 30000") << pngClaiming(30000, 30000) << false;
        QTest::newRow("claims 9000 x 10") << pngClaiming(9000, 10) << false;
        QTest::newRow("not a picture") << QByteArray("hello") << false;
        QTest::newRow("empty") << QByteArray() << false;
    }
    void picturesWithinLimits() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, decodes);
        QCOMPARE(!ChatImage::decode(bytes).isNull(), decodes);
        ChatImageView view;
        view.setData(QString::fromLatin1(bytes.toBase64()));
        QTRY_VERIFY(view.isSettled());
        QCOMPARE(view.isBroken(), !decodes);
        if (!decodes)
            QCOMPARE(view.sizeHint().height(), 120);
    }

    void twentyMegabytesOfBase64IsRefusedCheaply() {
        const QString data = QString(20 * 1024 * 1024, QLatin1Char('A'));
        ChatImageView view;
        view.setData(data);
        QTRY_VERIFY(view.isBroken());
        const QString tooBig = QString(ChatImage::maxEncodedBytes / 3 * 4 + 8, QLatin1Char('A'));
        QVERIFY(ChatImage::decodeBase64(tooBig).isNull());
    }
};

QTEST_MAIN(TestChatMarkdown)
#include "tst_chat_markdown.moc"
