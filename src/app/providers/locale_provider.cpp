/*
 * Keeps the interface language as notifier state and persists it under one preferences key. The
 * stored tag is read once in the constructor and written on every setLocale.
 */
#include "providers/locale_provider.h"

#include "platform/platform_services.h"
#include "platform/preferences.h"

namespace {
const QString kLocaleKey = QStringLiteral("app_locale");
}

LocaleNotifier::LocaleNotifier(Preferences* preferences, QObject* parent)
    : StateNotifier<AppLocale>(AppLocale{QStringLiteral("en"), std::nullopt}, parent)
    , m_preferences(preferences) {
    // The store reads without blocking, so the stored choice is in place before the first frame.
    if (m_preferences) {
        // An absent or empty stored tag leaves the English default in place.
        if (const auto stored = m_preferences->getString(kLocaleKey); stored && !stored->isEmpty())
            setState(AppLocale::fromTag(*stored));
    }
}

void LocaleNotifier::setLocale(const AppLocale& locale) {
    setState(locale);
    if (m_preferences) {
        m_preferences->setString(kLocaleKey, locale.tag());
        // sync puts the choice on disk now rather than at some later write.
        m_preferences->sync();
    }
}

const Provider<LocaleNotifier> localeProvider{
    "localeProvider", [](RootScope& scope) { return makeContainer<LocaleNotifier>(scope.platform().preferences); }};
