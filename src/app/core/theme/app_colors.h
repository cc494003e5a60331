#pragma once

#include <QColor>

// The application's one palette. Screens name these members for every colour that carries meaning.
namespace AppColors {

inline constexpr QRgb primaryRgb = 0xFFEF5350;
inline constexpr QRgb primaryDarkRgb = 0xFFC62828;
inline constexpr QRgb backgroundRgb = 0xFF0A0A0B;
inline constexpr QRgb surfaceRgb = 0xFF141416;
inline constexpr QRgb borderRgb = 0xFF2A2A2E;
inline constexpr QRgb dividerRgb = 0xFF1E1E22;
inline constexpr QRgb textSecondaryRgb = 0xFF8E8E93;
inline constexpr QRgb textTertiaryRgb = 0xFFAEAEB2;
inline constexpr QRgb successRgb = 0xFF4CAF50;
inline constexpr QRgb warningRgb = 0xFFFF9800;
inline constexpr QRgb textPrimaryRgb = 0xFFFFFFFF;
// The colour scheme's background, behind dialogs and sheets.
inline constexpr QRgb schemeBackgroundRgb = 0xFF121212;

inline QColor primary() {
    return QColor::fromRgba(primaryRgb);
}
inline QColor primaryDark() {
    return QColor::fromRgba(primaryDarkRgb);
}
inline QColor background() {
    return QColor::fromRgba(backgroundRgb);
}
inline QColor surface() {
    return QColor::fromRgba(surfaceRgb);
}
inline QColor border() {
    return QColor::fromRgba(borderRgb);
}
inline QColor divider() {
    return QColor::fromRgba(dividerRgb);
}
inline QColor textSecondary() {
    return QColor::fromRgba(textSecondaryRgb);
}
inline QColor textTertiary() {
    return QColor::fromRgba(textTertiaryRgb);
}
inline QColor success() {
    return QColor::fromRgba(successRgb);
}
inline QColor warning() {
    return QColor::fromRgba(warningRgb);
}
inline QColor textPrimary() {
    return QColor::fromRgba(textPrimaryRgb);
}

// "#rrggbb" or "#aarrggbb" for style sheets.
inline QString css(QRgb rgba) {
    const QColor c = QColor::fromRgba(rgba);
    return c.alpha() == 255 ? c.name(QColor::HexRgb) : c.name(QColor::HexArgb);
}

} // namespace AppColors
