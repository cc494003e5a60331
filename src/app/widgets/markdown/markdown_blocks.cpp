#include "widgets/markdown/markdown_blocks.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "widgets/markdown/markdown_lines.h"

namespace {

using MarkdownBlocks::Piece;

// Stretch sizes: small enough that the growing last stretch re-renders in about what its new
// text costs, large enough that a long reply is not thousands of documents.
constexpr int codeLinesPerPiece = 4;
constexpr int tableRowsPerPiece = 4;
constexpr qsizetype textCharsPerPiece = 640;
// A stretch that finds no clean cut within this much more text is cut at the next space.
constexpr qsizetype textCharsForced = 2 * textCharsPerPiece;
// A cut inside a line starts a new line on screen: only a line longer than nearly any paragraph
// is cut (a streamed one is cut where it wraps, by the view); a longer piece would lay out slower
// than its share (a line of links takes twice as long in pieces of twice this size).
constexpr qsizetype lineCharsPerPiece = 2 * 1024;
constexpr qsizetype lineCharsForced = 3 * 1024;
// Beyond these, Qt's Markdown import and layout would keep the window waiting (they grow faster
// than the text): the rest shows as plain text.
constexpr qsizetype markdownBudget = 64 * 1024;
constexpr qsizetype tableCostFactor = 3;
constexpr qsizetype pieceLimit = 16 * 1024;
constexpr int nestingLimit = 16;
constexpr qsizetype plainCharsPerPiece = 4 * 1024;

using namespace MarkdownLines;


class Cutter {
public:
    Cutter(QStringView text, QList<Piece>& out, qsizetype markdownChars)
        : m_text(text)
        , m_out(out)
        , m_markdownChars(markdownChars) {}

    // Cuts from the block that starts at `from` to the end; or, given a stretch of that block,
    // takes its cutting up again from there.
    void run(qsizetype from, const Piece* resume = nullptr) {
        const QList<qsizetype> starts = blockStarts(m_text, from);
        for (qsizetype i = 0; i < starts.size() && !m_plain; ++i) {
            const qsizetype end = i + 1 < starts.size() ? starts[i + 1] : m_text.size();
            if (starts[i] >= end)
                continue;
            if (i == 0 && resume)
                resumeBlock(starts[i], end, *resume);
            else
                cutBlock(starts[i], end);
        }
    }

    // Whether a stretch's start is a cut that no later text moves, once the text up to `common`
    // stays: a cut at a line's start depends on that whole line (and a code stretch on its not
    // closing the fence); one inside a line, on the text before it and the character after.
    static bool settled(QStringView text, const Piece& p, qsizetype common) {
        if (p.kind != Piece::Kind::markdown || p.join == Piece::Join::block || p.start >= common)
            return false;
        if (p.join == Piece::Join::text && text[p.start - 1] != QLatin1Char('\n'))
            return true;
        const qsizetype lineEnd = text.indexOf(QLatin1Char('\n'), p.start);
        return lineEnd >= 0 && lineEnd < common;
    }

private:
    QStringView slice(qsizetype from, qsizetype to) const { return m_text.mid(from, to - from); }

    // The index of the line that holds `at`.
    static qsizetype lineHolding(const QList<Line>& lines, qsizetype at) {
        const auto after = std::upper_bound(lines.begin(), lines.end(), at,
                                            [](qsizetype position, const Line& line) { return position < line.start; });
        return std::max<qsizetype>(0, (after - lines.begin()) - 1);
    }

    void resumeBlock(qsizetype from, qsizetype to, const Piece& resume) {
        const QList<Line> lines = linesOf(m_text, from, to);
        const qsizetype line = lineHolding(lines, resume.start);
        switch (resume.join) {
        case Piece::Join::code:
            cutCode(lines, to, line);
            break;
        case Piece::Join::table:
            cutTable(lines, to, line, resume.columnShares);
            break;
        case Piece::Join::text:
        case Piece::Join::block:
            cutText(lines, to, resume.start, line);
            break;
        }
    }

