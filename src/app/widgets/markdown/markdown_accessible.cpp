/*
 * Gives each MarkdownView an accessibility interface as static, read-only, selectable multi-line
 * text. install() registers a factory once, and the factory wraps only widgets whose class name is
 * MarkdownView. The text methods read the view's plain text through plain(), which caches it
 * between renders. Selection and cursor map onto the view's single selection range. Segments come
 * from characters, newlines, or QTextBoundaryFinder word and sentence boundaries.
 */
#include "widgets/markdown/markdown_accessible.h"

#include <algorithm>
#include <utility>

#include <QAccessibleWidget>
#include <QTextBoundaryFinder>

#include "widgets/markdown/markdown_view.h"

namespace {

// A name longer than this is cut: the whole text is in the text interface.
constexpr int nameLimit = 1000;

// One object serves as both the widget interface and its text interface; interface_cast hands out
// this same object for TextInterface.
class MarkdownViewAccessible final : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit MarkdownViewAccessible(MarkdownView* view)
        : QAccessibleWidget(view, QAccessible::StaticText) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text t) const override {
        // With no accessible name set on the widget, the name is the text itself: 1500 characters
        // become the first 1000 plus an ellipsis character.
        if (t == QAccessible::Name) {
            if (!widget()->accessibleName().isEmpty())
                return widget()->accessibleName();
            const QString& all = plain();
            return all.size() > nameLimit ? all.left(nameLimit) + QChar(0x2026) : all;
        }
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        s.selectableText = true;
        s.multiLine = true;
        // Busy while the view is still streaming, so a reader knows the text may still grow.
        s.busy = view()->isStreaming();
        return s;
    }

    // QAccessibleTextInterface
    void selection(int index, int* start, int* end) const override {
        // Only index 0 exists, and only for a non-empty range; any other index, or an empty range,
        // gives 0 to 0.
        const auto [from, to] = view()->selection();
        *start = *end = 0;
        if (index == 0 && from < to) {
            *start = from;
            *end = to;
        }
    }
    int selectionCount() const override {
        const auto [from, to] = view()->selection();
        return from < to ? 1 : 0;
    }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int) override { view()->setSelection(0, 0); }
    void setSelection(int, int start, int end) override { view()->setSelection(start, end); }
    // The cursor is the selection's end; setting it collapses the selection to an empty range
    // there, so selectionCount drops to 0.
    int cursorPosition() const override { return view()->selection().second; }
    void setCursorPosition(int position) override { view()->setSelection(position, position); }
    // An end before start gives an empty string, not a negative length.
    QString text(int start, int end) const override { return plain().mid(start, std::max(0, end - start)); }
    int characterCount() const override { return int(plain().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    // One attribute-free run from 0 to the text's end, or to the offset if it lies past the end.
    QString attributes(int offset, int* start, int* end) const override {
        *start = 0;
        *end = std::max(offset, characterCount());
        return {};
    }

    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const override {
        return segment(segmentAt(offset, type), start, end);
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const override {
        // Gives the segment before the one holding the offset; at the text's start, the empty
        // range 0..0.
        const auto at = segmentAt(offset, type);
        if (at.first <= 0)
            return segment({0, 0}, start, end);
        return segment(segmentAt(at.first - 1, type), start, end);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const override {
        // Gives the segment starting where the current one ends; at the text's end, the empty
        // range count..count.
        const auto at = segmentAt(offset, type);
        const int count = characterCount();
        if (at.second >= count)
            return segment({count, count}, start, end);
        return segment(segmentAt(at.second, type), start, end);
    }

private:
    MarkdownView* view() const { return static_cast<MarkdownView*>(widget()); }

    // The text, read again only after the view rendered again.
    const QString& plain() const {
        // A pending view forces a new read whatever its render count.
        if (view()->isPending() || view()->renderCount() != m_render) {
            m_text = view()->toPlainText();
            m_render = view()->renderCount();
        }
        return m_text;
    }

    QString segment(std::pair<int, int> range, int* start, int* end) const {
        *start = range.first;
        *end = range.second;
        return plain().mid(range.first, range.second - range.first);
    }

    std::pair<int, int> segmentAt(int offset, QAccessible::TextBoundaryType type) const {
        const QString& all = plain();
        const int count = int(all.size());
        // The offset is clamped to 0..count, so for CharBoundary an offset at or past the end
        // gives the empty range count..count.
        offset = std::clamp(offset, 0, count);
        switch (type) {
        case QAccessible::CharBoundary:
            return {offset, std::min(offset + 1, count)};
        case QAccessible::LineBoundary:
        case QAccessible::ParagraphBoundary: {
            // Lines and paragraphs both run from after the previous newline through the next one:
            // in "ab\ncd", offset 1 gives 0..3 and offset 4 gives 3..5.
            const int from = offset == 0 ? 0 : int(all.lastIndexOf(QLatin1Char('\n'), offset - 1)) + 1;
            const qsizetype to = all.indexOf(QLatin1Char('\n'), offset);
            return {from, to < 0 ? count : int(to) + 1};
        }
        case QAccessible::WordBoundary:
        case QAccessible::SentenceBoundary: {
            QTextBoundaryFinder finder(
                type == QAccessible::WordBoundary ? QTextBoundaryFinder::Word : QTextBoundaryFinder::Sentence, all);
            finder.setPosition(offset);
            // A segment starts at the offset when it is a boundary, otherwise at the previous
            // boundary, and ends at the next boundary; -1 from the finder maps to 0 or count.
            const int from = finder.isAtBoundary() ? offset : int(finder.toPreviousBoundary());
            finder.setPosition(offset);
            const int to = int(finder.toNextBoundary());
            return {std::max(0, from), to < 0 ? count : to};
        }
        case QAccessible::NoBoundary:
            break;
        }
        return {0, count};
    }

    mutable QString m_text;
    mutable int m_render = -1;
};

QAccessibleInterface* factory(const QString& className, QObject* object) {
    // Any other class or object gets nullptr.
    if (className == QLatin1String("MarkdownView") && object && object->isWidgetType())
        return new MarkdownViewAccessible(static_cast<MarkdownView*>(object));
    return nullptr;
}

} // namespace

namespace MarkdownAccessible {

void install() {
    // The function-local static runs its initialiser once, so repeated install() calls register
    // the factory a single time.
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace MarkdownAccessible
