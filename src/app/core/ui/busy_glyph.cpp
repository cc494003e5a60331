#include "core/ui/busy_glyph.h"

#include <QPainter>
#include <QTimer>

#include "core/ui/icons.h"
#include "core/ui/seen_gate.h"

BusyClock& BusyClock::shared() {
    static BusyClock* clock = new BusyClock;
    return *clock;
}

BusyClock::BusyClock()
    : m_timer(new QTimer(this)) {
    m_timer->setInterval(16);
    connect(m_timer, &QTimer::timeout, this, [this] { advance(6); });
}

void BusyClock::attach(QObject* user) {
    if (m_users.contains(user))
        return;
    m_users.insert(user);
    refreshTimer();
}

void BusyClock::detach(QObject* user) {
    if (m_users.remove(user))
        refreshTimer();
}

bool BusyClock::isRunning() const {
    return m_timer->isActive();
}

void BusyClock::setFrozen(bool frozen) {
    m_frozen = frozen;
    refreshTimer();
}

void BusyClock::advance(int degrees) {
    m_angle = ((m_angle + degrees) % 360 + 360) % 360;
    Q_EMIT ticked();
}

void BusyClock::refreshTimer() {
    const bool run = !m_frozen && !m_users.isEmpty();
    if (run && !m_timer->isActive())
        m_timer->start();
    else if (!run)
        m_timer->stop();
}

BusyGlyph::BusyGlyph(const QString& icon, const QColor& color, int size, QWidget* parent)
    : QWidget(parent)
    , m_icon(icon)
    , m_color(color) {
    setObjectName(QStringLiteral("busyGlyph"));
    setFixedSize(size, size);
    m_seen = new SeenGate(this, [this](bool run) {
        if (run)
            BusyClock::shared().attach(this);
        else
            BusyClock::shared().detach(this);
    });
    connect(&BusyClock::shared(), &BusyClock::ticked, this, [this] {
        if (m_busy && m_seen->frame())
            update();
    });
}

BusyGlyph::~BusyGlyph() {
    BusyClock::shared().detach(this);
}

void BusyGlyph::setBusy(bool busy) {
    if (busy == m_busy)
        return;
    m_busy = busy;
    m_seen->setWanted(busy);
    update();
}

void BusyGlyph::setColor(const QColor& color) {
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void BusyGlyph::setIcon(const QString& icon) {
    if (icon == m_icon)
        return;
    m_icon = icon;
    update();
}

void BusyGlyph::paint(QPainter& painter, const QRectF& rect, const QString& icon, const QColor& color) {
    const int size = qRound(qMin(rect.width(), rect.height()));
    const QPixmap pm = Icons::pixmap(icon, IconStyle::bold, color, size, painter.device()->devicePixelRatioF());
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.translate(rect.center());
    painter.rotate(BusyClock::shared().angle());
    painter.drawPixmap(QRectF(-size / 2.0, -size / 2.0, size, size), pm, QRectF(pm.rect()));
    painter.restore();
}

void BusyGlyph::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (m_busy) {
        paint(painter, rect(), m_icon, m_color);
        return;
    }
    const QPixmap pm = Icons::pixmap(m_icon, IconStyle::bold, m_color, width(), devicePixelRatioF());
    painter.drawPixmap(rect(), pm);
}
