/*
 * Checks an address against the allowed schemes, then hands it to an opener that defaults to the
 * desktop's.
 */
#include "platform/url_launcher.h"

#include <QDesktopServices>

UrlLauncher::UrlLauncher(Opener opener, QObject* parent)
    : QObject(parent)
    , m_opener(std::move(opener)) {
    if (!m_opener)
        m_opener = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

bool UrlLauncher::isAllowed(const QUrl& url) {
    if (!url.isValid())
        return false;
    // The scheme is compared lowercased, so "HTTPS" passes; mailto needs a recipient path, http
    // and https need a host.
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("mailto"))
        return !url.path().isEmpty();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

bool UrlLauncher::launchUrl(const QUrl& url) const {
    return isAllowed(url) && m_opener(url);
}
