#include "core/ui/glyph_icon_engine.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include "core/ui/icons.h"

GlyphIconEngine::GlyphIconEngine(const QString& name, IconStyle style, const QColor& color, int size)
    : m_name(name)
    , m_style(style)
    , m_color(color)
    , m_size(size) {}

// Never larger than the glyph was made for, as a pixmap icon behaves: a button with a larger
// icon size shows the glyph at its own size.
QSize GlyphIconEngine::actualSize(const QSize& size, QIcon::Mode, QIcon::State) {
    return QSize(m_size, m_size).boundedTo(size);
}

// Asked without a ratio, the slot is taken at 1x (QIcon asks this way on a 1x screen).
QPixmap GlyphIconEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) {
    return scaledPixmap(size, mode, state, 1.0);
}

// size is in device pixels, scale the screen's ratio.
QPixmap GlyphIconEngine::scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) {
    const qreal ratio = qMax(scale, 1.0);
    const QSize logical = actualSize(size / ratio, mode, state);
    if (logical.isEmpty())
        return QPixmap();
    QPixmap pm = Icons::pixmap(m_name, m_style, m_color, m_size, ratio);
    if (pm.isNull())
        return pm;
    // A smaller slot gets the glyph's own drawing scaled down, as a pixmap icon gives it: the look
    // stays the one the glyph was drawn for.
    if (logical != QSize(m_size, m_size)) {
        pm = pm.scaled(logical * ratio, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        pm.setDevicePixelRatio(ratio);
    }
    if (mode == QIcon::Normal)
        return pm;
    // The disabled and selected looks come from the style, as they would for any pixmap icon.
    QStyleOption option;
    option.palette = QApplication::palette();
    QPixmap generated = QApplication::style()->generatedIconPixmap(mode, pm, &option);
    generated.setDevicePixelRatio(ratio);
    return generated;
}

void GlyphIconEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) {
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QPixmap pm = scaledPixmap(rect.size() * ratio, mode, state, ratio);
    if (pm.isNull())
        return;
    const QSize logical = pm.deviceIndependentSize().toSize();
    painter->drawPixmap(
        QRect(rect.topLeft() + QPoint((rect.width() - logical.width()) / 2, (rect.height() - logical.height()) / 2),
              logical),
        pm);
}

QList<QSize> GlyphIconEngine::availableSizes(QIcon::Mode, QIcon::State) {
    return {QSize(m_size, m_size)};
}

QIconEngine* GlyphIconEngine::clone() const {
    return new GlyphIconEngine(m_name, m_style, m_color, m_size);
}

QString GlyphIconEngine::key() const {
    return QStringLiteral("GlyphIconEngine");
}

bool GlyphIconEngine::isNull() {
    return m_size <= 0;
}
