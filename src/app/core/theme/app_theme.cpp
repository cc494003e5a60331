#include "core/theme/app_theme.h"

#include <utility>

#include <QApplication>
#include <QFontDatabase>
#include <QResource>
#include <QStyleFactory>
#include <QWidget>

#include "core/theme/app_colors.h"

namespace AppTheme {
namespace {

QString& loadedFamily() {
    static QString family;
    return family;
}

// The face as it lies in the library's resources, not a copy on the heap: the font database keeps
// what it is given for the life of the process.
QByteArray fontData(const QString& path) {
    const QResource resource(path);
    if (resource.compressionAlgorithm() != QResource::NoCompression)
        return resource.uncompressedData();
    return QByteArray::fromRawData(reinterpret_cast<const char*>(resource.data()), qsizetype(resource.size()));
}

void loadFonts() {
    static bool done = false;
    if (done)
        return;
    done = true;
    for (const char* face : {"Regular", "Medium", "SemiBold", "Bold"}) {
        const int id = QFontDatabase::addApplicationFontFromData(
            fontData(QStringLiteral(":/assets/fonts/Inter-%1.otf").arg(QLatin1String(face))));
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

QString styleSheet() {
    using namespace AppColors;
    QString qss = QStringLiteral(R"(
QMainWindow, QDialog, QStackedWidget, QScrollArea, QScrollArea > QWidget > QWidget { background: %BG%; color: %TEXT%; }
QScrollArea[role="transparent"], QScrollArea[role="transparent"] > QWidget > QWidget { background: transparent; }
QLabel { background: transparent; }
QToolTip { background: %SURFACE%; color: %TEXT%; border: 1px solid %BORDER%; padding: 4px 8px; border-radius: 6px; }

QFrame[role="card"] { background: %SURFACE%; border: 1px solid %BORDER%; border-radius: 16px; }
QFrame[role="divider"] { background: %DIVIDER%; border: none; min-height: 1px; max-height: 1px; }
QFrame[role="appBar"] { background: %BG%; border: none; }
QFrame[role="tabBar"] { background: %SURFACE%; border: none; border-top: 1px solid %BORDER%; }
QFrame[role="dialog"] { background: %SURFACE%; border: 1px solid %BORDER%; border-radius: 20px; }
QFrame[role="dragHandle"] { background: %HANDLE%; border: none; border-radius: 2px; }

QPushButton { color: %TEXT%; background: transparent; border: none; font-size: 14px; font-weight: 500; padding: 6px 12px; }
QPushButton:disabled { color: %TEXT2%; }
QPushButton[variant="filled"] { background: %PRIMARY%; color: %TEXT%; border-radius: 12px; min-height: 52px; max-height: 52px;
                                font-size: 16px; font-weight: 600; padding: 0 20px; }
QPushButton[variant="filled"]:hover { background: %PRIMARYHOVER%; }
QPushButton[variant="filled"]:pressed { background: %PRIMARYDARK%; }
QPushButton[variant="filled"]:disabled { background: %PRIMARYDISABLED%; color: %TEXTDISABLED%; }
QPushButton[variant="outlined"] { background: transparent; color: %TEXT%; border: 1px solid %BORDER%; border-radius: 12px;
                                  min-height: 52px; max-height: 52px; font-size: 16px; font-weight: 500; padding: 0 20px; }
QPushButton[variant="outlined"]:hover { background: %HOVER%; }
QPushButton[variant="outlined"]:pressed { background: %PRESSED%; }
QPushButton[variant="text"] { color: %PRIMARY%; padding: 6px 10px; border-radius: 8px; }
QPushButton[variant="text"]:hover { background: %SELECTION%; }
QPushButton[variant="light"] { background: %LIGHT%; color: %ONLIGHT%; border: none; border-radius: 12px; }
QPushButton[variant="light"]:hover { background: %LIGHTHOVER%; }
QPushButton[variant="light"]:pressed, QPushButton[variant="light"]:disabled { background: %LIGHTPRESSED%; }
QPushButton[variant="row"] { border: none; border-radius: 10px; background: transparent; padding: 0; text-align: left; }
QPushButton[variant="row"]:hover { background: %HOVER%; }
QPushButton[variant="row"]:pressed { background: %PRESSED%; }
QPushButton[variant="icon"] { border: none; border-radius: 20px; padding: 0; }
QPushButton[variant="icon"]:hover { background: %HOVER%; }
QPushButton[variant="icon"]:pressed { background: %PRESSED%; }
QPushButton[variant="chipButton"] { border: 1px solid %BORDER%; border-radius: 8px; background: transparent; padding: 0; }
QPushButton[variant="chipButton"]:hover { background: %HOVER%; }
QPushButton[variant="chipButton"]:pressed { background: %PRESSED%; }
QPushButton:focus { outline: none; }

QLineEdit, QPlainTextEdit, QTextEdit, QComboBox, QSpinBox {
    background: %SURFACE%; color: %TEXT%; border: 1px solid %BORDER%; border-radius: 12px; padding: 10px 12px;
    selection-background-color: %PRIMARY%; font-size: 14px; }
QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QComboBox:focus, QSpinBox:focus { border: 1px solid %PRIMARY%; }
QLineEdit:disabled { color: %TEXT2%; }
QLineEdit[role="bare"], QPlainTextEdit[role="bare"] { background: transparent; border: none; padding: 10px 12px; }
QLineEdit[role="bare"]:focus, QPlainTextEdit[role="bare"]:focus { border: none; }
QComboBox::drop-down { border: none; width: 28px; }
QComboBox QAbstractItemView { background: %SURFACE%; color: %TEXT%; border: 1px solid %BORDER%;
                              selection-background-color: %SELECTION%; outline: none; }

QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }
QScrollBar::handle:vertical { background: %SCROLL%; border-radius: 3px; min-height: 32px; }
QScrollBar::handle:vertical:hover { background: %SCROLLHOVER%; }
QScrollBar:horizontal { background: transparent; height: 10px; margin: 2px; }
QScrollBar::handle:horizontal { background: %SCROLL%; border-radius: 3px; min-width: 32px; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }
QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }

QProgressBar { background: %BORDER%; border: none; max-height: 3px; min-height: 3px; }
QProgressBar::chunk { background: %PRIMARY%; }
QMenu { background: %SURFACE%; color: %TEXT%; border: 1px solid %BORDER%; padding: 4px; }
QMenu::item:selected { background: %SELECTION%; }
QCheckBox { color: %TEXT%; }
)");
    const std::pair<const char*, QRgb> colours[] = {
        {"%BG%", backgroundRgb},
        {"%SURFACE%", surfaceRgb},
        {"%BORDER%", borderRgb},
        {"%DIVIDER%", dividerRgb},
        {"%PRIMARYHOVER%", primaryHoverRgb},
        {"%PRIMARYDISABLED%", primaryDisabledRgb},
        {"%PRIMARYDARK%", primaryDarkRgb},
        {"%PRIMARY%", primaryRgb},
        {"%TEXTDISABLED%", textDisabledRgb},
        {"%TEXT2%", textSecondaryRgb},
        {"%TEXT%", textPrimaryRgb},
        {"%HOVER%", hoverRgb},
        {"%PRESSED%", pressedRgb},
        {"%SELECTION%", selectionRgb},
        {"%SCROLLHOVER%", scrollHandleHoverRgb},
        {"%SCROLL%", scrollHandleRgb},
        {"%HANDLE%", handleRgb},
        {"%LIGHTHOVER%", lightHoverRgb},
        {"%LIGHTPRESSED%", lightPressedRgb},
        {"%LIGHT%", lightRgb},
        {"%ONLIGHT%", onLightRgb},
    };
    for (const auto& [name, rgba] : colours)
        qss.replace(QLatin1String(name), css(rgba));
    return qss;
}

} // namespace

QString fontFamily() {
    loadFonts();
    return loadedFamily().isEmpty() ? QStringLiteral("Sans Serif") : loadedFamily();
}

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
    return ThemeData{p, styleSheet(), family};
}

