#include "core/ui/progress_bar.h"

#include <QPainter>

#include "core/theme/app_colors.h"
#include "core/ui/busy_glyph.h"
#include "core/ui/seen_gate.h"

namespace {
constexpr int barHeight = 3;
} // namespace

ThinProgressBar::ThinProgressBar(QWidget* parent)
    : QWidget(parent)
    , m_color(AppColors::primary()) {
    setObjectName(QStringLiteral("progressBar"));
    setFixedHeight(barHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The running stripe moves with the shared busy clock.
    m_seen = new SeenGate(this, [this](bool run) {
        if (run)
            BusyClock::shared().attach(this);
        else
            BusyClock::shared().detach(this);
    });
    connect(&BusyClock::shared(), &BusyClock::ticked, this, [this] {
        if (m_running && m_seen->frame())
            update();
    });
}

ThinProgressBar::~ThinProgressBar() {
    BusyClock::shared().detach(this);
}

void ThinProgressBar::setValue(qreal value) {
    value = qBound(0.0, value, 1.0);
    if (!m_running && qFuzzyCompare(1 + value, 1 + m_value))
        return;
    m_value = value;
    setRunning(false);
    update();
}

void ThinProgressBar::setRunning(bool running) {
    if (running == m_running)
        return;
    m_running = running;
    m_seen->setWanted(running);
    update();
}

void ThinProgressBar::setColor(const QColor& color) {
    if (color == m_color)
        return;
    m_color = color;
    update();
}

QSize ThinProgressBar::sizeHint() const {
    return QSize(120, barHeight);
}

void ThinProgressBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), AppColors::tint(m_color, 0.2));
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    if (m_running) {
        // A third of the width travels across once per turn of the clock.
        const qreal phase = BusyClock::shared().angle() / 360.0;
        const qreal stripe = width() / 3.0;
        qreal x = -stripe + phase * (width() + stripe);
        if (rtl)
            x = width() - x - stripe;
        painter.fillRect(QRectF(x, 0, stripe, height()), m_color);
        return;
    }
    const qreal filled = width() * m_value;
    painter.fillRect(QRectF(rtl ? width() - filled : 0, 0, filled, height()), m_color);
}
