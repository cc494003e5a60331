/*
 * Loads the bundled Inter faces from resources once, remembers the family of the first face that
 * registers, and builds the dark palette and the type scale from the colour helpers. fontFamily()
 * triggers the loading, so darkTheme(), textFont() and apply() all see the same family whichever
 * is called first. apply() installs AppStyle, the palette and the bodyMedium font on the
 * application. applyTextStyle() gives one widget a font from the scale and matching text colours.
 */
#include "core/theme/app_theme.h"

#include <QApplication>
#include <QFontDatabase>
#include <QResource>
#include <QWidget>

#include "core/theme/app_colors.h"
#include "core/theme/app_style.h"

namespace AppTheme {
namespace {

// A function-local static, so the family is shared by every caller and starts empty until a face
// registers.
QString& loadedFamily() {
    static QString family;
    return family;
}

// The face as it lies in the library's resources, not a copy on the heap: the font database keeps
// what it is given for the life of the process.
QByteArray fontData(const QString& path) {
    // Compressed resources hold compressed bytes in data(), so they must be expanded; uncompressed
    // ones are wrapped without a copy.
    const QResource resource(path);
    if (resource.compressionAlgorithm() != QResource::NoCompression)
        return resource.uncompressedData();
    return QByteArray::fromRawData(reinterpret_cast<const char*>(resource.data()), qsizetype(resource.size()));
}

void loadFonts() {
    // Set before the loop, so a second call does not retry even when every face failed to
    // register.
    static bool done = false;
    if (done)
        return;
    done = true;
    for (const char* face : {"Regular", "Medium", "SemiBold", "Bold"}) {
        const int id = QFontDatabase::addApplicationFontFromData(
            fontData(QStringLiteral(":/assets/fonts/Inter-%1.otf").arg(QLatin1String(face))));
        // Only the first face that registers names the family; if Regular fails but Medium loads,
        // Medium's family is kept.
        if (id >= 0 && loadedFamily().isEmpty()) {
            const QStringList families = QFontDatabase::applicationFontFamilies(id);
            if (!families.isEmpty())
                loadedFamily() = families.first();
        }
    }
}

struct StyleSpec {
    int pixelSize;
    QFont::Weight weight;
};

// Maps each style to its pixel size and weight; a value outside the listed cases falls through to
// the bodyMedium size and weight.
StyleSpec spec(TextStyle style) {
    switch (style) {
    case TextStyle::displayLarge:
        return {32, QFont::Bold};
    case TextStyle::displayMedium:
        return {28, QFont::Bold};
    case TextStyle::displaySmall:
        return {24, QFont::Bold};
    case TextStyle::headlineMedium:
        return {20, QFont::DemiBold};
    case TextStyle::titleLarge:
        return {18, QFont::DemiBold};
    case TextStyle::titleMedium:
        return {16, QFont::Medium};
    case TextStyle::bodyLarge:
        return {16, QFont::Normal};
    case TextStyle::bodyMedium:
        return {14, QFont::Normal};
    case TextStyle::bodySmall:
        return {12, QFont::Normal};
    case TextStyle::labelLarge:
        return {14, QFont::Medium};
    }
    return {14, QFont::Normal};
}

} // namespace

// Any call loads the fonts first; when no face registered it answers the generic "Sans Serif".
QString fontFamily() {
    loadFonts();
    return loadedFamily().isEmpty() ? QStringLiteral("Sans Serif") : loadedFamily();
}

// Only Text, ButtonText and WindowText get disabled colours; every other role keeps the same
// colour in all groups.
ThemeData darkTheme() {
    using namespace AppColors;
    QPalette p;
    p.setColor(QPalette::Window, background());
    p.setColor(QPalette::WindowText, textPrimary());
    p.setColor(QPalette::Base, surface());
    p.setColor(QPalette::AlternateBase, QColor::fromRgba(schemeBackgroundRgb));
    p.setColor(QPalette::Text, textPrimary());
    p.setColor(QPalette::PlaceholderText, textSecondary());
    p.setColor(QPalette::Button, surface());
    p.setColor(QPalette::ButtonText, textPrimary());
    p.setColor(QPalette::BrightText, textPrimary());
    p.setColor(QPalette::Highlight, primary());
    p.setColor(QPalette::HighlightedText, textPrimary());
    p.setColor(QPalette::Link, primary());
    p.setColor(QPalette::ToolTipBase, surface());
    p.setColor(QPalette::ToolTipText, textPrimary());
    p.setColor(QPalette::Mid, border());
    p.setColor(QPalette::Dark, QColor::fromRgba(schemeBackgroundRgb));
    p.setColor(QPalette::Disabled, QPalette::Text, textSecondary());
    p.setColor(QPalette::Disabled, QPalette::ButtonText, textSecondary());
    p.setColor(QPalette::Disabled, QPalette::WindowText, textSecondary());
    const QString family = fontFamily();
    return ThemeData{p, family};
}

// QApplication takes ownership of the style; the palette and font are set after it so they apply
// to widgets polished by it.
void apply(QApplication& app) {
    const ThemeData theme = darkTheme();
    QApplication::setStyle(new AppStyle);
    app.setPalette(theme.palette);
    QFont font = textFont(TextStyle::bodyMedium);
    font.setHintingPreference(QFont::PreferNoHinting);
    app.setFont(font);
}

QFont textFont(TextStyle style) {
    const StyleSpec s = spec(style);
    // Inter has no CJK, Arabic or emoji glyphs: the system's fonts fill those in.
    QFont font;
    // Tried in order, so glyphs missing from the first family come from the next that has them.
    font.setFamilies({fontFamily(), QStringLiteral("Noto Sans"), QStringLiteral("Noto Sans CJK SC"),
                      QStringLiteral("Noto Color Emoji")});
    font.setPixelSize(s.pixelSize);
    font.setWeight(s.weight);
    return font;
}

// Only bodySmall is drawn in the secondary colour.
QColor textColor(TextStyle style) {
    return style == TextStyle::bodySmall ? AppColors::textSecondary() : AppColors::textPrimary();
}

void applyTextStyle(QWidget* widget, TextStyle style) {
    widget->setFont(textFont(style));
    // Its own role: inside a button it would otherwise draw in the button's text colour.
    widget->setForegroundRole(QPalette::WindowText);
    // Starts from the widget's own palette so roles other than the two text roles keep their
    // colours.
    QPalette p = widget->palette();
    p.setColor(QPalette::WindowText, textColor(style));
    p.setColor(QPalette::Text, textColor(style));
    widget->setPalette(p);
}

} // namespace AppTheme
