#include "core/ui/bottom_sheet.h"

#include <QFrame>
#include <QScrollArea>
#include <QVBoxLayout>

BottomSheet* BottomSheet::show(QWidget* anchor, QWidget* content, bool dismissible) {
    auto* sheet = new BottomSheet(anchor, content, dismissible);
    sheet->layoutPanel();
    sheet->QWidget::show();
    sheet->raise();
    sheet->setFocus();
    return sheet;
}

BottomSheet::BottomSheet(QWidget* anchor, QWidget* content, bool dismissible)
    : Overlay(anchor, dismissible)
    , m_panel(new QFrame(this))
    , m_scroll(new QScrollArea)
    , m_content(content) {
    setObjectName(QStringLiteral("bottomSheet"));
    m_panel->setProperty("role", "sheet");
    m_panel->setObjectName(QStringLiteral("bottomSheetPanel"));
    auto* layout = new QVBoxLayout(m_panel);
    layout->setContentsMargins(0, 10, 0, 8);
    layout->setSpacing(8);

    auto* handle = new QFrame;
    handle->setObjectName(QStringLiteral("dragHandle"));
    handle->setFixedSize(36, 4);
    handle->setProperty("role", "dragHandle");
    layout->addWidget(handle, 0, Qt::AlignHCenter);

    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setProperty("role", "transparent");
    m_scroll->setWidget(content);
    layout->addWidget(m_scroll);
}

QWidget* BottomSheet::panel() const {
    return m_panel;
}

void BottomSheet::layoutPanel() {
    const int width = qMin(rect().width(), 640);
    const int maxHeight = int(rect().height() * 0.9);
    int contentHeight = 0;
    if (m_content)
        contentHeight =
            m_content->hasHeightForWidth() ? m_content->heightForWidth(width) : m_content->sizeHint().height();
    const int height = qMin(maxHeight, contentHeight + 30);
    m_panel->setGeometry((rect().width() - width) / 2, rect().height() - height, width, height);
}

void BottomSheet::ensureVisible(QWidget* child) {
    if (child)
        m_scroll->ensureWidgetVisible(child, 0, 24);
}
