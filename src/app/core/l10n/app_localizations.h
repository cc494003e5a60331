#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include "core/l10n/app_locale.h"

// The interface texts of one locale, looked up by dotted key ("claws.deployOpenClaw"). Tables are
// the resources ":/assets/l10n/<tag>.json", flat objects from key to text, read once per process.
class AppLocalizations final {
public:
    explicit AppLocalizations(AppLocale locale);
    // The locale over a table of one's own instead of its resource (a fixture); English stays the resource's.
    AppLocalizations(AppLocale locale, const QHash<QString, QString>& translations);

    const AppLocale& locale() const { return m_locale; }

    // The current table's text, else English, else the key itself. Placeholders ("{name}") are
    // left as they stand for the caller to fill.
    QString translate(const QString& key) const;

    // The fourteen supported locales, English first.
    static QList<AppLocale> locales();
    // True when a supported language has the locale's language code and no country code or the same.
    static bool isSupported(const AppLocale& locale);
    // The tag of the table a locale reads: one of the thirteen translated tags, else "en".
    static QString tableTag(const AppLocale& locale);
    // The table of a tag as loaded from the resources (empty when there is none).
    static const QHash<QString, QString>& table(const QString& tag);

private:
    AppLocale m_locale;
    mutable const QHash<QString, QString>* m_translations = nullptr;
};

// Replaces every occurrence of "{placeholder}" in text with value.
QString fillPlaceholder(QString text, const QString& placeholder, const QString& value);
