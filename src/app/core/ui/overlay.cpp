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
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    if (parentWidget()) {
        parentWidget()->installEventFilter(this);
        setGeometry(parentWidget()->rect());
    }
    raise();
}

Overlay::~Overlay() = default;

void Overlay::dismiss() {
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

void Overlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), AppColors::scrim());
}
