/*
 * Covers a whole window with a scrim under one panel supplied by a subclass. The overlay parents
 * itself to the anchor's window and watches that window's resizes to keep its full size, calling
 * layoutPanel each time. When dismissible, it closes on a scrim click or Esc. dismiss() hides it,
 * emits closed and schedules deletion once, and Tab focus is kept among the overlay's own
 * descendants.
 */
#include "core/ui/overlay.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "core/theme/app_colors.h"

QWidget* windowOf(QWidget* widget) {
    return widget ? widget->window() : nullptr;
}

Overlay::Overlay(QWidget* anchor, bool dismissible)
    : QWidget(windowOf(anchor))
    , m_dismissible(dismissible) {
    // WA_DeleteOnClose makes close() delete the overlay too. StrongFocus lets it take key presses,
    // so Esc reaches keyPressEvent.
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    if (parentWidget()) {
        parentWidget()->installEventFilter(this);
        // The geometry comes from the window's rect in the window's own coordinates, because the
        // overlay is the window's child.
        setGeometry(parentWidget()->rect());
    }
    // Raised so it draws above sibling widgets created earlier.
    raise();
}

Overlay::~Overlay() = default;

void Overlay::dismiss() {
    // m_closing guards against re-entry: a click followed by Esc emits closed only once.
    if (m_closing)
        return;
    m_closing = true;
    hide();
    Q_EMIT closed();
    deleteLater();
}

bool Overlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        layoutPanel();
    }
    return QWidget::eventFilter(watched, event);
}

void Overlay::mousePressEvent(QMouseEvent* event) {
    // Every press is accepted, so clicks never reach the page underneath. Only a press outside the
    // panel's geometry dismisses the overlay.
    if (m_dismissible && panel() && !panel()->geometry().contains(event->position().toPoint()))
        dismiss();
    event->accept();
}

void Overlay::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        if (m_dismissible)
            dismiss();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool Overlay::focusNextPrevChild(bool next) {
    // The window's focus chain is one ring; the overlay's controls are the part of it inside.
    QWidget* from = focusWidget() && isAncestorOf(focusWidget()) ? focusWidget() : this;
    QWidget* candidate = from;
    do {
        candidate = next ? candidate->nextInFocusChain() : candidate->previousInFocusChain();
        if (candidate != this && isAncestorOf(candidate) && candidate->isEnabled() && candidate->isVisibleTo(this) &&
            (candidate->focusPolicy() & Qt::TabFocus) && !candidate->focusProxy()) {
            candidate->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    } while (candidate && candidate != from);
    return true;
}

void Overlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), AppColors::scrim());
}
