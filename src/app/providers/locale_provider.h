#pragma once

#include "core/l10n/app_locale.h"
#include "core/state/notifier.h"
#include "core/state/root_scope.h"

class Preferences;

// The chosen interface language. Starts as English and restores "app_locale" at creation.
class LocaleNotifier final : public StateNotifier<AppLocale> {
    Q_DISABLE_COPY_MOVE(LocaleNotifier)
public:
    // preferences may be null (no store): the language stays English and nothing is stored.
    explicit LocaleNotifier(Preferences* preferences, QObject* parent = nullptr);

    // Switches at once, then stores the choice.
    void setLocale(const AppLocale& locale);

private:
    Preferences* m_preferences;
};

extern const Provider<LocaleNotifier> localeProvider;
