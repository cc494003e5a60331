/*
 * Helpers the card and its views use to turn an instance record and a provisioning report into
 * what they show. They give a provider's brand colour and logo path, decide whether the instance
 * counts as provisioning, and build address rows with separate display text and open targets. They
 * also append the gateway token to an address, format an elapsed time in the current locale and
 * turn the report into log lines with level marks. Provider lookups scan one fixed brand table by
 * exact id and fall back to a default colour and logo for any id not listed.
 */
#include "widgets/claw_card_logic.h"

#include <array>

#include <QHash>
#include <QRegularExpression>
#include <QUrl>

#include "core/l10n/app_localizations.h"
#include "models/hosting_suffixes.h"

namespace ClawCardLogic {
namespace {

struct ProviderBrand {
    const char* id;
    QRgb color;
    const char* logo;
};

constexpr QRgb defaultProviderColor = 0xFF6366F1;
// The colour and logo used for any provider id not in the table.
constexpr const char* defaultProviderLogo = "hetzner.svg";

constexpr std::array<ProviderBrand, 16> providerBrands{{
    {"hetzner", 0xFFDC2626, "hetzner.svg"},
    {"vultr", 0xFF0EA5E9, "vultr.svg"},
    {"digitalocean", 0xFF2563EB, "digitalocean.svg"},
    {"linode", 0xFF059669, "linode.svg"},
    {"ovhcloud", 0xFF1D4ED8, "ovhcloud.svg"},
    {"flyio", 0xFF7C3AED, "flyio.svg"},
    {"railway", 0xFF9333EA, "railway.svg"},
    {"exedev", 0xFFD97706, "exedev.svg"},
    {"render", 0xFF0D9488, "render.svg"},
    {"northflank", 0xFF4F46E5, "northflank.svg"},
    {"vercel-sandbox", 0xFF27272A, "vercel.svg"},
    {"gcp", 0xFF3B82F6, "gcp.svg"},
    {"aws", 0xFFF97316, "aws.svg"},
    {"azure", 0xFF2563EB, "azure.svg"},
    {"contabo", 0xFF1D4ED8, "contabo.svg"},
    {"cloudflare-containers", 0xFFF48120, "cloudflare.svg"},
}};

// A linear, case-sensitive search for the first entry whose id equals providerId; nullptr when
// none matches.
const ProviderBrand* brandOf(const QString& providerId) {
    for (const ProviderBrand& brand : providerBrands) {
        if (providerId == QLatin1String(brand.id))
            return &brand;
    }
    return nullptr;
}

// The hosting platforms whose address the card shows as the provider host.
constexpr std::array<const char*, 5> providerHostPlatforms{"railway", "flyio", "exedev", "render", "northflank"};

} // namespace

QColor providerColor(const QString& providerId) {
    const ProviderBrand* brand = brandOf(providerId);
    return QColor::fromRgba(brand ? brand->color : defaultProviderColor);
}

QString providerLogoAsset(const QString& providerId) {
    const ProviderBrand* brand = brandOf(providerId);
    return QStringLiteral("assets/images/providers/") + QLatin1String(brand ? brand->logo : defaultProviderLogo);
}

bool isProvisioning(const Claw& claw, const std::optional<ProvisionProgress>& progress) {
    // A configuring instance counts even without a report. Otherwise a report must exist and be
    // neither complete nor failed.
    if (claw.status() == ClawStatus::configuring)
        return true;
    return progress && !progress->isComplete() && !progress->isFailed();
}

QList<AddressRow> addressRows(const Claw& claw, const QString& domain) {
    // Without an IP address there are no rows at all.
    if (!claw.ipAddress())
        return {};
    const QString& address = *claw.ipAddress();

    std::optional<QString> providerHost;
    for (const char* platform : providerHostPlatforms) {
        if (HostingSuffixes::holds(address, QLatin1String(platform))) {
            providerHost = address;
            break;
        }
    }
    std::optional<QString> makerHost;
    std::optional<QString> makerUrl;
    // An empty subdomain is treated the same as none.
    if (claw.subdomain() && !claw.subdomain()->isEmpty()) {
        makerHost = *claw.subdomain() + QLatin1Char('.') + domain;
        makerUrl = QStringLiteral("https://") + *makerHost;
    }
    const std::optional<QString> providerUrl = claw.providerUrl();

    // Two rows appear only when the instance has dual URLs and both hosts are known. The first row
    // is flagged true, and the provider row opens providerUrl or an empty string.
    if (claw.hasDualUrls() && makerHost && providerHost) {
        return {
            AddressRow{QStringLiteral("Marrowby"), *makerHost, *makerUrl, true},
            AddressRow{QStringLiteral("Provider"), *providerHost, providerUrl.value_or(QString()), false},
        };
    }
    // What the row shows and what it opens are chosen separately.
    const QString text = providerHost ? *providerHost : makerHost ? *makerHost : address;
    const QString url = providerUrl ? *providerUrl : makerUrl ? *makerUrl : QStringLiteral("http://") + address;
    return {AddressRow{QString(), text, url, false}};
}

QString withGatewayToken(const QString& url, const std::optional<QString>& token) {
    if (!token || token->isEmpty())
        return url;
    // Uses & when the address already has a query. The token is percent-encoded, so "a b" becomes
    // token=a%20b.
    const QString separator = url.contains(QLatin1Char('?')) ? QStringLiteral("&") : QStringLiteral("?");
    return url + separator + QStringLiteral("token=") + QString::fromLatin1(QUrl::toPercentEncoding(*token));
}

QString formatDuration(qint64 elapsedMs, const AppLocalizations& l10n) {
    // For example, 125,000 ms is 125 s, which fills the m and s placeholders of card.min with 2
    // and 5. Because C++ % keeps the dividend's sign, -5,000 ms gives -5 seconds. That is
    // corrected to 55 and shown with card.sec.
    const qint64 totalSeconds = elapsedMs / 1000;
    const qint64 minutes = totalSeconds / 60;
    qint64 seconds = totalSeconds % 60;
    if (seconds < 0)
        seconds += 60;
    if (minutes >= 1) {
        QString text =
            fillPlaceholder(l10n.translate(QStringLiteral("card.min")), QStringLiteral("m"), QString::number(minutes));
        return fillPlaceholder(text, QStringLiteral("s"), QString::number(seconds));
    }
    return fillPlaceholder(l10n.translate(QStringLiteral("card.sec")), QStringLiteral("s"), QString::number(seconds));
}

QString levelMark(const QString& level) {
    if (level == QLatin1String("step"))
        return QStringLiteral("🚀");
    if (level == QLatin1String("success"))
        return QStringLiteral("✅");
    if (level == QLatin1String("error"))
        return QStringLiteral("❌");
    if (level == QLatin1String("warning"))
        return QStringLiteral("\u26A0\uFE0F");
    // Any other level, including an empty one, gets the default mark.
    return QStringLiteral("📝");
}

QList<LogItem> logItems(const ProvisionProgress& progress) {
    QList<LogItem> items;
    // Structured entries win. The plain log text is used only when there are none; it is split on
    // newlines, blank lines are dropped and those items get no mark.
    if (!progress.logEntries().isEmpty()) {
        items.reserve(progress.logEntries().size());
        for (const LogEntry& entry : progress.logEntries())
            items.append(LogItem{levelMark(entry.level()), entry.message()});
        return items;
    }
    for (const QString& line : progress.logs().split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            items.append(LogItem{QString(), trimmed});
    }
    return items;
}

} // namespace ClawCardLogic