void apply(QApplication& app) {
    const ThemeData theme = darkTheme();
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    app.setPalette(theme.palette);
    QFont font = textFont(TextStyle::bodyMedium);
    font.setHintingPreference(QFont::PreferNoHinting);
    app.setFont(font);
    app.setStyleSheet(theme.styleSheet);
}

QFont textFont(TextStyle style) {
    const StyleSpec s = spec(style);
    // Inter has no CJK, Arabic or emoji glyphs: the system's fonts fill those in.
    QFont font;
    font.setFamilies({fontFamily(), QStringLiteral("Noto Sans"), QStringLiteral("Noto Sans CJK SC"),
                      QStringLiteral("Noto Color Emoji")});
    font.setPixelSize(s.pixelSize);
    font.setWeight(s.weight);
    return font;
}

QColor textColor(TextStyle style) {
    return style == TextStyle::bodySmall ? AppColors::textSecondary() : AppColors::textPrimary();
}

void applyTextStyle(QWidget* widget, TextStyle style) {
    widget->setFont(textFont(style));
    // Its own role: inside a button it would otherwise draw in the button's text colour.
    widget->setForegroundRole(QPalette::WindowText);
    QPalette p = widget->palette();
    p.setColor(QPalette::WindowText, textColor(style));
    p.setColor(QPalette::Text, textColor(style));
    widget->setPalette(p);
}

} // namespace AppTheme
