#pragma once

#include <QColor>

// The Material shades that outcome messages and a few controls name ("orange, shade 700"), beside
// the palette of app_colors.h. Red 400 is the palette's primary colour.
namespace MaterialShades {

inline QColor green700() {
    return QColor::fromRgba(0xFF388E3C);
}
inline QColor red700() {
    return QColor::fromRgba(0xFFD32F2F);
}
inline QColor orange400() {
    return QColor::fromRgba(0xFFFFA726);
}
inline QColor orange700() {
    return QColor::fromRgba(0xFFF57C00);
}
inline QColor blue700() {
    return QColor::fromRgba(0xFF1976D2);
}
inline QColor grey700() {
    return QColor::fromRgba(0xFF616161);
}

} // namespace MaterialShades
