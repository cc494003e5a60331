/*
 * Shows a deploy log in a bottom sheet. showLogsSheet builds a heading and a list view and moves
 * the items into LogItemModel. The model serves each item's text for display and accessibility,
 * and its mark under markRole. LogItemDelegate sizes each row and paints it through layoutText,
 * passing no painter to measure and a painter to draw, so the height it reports matches what it
 * paints.
 */
#include "widgets/claw_log_sheet.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QtMath>

#include "core/theme/app_colors.h"
#include "core/ui/bottom_sheet.h"
#include "core/ui/overlay.h"
#include "widgets/claw_card_parts.h"

namespace {

// Pixel metrics shared by sizing and painting: the column kept for a mark, the gap between mark
// and text, and the space added below a row with a mark (entryGap) or without one (lineGap).
constexpr int markWidth = 22;
constexpr int markGap = 8;
constexpr int entryGap = 8;
constexpr int lineGap = 6;

// The same font serves the delegate and the sheet's row-height estimate, so both measure with one
// metric.
QFont logFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(12);
    return font;
}

// Wraps text into width and gives the height it needs; paints it when a painter is given.
int layoutText(const QString& text, const QFont& font, qreal width, QPainter* painter, QPointF origin,
               Qt::LayoutDirection direction) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // A message reads in its own direction and starts at the layout's leading side, as labels do.
    option.setTextDirection(text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    option.setAlignment(Qt::AlignAbsolute | (direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft));
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    // Each pass takes the next stretch of text until none is left. Each line's width is kept at
    // least 1, so a row narrower than its mark still gets a positive width.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(qMax(1.0, width));
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    if (painter)
        layout.draw(painter, origin);
    // Rounded up, so a layout of 14.2 px reports 15 and its last line is not clipped.
    return qCeil(y);
}

// Draws an item as its mark and, 8 to its side, the wrapped message; a raw line as its text.
class LogItemDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // A row with a non-empty mark is an entry; any other row is a raw line, drawn across the
        // full width.
        const bool entry = !index.data(LogItemModel::markRole).toString().isEmpty();
        // Before the view has a width, 560 is assumed, so early size hints are still finite.
        const qreal width = option.rect.width() > 0 ? option.rect.width() : 560;
        // For example, a 560-wide row with a mark leaves 560 - 22 - 8 = 530 for the text.
        const qreal textWidth = entry ? width - markWidth - markGap : width;
        const int textHeight =
            layoutText(index.data(Qt::DisplayRole).toString(), m_font, textWidth, nullptr, QPointF(), option.direction);
        return QSize(int(width), textHeight + (entry ? entryGap : lineGap));
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        painter->save();
        painter->setPen(AppColors::textTertiary());
        const QString mark = index.data(LogItemModel::markRole).toString();
        const QRect r = option.rect;
        const bool rtl = option.direction == Qt::RightToLeft;
        qreal textX = r.left();
        qreal textWidth = r.width();
        if (!mark.isEmpty()) {
            // In right-to-left layouts the mark sits at the right edge and the text starts at the
            // left edge, narrowed by the same 30 px.
            const QRect markRect(rtl ? r.right() - markWidth : r.left(), r.top(), markWidth, r.height());
            painter->setFont(m_font);
            painter->drawText(markRect, Qt::AlignTop | Qt::AlignHCenter, mark);
            textWidth -= markWidth + markGap;
            textX = rtl ? r.left() : r.left() + markWidth + markGap;
        }
        layoutText(index.data(Qt::DisplayRole).toString(), m_font, textWidth, painter, QPointF(textX, r.top()),
                   option.direction);
        painter->restore();
    }

private:
    QFont m_font = logFont();
};

} // namespace

LogItemModel::LogItemModel(QList<ClawCardLogic::LogItem> items, QObject* parent)
    : QAbstractListModel(parent)
    , m_items(std::move(items)) {}

int LogItemModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: only the root has rows.
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant LogItemModel::data(const QModelIndex& index, int role) const {
    // Invalid or out-of-range rows give an empty variant rather than reading past the list.
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    const ClawCardLogic::LogItem& item = m_items.at(index.row());
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return item.text;
    if (role == markRole)
        return item.mark;
    return {};
}

BottomSheet* showLogsSheet(QWidget* anchor, const QString& title, QList<ClawCardLogic::LogItem> items) {
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("logSheet"));
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(20, 4, 20, 12);
    layout->setSpacing(12);
    QLabel* heading = ClawCardParts::label(title, 16, QFont::DemiBold, AppColors::textPrimary());
    heading->setObjectName(QStringLiteral("logSheetTitle"));
    layout->addWidget(heading);

    auto* list = new QListView;
    list->setObjectName(QStringLiteral("logSheetList"));
    list->setAccessibleName(title);
    // Counted before items is moved into the model below.
    const int rows = int(items.size());
    list->setFrameShape(QFrame::NoFrame);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setFocusPolicy(Qt::NoFocus);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setResizeMode(QListView::Adjust);
    list->setWordWrap(true);
    // Rows are measured a batch at a time, so a long log opens at once.
    list->setLayoutMode(QListView::Batched);
    list->setBatchSize(200);
    // The model comes last: set before the modes above, every row would be laid out at once.
    list->setItemDelegate(new LogItemDelegate(list));
    list->setModel(new LogItemModel(std::move(items), list));
    list->viewport()->setAutoFillBackground(false);
    list->setAttribute(Qt::WA_TranslucentBackground);
    QWidget* window = windowOf(anchor);
    // A short log takes the room it needs; a long one scrolls within 60 % of the window.
    const int tallest = window ? qMax(160, int(window->height() * 0.6)) : 400;
    // This estimate counts one line per row, so wrapped messages make the list scroll sooner than
    // the height suggests.
    const int rowHeight = QFontMetrics(logFont()).height() + entryGap;
    // For example, 3 rows of 23 px give 77, which is kept at least one row high and at most the
    // cap.
    list->setFixedHeight(qMin(tallest, qMax(rowHeight, rows * rowHeight + 8)));
    layout->addWidget(list);
    return BottomSheet::show(anchor, content);
}
