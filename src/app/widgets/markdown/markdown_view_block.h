#pragma once

// What the parts of MarkdownView share: each piece as the view keeps it, and the measures its
// layout and its painting agree on. Private to the view.

#include <memory>

#include <QPixmap>

#include "widgets/markdown/markdown_blocks.h"
#include "widgets/markdown/markdown_document.h"
#include "widgets/markdown/markdown_view.h"

namespace MarkdownViewLayout {

inline constexpr int blockSpacing = 10;
inline constexpr int codeBoxPadding = 8;
inline constexpr int codeBoxRadius = 8;

} // namespace MarkdownViewLayout

struct MarkdownView::Block {
    MarkdownBlocks::Piece piece;
    // Plain pieces get theirs when first seen.
    std::unique_ptr<MarkdownDocument> doc;
    int idealWidth = 0;
    int width = -1; // the width the document (or the estimate) is laid out at
    int y = 0;
    int height = 0;
    // The piece as last painted, while it is in or near sight: scrolling and the growing end's
    // frames blit it instead of drawing its text again.
    QPixmap painted;
    // Lines cut off a streamed paragraph's growing end: on screen as drawn straight while they
    // grew, and a picture would draw their text a shade apart, so they stay drawn straight.
    bool straight = false;
};
