#include "core/ui/spinner.h"

#include <QPainter>
#include <QTimer>

#include "core/ui/seen_gate.h"

Spinner::Spinner(const QColor& color, int size, QWidget* parent)
    : QWidget(parent)
    , m_color(color)
    , m_timer(new QTimer(this)) {
    setObjectName(QStringLiteral("spinner"));
    setFixedSize(size, size);
    m_timer->setInterval(16);
    m_seen = new SeenGate(this, [this](bool run) {
        if (run)
            m_timer->start();
        else
            m_timer->stop();
    });
    connect(m_timer, &QTimer::timeout, this, [this] {
        if (!m_seen->frame())
            return;
        m_angle = (m_angle + 8) % 360;
        update();
    });
    m_seen->setWanted(true);
}

bool Spinner::isTurning() const {
    return m_timer->isActive();
}

void Spinner::setColor(const QColor& color) {
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void Spinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal stroke = qMax(2.0, width() / 10.0);
    QPen pen(m_color, stroke);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    const QRectF arc = QRectF(rect()).adjusted(stroke, stroke, -stroke, -stroke);
    painter.drawArc(arc, -m_angle * 16, 270 * 16);
}
