/*
 * Shows a modal panel at the bottom of the anchor's window, over the Overlay scrim. A painted
 * SheetPanel holds a drag handle above a frameless scroll area that wraps the caller's content.
 * show builds the sheet, lays it out, shows and raises it, and gives it focus. layoutPanel sizes
 * the panel from the content's own height and lets the scroll bar appear only when that height
 * does not fit.
 */
#include "core/ui/bottom_sheet.h"

#include <QFrame>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "core/theme/app_colors.h"

namespace {
constexpr int handleWidth = 40;
constexpr int handleHeight = 4;
constexpr int cornerRadius = 20;
} // namespace

// The sheet's frame, painted: a fill with rounded top corners and a thin border along the top and
// sides.
class BottomSheet::SheetPanel final : public QFrame {
public:
    explicit SheetPanel(QWidget* parent)
        : QFrame(parent) {
        setFrameShape(QFrame::NoFrame);
    }

    void setFill(const QColor& fill) {
        if (fill == m_fill)
            return;
        m_fill = fill;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Taller than the panel by the radius, so only the top corners are rounded.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, cornerRadius);
        QPainterPath path;
        path.addRoundedRect(box, cornerRadius, cornerRadius);
        painter.fillPath(path, m_fill);
        painter.setPen(QPen(AppColors::border(), 1));
        painter.drawPath(path);
    }

private:
    QColor m_fill = AppColors::surface();
};

BottomSheet* BottomSheet::show(QWidget* anchor, QWidget* content, bool dismissible) {
    auto* sheet = new BottomSheet(anchor, content, dismissible);
    sheet->layoutPanel();
    sheet->QWidget::show();
    sheet->raise();
    // The sheet itself takes focus, rather than any widget of the content.
    sheet->setFocus();
    return sheet;
}

BottomSheet::BottomSheet(QWidget* anchor, QWidget* content, bool dismissible)
    : Overlay(anchor, dismissible)
    , m_panel(new SheetPanel(this))
    , m_scroll(new QScrollArea)
    , m_content(content) {
    setObjectName(QStringLiteral("bottomSheet"));
    m_panel->setObjectName(QStringLiteral("bottomSheetPanel"));
    auto* layout = new QVBoxLayout(m_panel);
    // One pixel inside the painted border on the top and sides.
    layout->setContentsMargins(1, 10, 1, 8);
    layout->setSpacing(8);

    auto* handle = new QFrame;
    handle->setObjectName(QStringLiteral("dragHandle"));
    handle->setFixedSize(handleWidth, handleHeight);
    handle->setProperty("role", "dragHandle");
    layout->addWidget(handle, 0, Qt::AlignHCenter);

    m_scroll->setObjectName(QStringLiteral("bottomSheetScroll"));
    // A resizable widget keeps the content as wide as the viewport, so height-for-width content
    // wraps to the sheet.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The bar starts off; layoutPanel switches it to as-needed when the content is too tall.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setProperty("role", "transparent");
    m_scroll->setWidget(content);
    layout->addWidget(m_scroll);
}

QWidget* BottomSheet::panel() const {
    return m_panel;
}

void BottomSheet::setPanelColor(const QColor& color) {
    m_panel->setFill(color);
}

void BottomSheet::layoutPanel() {
    // The panel is at most 640 px wide and centred, and at most 90% of the window tall.
    const int width = qMin(rect().width(), 640);
    const int maxHeight = int(rect().height() * 0.9);
    const auto contentHeight = [this](int contentWidth) {
        // m_content is a QPointer, so deleted content counts as 0 px tall and leaves only the
        // chrome.
        if (!m_content)
            return 0;
        return m_content->hasHeightForWidth() ? m_content->heightForWidth(contentWidth)
                                              : m_content->sizeHint().height();
    };
    const QMargins margins = m_panel->layout()->contentsMargins();
    // With the margins above, the chrome is 10 + 8 + 4 + 8 = 30 px. Content needing 300 px in an
    // 800 px window fits (330 ≤ 720), so the panel is 330 px tall. Content needing 1000 px gets
    // 720 px and a scroll bar.
    const int chrome = margins.top() + margins.bottom() + handleHeight + m_panel->layout()->spacing();
    // The content is measured at the panel width minus the 1 px side margins.
    const int needed = contentHeight(width - margins.left() - margins.right());
    const bool fits = needed + chrome <= maxHeight;
    // The bar only where the content is taller than the room: one that fits scrolls nothing.
    m_scroll->setVerticalScrollBarPolicy(fits ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    const int height = fits ? needed + chrome : maxHeight;
    // The panel is aligned to the window's bottom edge: y is the window height minus the panel
    // height.
    m_panel->setGeometry((rect().width() - width) / 2, rect().height() - height, width, height);
}

void BottomSheet::ensureVisible(QWidget* child) {
    // A null child is ignored. The 24 px vertical margin keeps the child clear of the sheet's edge
    // when it is scrolled into view.
    if (child)
        m_scroll->ensureWidgetVisible(child, 0, 24);
}
