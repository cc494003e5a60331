#pragma once

#include <utility>

#include <QList>
#include <QString>
#include <QStringView>

// Reading Markdown source line by line, as the cutting into pieces needs it: fences, table rows,
// where top-level blocks start, what kind of line starts one, inline spans a cut must not split,
// and nesting too deep for the parser.
namespace MarkdownLines {

bool isBlank(QStringView line);

// "```" or "~~~" (three or more) after at most three spaces; gives the fence or an empty view.
QStringView fenceOf(QStringView line);

// A closing fence is the same character, at least as long, and nothing after it.
bool closes(QStringView line, QStringView open);

// Walks lines, tracking whether a line is inside fenced code.
class FenceTracker {
public:
    // True when line belongs to fenced code (its fences included).
    bool inCode(QStringView line) {
        if (m_open.isEmpty()) {
            const QStringView fence = fenceOf(line);
            if (!fence.isEmpty()) {
                m_open = fence.toString();
                return true;
            }
            return false;
        }
        if (closes(line, m_open))
            m_open.clear();
        return true;
    }
    bool open() const { return !m_open.isEmpty(); }

private:
    QString m_open;
};

bool startsAtMargin(QStringView line);

bool isTableRow(QStringView line);

// "|---|:--:|" and the like.
bool isDelimiterRow(QStringView line);

struct Line {
    qsizetype start = 0;
    qsizetype end = 0;  // before its line break
    qsizetype next = 0; // after it
};

QList<Line> linesOf(QStringView text, qsizetype from, qsizetype to);

// Where top-level blocks start, from `from` on (itself the first).
QList<qsizetype> blockStarts(QStringView text, qsizetype from);

enum class LineKind { plain, quote, bullet, ordered, heading, other };

LineKind kindOf(QStringView line);

// "===" or "---" (any length, after at most three spaces): under a line of prose, it makes the
// whole paragraph above a heading.
bool isSetextUnderline(QStringView line);

// Inline spans a cut must not fall into: code, link text, link targets, emphasis.
class InlineBalance {
public:
    void feed(QChar c) {
        // A run of stars or tildes opens or closes one span ("**bold**", "~~struck~~").
        const QChar previous = std::exchange(m_previous, m_escaped ? QChar() : c);
        if (m_escaped) {
            m_escaped = false;
            return;
        }
        if ((c == QLatin1Char('*') || c == QLatin1Char('~')) && previous == c)
            return;
        switch (c.unicode()) {
        case '\\':
            m_escaped = true;
            break;
        case '`':
            m_code = !m_code;
            break;
        case '[':
            m_brackets += m_code ? 0 : 1;
            break;
        case ']':
            m_brackets = m_code ? m_brackets : std::max(0, m_brackets - 1);
            break;
        case '(':
            m_parens += m_code ? 0 : 1;
            break;
        case ')':
            m_parens = m_code ? m_parens : std::max(0, m_parens - 1);
            break;
        case '*':
            m_stars ^= m_code ? 0 : 1;
            break;
        case '~':
            m_tildes ^= m_code ? 0 : 1;
            break;
        default:
            break;
        }
    }
    bool balanced() const { return !m_code && !m_escaped && m_brackets == 0 && m_parens == 0 && !m_stars && !m_tildes; }
    void reset() { *this = InlineBalance(); }

private:
    bool m_code = false;
    bool m_escaped = false;
    int m_brackets = 0;
    int m_parens = 0;
    int m_stars = 0;
    int m_tildes = 0;
    QChar m_previous;
};

// Too deep for the parser: quotes or brackets nested past the limit, or lists indented past it.
bool tooDeep(QStringView source, int nestingLimit);

} // namespace MarkdownLines
