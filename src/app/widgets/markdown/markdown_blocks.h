#pragma once

#include <optional>
#include <utility>

#include <QList>
#include <QString>
#include <QStringList>

// Markdown cut into top-level blocks that render on their own: a cut falls on a blank line outside
// fenced code, before a line that starts at the margin. A streamed reply changes only its last
// block, so only that one is parsed and laid out again.
namespace MarkdownBlocks {

QStringList split(const QString& markdown);

// The block with each single line break made a hard break (shown as a break, as the sender
// meant), except inside fenced code and table rows, where line breaks already count.
QString withHardBreaks(const QString& block);

// One piece of the rendered text: a top-level block, or one stretch of a long block (a code
// block every few lines, a table every few rows, a paragraph of many lines every few hundred
// characters, a line longer than nearly any paragraph every few thousand), so that a block
// growing at its end re-renders only its last stretch. Past what renders quickly,
// or past a piece too deep or too long to cut, the rest of the text is plain text in stretches.
struct Piece {
    enum class Kind : quint8 { markdown, plain };
    // How the piece meets the one before: as its own block, or as the next stretch of code, of
    // table rows or of text (no gap, one code box, one table).
    enum class Join : quint8 { block, code, table, text };

    Kind kind = Kind::markdown;
    Join join = Join::block;
    qsizetype start = 0; // where the piece's source starts in the whole text
    qsizetype length = 0;
    // What stands between the text of the piece before and this one's, in the plain text.
    QString joint;
    // What a Markdown piece's document is built from; a plain piece shows its source as it stands.
    QString render;
    // A later stretch of a table carries the header again for the parser; that row is dropped.
    bool dropFirstRow = false;
    // A table cut in stretches: every stretch lays its columns out at these shares (percent).
    QList<qreal> columnShares;
    // What the piece counts against the Markdown budget: its length, more for table rows,
    // which cost several times as much to lay out.
    qsizetype cost = 0;

    friend bool operator==(const Piece&, const Piece&) = default;
};

// The text's pieces. Given the pieces of an earlier text, those before the first block that
// differs are kept as they were and only the rest is cut again.
QList<Piece> pieces(const QString& markdown, const QString& earlier = {}, const QList<Piece>& earlierPieces = {});

// A stretch of one line of prose cut in two at `at`: after a space, outside inline spans, before
// text that reads as prose where it now starts. For a growing end cut where its layout wrapped
// it, so that the cut shows as the line break it already was. Empty when it cannot be cut there.
std::optional<std::pair<Piece, Piece>> cutInLine(const QString& markdown, const Piece& piece, qsizetype at);

// How many characters two texts share at their start.
qsizetype commonPrefix(QStringView a, QStringView b);

} // namespace MarkdownBlocks
