/*
 * Shows a bottom sheet that lists rows of title and subtitle and resolves to the index the user
 * picks, or to nullopt when the sheet closes or is destroyed without a pick. show builds a header,
 * a divider and a list, and sizes the list to its rows within a share of the window height. It
 * then waits on an Outcome that is settled by the list's clicks and activations and by the sheet's
 * closed and destroyed signals; only the first of these counts. RowModel serves the rows through
 * the display, subtitle, accessible-text and tooltip roles, and RowDelegate paints them at a fixed
 * height.
 */
#include "widgets/account_picker_sheet.h"

#include <QAbstractListModel>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <qcoro/qcorosignal.h>

#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/ui/bottom_sheet.h"
#include "core/ui/icons.h"
#include "core/ui/label.h"

namespace {

constexpr int kRowHeight = 60;
// A custom role above Qt::UserRole, so the subtitle does not clash with Qt's own roles;
// RowDelegate reads it back through the same number.
constexpr int kSubtitleRole = Qt::UserRole + 1;

class RowModel final : public QAbstractListModel {
public:
    RowModel(QList<AccountPickerSheet::Row> rows, QObject* parent)
        : QAbstractListModel(parent)
        , m_rows(std::move(rows)) {}

    // A flat list: only the invisible root has children, so any valid parent reports zero rows.
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : int(m_rows.size()); }

    QVariant data(const QModelIndex& index, int role) const override {
        // An invalid or out-of-range index gives an empty QVariant instead of reading past the
        // list.
        if (!index.isValid() || index.row() >= m_rows.size())
            return {};
        const AccountPickerSheet::Row& row = m_rows.at(index.row());
        switch (role) {
        case Qt::DisplayRole:
            return row.title;
        case kSubtitleRole:
            return row.subtitle;
        case Qt::AccessibleTextRole:
            // Screen readers hear both lines: title "Main" and subtitle "prod" are read as "Main,
            // prod".
            return row.title + QStringLiteral(", ") + row.subtitle;
        case Qt::ToolTipRole:
            return row.title;
        default:
            return {};
        }
    }

private:
    QList<AccountPickerSheet::Row> m_rows;
};

// Title over subtitle, both elided in the layout direction; painted as plain text.
class RowDelegate final : public QStyledItemDelegate {
public:
    RowDelegate(bool monospaceSubtitle, QObject* parent)
        : QStyledItemDelegate(parent)
        , m_titleFont(AppTheme::textFont(TextStyle::bodyLarge))
        , m_subtitleFont(AppTheme::textFont(TextStyle::bodySmall)) {
        if (monospaceSubtitle) {
            // The theme's point size is kept, so the fixed-pitch font changes only the face; a
            // pixel-sized theme font reports a size of 0 or less and leaves the system font's own
            // size.
            const int size = m_subtitleFont.pointSize();
            m_subtitleFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
            if (size > 0)
                m_subtitleFont.setPointSize(size);
        }
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        // Every row is kRowHeight tall, which matches setUniformItemSizes and the list height
        // computed in show.
        return QSize(option.rect.width(), kRowHeight);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        painter->save();
        // Hover and keyboard focus share one highlight.
        if (option.state & (QStyle::State_MouseOver | QStyle::State_HasFocus))
            painter->fillRect(option.rect, AppColors::hover());
        // Pads 20 px at the sides and 8 px at top and bottom; with 60 px rows, 44 px remain and
        // the title and subtitle get 22 px each.
        const QRect inner = option.rect.adjusted(20, 8, -20, -8);
        const Qt::Alignment align = Qt::AlignVCenter | Qt::AlignLeading;
        const Qt::LayoutDirection direction = option.direction;
        auto draw = [&](const QFont& font, const QColor& color, const QRect& rect, const QString& text) {
            painter->setFont(font);
            painter->setPen(color);
            // Each name in its own direction: a Latin name in a right-to-left window keeps its punctuation.
            painter->setLayoutDirection(Qt::LayoutDirectionAuto);
            const QString elided = QFontMetrics(font).elidedText(text, Qt::ElideRight, rect.width());
            // The rectangle is computed left to right and mirrored by visualRect for the window's
            // direction, and the alignment is mapped the same way.
            painter->drawText(QStyle::visualRect(direction, option.rect, rect),
                              int(QStyle::visualAlignment(direction, align)), elided);
        };
        const int half = inner.height() / 2;
        draw(m_titleFont, AppColors::textPrimary(), QRect(inner.left(), inner.top(), inner.width(), half),
             index.data(Qt::DisplayRole).toString());
        draw(m_subtitleFont, AppColors::textSecondary(),
             QRect(inner.left(), inner.top() + half, inner.width(), inner.height() - half),
             index.data(kSubtitleRole).toString());
        painter->restore();
    }

private:
    QFont m_titleFont;
    QFont m_subtitleFont;
};