    void cutBlock(qsizetype from, qsizetype to) {
        const QList<Line> lines = linesOf(m_text, from, to);
        const QStringView first = slice(lines[0].start, lines[0].end);
        if (!fenceOf(first).isEmpty())
            cutCode(lines, to);
        else if (lines.size() >= 2 && isTableRow(first) && isDelimiterRow(slice(lines[1].start, lines[1].end)))
            cutTable(lines, to);
        else
            cutText(lines, to);
    }

    // From the stretch at line `first` on (a cut already made, past the opening fence).
    void cutCode(const QList<Line>& lines, qsizetype to, qsizetype first = 0) {
        const QStringView opening = slice(lines[0].start, lines[0].end);
        const QString fence = fenceOf(opening).toString();
        qsizetype bodyEnd = lines.size();
        for (qsizetype i = std::max<qsizetype>(1, first); i < lines.size(); ++i) {
            if (closes(slice(lines[i].start, lines[i].end), fence)) {
                bodyEnd = i;
                break;
            }
        }
        QList<qsizetype> cuts{first};
        for (qsizetype i = first == 0 ? 1 + codeLinesPerPiece : first + codeLinesPerPiece; i < bodyEnd;
             i += codeLinesPerPiece)
            cuts.append(i);
        for (qsizetype k = 0; k < cuts.size() && !m_plain; ++k) {
            const bool last = k + 1 == cuts.size();
            const bool opens = cuts[k] == 0;
            const qsizetype from = lines[cuts[k]].start;
            const qsizetype end = last ? to : lines[cuts[k + 1]].start;
            if (overLimits(from, end, opens ? Piece::Join::block : Piece::Join::code))
                return;
            QString render;
            if (!opens) {
                render += opening;
                render += QLatin1Char('\n');
            }
            render += slice(from, end);
            if (!last)
                render += fence + QLatin1Char('\n');
            add(piece(from, end, opens ? Piece::Join::block : Piece::Join::code, render), true);
        }
    }

    // From the stretch at row line `first` on (a cut already made, whose columns have `shares`).
    void cutTable(const QList<Line>& lines, qsizetype to, qsizetype first = 0, QList<qreal> shares = {}) {
        qsizetype rowEnd = std::max<qsizetype>(2, first);
        while (rowEnd < lines.size() && isTableRow(slice(lines[rowEnd].start, lines[rowEnd].end)))
            ++rowEnd;
        QList<qsizetype> cuts{first};
        for (qsizetype i = first == 0 ? 2 + tableRowsPerPiece : first + tableRowsPerPiece; i < rowEnd;
             i += tableRowsPerPiece)
            cuts.append(i);
        const QString head = slice(lines[0].start, lines[1].next).toString();
        if (first == 0 && cuts.size() > 1)
            shares = columnShares(lines, std::min<qsizetype>(2 + tableRowsPerPiece, rowEnd));
        for (qsizetype k = 0; k < cuts.size() && !m_plain; ++k) {
            const bool last = k + 1 == cuts.size();
            const bool heads = cuts[k] == 0;
            const qsizetype from = lines[cuts[k]].start;
            const qsizetype end = last ? to : lines[cuts[k + 1]].start;
            if (overLimits(from, end, heads ? Piece::Join::block : Piece::Join::table, tableCostFactor))
                return;
            QString render = heads ? QString() : head;
            if (!heads && !render.endsWith(QLatin1Char('\n')))
                render += QLatin1Char('\n');
            render += slice(from, end);
            Piece p = piece(from, end, heads ? Piece::Join::block : Piece::Join::table, render);
            p.dropFirstRow = !heads;
            p.columnShares = shares;
            add(std::move(p), false, tableCostFactor);
        }
    }

