/*
 * Holds the fixed tables behind the credentials tab: the AWS region and OVHcloud endpoint lists,
 * the look-up from a provider id to the page where its token is made, and the card specs in tab
 * order. Each table is a function-local static, built on its first call and then shared by
 * reference for the life of the program. Card specs are assembled through small helpers that turn
 * C string literals into QStrings, so each table row stays one short call. The token-page look-ups
 * read their hosts and URLs from BuildSettings rows matched on provider id.
 */
#include "screens/config/config_tables.h"

#include "brimlet/build_settings.h"
#include "providers/provider_config_provider.h"

namespace ConfigTables {

namespace {

// Used both as the card title and inside the hint text, so the brand appears once.
const QString kFlyBrand = QStringLiteral("Fly.io");
const QString kExeBrand = QStringLiteral("exe.dev");
// Fly.io's deploy and org tokens begin with this.
const QString kFlyTokenPrefix = QStringLiteral("FlyV1");

// Builds a text-field extra; label, hint and icon are Latin-1 literals, and fields are not masked
// unless isPassword is passed.
CardExtra field(const char* key, const char* label, const char* hint, const char* icon, bool isPassword = false) {
    return CardExtra{CardExtra::Kind::textField,
                     TextFieldSpec{QString::fromLatin1(key), QString::fromLatin1(label), QString::fromLatin1(hint),
                                   QString::fromLatin1(icon), isPassword}};
}

// A non-field extra: only the kind is set, and the TextFieldSpec stays default-constructed with
// empty strings and isPassword false.
CardExtra item(CardExtra::Kind kind) {
    return CardExtra{kind};
}

// Brand colours are the providers' own marks, not part of the application's palette.
ProviderCardSpec card(const char* id, QString title, const char* description, QString hint, QRgb brand,
                      QList<CardExtra> extras = {}, const char* logo = nullptr) {
    // The provider id also names the logo file unless an explicit logo is given.
    const QString providerId = QString::fromLatin1(id);
    // Logo file example: ("linode", no logo) gives "linode.svg", while ("vercel-sandbox", logo
    // "vercel") gives "vercel.svg".
    return ProviderCardSpec{providerId,
                            std::move(title),
                            QString::fromLatin1(description),
                            std::move(hint),
                            (logo ? QString::fromLatin1(logo) : providerId) + QStringLiteral(".svg"),
                            QColor::fromRgba(brand),
                            std::move(extras)};
}

} // namespace

// Built once on first use; the order of the pairs is the order the region list shows.
const Names& awsRegionNames() {
    static const Names names = {
        {QStringLiteral("us-east-1"), QStringLiteral("US East (N. Virginia)")},
        {QStringLiteral("us-east-2"), QStringLiteral("US East (Ohio)")},
        {QStringLiteral("us-west-1"), QStringLiteral("US West (N. California)")},
        {QStringLiteral("us-west-2"), QStringLiteral("US West (Oregon)")},
        {QStringLiteral("af-south-1"), QStringLiteral("Africa (Cape Town)")},
        {QStringLiteral("ap-east-1"), QStringLiteral("Asia Pacific (Hong Kong)")},
        {QStringLiteral("ap-south-1"), QStringLiteral("Asia Pacific (Mumbai)")},
        {QStringLiteral("ap-south-2"), QStringLiteral("Asia Pacific (Hyderabad)")},
        {QStringLiteral("ap-southeast-1"), QStringLiteral("Asia Pacific (Singapore)")},
        {QStringLiteral("ap-southeast-2"), QStringLiteral("Asia Pacific (Sydney)")},
        {QStringLiteral("ap-southeast-3"), QStringLiteral("Asia Pacific (Jakarta)")},
        {QStringLiteral("ap-southeast-4"), QStringLiteral("Asia Pacific (Melbourne)")},
        {QStringLiteral("ap-northeast-1"), QStringLiteral("Asia Pacific (Tokyo)")},
        {QStringLiteral("ap-northeast-2"), QStringLiteral("Asia Pacific (Seoul)")},
        {QStringLiteral("ap-northeast-3"), QStringLiteral("Asia Pacific (Osaka)")},
        {QStringLiteral("ca-central-1"), QStringLiteral("Canada (Central)")},
        {QStringLiteral("eu-central-1"), QStringLiteral("Europe (Frankfurt)")},
        {QStringLiteral("eu-central-2"), QStringLiteral("Europe (Zurich)")},
        {QStringLiteral("eu-west-1"), QStringLiteral("Europe (Ireland)")},
        {QStringLiteral("eu-west-2"), QStringLiteral("Europe (London)")},
        {QStringLiteral("eu-west-3"), QStringLiteral("Europe (Paris)")},
        {QStringLiteral("eu-south-1"), QStringLiteral("Europe (Milan)")},
        {QStringLiteral("eu-south-2"), QStringLiteral("Europe (Spain)")},
        {QStringLiteral("eu-north-1"), QStringLiteral("Europe (Stockholm)")},
        {QStringLiteral("me-south-1"), QStringLiteral("Middle East (Bahrain)")},
        {QStringLiteral("me-central-1"), QStringLiteral("Middle East (UAE)")},
        {QStringLiteral("sa-east-1"), QStringLiteral("South America (São Paulo)")},
    };
    return names;
}

// Linear, case-sensitive match on the region id only; the label is never compared, and an empty or
// unlisted id gives false.
bool isAwsRegion(const QString& regionId) {
    for (const auto& [id, label] : awsRegionNames()) {
        if (id == regionId)
            return true;
    }
    return false;
}

// The three endpoint ids the OVHcloud list offers, in list order.
const Names& ovhEndpointNames() {
    static const Names names = {
        {QStringLiteral("ovh-eu"), QStringLiteral("Europe (OVH EU)")},
        {QStringLiteral("ovh-ca"), QStringLiteral("Canada (OVH CA)")},
        {QStringLiteral("ovh-us"), QStringLiteral("United States (OVH US)")},
    };
    return names;
}

// Falls back to the host of the first BuildSettings row, so an unknown or empty endpoint id still
// yields a page. The loop does not stop at a match, so if two rows share an id the last one wins.
QString ovhTokenPage(const QString& endpointId) {
    const char* host = BuildSettings::ovhApiHosts[0].url;
    for (const auto& row : BuildSettings::ovhApiHosts) {
        if (endpointId == QLatin1String(row.providerId))
            host = row.url;
    }
    return QStringLiteral("https://") + QString::fromUtf8(host) + QStringLiteral("/createToken/");
}

// OVHcloud is the one provider whose page depends on a second argument, the chosen endpoint; every
// other provider takes the first matching tokenPages row.
QString tokenPage(const QString& providerId, const QString& ovhEndpoint) {
    if (providerId == u"ovhcloud")
        return ovhTokenPage(ovhEndpoint);
    for (const auto& row : BuildSettings::tokenPages) {
        if (providerId == QLatin1String(row.providerId))
            return QString::fromUtf8(row.url);
    }
    // A provider with no tokenPages row gets an empty string.
    return {};
}

// ProviderConfigKeys::of may give null for an unknown id; that case, and an empty key list, both
// give an empty key.
QString ProviderCardSpec::mainKey() const {
    const QStringList* keys = ProviderConfigKeys::of(providerId);
    return keys && !keys->isEmpty() ? keys->first() : QString();
}

// The list order is the card order in the tab, and each card's extras are laid out beneath its
// main field in the order given.
const QList<ProviderCardSpec>& providerCards() {
    using Kind = CardExtra::Kind;
    // Fly.io's hint reads "Enter Fly.io API Token (FlyV1...)", built from the two constants above.
    static const QList<ProviderCardSpec> cards = {
        card("linode", QStringLiteral("Akamai (Linode)"), "Global cloud platform",
             QStringLiteral("Enter Linode API Token"), 0xFF00B159),
        card("flyio", kFlyBrand, "Deploy anywhere, scale globally",
             QStringLiteral("Enter ") + kFlyBrand + QStringLiteral(" API Token (") + kFlyTokenPrefix +
                 QStringLiteral("...)"),
             0xFF8B5CF6,
             {item(Kind::flyHint), field("config_flyio_org_slug", "Organization Slug", "personal", "users")}),
        card("vultr", QStringLiteral("Vultr"), "High performance cloud compute", QStringLiteral("Enter Vultr API Key"),
             0xFF007BFC),
        card("digitalocean", QStringLiteral("DigitalOcean"), "Simple cloud infrastructure",
             QStringLiteral("Enter DigitalOcean API Token"), 0xFF0080FF),
        card("hetzner", QStringLiteral("Hetzner"), "European cloud hosting", QStringLiteral("Enter Hetzner API Token"),
             0xFFD50C2D),
        card("ovhcloud", QStringLiteral("OVHcloud"), "European cloud infrastructure",
             QStringLiteral("Enter OVH Application Key"), 0xFF4F8FE6,
             {item(Kind::ovhEndpointList), item(Kind::ovhHint),
              field("config_ovh_app_secret", "Application Secret", "Enter Application Secret", "lock", true),
              field("config_ovh_consumer_key", "Consumer Key", "Enter Consumer Key", "key", true),
              field("config_ovh_project_id", "Project ID (Optional)", "Auto-detect if empty", "folder")}),
        card("railway", QStringLiteral("Railway"), "Deploy instantly, scale effortlessly",
             QStringLiteral("Enter Railway API Token"), 0xFFC49BFF, {item(Kind::railwayHint)}),
        card("exedev", kExeBrand, "GPU cloud for AI workloads",
             QStringLiteral("Enter ") + kExeBrand + QStringLiteral(" API Token"), 0xFF22C55E),
        card("render", QStringLiteral("Render"), "Build and run all your apps", QStringLiteral("Enter Render API Key"),
             0xFF8A05FF),
        card("northflank", QStringLiteral("NorthFlank"), "Deploy and scale microservices",
             QStringLiteral("Enter NorthFlank API Token"), 0xFF01C38D),
        card("vercel-sandbox", QStringLiteral("Vercel (Sandbox)"), "Frontend cloud platform",
             QStringLiteral("Enter Vercel Token"), 0xFFFFFFFF, {}, "vercel"),
        card("gcp", QStringLiteral("Google Cloud (GCP)"), "Enterprise cloud platform",
             QStringLiteral("Enter GCP Project ID"), 0xFF4285F4, {item(Kind::gcpSignIn)}),
        card("aws", QStringLiteral("Amazon (AWS)"), "Amazon Web Services", QStringLiteral("Enter AWS Access Key ID"),
             0xFFFF9900,
             {field("config_aws_secret_key", "Secret Access Key", "Enter Secret Access Key", "lock", true),
              item(Kind::awsRegionList)}),
        card("azure", QStringLiteral("Microsoft Azure"), "Microsoft cloud platform",
             QStringLiteral("Enter Azure Subscription ID"), 0xFF0089D6,
             {item(Kind::azureSignIn),
              field("config_azure_tenant_id", "Tenant ID", "Enter Tenant ID", "identification-card")}),
    };
    // The reference stays valid because the list is static.
    return cards;
}

} // namespace ConfigTables