// Hears the outcome once, also when the sheet is destroyed with its window.
class Outcome final : public QObject {
    Q_OBJECT
public:
    // Only the first call emits; later ones are ignored, such as the closed signal that follows a
    // pick's dismiss.
    void settle(std::optional<int> index) {
        if (m_settled)
            return;
        m_settled = true;
        Q_EMIT settled(index);
    }

Q_SIGNALS:
    void settled(std::optional<int> index);

private:
    bool m_settled = false;
};

} // namespace

namespace AccountPickerSheet {

QCoro::Task<std::optional<int>> show(QWidget* anchor, Spec spec) {
    auto* content = new QWidget;
    content->setObjectName(spec.objectName);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 4, 0, 8);
    column->setSpacing(0);

    auto* header = new QWidget;
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(20, 4, 20, 12);
    row->setSpacing(12);
    auto* icon = new QLabel;
    icon->setPixmap(Icons::pixmap(spec.icon, IconStyle::fill, spec.iconColor, 24));
    row->addWidget(icon);
    QLabel* title = Kit::label(spec.title, TextStyle::titleLarge);
    title->setObjectName(spec.objectName + QStringLiteral("Title"));
    row->addWidget(title, 1);
    column->addWidget(header);

    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setProperty("role", "divider");
    column->addWidget(divider);

    auto* list = new QListView;
    list->setObjectName(spec.objectName + QStringLiteral("List"));
    list->setAccessibleName(spec.title);
    list->setFrameShape(QFrame::NoFrame);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setUniformItemSizes(true);
    list->setMouseTracking(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setProperty("role", "transparent");
    list->setModel(new RowModel(spec.rows, list));
    list->setItemDelegate(new RowDelegate(spec.monospaceSubtitle, list));
    column->addWidget(list);

    // The list scrolls inside its own limit; the sheet around it never has to.
    QWidget* window = anchor ? anchor->window() : nullptr;
    const int windowHeight = window ? window->height() : 800;
    const int limit =
        spec.maxHeightFraction > 0 ? int(windowHeight * spec.maxHeightFraction) : int(windowHeight * 0.9) - 120;
    // With 60 px rows in an 800 px window and no fraction, the limit is 720 - 120 = 600: 3 rows
    // get 180 px, 20 rows are capped at 600 px, and zero rows still get 60 px.
    list->setFixedHeight(qMax(kRowHeight, qMin(int(spec.rows.size()) * kRowHeight, limit)));

    // Outcome lives on the coroutine frame and serves as the context of every connection below, so
    // those connections are cut when the frame ends.
    Outcome outcome;
    QPointer<BottomSheet> sheet = BottomSheet::show(anchor, content);
    // The lambda captures the QPointer by value, so a late click after the sheet is gone only
    // settles and skips the dismiss.
    auto choose = [&outcome, sheet](const QModelIndex& index) {
        if (!index.isValid())
            return;
        outcome.settle(index.row());
        if (sheet)
            sheet->dismiss();
    };
    QObject::connect(list, &QListView::clicked, &outcome, choose);
    QObject::connect(list, &QListView::activated, &outcome, choose);
    // Closing the sheet and destroying it both settle with nullopt, so the wait always ends; after
    // a pick, these calls do nothing.
    QObject::connect(sheet.data(), &Overlay::closed, &outcome, [&outcome] { outcome.settle(std::nullopt); });
    QObject::connect(sheet.data(), &QObject::destroyed, &outcome, [&outcome] { outcome.settle(std::nullopt); });
    list->setFocus();
    // The awaited signal resumes the coroutine with its one argument, the chosen index or nullopt.
    auto settled = qCoro(&outcome, &Outcome::settled);
    const std::optional<int> chosen = co_await settled;
    co_return chosen;
}

} // namespace AccountPickerSheet

#include "account_picker_sheet.moc"
