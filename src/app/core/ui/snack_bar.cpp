/*
 * Shows a floating message bar as a direct child of a window, at most one undismissed bar per
 * window. show() dismisses the window's current bar, then creates, places and raises the new one.
 * A bar without an action closes on a single-shot timer or a click; one with an action stays until
 * the action is used or dismiss() is called. dismiss() hides the bar, emits dismissed() and
 * deletes it later, and its flag keeps current() from returning it meanwhile. place() sets it
 * above the window's foot and above any visible widget marked with keepClearOf.
 */
#include "core/ui/snack_bar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/ui/icons.h"
#include "core/ui/label.h"
#include "core/ui/overlay.h"
#include "core/ui/tone_button.h"

namespace {
// Dynamic property naming the widgets bars must stay above; the constructor and place() look it
// up.
const char* const keepClearProperty = "snackBarKeepsClear";
constexpr int iconSize = 20;
} // namespace

SnackBar* SnackBar::show(QWidget* anchor, SnackBarOptions options) {
    QWidget* window = windowOf(anchor);
    if (!window)
        return nullptr;
    if (SnackBar* old = current(window))
        old->dismiss();
    auto* bar = new SnackBar(window, std::move(options));
    bar->place();
    bar->QFrame::show();
    bar->raise();
    return bar;
}

SnackBar* SnackBar::current(QWidget* anchor) {
    QWidget* window = windowOf(anchor);
    if (!window)
        return nullptr;
    // Only the window's direct children are searched, which is where bars are created; the first
    // not yet dismissed is returned.
    for (SnackBar* bar : window->findChildren<SnackBar*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!bar->m_dismissed)
            return bar;
    }
    return nullptr;
}

SnackBar::SnackBar(QWidget* window, SnackBarOptions options)
    : QFrame(window)
    , m_options(std::move(options)) {
    setObjectName(QStringLiteral("snackBar"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 12, 8, 12);
    layout->setSpacing(8);
    if (!m_options.icon.isEmpty()) {
        auto* icon = new QLabel;
        icon->setObjectName(QStringLiteral("snackBarIcon"));
        icon->setPixmap(Icons::pixmap(m_options.icon, IconStyle::fill, AppColors::textPrimary(), iconSize));
        icon->setFixedSize(iconSize, iconSize);
        layout->addWidget(icon, 0, Qt::AlignVCenter);
        layout->addSpacing(4);
    }
    QLabel* label = Kit::label(m_options.text, TextStyle::bodyMedium);
    label->setObjectName(QStringLiteral("snackBarText"));
    label->setWordWrap(true);
    layout->addWidget(label, 1);
    if (!m_options.actionLabel.isEmpty()) {
        auto* action = new ToneButton(m_options.actionLabel, AppColors::textPrimary(), false);
        action->setObjectName(QStringLiteral("snackBarAction"));
        connect(action, &QPushButton::clicked, this, [this] {
            // The callback is copied first, so running it does not depend on the bar's options
            // after dismiss().
            auto onAction = m_options.onAction;
            dismiss();
            if (onAction)
                onAction();
        });
        layout->addWidget(action);
    } else {
        m_timer = new QTimer(this);
        m_timer->setSingleShot(true);
        connect(m_timer, &QTimer::timeout, this, &SnackBar::dismiss);
        // Without an action the bar closes after durationMs.
        m_timer->start(m_options.durationMs);
    }
    window->installEventFilter(this);
    // What it keeps clear of may show up or move while the bar is shown: a page popped back to.
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (widget->property(keepClearProperty).toBool())
            widget->installEventFilter(this);
    }
}

SnackBar* SnackBar::success(QWidget* anchor, const QString& text, int durationMs, const QString& icon) {
    return show(anchor, {text, AppColors::success(), durationMs, {}, {}, icon});
}

SnackBar* SnackBar::failure(QWidget* anchor, const QString& text, int durationMs, const QString& icon) {
    return show(anchor, {text, AppColors::danger(), durationMs, {}, {}, icon});
}

SnackBar* SnackBar::warning(QWidget* anchor, const QString& text, int durationMs, const QString& icon) {
    return show(anchor, {text, AppColors::warning(), durationMs, {}, {}, icon});
}

void SnackBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_options.background.isValid() ? m_options.background : AppColors::border());
    painter.drawRoundedRect(QRectF(rect()), 10, 10);
}

void SnackBar::dismiss() {
    if (m_dismissed)
        return;
    m_dismissed = true;
    hide();
    Q_EMIT dismissed();
    deleteLater();
}

bool SnackBar::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // Window resizes re-place the bar; a watched keep-clear widget being shown, hidden, moved or
    // resized re-places it until it is dismissed.
    if (watched == parentWidget() && type == QEvent::Resize)
        place();
    else if (watched != parentWidget() && !m_dismissed &&
             (type == QEvent::Show || type == QEvent::Hide || type == QEvent::Move || type == QEvent::Resize))
        place();
    return QFrame::eventFilter(watched, event);
}

void SnackBar::mousePressEvent(QMouseEvent* event) {
    // A click on a bar without action sends it away early.
    if (m_options.actionLabel.isEmpty())
        dismiss();
    QFrame::mousePressEvent(event);
}

void SnackBar::keepClearOf(QWidget* widget) {
    widget->setProperty(keepClearProperty, true);
}

void SnackBar::place() {
    QWidget* window = parentWidget();
    // The width is the window's less 16 on each side, capped at 560: an 800-wide window gives 560
    // and x = 120.
    const int width = qMin(window->width() - 32, 560);
    // A layout that does not trade height for width reports no height here, and the size hint's
    // height is used instead.
    const int height = heightForWidth(width) > 0 ? heightForWidth(width) : sizeHint().height();
    const int x = (window->width() - width) / 2;
    // Floats above the tab bar, and above whatever floats over the page in its way.
    int bottom = window->height() - 84;
    for (const QWidget* widget : window->findChildren<QWidget*>()) {
        if (!widget->property(keepClearProperty).toBool() || !widget->isVisibleTo(window))
            continue;
        const QRect area(widget->mapTo(window, QPoint(0, 0)), widget->size());
        // A widget is in the way when it overlaps the bar's columns and its bottom reaches the
        // bar's band; the bar then rises to 8 pixels above it, and with several such widgets it
        // ends above the highest top.
        const bool inTheWay = area.left() < x + width && area.right() >= x && area.bottom() >= bottom - height;
        if (inTheWay)
            bottom = qMin(bottom, area.top() - 8);
    }
    setGeometry(x, bottom - height, width, height);
}
