#pragma once

#include <QFont>
#include <QPalette>
#include <QString>

class QApplication;
class QWidget;

// The type scale of the theme.
enum class TextStyle {
    displayLarge,
    displayMedium,
    displaySmall,
    headlineMedium,
    titleLarge,
    titleMedium,
    bodyLarge,
    bodyMedium,
    bodySmall,
    labelLarge,
};

// The one dark theme. The palette and type scale are data; widgets pick them up through the
// application palette, the application style's roles ("variant", "role" properties) and textFont().
struct ThemeData {
    QPalette palette;
    QString fontFamily;
};

namespace AppTheme {

inline constexpr int buttonHeight = 52;
inline constexpr int buttonRadius = 12;
inline constexpr int cardRadius = 16;
inline constexpr int inputRadius = 12;

// Made anew on each call.
ThemeData darkTheme();

// Loads the bundled Inter faces (once) and applies the theme to the application.
void apply(QApplication& app);

// The family the theme uses: Inter when it loaded, else the system's sans-serif.
QString fontFamily();

QFont textFont(TextStyle style);
// White unless the style says otherwise.
QColor textColor(TextStyle style);

// Sets the font and text colour of a label-like widget to the style.
void applyTextStyle(QWidget* widget, TextStyle style);

} // namespace AppTheme
