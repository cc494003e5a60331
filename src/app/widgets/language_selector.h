#pragma once

#include <QPushButton>

class FlagLabel;
class RootScope;
class BottomSheet;
struct AppLocale;

// The flag button that opens the language sheet.
class LanguageSelector final : public QPushButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LanguageSelector)
public:
    explicit LanguageSelector(RootScope& scope, QWidget* parent = nullptr);

    QString shownFlag() const;

    // Opens the sheet with the locale current at this moment.
    BottomSheet* showLanguagePicker();

private:
    void refresh(const AppLocale& locale);

    RootScope& m_scope;
    FlagLabel* m_flag;
};
