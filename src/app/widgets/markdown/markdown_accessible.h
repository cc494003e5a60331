#pragma once

// The Markdown view's accessible interface: read-only text that a screen reader can read, walk
// by character, word, sentence, line or paragraph, and select.
namespace MarkdownAccessible {

// Registers the interface with Qt's accessibility (once).
void install();

} // namespace MarkdownAccessible
