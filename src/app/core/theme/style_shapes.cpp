/*
 * Paints the rounded panels and bevels for the style's looks, as a plain fill or a fill inside a
 * one-pixel border ring.
 */
#include "core/theme/style_shapes.h"

#include <QPainter>
#include <QPainterPath>

namespace StyleLooks {

void fillRounded(QPainter* painter, const QRectF& rect, qreal radius, const QColor& fill, const QColor& border) {
    // Nothing is painted when both colours are fully transparent.
    if (!fill.alpha() && !border.alpha())
        return;
    painter->save();
    // Antialiasing only for rounded shapes, so square edges stay on whole pixels.
    painter->setRenderHint(QPainter::Antialiasing, radius > 0);
    painter->setPen(Qt::NoPen);
    if (border.alpha()) {
        // The border as a ring: fill the outer shape, then the inside over it.
        QPainterPath outer;
        outer.addRoundedRect(rect, radius, radius);
        QPainterPath inner;
        // The inner radius is one less, never below zero: radius 16 gives 15, radius 0 stays 0.
        inner.addRoundedRect(rect.adjusted(1, 1, -1, -1), qMax<qreal>(0, radius - 1), qMax<qreal>(0, radius - 1));
        painter->fillPath(outer.subtracted(inner), border);
        // The fill goes only inside the ring, so a translucent fill does not tint the border.
        if (fill.alpha())
            painter->fillPath(inner, fill);
    } else if (radius > 0) {
        QPainterPath path;
        path.addRoundedRect(rect, radius, radius);
        painter->fillPath(path, fill);
    } else {
        painter->fillRect(rect, fill);
    }
    painter->restore();
}

} // namespace StyleLooks