    // From the longest cell of each column among the header and the first stretch's rows.
    QList<qreal> columnShares(const QList<Line>& lines, qsizetype rowEnd) const {
        QList<qsizetype> widths;
        for (qsizetype i = 0; i < rowEnd; ++i) {
            if (i == 1)
                continue;
            QStringView row = slice(lines[i].start, lines[i].end).trimmed();
            if (row.startsWith(QLatin1Char('|')))
                row = row.mid(1);
            if (row.endsWith(QLatin1Char('|')))
                row.chop(1);
            qsizetype column = 0;
            for (const QStringView cell : row.split(QLatin1Char('|'))) {
                const qsizetype width = std::clamp<qsizetype>(cell.trimmed().size(), 3, 40);
                if (i == 0)
                    widths.append(width);
                else if (column < widths.size())
                    widths[column] = std::max(widths[column], width);
                ++column;
            }
        }
        qsizetype total = 0;
        for (qsizetype w : widths)
            total += w;
        QList<qreal> shares;
        for (qsizetype w : widths)
            shares.append(100.0 * qreal(w) / qreal(std::max<qsizetype>(total, 1)));
        return shares;
    }

    // From `from` on, a cut already made in line `first` (outside code, so no fence is open), or
    // from the block's start.
    void cutText(const QList<Line>& lines, qsizetype to, qsizetype from = -1, qsizetype first = 0) {
        Piece::Join join = from < 0 ? Piece::Join::block : Piece::Join::text;
        if (from < 0)
            from = lines[0].start;
        FenceTracker fences;
        InlineBalance balance;
        // What the lines above the first told the cut: the kind of the one before, and whether
        // all were prose.
        LineKind previousKind = LineKind::other;
        bool plainRun = true;
        for (qsizetype i = 0; i < first; ++i) {
            previousKind = kindOf(slice(lines[i].start, lines[i].end));
            plainRun = plainRun && previousKind == LineKind::plain;
        }
        // A paragraph that a "===" or "---" line ends is a heading as a whole: nothing before
        // that line is cut.
        qsizetype uncutUntil = 0;
        FenceTracker scan;
        bool proseAbove = false;
        for (const Line& line : lines) {
            const QStringView text = slice(line.start, line.end);
            const bool code = scan.inCode(text);
            if (!code && proseAbove && isSetextUnderline(text))
                uncutUntil = line.end;
            proseAbove = !code && kindOf(text) == LineKind::plain;
        }
        auto cutAt = [&](qsizetype at, Piece::Join next) {
            add(piece(from, at, join, MarkdownBlocks::withHardBreaks(slice(from, at).toString())), false);
            from = at;
            join = next;
            balance.reset();
        };
        for (qsizetype i = first; i < lines.size() && !m_plain; ++i) {
            const QStringView line = slice(lines[i].start, lines[i].end);
            const LineKind kind = kindOf(line);
            const bool inCode = fences.open();
            if (i > 0 && !inCode && lines[i].start >= uncutUntil && lines[i].start - from >= textCharsPerPiece &&
                kind != LineKind::other && kind != LineKind::ordered &&
                (kind == previousKind || kind == LineKind::heading) &&
                (balance.balanced() || lines[i].start - from >= textCharsForced))
                cutAt(lines[i].start, Piece::Join::text);
            const bool code = fences.inCode(line) || inCode;
            plainRun = kind == LineKind::plain && (i == 0 || plainRun);
            for (qsizetype at = std::max(lines[i].start, from); at < lines[i].end && !m_plain; ++at) {
                // Past the limits already: no need to read further.
                if (overLimits(from, at, join))
                    return;
                const QChar c = m_text[at];
                if (!code)
                    balance.feed(c);
                // A long line of prose is cut after a space, outside inline spans, before text that
                // still reads as prose at a line's start ("1. " there would make a list).
                if (plainRun && !code && c == QLatin1Char(' ') && at + 1 < lines[i].end && at + 1 >= uncutUntil &&
                    at + 1 - from >= lineCharsPerPiece && (balance.balanced() || at + 1 - from >= lineCharsForced) &&
                    kindOf(slice(at + 1, lines[i].end)) == LineKind::plain)
                    cutAt(at + 1, Piece::Join::text);
            }
            previousKind = kind;
        }
        if (!m_plain && from < to && !overLimits(from, to, join))
            add(piece(from, to, join, MarkdownBlocks::withHardBreaks(slice(from, to).toString())), false);
    }

