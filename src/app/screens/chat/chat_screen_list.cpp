#include "screens/chat/chat_screen.h"

#include <utility>

#include <QPaintEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "core/theme/app_colors.h"
#include "core/ui/icons.h"
#include "screens/chat/chat_image_view.h"

// The message list: its column, following the reply while it is produced, and the pill that
// offers the way back down.

namespace {

// Further than this from the end, the list offers to scroll down.
constexpr int bottomSlack = 100;

// The list's column paints its own page-coloured ground and is opaque: nothing under it paints
// again, growing at its end paints only the rows that come into sight, and a scroll over nothing
// changed is a blit.
class MessageColumn final : public QWidget {
public:
    MessageColumn() {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_StaticContents);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        painter.fillRect(event->rect(), AppColors::background());
    }
};

} // namespace

QWidget* ChatScreen::_buildMessageList() {
    m_listPage = new QWidget;
    auto* pageLayout = new QVBoxLayout(m_listPage);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("messageList"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The bar keeps its room, empty while nothing scrolls: the column keeps its width when the
    // conversation outgrows the screen, so no message is laid out again then, and a reply that
    // streams past the edge keeps the lines it was cut in.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* content = new MessageColumn;
    content->setObjectName(QStringLiteral("messageColumn"));
    m_listLayout = new QVBoxLayout(content);
    m_listLayout->setContentsMargins(0, 8, 0, 8);
    m_listLayout->setSpacing(0);
    m_listLayout->addStretch(1);
    m_scroll->setWidget(content);
    pageLayout->addWidget(m_scroll);

    QScrollBar* bar = m_scroll->verticalScrollBar();
    // While a reply streams the list keeps to its end as it grows, without laying the list out
    // again to find it.
    connect(bar, &QScrollBar::rangeChanged, this, [this](int, int) {
        if (m_follow == Follow::on)
            _keepToEnd();
    });
    connect(bar, &QScrollBar::valueChanged, this, &ChatScreen::_onScroll);
    connect(bar, &QScrollBar::rangeChanged, this, &ChatScreen::_onScroll);
    // Pictures are decoded as they come near the visible part and let go far from it.
    m_pictures = new ChatImageBudget(m_scroll, ChatImageBudget::defaultPixels, this);
    connect(bar, &QScrollBar::valueChanged, m_pictures, &ChatImageBudget::schedule);
    connect(bar, &QScrollBar::rangeChanged, m_pictures, &ChatImageBudget::schedule);
    m_scrollAnimation = new QPropertyAnimation(bar, "value", this);
    m_scrollAnimation->setEasingCurve(QEasingCurve::OutCubic);

    // Floats over the list's lower edge.
    m_scrollDown = new QPushButton(m_listPage);
    m_scrollDown->setObjectName(QStringLiteral("scrollDownButton"));
    m_scrollDown->setProperty("role", "scrollPill");
    m_scrollDown->setIcon(Icons::icon(QStringLiteral("caret-down"), IconStyle::bold, AppColors::textPrimary(), 18));
    m_scrollDown->setFixedSize(44, 32);
    m_scrollDown->setToolTip(QStringLiteral("Scroll to bottom"));
    m_scrollDown->setAccessibleName(QStringLiteral("Scroll to bottom"));
    m_scrollDown->setCursor(Qt::PointingHandCursor);
    m_scrollDown->hide();
    connect(m_scrollDown, &QPushButton::clicked, this, &ChatScreen::_scrollToBottom);
    return m_listPage;
}

void ChatScreen::_scrollAhead(int growth) {
    // The list at its end scrolls by the reply's growth before laying the taller reply out: the
    // scroll then copies what is shown, and only the new line paints. Scrolled after the layout,
    // the line's newly shown strip would make the whole list paint again.
    QScrollBar* bar = m_scroll->verticalScrollBar();
    if (growth <= 0 || m_scrollAnimation->state() == QAbstractAnimation::Running || bar->value() != bar->maximum())
        return;
    const int maximum = m_scroll->widget()->height() + growth - m_scroll->viewport()->height();
    if (maximum <= bar->maximum())
        return;
    bar->setMaximum(maximum);
    bar->setValue(maximum);
}

void ChatScreen::_keepToEnd() {
    QScrollBar* bar = m_scroll->verticalScrollBar();
    // A scroll down under way goes on to the new end: set to the end here, the list would jump
    // back to the scroll's older end at its next step.
    if (m_scrollAnimation->state() == QAbstractAnimation::Running)
        m_scrollAnimation->setEndValue(bar->maximum());
    else
        bar->setValue(bar->maximum());
}

void ChatScreen::_followReply() {
    // One scroll however many changes arrive before it.
    if (std::exchange(m_scrollQueued, true))
        return;
    QTimer::singleShot(0, this, [this] {
        m_scrollQueued = false;
        _scrollToBottom();
    });
}

void ChatScreen::_scrollToBottom() {
    if (m_body->currentIndex() != 1)
        return;
    // The column may have grown in this same turn: settle its size first.
    m_scroll->widget()->adjustSize();
    QScrollBar* bar = m_scroll->verticalScrollBar();
    m_scrollAnimation->stop();
    if (m_timing.scrollDuration.count() <= 0) {
        bar->setValue(bar->maximum());
        return;
    }
    m_scrollAnimation->setDuration(int(m_timing.scrollDuration.count()));
    m_scrollAnimation->setStartValue(bar->value());
    m_scrollAnimation->setEndValue(bar->maximum());
    m_scrollAnimation->start();
}

void ChatScreen::_onScroll() {
    const QScrollBar* bar = m_scroll->verticalScrollBar();
    const bool atBottom = bar->value() >= bar->maximum() - bottomSlack;
    if (m_showScrollDown == !atBottom)
        return;
    m_showScrollDown = !atBottom;
    m_scrollDown->setVisible(m_showScrollDown);
    if (m_showScrollDown) {
        m_scrollDown->move((m_listPage->width() - m_scrollDown->width()) / 2,
                           m_listPage->height() - m_scrollDown->height() - 8);
        m_scrollDown->raise();
    }
}
