#pragma once

// What the parts of MarkdownView share: each piece as the view keeps it, and the measures its
// layout and its painting agree on. Private to the view.

#include <memory>

#include <QPixmap>
#include <QTextBlock>
#include <QTextFrame>

#include "widgets/markdown/markdown_blocks.h"
#include "widgets/markdown/markdown_document.h"
#include "widgets/markdown/markdown_view.h"

namespace MarkdownViewLayout {

inline constexpr int blockSpacing = 10;
inline constexpr int codeBoxPadding = 8;
inline constexpr int codeBoxRadius = 8;

// Code boxes, quote bars and table rules are drawn around the text and reach past its lines.
inline bool drawsAroundText(const QTextDocument& doc) {
    if (!doc.rootFrame()->childFrames().isEmpty())
        return true;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        const QTextBlockFormat format = block.blockFormat();
        if (MarkdownDocument::isCode(format) || MarkdownDocument::quoteLevel(format) > 0)
            return true;
    }
    return false;
}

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
    int paintedTop = 0; // where the picture starts, from the piece's top
    // A stretch of a streamed paragraph that starts where the paragraph wrapped at this width
    // (0 when it does not, -1 when the piece before has wrapped anew since): at that width it
    // shows as the paragraph's lines would.
    int wrapWidth = 0;
    // Lines cut off a growing end keep its document, laid out and painted as they are: the piece
    // shows its text up to clipLength (its lines above clipAt, where the next piece's first line
    // starts); -1 when it shows all of it. Its own document, for those that ask, when first asked.
    int clipAt = -1;
    int clipLength = -1;
    std::unique_ptr<MarkdownDocument> own;
};