    // A piece from `from` reaching `at` is too long already: the rest is plain text.
    bool overLimits(qsizetype from, qsizetype at, Piece::Join join, qsizetype factor = 1) {
        if (at - from <= pieceLimit && m_markdownChars + factor * (at - from) <= markdownBudget)
            return false;
        add(piece(from, at, join, QString()), false, factor);
        return true;
    }

    Piece piece(qsizetype from, qsizetype to, Piece::Join join, QString render) const {
        Piece p;
        p.start = from;
        p.length = to - from;
        p.join = join;
        p.render = std::move(render);
        return p;
    }

    void add(Piece p, bool code, qsizetype factor = 1) {
        p.cost = factor * p.length;
        p.joint =
            m_out.isEmpty() ? QString()
            : p.join == Piece::Join::block
                ? QStringLiteral("\n\n")
                : (p.join == Piece::Join::text && m_text[p.start - 1] != QLatin1Char('\n') ? QStringLiteral(" ")
                                                                                           : QStringLiteral("\n"));
        if (p.length > pieceLimit || m_markdownChars + p.cost > markdownBudget || (!code && tooDeep(p.render, nestingLimit))) {
            m_plain = true;
            cutPlain(p.start, p.joint);
            return;
        }
        m_markdownChars += p.cost;
        m_out.append(std::move(p));
    }

    void cutPlain(qsizetype from, QString joint) {
        bool first = true;
        while (from < m_text.size()) {
            qsizetype end = m_text.size();
            if (end - from > plainCharsPerPiece) {
                const qsizetype window = from + plainCharsPerPiece;
                const QStringView tail = slice(from + plainCharsPerPiece / 2, window);
                if (const qsizetype nl = tail.lastIndexOf(QLatin1Char('\n')); nl >= 0)
                    end = from + plainCharsPerPiece / 2 + nl + 1;
                else if (const qsizetype space = tail.lastIndexOf(QLatin1Char(' ')); space >= 0)
                    end = from + plainCharsPerPiece / 2 + space + 1;
                else
                    end = m_text[window - 1].isHighSurrogate() ? window - 1 : window;
            }
            Piece p;
            p.kind = Piece::Kind::plain;
            p.join = first ? Piece::Join::block : Piece::Join::text;
            p.start = from;
            p.length = end - from;
            p.joint = std::exchange(joint, m_text[end - 1] == QLatin1Char('\n') ? QStringLiteral("\n") : QString());
            m_out.append(std::move(p));
            from = end;
            first = false;
        }
    }

    QStringView m_text;
    QList<Piece>& m_out;
    qsizetype m_markdownChars;
    bool m_plain = false;
};

} // namespace

namespace MarkdownBlocks {

// A streamed text mostly starts with the whole earlier one: that is one vectorised comparison.
qsizetype commonPrefix(QStringView a, QStringView b) {
    const qsizetype shorter = std::min(a.size(), b.size());
    if (a.left(shorter) == b.left(shorter))
        return shorter;
    return std::mismatch(a.begin(), a.begin() + shorter, b.begin()).first - a.begin();
}

QStringList split(const QString& markdown) {
    QStringList blocks;
    const QList<qsizetype> starts = blockStarts(markdown, 0);
    for (qsizetype i = 0; i < starts.size(); ++i) {
        const qsizetype end = i + 1 < starts.size() ? starts[i + 1] : markdown.size();
        if (starts[i] < end)
            blocks.append(markdown.mid(starts[i], end - starts[i]));
    }
    return blocks;
}

QString withHardBreaks(const QString& block) {
    const QStringList lines = block.split(QLatin1Char('\n'));
    QString out;
    out.reserve(block.size() + lines.size() * 2);
    FenceTracker fences;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        out += line;
        if (i + 1 == lines.size())
            break;
        const bool code = fences.inCode(line);
        const QString& next = lines.at(i + 1);
        // Two trailing spaces make CommonMark's hard break; a break before a blank line or a
        // fence is a block's end anyway.
        if (!code && !isBlank(line) && !isBlank(next) && !isTableRow(line) && fenceOf(next).isEmpty() &&
            !line.endsWith(QLatin1String("  ")) && !line.endsWith(QLatin1Char('\\')))
            out += QLatin1String("  ");
        out += QLatin1Char('\n');
    }
    return out;
}

