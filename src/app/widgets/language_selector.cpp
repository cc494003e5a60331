/*
 * Shows the current language as a small flag chip with a caret and lets the user switch it from a
 * bottom sheet. The constructor watches localeProvider, so each locale change runs refresh, which
 * sets the flag, accessible name and tooltip. A click builds one row per supported language, opens
 * the sheet scrolled to the current one, and wires each row to set its locale on the provider and
 * dismiss the sheet.
 */
#include "widgets/language_selector.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "core/l10n/supported_languages.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/ui/accessibility.h"
#include "core/ui/bottom_sheet.h"
#include "core/ui/icons.h"
#include "core/ui/label.h"
#include "providers/locale_provider.h"
#include "widgets/flag_label.h"

namespace {

// One row of the sheet: the flag, the native name, and a check mark on the current language.
QPushButton* languageRow(const LocaleInfo& info, bool current) {
    // The chosen state, the name's weight and colour, and the check mark all follow `current`, so
    // only the current language's row stands out.
    auto* row = new QPushButton;
    Kit::setChoiceRole(row);
    Kit::setChosen(row, current);
    // The object name joins "language_" with the locale's tag, so a row can be found by its
    // language.
    row->setObjectName(QStringLiteral("language_") + info.locale.tag());
    row->setCursor(Qt::PointingHandCursor);
    row->setFixedHeight(56);
    row->setProperty("variant", "row");
    row->setAccessibleName(info.nativeName);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(20, 0, 20, 0);
    layout->setSpacing(16);
    QLabel* flag = Kit::label(info.flag, TextStyle::displaySmall);
    layout->addWidget(flag);
    QLabel* name = Kit::label(info.nativeName, TextStyle::bodyLarge);
    name->setObjectName(QStringLiteral("languageName"));
    QFont nameFont = name->font();
    nameFont.setWeight(current ? QFont::DemiBold : QFont::Normal);
    name->setFont(nameFont);
    Kit::setTextColor(name, current ? AppColors::primary() : AppColors::textPrimary());
    // Stretch 1 gives the name the spare width and pushes the check mark to the right edge.
    layout->addWidget(name, 1);
    if (current) {
        auto* check = new QLabel;
        check->setObjectName(QStringLiteral("currentMark"));
        check->setPixmap(Icons::pixmap(QStringLiteral("check"), IconStyle::bold, AppColors::primary(), 20));
        layout->addWidget(check);
    }
    return row;
}

} // namespace

LanguageSelector::LanguageSelector(RootScope& scope, QWidget* parent)
    : QPushButton(parent)
    , m_scope(scope)
    , m_flag(new FlagLabel) {
    setObjectName(QStringLiteral("languageSelector"));
    setCursor(Qt::PointingHandCursor);
    setFixedSize(64, 36);
    setProperty("variant", "chipButton");
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 0, 6, 0);
    layout->setSpacing(2);
    m_flag->setObjectName(QStringLiteral("languageFlag"));
    m_flag->setFont(AppTheme::textFont(TextStyle::titleLarge));
    layout->addWidget(m_flag);
    auto* arrow = new QLabel;
    arrow->setPixmap(Icons::pixmap(QStringLiteral("caret-down"), IconStyle::bold, AppColors::textSecondary(), 12));
    layout->addWidget(arrow);

    // The watch covers later locale changes; the refresh right after sets the flag from the state
    // read now.
    m_scope.watch(localeProvider, this, [this](const AppLocale& l) { refresh(l); });
    refresh(m_scope.read(localeProvider).state());
    connect(this, &QPushButton::clicked, this, [this] { showLanguagePicker(); });
}

QString LanguageSelector::shownFlag() const {
    return m_flag->text();
}

void LanguageSelector::refresh(const AppLocale& locale) {
    const LocaleInfo& info = languageFor(locale);
    m_flag->setFlag(info.flag);
    // A flag says nothing to a screen reader: the button is named by the language it shows.
    setAccessibleName(info.nativeName);
    setToolTip(info.nativeName);
}

BottomSheet* LanguageSelector::showLanguagePicker() {
    const AppLocale current = m_scope.read(localeProvider).state();
    const LocaleInfo& currentInfo = languageFor(current);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("languageSheet"));
    auto* list = new QVBoxLayout(content);
    list->setContentsMargins(8, 0, 8, 8);
    list->setSpacing(0);
    BottomSheet* sheet = nullptr;
    QList<QPushButton*> rows;
    for (const LocaleInfo& info : supportedLanguages()) {
        // Rows are matched to the current language by address, so languageFor must return a
        // reference into the same list that supportedLanguages() gives.
        QPushButton* row = languageRow(info, &info == &currentInfo);
        list->addWidget(row);
        rows.append(row);
    }
    sheet = BottomSheet::show(this, content);
    // The current row's index is its distance from the list's first element: for the third
    // language, 2.
    sheet->ensureVisible(rows.at(int(&currentInfo - &supportedLanguages().first())));
    for (int i = 0; i < rows.size(); ++i) {
        // Each lambda captures its own locale by value; with the sheet as context, the connection
        // ends when the sheet is destroyed.
        const AppLocale locale = supportedLanguages().at(i).locale;
        connect(rows.at(i), &QPushButton::clicked, sheet, [this, sheet, locale] {
            m_scope.read(localeProvider).setLocale(locale);
            sheet->dismiss();
        });
    }
    // Returned so a caller can reach the sheet it opened.
    return sheet;
}
