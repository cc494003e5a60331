#include "widgets/markdown/markdown_blocks.h"

namespace {

bool isBlank(QStringView line) {
    for (QChar c : line)
        if (!c.isSpace())
            return false;
    return true;
}

// "```" or "~~~" (three or more) after at most three spaces; gives the fence or an empty view.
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

// Walks lines, tracking whether a line is inside fenced code.
class FenceTracker {
public:
    // True when line belongs to fenced code (its fences included).
    bool inCode(QStringView line) {
        const QStringView fence = fenceOf(line);
        if (m_open.isEmpty()) {
            if (!fence.isEmpty()) {
                m_open = fence.toString();
                return true;
            }
            return false;
        }
        // A closing fence is the same character, at least as long, and nothing after it.
        if (!fence.isEmpty() && fence[0] == m_open[0] && fence.size() >= m_open.size() &&
            isBlank(line.mid(line.indexOf(fence) + fence.size())))
            m_open.clear();
        return true;
    }
    bool open() const { return !m_open.isEmpty(); }

private:
    QString m_open;
};

bool startsAtMargin(QStringView line) {
    return !line.isEmpty() && !line[0].isSpace();
}

bool isTableRow(QStringView line) {
    return line.trimmed().startsWith(QLatin1Char('|'));
}

} // namespace

namespace MarkdownBlocks {

QStringList split(const QString& markdown) {
    QStringList blocks;
    const QStringView text(markdown);
    FenceTracker fences;
    qsizetype blockStart = 0;
    qsizetype lineStart = 0;
    bool previousBlank = false;
    while (lineStart < text.size()) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), lineStart);
        if (end < 0)
            end = text.size();
        const QStringView line = text.mid(lineStart, end - lineStart);
        const bool wasOpen = fences.open();
        if (!wasOpen && previousBlank && startsAtMargin(line) && lineStart > blockStart) {
            blocks.append(text.mid(blockStart, lineStart - blockStart).toString());
            blockStart = lineStart;
        }
        fences.inCode(line);
        previousBlank = !wasOpen && isBlank(line);
        lineStart = end + 1;
    }
    if (blockStart < text.size())
        blocks.append(text.mid(blockStart).toString());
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

} // namespace MarkdownBlocks