QList<Piece> pieces(const QString& markdown, const QString& earlier, const QList<Piece>& earlierPieces) {
    // Only the pieces from the last top-level block that starts inside the unchanged text on are
    // cut again: a cut depends on nothing after a block's first character.
    const qsizetype common = commonPrefix(markdown, earlier);
    qsizetype restart = 0;
    for (qsizetype i = earlierPieces.size() - 1; i > 0; --i) {
        const Piece& p = earlierPieces[i];
        if (p.kind == Piece::Kind::markdown && p.join == Piece::Join::block && p.start < common) {
            restart = i;
            break;
        }
    }
    // Within that block, the cutting is taken up again from its last stretch whose cut stays
    // (a long block streamed would otherwise be cut again from its start at every frame).
    qsizetype resume = restart;
    if (restart < earlierPieces.size()) {
        for (qsizetype i = earlierPieces.size() - 1; i > restart; --i) {
            if (Cutter::settled(markdown, earlierPieces[i], common)) {
                resume = i;
                break;
            }
        }
    }
    // A "===" or "---" line that arrives makes the paragraph above it a heading from its start.
    if (resume > restart) {
        const qsizetype lineStart = markdown.lastIndexOf(QLatin1Char('\n'), std::max<qsizetype>(0, common - 1)) + 1;
        for (const Line& line : linesOf(markdown, lineStart, markdown.size())) {
            if (isSetextUnderline(QStringView(markdown).mid(line.start, line.end - line.start))) {
                resume = restart;
                break;
            }
        }
    }
    QList<Piece> out = earlierPieces.mid(0, resume);
    qsizetype markdownChars = 0;
    for (const Piece& p : out)
        markdownChars += p.cost;
    const qsizetype from = restart < earlierPieces.size() && restart > 0 ? earlierPieces[restart].start : 0;
    Cutter(markdown, out, markdownChars).run(from, resume > restart ? &earlierPieces[resume] : nullptr);
    return out;
}

std::optional<std::pair<Piece, Piece>> cutInLine(const QString& markdown, const Piece& piece, qsizetype at) {
    const qsizetype end = piece.start + piece.length;
    if (piece.kind != Piece::Kind::markdown || piece.join == Piece::Join::code || piece.join == Piece::Join::table ||
        at <= piece.start || at >= end || end > markdown.size() || markdown[at - 1] != QLatin1Char(' ') ||
        markdown[at] == QLatin1Char(' '))
        return std::nullopt;
    // One line of prose: a new block starts at none of its characters, and the rest reads as
    // prose where it now starts a paragraph.
    const QStringView source = QStringView(markdown).mid(piece.start, piece.length);
    const qsizetype newline = source.indexOf(QLatin1Char('\n'));
    if (newline >= 0 && newline + 1 < source.size())
        return std::nullopt;
    const QStringView line = newline >= 0 ? source.left(newline) : source;
    if (kindOf(line) != LineKind::plain || kindOf(line.mid(at - piece.start)) != LineKind::plain)
        return std::nullopt;
    // No inline span runs across the cut.
    InlineBalance balance;
    for (const QChar c : source.left(at - piece.start))
        balance.feed(c);
    if (!balance.balanced())
        return std::nullopt;
    Piece head = piece;
    head.length = at - piece.start;
    head.render = withHardBreaks(markdown.mid(piece.start, head.length));
    head.cost = head.length;
    Piece tail;
    tail.join = Piece::Join::text;
    tail.start = at;
    tail.length = end - at;
    tail.joint = QStringLiteral(" ");
    tail.render = withHardBreaks(markdown.mid(at, tail.length));
    tail.cost = tail.length;
    return std::pair{std::move(head), std::move(tail)};
}

} // namespace MarkdownBlocks
