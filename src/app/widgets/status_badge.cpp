#include "widgets/status_badge.h"

#include <array>
#include <optional>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVariantAnimation>

#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"

namespace {

struct StatusRow {
    const char* name;
    QRgb color;
    QRgb background;
    bool pulse;
    const char* labelKey;
};

constexpr std::array<StatusRow, 5> statusConfigs{{
    {"running", 0xFF4CAF50, 0x1A4CAF50, true, "status.running"},
    {"configuring", 0xFFFF9800, 0x1AFF9800, true, "status.configuring"},
    {"stopped", 0xFF8E8E93, 0x1A8E8E93, false, "status.stopped"},
    {"error", 0xFFEF5350, 0x1AEF5350, false, "status.error"},
    {"unknown", 0xFF8E8E93, 0x1A8E8E93, false, "status.unknown"},
}};

} // namespace

StatusConfig statusConfigFor(const QString& statusName) {
    const StatusRow* row = &statusConfigs.back();
    for (const StatusRow& candidate : statusConfigs) {
        if (statusName == QLatin1String(candidate.name))
            row = &candidate;
    }
    return StatusConfig{QColor::fromRgba(row->color), QColor::fromRgba(row->background), row->pulse,
                        QString::fromLatin1(row->labelKey)};
}

// The 8 by 8 dot, drawn with a glow that follows the pulse.
class StatusDot final : public QWidget {
public:
    explicit StatusDot(QWidget* parent)
        : QWidget(parent) {
        // Room for the glow around the dot.
        setFixedSize(14, 14);
    }

    void setColor(const QColor& color) {
        m_color = color;
        update();
    }
    void setValue(std::optional<qreal> value) {
        m_value = value;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const QPointF centre = QRectF(rect()).center();
        QColor dot = m_color;
        if (m_value) {
            const qreal v = *m_value;
            QColor glow = m_color;
            glow.setAlphaF(0.3 * v);
            painter.setBrush(glow);
            // Spread 2·v around the dot, softened by a blur of 4·v drawn as a fainter ring.
            painter.drawEllipse(centre, 4 + 2 * v, 4 + 2 * v);
            glow.setAlphaF(0.12 * v);
            painter.setBrush(glow);
            painter.drawEllipse(centre, 4 + 3 * v, 4 + 3 * v);
            dot.setAlphaF(0.5 + 0.5 * v);
        }
        painter.setBrush(dot);
        painter.drawEllipse(centre, 4, 4);
    }

private:
    QColor m_color;
    std::optional<qreal> m_value;
};

StatusBadge::StatusBadge(ClawStatus status, QWidget* parent)
    : QWidget(parent)
    , m_status(status)
    , m_config(statusConfigFor(clawStatusName(status)))
    , m_dot(new StatusDot(this))
    , m_label(new QLabel(this)) {
    setObjectName(QStringLiteral("statusBadge"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 4, 10, 4);
    // The dot's box leaves 3 beside the dot: 6 between dot and word.
    layout->setSpacing(3);
    layout->addWidget(m_dot);
    m_label->setObjectName(QStringLiteral("statusLabel"));
    m_label->setTextFormat(Qt::PlainText);
    QFont font = AppTheme::textFont(TextStyle::bodySmall);
    font.setWeight(QFont::Medium);
    m_label->setFont(font);
    layout->addWidget(m_label);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_dot->setColor(m_config.color);
    QPalette p = m_label->palette();
    p.setColor(QPalette::WindowText, m_config.color);
    m_label->setPalette(p);
    _restartPulse();
}

StatusBadge::~StatusBadge() {
    delete m_pulse;
}

void StatusBadge::setStatus(ClawStatus status) {
    if (status == m_status)
        return;
    m_status = status;
    m_config = statusConfigFor(clawStatusName(status));
    m_dot->setColor(m_config.color);
    QPalette p = m_label->palette();
    p.setColor(QPalette::WindowText, m_config.color);
    m_label->setPalette(p);
    _restartPulse();
    update();
}

void StatusBadge::setLabel(const QString& text) {
    if (m_label->text() != text)
        m_label->setText(text);
}

bool StatusBadge::isPulsing() const {
    return m_pulse && m_pulse->state() == QAbstractAnimation::Running;
}

qreal StatusBadge::pulseValue() const {
    return m_pulse ? m_pulse->currentValue().toReal() : 0.0;
}

int StatusBadge::pulseTime() const {
    return m_pulse ? m_pulse->currentTime() : 0;
}

void StatusBadge::_restartPulse() {
    delete m_pulse;
    m_pulse = nullptr;
    m_dot->setValue(std::nullopt);
    if (!m_config.pulse)
        return;
    m_pulse = new QVariantAnimation;
    m_pulse->setDuration(pulseDurationMs);
    m_pulse->setStartValue(0.0);
    m_pulse->setEndValue(1.0);
    // Forward and back without end: the direction turns at each end of a run.
    connect(m_pulse, &QVariantAnimation::valueChanged, m_dot,
            [this](const QVariant& value) { m_dot->setValue(value.toReal()); });
    connect(m_pulse, &QAbstractAnimation::finished, this, [this] {
        m_pulse->setDirection(m_pulse->direction() == QAbstractAnimation::Forward ? QAbstractAnimation::Backward
                                                                                  : QAbstractAnimation::Forward);
        m_pulse->start();
    });
    m_dot->setValue(0.0);
    m_pulse->start();
}

void StatusBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_config.background);
    painter.drawRoundedRect(QRectF(rect()), 12, 12);
}
