/*
 * Maps a status name to a colour, background, pulse flag and label key through a fixed table, and
 * draws the badge pill from that. The constructor and setStatus both refresh the config and
 * restart the pulse. The ClockedAnimation calls _frame on each tick, which repaints only the dot
 * area when the rounded pulse value changes, while paintEvent reads the pulse from the shared
 * clock's time relative to m_pulseStart.
 */
#include "widgets/status_badge.h"

#include <array>
#include <optional>

#include <QPainter>

#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/ui/animation_clock.h"

namespace {

// One table row; color is a function pointer, so the colour is read from AppColors at lookup time
// rather than fixed when the table is built.
struct StatusRow {
    const char* name;
    QColor (*color)();
    bool pulse;
    const char* labelKey;
};

// The last row, unknown, is the fallback in statusConfigFor, so it has to stay last.
constexpr std::array<StatusRow, 5> statusConfigs{{
    {"running", &AppColors::success, true, "status.running"},
    {"configuring", &AppColors::warning, true, "status.configuring"},
    {"stopped", &AppColors::textSecondary, false, "status.stopped"},
    {"error", &AppColors::danger, false, "status.error"},
    {"unknown", &AppColors::textSecondary, false, "status.unknown"},
}};

} // namespace

StatusConfig statusConfigFor(const QString& statusName) {
    // Starts at the fallback; the loop has no break, so with a duplicated name the later row would
    // win.
    const StatusRow* row = &statusConfigs.back();
    for (const StatusRow& candidate : statusConfigs) {
        if (statusName == QLatin1String(candidate.name))
            row = &candidate;
    }
    const QColor color = row->color();
    // The background is the status colour passed through AppColors::tint with 0.1.
    return StatusConfig{color, AppColors::tint(color, 0.1), row->pulse, QString::fromLatin1(row->labelKey)};
}

StatusBadge::StatusBadge(ClawStatus status, QWidget* parent)
    : QWidget(parent)
    , m_status(status)
    , m_config(statusConfigFor(clawStatusName(status))) {
    setObjectName(QStringLiteral("statusBadge"));
    setAttribute(Qt::WA_TranslucentBackground);
    QFont font = AppTheme::textFont(TextStyle::bodySmall);
    font.setWeight(QFont::Medium);
    setFont(font);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_pulse = new ClockedAnimation(this, [this] { _frame(); });
    _restartPulse();
}

void StatusBadge::setStatus(ClawStatus status) {
    // An unchanged status returns early, so a running pulse is not restarted from zero.
    if (status == m_status)
        return;
    m_status = status;
    m_config = statusConfigFor(clawStatusName(status));
    _restartPulse();
    update();
}

void StatusBadge::setLabel(const QString& text) {
    if (text == m_label)
        return;
    m_label = text;
    setAccessibleName(text);
    // The label's width feeds sizeHint, so the layout has to be told it changed.
    updateGeometry();
    update();
}

QSize StatusBadge::sizeHint() const {
    // E.g. a label 50 px wide gives 10·2 + 8 + 6 + 50 = 84 px; the height is the font height plus
    // 8, but at least 24.
    return QSize(horizontalPadding * 2 + dotSize + dotGap + fontMetrics().horizontalAdvance(m_label),
                 qMax(24, fontMetrics().height() + 8));
}

bool StatusBadge::isPulsing() const {
    return m_config.pulse;
}

bool StatusBadge::isAnimating() const {
    return m_pulse->isRunning();
}

qreal StatusBadge::pulseValue() const {
    if (!m_config.pulse)
        return 0.0;
    // Forward in one run, back in the next.
    const qint64 phase = (AnimationClock::shared().time() - m_pulseStart) % (2 * pulseDurationMs);
    // A triangle wave: 750 ms after the start gives 0.5, 1500 ms gives 1, 2250 ms gives 0.5 again,
    // and 3000 ms wraps to 0.
    return (phase < pulseDurationMs ? phase : 2 * pulseDurationMs - phase) / qreal(pulseDurationMs);
}

int StatusBadge::pulseTime() const {
    // Only the position in one run, with no forward or back: 2250 ms after the start gives 750.
    return m_config.pulse ? int((AnimationClock::shared().time() - m_pulseStart) % pulseDurationMs) : 0;
}

void StatusBadge::_restartPulse() {
    // A new start time makes the new status pulse from 0.
    m_pulseStart = AnimationClock::shared().time();
    // Step 0 matches the value at the fresh start, so _frame paints nothing until the glow has
    // visibly moved.
    m_pulseStep = 0;
    // Off screen it waits, at its start, for its first paint.
    m_pulse->setWanted(false);
    m_pulse->setWanted(m_config.pulse);
}

void StatusBadge::_frame() {
    // A glow this small shows no difference finer than a twentieth: drawn only when it shows.
    const int step = qRound(pulseValue() * 20);
    // Values 0.51 and 0.52 both round to step 10, so the second tick paints nothing.
    if (step == m_pulseStep)
        return;
    m_pulseStep = step;
    // The 4 px margin covers the outer glow ring, which reaches 3 px past the dot's edge at full
    // pulse, plus antialiasing.
    update(dotRect().toAlignedRect().adjusted(-4, -4, 4, 4));
}

QRectF StatusBadge::dotRect() const {
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // In right-to-left layout the dot moves to the right edge, keeping the same padding.
    const qreal x = rtl ? width() - horizontalPadding - dotSize : horizontalPadding;
    return QRectF(x, (height() - dotSize) / 2.0, dotSize, dotSize);
}

void StatusBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_config.background);
    // A radius of 12 is half the minimum height of 24, so the pill has round ends at that height.
    painter.drawRoundedRect(QRectF(rect()), 12, 12);

    const QRectF dot = dotRect();
    QColor dotColor = m_config.color;
    if (m_config.pulse) {
        const qreal v = pulseValue();
        QColor glow = m_config.color;
        // Spread 2·v around the dot, softened by a blur of 4·v drawn as a fainter ring.
        glow.setAlphaF(0.12 * v);
        painter.setBrush(glow);
        painter.drawEllipse(dot.center(), dotSize / 2.0 + 3 * v, dotSize / 2.0 + 3 * v);
        glow.setAlphaF(0.3 * v);
        painter.setBrush(glow);
        painter.drawEllipse(dot.center(), dotSize / 2.0 + 2 * v, dotSize / 2.0 + 2 * v);
        // The dot itself fades between half and full opacity with the pulse.
        dotColor.setAlphaF(0.5 + 0.5 * v);
    }
    painter.setBrush(dotColor);
    painter.drawEllipse(dot);

    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRectF text =
        rtl ? QRectF(horizontalPadding, 0, dot.left() - dotGap - horizontalPadding, height())
            : QRectF(dot.right() + dotGap, 0, width() - dot.right() - dotGap - horizontalPadding, height());
    painter.setPen(m_config.color);
    painter.setFont(font());
    // AlignAbsolute keeps left and right literal, because the text rectangle has already been
    // mirrored by hand.
    painter.drawText(text, Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft), m_label);
}
