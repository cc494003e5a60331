#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

// The shapes every control family of the application style paints with.
namespace StyleLooks {

// A look's colour that is not painted.
inline constexpr QRgb none = 0x00000000;

inline QColor rgba(QRgb value) {
    return QColor::fromRgba(value);
}

// A rounded rectangle with a one-pixel border ring; either may be transparent.
void fillRounded(QPainter* painter, const QRectF& rect, qreal radius, const QColor& fill, const QColor& border);

} // namespace StyleLooks
