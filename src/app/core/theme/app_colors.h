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
// Inner panels: fields, unselected tiles and chips, key rows.
inline constexpr QRgb panelRgb = 0xFF0A0A0B;
// Flat controls under the pointer, and while pressed.
inline constexpr QRgb hoverRgb = 0xFF1C1C20;
inline constexpr QRgb pressedRgb = 0xFF26262B;
// Dims the window behind a dialog or sheet.
inline constexpr QRgb scrimRgb = 0x8C000000;
// The highlighted row of a list or menu.
inline constexpr QRgb selectionRgb = 0xFF2A1A1C;
inline constexpr QRgb primaryHoverRgb = 0xFFF26361;
inline constexpr QRgb primaryDisabledRgb = 0xFF5A2A2A;
inline constexpr QRgb textDisabledRgb = 0xFFC8C8CC;
inline constexpr QRgb scrollHandleRgb = 0xFF3A3A3F;
inline constexpr QRgb scrollHandleHoverRgb = 0xFF4A4A50;
// The drag handle of a sheet.
inline constexpr QRgb handleRgb = 0xFF4A4A4F;
// The border of storage cards, summary cards and mount panels.
inline constexpr QRgb neutralBorderRgb = 0xFF2A2A4E;
// The inputs of the storage remote sheets.
inline constexpr QRgb sheetFieldRgb = 0xFF1A1A2E;
// Failures; the colour scheme's error colour is the accent.
inline constexpr QRgb dangerRgb = primaryRgb;
inline constexpr QRgb redRgb = 0xFFF44336;
inline constexpr QRgb amberRgb = 0xFFFFA000;
inline constexpr QRgb darkAmberRgb = 0xFFFF8F00;
inline constexpr QRgb amberLightRgb = 0xFFFFC107;
inline constexpr QRgb cyanRgb = 0xFF00BCD4;
inline constexpr QRgb lightBlueRgb = 0xFF4FC3F7;
inline constexpr QRgb infoRgb = 0xFF2196F3;
inline constexpr QRgb greyRgb = 0xFF9E9E9E;
// Light buttons (the Google button) and the dark text on them.
inline constexpr QRgb lightRgb = 0xFFFFFFFF;
inline constexpr QRgb lightHoverRgb = 0xFFF1F1F3;
inline constexpr QRgb lightPressedRgb = 0xFFE4E4E7;
inline constexpr QRgb onLightRgb = backgroundRgb;
// The AI providers' accents.
inline constexpr QRgb claudeRgb = 0xFFD4A574;
inline constexpr QRgb openaiRgb = 0xFF10A37F;
inline constexpr QRgb geminiRgb = 0xFF4285F4;
inline constexpr QRgb otherAiRgb = 0xFFFF6B35;
// Brand blues of the Microsoft and Google sign-in buttons.
inline constexpr QRgb azureBlueRgb = 0xFF0078D4;
inline constexpr QRgb googleBlueRgb = 0xFF4285F4;
// The gradients of the instances tab's summary cards.
inline constexpr QRgb aiSummaryStartRgb = 0xFF1A1A2E;
inline constexpr QRgb aiSummaryEndRgb = 0xFF16213E;
inline constexpr QRgb storageSummaryStartRgb = 0xFF1A2E1A;
inline constexpr QRgb storageSummaryEndRgb = 0xFF162E3E;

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
inline QColor schemeBackground() {
    return QColor::fromRgba(schemeBackgroundRgb);
}
inline QColor panel() {
    return QColor::fromRgba(panelRgb);
}
inline QColor hover() {
    return QColor::fromRgba(hoverRgb);
}
inline QColor pressed() {
    return QColor::fromRgba(pressedRgb);
}
inline QColor scrim() {
    return QColor::fromRgba(scrimRgb);
}
inline QColor selection() {
    return QColor::fromRgba(selectionRgb);
}
inline QColor primaryHover() {
    return QColor::fromRgba(primaryHoverRgb);
}
inline QColor primaryDisabled() {
    return QColor::fromRgba(primaryDisabledRgb);
}
inline QColor textDisabled() {
    return QColor::fromRgba(textDisabledRgb);
}
inline QColor scrollHandle() {
    return QColor::fromRgba(scrollHandleRgb);
}
inline QColor scrollHandleHover() {
    return QColor::fromRgba(scrollHandleHoverRgb);
}
inline QColor handle() {
    return QColor::fromRgba(handleRgb);
}
inline QColor neutralBorder() {
    return QColor::fromRgba(neutralBorderRgb);
}
inline QColor sheetField() {
    return QColor::fromRgba(sheetFieldRgb);
}
inline QColor danger() {
    return QColor::fromRgba(dangerRgb);
}
inline QColor red() {
    return QColor::fromRgba(redRgb);
}
inline QColor amber() {
    return QColor::fromRgba(amberRgb);
}
inline QColor darkAmber() {
    return QColor::fromRgba(darkAmberRgb);
}
inline QColor amberLight() {
    return QColor::fromRgba(amberLightRgb);
}
inline QColor cyan() {
    return QColor::fromRgba(cyanRgb);
}
inline QColor lightBlue() {
    return QColor::fromRgba(lightBlueRgb);
}
inline QColor info() {
    return QColor::fromRgba(infoRgb);
}
inline QColor grey() {
    return QColor::fromRgba(greyRgb);
}
inline QColor light() {
    return QColor::fromRgba(lightRgb);
}
inline QColor lightHover() {
    return QColor::fromRgba(lightHoverRgb);
}
inline QColor lightPressed() {
    return QColor::fromRgba(lightPressedRgb);
}
inline QColor onLight() {
    return QColor::fromRgba(onLightRgb);
}
inline QColor claude() {
    return QColor::fromRgba(claudeRgb);
}
inline QColor openai() {
    return QColor::fromRgba(openaiRgb);
}
inline QColor gemini() {
    return QColor::fromRgba(geminiRgb);
}
inline QColor azureBlue() {
    return QColor::fromRgba(azureBlueRgb);
}
inline QColor googleBlue() {
    return QColor::fromRgba(googleBlueRgb);
}
inline QColor otherAi() {
    return QColor::fromRgba(otherAiRgb);
}
inline QColor aiSummaryStart() {
    return QColor::fromRgba(aiSummaryStartRgb);
}
inline QColor aiSummaryEnd() {
    return QColor::fromRgba(aiSummaryEndRgb);
}
inline QColor storageSummaryStart() {
    return QColor::fromRgba(storageSummaryStartRgb);
}
inline QColor storageSummaryEnd() {
    return QColor::fromRgba(storageSummaryEndRgb);
}

// c with the given opacity (0..1): the tints of badges, tiles, banners and borders.
inline QColor tint(QColor c, qreal opacity) {
    c.setAlphaF(opacity);
    return c;
}

} // namespace AppColors
