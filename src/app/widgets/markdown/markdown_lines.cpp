/*
 * Reads Markdown source one line at a time for the cutting into pieces, working on views into the
 * caller's text. Fence handling is shared: fenceOf finds an opening fence, closes tells whether a
 * later line ends it, and FenceTracker combines both so blockStarts can ignore blank lines and
 * margins inside fenced code. The other helpers classify a single line or measure how deeply a
 * piece nests. No function keeps state between calls.
 */
#include "widgets/markdown/markdown_lines.h"

#include <algorithm>

namespace MarkdownLines {

bool isBlank(QStringView line) {
    for (QChar c : line)
        if (!c.isSpace())
            return false;
    return true;
}

// For example, "  ```cpp" gives "```"; four leading spaces leave a space at the fourth position
// and give an empty view, as does "``".
QStringView fenceOf(QStringView line) {
    int i = 0;
    while (i < line.size() && i < 3 && line[i] == QLatin1Char(' '))
        ++i;
    if (i + 3 > line.size())
        return {};
    const QChar c = line[i];
    if (c != QLatin1Char('`') && c != QLatin1Char('~'))
        return {};
    int n = i;
    while (n < line.size() && line[n] == c)
        ++n;
    return n - i >= 3 ? line.mid(i, n - i) : QStringView();
}

// A longer fence closes a shorter one, but not the reverse: "````" closes "```", while "```" does
// not close "````", and "```js" closes nothing.
bool closes(QStringView line, QStringView open) {
    const QStringView fence = fenceOf(line);
    return !fence.isEmpty() && fence[0] == open[0] && fence.size() >= open.size() &&
           isBlank(line.mid(line.indexOf(fence) + fence.size()));
}

bool startsAtMargin(QStringView line) {
    return !line.isEmpty() && !line[0].isSpace();
}

bool isTableRow(QStringView line) {
    return line.trimmed().startsWith(QLatin1Char('|'));
}

bool isDelimiterRow(QStringView line) {
    const QStringView t = line.trimmed();
    if (t.isEmpty() || !t.contains(QLatin1Char('-')))
        return false;
    for (QChar c : t)
        if (c != QLatin1Char('|') && c != QLatin1Char('-') && c != QLatin1Char(':') && !c.isSpace())
            return false;
    return t.contains(QLatin1Char('|'));
}

// A final line without a break ends at `to` on both ends, and a trailing break adds no empty line:
// "ab\ncd" over 0 to 5 gives {0, 2, 3} and {3, 5, 5}.
QList<Line> linesOf(QStringView text, qsizetype from, qsizetype to) {
    QList<Line> lines;
    qsizetype at = from;
    while (at < to) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), at);
        if (end < 0 || end >= to)
            end = to;
        lines.append({at, end, std::min(end + 1, to)});
        at = end + 1;
    }
    return lines;
}

// A line starts a block when fences were closed before it, the line before was blank outside code,
// and it starts at the margin; an opening fence line can therefore start one. The position check
// keeps `from` from being listed twice. For example, "a\n\nb" gives 0 and 3.
QList<qsizetype> blockStarts(QStringView text, qsizetype from) {
    QList<qsizetype> starts{from};
    FenceTracker fences;
    bool previousBlank = false;
    qsizetype lineStart = from;
    while (lineStart < text.size()) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), lineStart);
        if (end < 0)
            end = text.size();
        const QStringView line = text.mid(lineStart, end - lineStart);
        const bool wasOpen = fences.open();
        if (!wasOpen && previousBlank && startsAtMargin(line) && lineStart > starts.constLast())
            starts.append(lineStart);
        fences.inCode(line);
        previousBlank = !wasOpen && isBlank(line);
        lineStart = end + 1;
    }
    return starts;
}

// "- item" is a bullet, but "-", "---" and "- - -" leave nothing but spaces once the marker
// character is removed, so they count as rules. "12." is ordered, while "12x" reaches the final
// loop and is plain.
LineKind kindOf(QStringView line) {
    if (line.isEmpty() || line[0].isSpace())
        return LineKind::other;
    const QChar c = line[0];
    if (c == QLatin1Char('>'))
        return LineKind::quote;
    if (c == QLatin1Char('#'))
        return LineKind::heading;
    if (c == QLatin1Char('|'))
        return LineKind::other;
    if ((c == QLatin1Char('-') || c == QLatin1Char('*') || c == QLatin1Char('+')) &&
        (line.size() == 1 || line[1] == QLatin1Char(' ')))
        return isBlank(line.mid(1).toString().remove(c)) ? LineKind::other : LineKind::bullet;
    if (c.isDigit()) {
        qsizetype i = 0;
        while (i < line.size() && line[i].isDigit())
            ++i;
        if (i < line.size() && (line[i] == QLatin1Char('.') || line[i] == QLatin1Char(')')))
            return LineKind::ordered;
    }
    // "===" or "---" under a line make it a heading; "***" is a rule.
    for (QChar d : line) {
        if (d != QLatin1Char('=') && d != QLatin1Char('-') && d != QLatin1Char('*') && d != QLatin1Char('_') &&
            !d.isSpace())
            return LineKind::plain;
    }
    return LineKind::other;
}

// Up to three leading spaces and trailing space are allowed; every other character must repeat the
// first, so "  ===  " qualifies and "=-=" does not.
bool isSetextUnderline(QStringView line) {
    qsizetype indent = 0;
    while (indent < line.size() && line[indent] == QLatin1Char(' '))
        ++indent;
    const QStringView rest = line.mid(indent).trimmed();
    if (indent > 3 || rest.isEmpty() || (rest[0] != QLatin1Char('=') && rest[0] != QLatin1Char('-')))
        return false;
    return std::all_of(rest.begin(), rest.end(), [c = rest[0]](QChar d) { return d == c; });
}

// Indentation counts only before the first '>', a tab as four: with a limit of 3, "> > > > x" has
// four quotes and 13 leading spaces exceed 12. Brackets are counted across the whole source, and a
// stray ']' never takes the count below zero.
bool tooDeep(QStringView source, int nestingLimit) {
    int brackets = 0;
    for (const Line& line : linesOf(source, 0, source.size())) {
        const QStringView text = source.mid(line.start, line.end - line.start);
        int indent = 0;
        int quotes = 0;
        for (QChar c : text) {
            if (c == QLatin1Char(' '))
                indent += quotes == 0 ? 1 : 0;
            else if (c == QLatin1Char('\t'))
                indent += quotes == 0 ? 4 : 0;
            else if (c == QLatin1Char('>'))
                ++quotes;
            else
                break;
        }
        if (quotes > nestingLimit || indent > 4 * nestingLimit)
            return true;
        for (QChar c : text) {
            if (c == QLatin1Char('[') && ++brackets > nestingLimit)
                return true;
            if (c == QLatin1Char(']'))
                brackets = std::max(0, brackets - 1);
        }
    }
    return false;
}

} // namespace MarkdownLines
