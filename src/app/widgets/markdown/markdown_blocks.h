#pragma once

#include <QStringList>

// Markdown cut into top-level blocks that render on their own: a cut falls on a blank line outside
// fenced code, before a line that starts at the margin. A streamed reply changes only its last
// block, so only that one is parsed and laid out again.
namespace MarkdownBlocks {

QStringList split(const QString& markdown);

// The block with each single line break made a hard break (shown as a break, as the sender
// meant), except inside fenced code and table rows, where line breaks already count.
QString withHardBreaks(const QString& block);

} // namespace MarkdownBlocks
