/*
 * Derives gateway addresses for an instance. It builds the panel address with its token, and a
 * fallback https address from the IP when the IP lies on a listed hosting platform. It decides
 * whether that fallback is worth one try, compares origins, and reads a token back out of an
 * address.
 */
#include "screens/gateway/gateway_addresses.h"

#include <QUrl>
#include <QUrlQuery>

#include "models/hosting_suffixes.h"

namespace {

const char* const fallbackPlatforms[] = {"railway", "exedev", "render", "northflank", "vercel-sandbox"};
// vercel-sandbox is not here: its gateway address already is its hosting address, loaded again.
const char* const hostedPlatforms[] = {"railway", "exedev", "render", "northflank"};

} // namespace

namespace GatewayAddresses {

std::optional<QString> panelAddress(const Claw& claw) {
    std::optional<QString> address = claw.gatewayUrl();
    if (!address)
        return std::nullopt;
    // An absent or empty token adds nothing. Otherwise it is percent-encoded so it survives in the
    // query.
    if (const std::optional<QString>& token = claw.gatewayToken(); token && !token->isEmpty())
        *address += QStringLiteral("?token=") + QString::fromLatin1(QUrl::toPercentEncoding(*token));
    return address;
}

std::optional<QString> fallbackAddress(const Claw& claw) {
    const std::optional<QString>& ip = claw.ipAddress();
    if (!ip || ip->isEmpty())
        return std::nullopt;
    // HostingSuffixes::holds decides whether the IP belongs to a platform. The fallback is then
    // that IP over https.
    for (const char* platform : fallbackPlatforms) {
        if (HostingSuffixes::holds(*ip, QLatin1String(platform)))
            return QStringLiteral("https://") + *ip;
    }
    return std::nullopt;
}

// The fallback is tried at most once. It is never tried when the address in trouble already sits
// on a hosted platform.
bool shouldTryFallback(const QString& addressInTrouble, const std::optional<QString>& fallback, bool triedFallback) {
    if (triedFallback || !fallback)
        return false;
    for (const char* platform : hostedPlatforms) {
        if (HostingSuffixes::holds(addressInTrouble, QLatin1String(platform)))
            return false;
    }
    return true;
}

bool sameOrigin(const QUrl& a, const QUrl& b) {
    if (!a.isValid() || !b.isValid() || a.host().isEmpty())
        return false;
    const QString scheme = a.scheme().toLower();
    const int defaultPort = scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : -1;
    return scheme == b.scheme().toLower() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           a.port(defaultPort) == b.port(defaultPort);
}

// StrictMode rejects malformed addresses. A token that is present but empty gives an empty string,
// not nullopt.
std::optional<QString> tokenOf(const QString& address) {
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    const QUrlQuery query(url);
    if (!query.hasQueryItem(QStringLiteral("token")))
        return std::nullopt;
    return query.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded);
}

} // namespace GatewayAddresses
