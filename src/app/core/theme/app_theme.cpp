#include "core/theme/app_theme.h"

#include <QApplication>
#include <QFontDatabase>
#include <QStyleFactory>
#include <QWidget>

#include "core/theme/app_colors.h"

namespace AppTheme {
namespace {

QString& loadedFamily() {
    static QString family;
    return family;
}

void loadFonts() {
    static bool done = false;
    if (done)
        return;
    done = true;
    for (const char* face : {"Regular", "Medium", "SemiBold", "Bold"}) {
        const int id =
            QFontDatabase::addApplicationFont(QStringLiteral(":/assets/fonts/Inter-%1.otf").arg(QLatin1String(face)));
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
QMainWindow, QDialog, QStackedWidget, QScrollArea, QScrollArea > QWidget > QWidget { background: %BG%; color: white; }
QLabel { background: transparent; }
QToolTip { background: %SURFACE%; color: white; border: 1px solid %BORDER%; padding: 4px 8px; border-radius: 6px; }

QFrame[role="card"] { background: %SURFACE%; border: 1px solid %BORDER%; border-radius: 16px; }
QFrame[role="divider"] { background: %DIVIDER%; border: none; min-height: 1px; max-height: 1px; }
QFrame[role="appBar"] { background: %BG%; border: none; }
QFrame[role="tabBar"] { background: %SURFACE%; border: none; border-top: 1px solid %BORDER%; }
QFrame[role="sheet"] { background: %SURFACE%; border: 1px solid %BORDER%; border-bottom: none;
                       border-top-left-radius: 20px; border-top-right-radius: 20px; }
QFrame[role="dialog"] { background: %SURFACE%; border: 1px solid %BORDER%; border-radius: 20px; }

QPushButton { color: white; background: transparent; border: none; font-size: 14px; font-weight: 500; padding: 6px 12px; }
QPushButton:disabled { color: %TEXT2%; }
QPushButton[variant="filled"] { background: %PRIMARY%; color: white; border-radius: 12px; min-height: 52px; max-height: 52px;
                                font-size: 16px; font-weight: 600; padding: 0 20px; }
QPushButton[variant="filled"]:hover { background: #f26361; }
QPushButton[variant="filled"]:pressed { background: %PRIMARYDARK%; }
QPushButton[variant="filled"]:disabled { background: #5a2a2a; color: #c8c8cc; }
QPushButton[variant="outlined"] { background: transparent; color: white; border: 1px solid %BORDER%; border-radius: 12px;
                                  min-height: 52px; max-height: 52px; font-size: 16px; font-weight: 500; padding: 0 20px; }
QPushButton[variant="outlined"]:hover { background: #1b1b1e; }
QPushButton[variant="outlined"]:pressed { background: #222226; }
QPushButton[variant="text"] { color: %PRIMARY%; padding: 6px 10px; border-radius: 8px; }
QPushButton[variant="text"]:hover { background: #1f1416; }

QLineEdit, QPlainTextEdit, QTextEdit, QComboBox, QSpinBox {
    background: %SURFACE%; color: white; border: 1px solid %BORDER%; border-radius: 12px; padding: 10px 12px;
    selection-background-color: %PRIMARY%; font-size: 14px; }
QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QComboBox:focus, QSpinBox:focus { border: 1px solid %PRIMARY%; }
QLineEdit:disabled { color: %TEXT2%; }
QComboBox::drop-down { border: none; width: 28px; }
QComboBox QAbstractItemView { background: %SURFACE%; color: white; border: 1px solid %BORDER%;
                              selection-background-color: #2a1a1c; outline: none; }

QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }
QScrollBar::handle:vertical { background: #3a3a3f; border-radius: 3px; min-height: 32px; }
QScrollBar::handle:vertical:hover { background: #4a4a50; }
QScrollBar:horizontal { background: transparent; height: 10px; margin: 2px; }
QScrollBar::handle:horizontal { background: #3a3a3f; border-radius: 3px; min-width: 32px; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }
QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }

QProgressBar { background: %BORDER%; border: none; max-height: 3px; min-height: 3px; }
QProgressBar::chunk { background: %PRIMARY%; }
QMenu { background: %SURFACE%; color: white; border: 1px solid %BORDER%; padding: 4px; }
QMenu::item:selected { background: #2a1a1c; }
QCheckBox { color: white; }
)");
    qss.replace(QLatin1String("%BG%"), css(backgroundRgb));
    qss.replace(QLatin1String("%SURFACE%"), css(surfaceRgb));
    qss.replace(QLatin1String("%BORDER%"), css(borderRgb));
    qss.replace(QLatin1String("%DIVIDER%"), css(dividerRgb));
    qss.replace(QLatin1String("%PRIMARY%"), css(primaryRgb));
    qss.replace(QLatin1String("%PRIMARYDARK%"), css(primaryDarkRgb));
    qss.replace(QLatin1String("%TEXT2%"), css(textSecondaryRgb));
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
    QPalette p = widget->palette();
    p.setColor(QPalette::WindowText, textColor(style));
    p.setColor(QPalette::Text, textColor(style));
    widget->setPalette(p);
}

} // namespace AppTheme
