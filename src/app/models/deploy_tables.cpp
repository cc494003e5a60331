/*
 * Holds fixed deploy catalogue tables and serves them through the DeployTables lookups: provider
 * rows, plans, regions, one starting choice per provider, deployment methods and app types. Each
 * table is a function-local static built on first call, so returned references and pointers stay
 * valid for the program's lifetime. Plans, regions and starting choices fall back to the
 * fallbackProvider entry for an unknown provider id, while provider() returns nullptr instead.
 * Method availability is not stored per provider; isMethodAvailable derives it from the server and
 * container id lists.
 */
#include "models/deploy_tables.h"

#include <QHash>

namespace {

// Maps a provider id to its rows. The hash keeps no order between providers, but each provider's
// list keeps its rows in the order written.
template <typename Row> using RowsByProvider = QHash<QString, QList<Row>>;

const RowsByProvider<DeployPlan>& planTable() {
    // Each row is a plan id, a CPU and RAM text and a price text. Prices are display strings in
    // mixed currencies and units, so they cannot be compared or summed as written. Every provider
    // id of providers() has an entry.
    static const RowsByProvider<DeployPlan> table = {
        {"linode",
         {
             {"g6-standard-1", "1 CPU / 2GB RAM", "$12/mo"},
             {"g6-standard-2", "2 CPU / 4GB RAM", "$24/mo"},
             {"g6-standard-4", "4 CPU / 8GB RAM", "$48/mo"},
             {"g6-standard-6", "6 CPU / 16GB RAM", "$96/mo"},
         }},
        {"vultr",
         {
             {"vc2-1c-2gb", "1 CPU / 2GB RAM", "$10/mo"},
             {"vc2-2c-4gb", "2 CPU / 4GB RAM", "$20/mo"},
             {"vc2-4c-8gb", "4 CPU / 8GB RAM", "$40/mo"},
             {"vc2-6c-16gb", "6 CPU / 16GB RAM", "$80/mo"},
         }},
        {"digitalocean",
         {
             {"s-2vcpu-4gb", "2 CPU / 4GB RAM", "$24/mo"},
             {"s-2vcpu-8gb-amd", "2 CPU / 8GB RAM", "$42/mo"},
             {"c-2", "2 CPU / 4GB RAM (CPU)", "$42/mo"},
             {"s-4vcpu-8gb", "4 CPU / 8GB RAM", "$48/mo"},
         }},
        {"hetzner",
         {
             {"cx23", "2 CPU / 4GB RAM", "€2.99/mo"},
             {"cx33", "4 CPU / 8GB RAM", "€4.99/mo"},
             {"cx43", "8 CPU / 16GB RAM", "€8.99/mo"},
             {"cx53", "16 CPU / 32GB RAM", "€16.99/mo"},
         }},
        {"ovhcloud",
         {
             {"d2-4", "2 CPU / 4GB RAM", "€10/mo"},
             {"d2-8", "4 CPU / 8GB RAM", "€20/mo"},
             {"b2-15", "4 CPU / 15GB RAM", "€30/mo"},
         }},
        {"flyio",
         {
             {"performance-1x", "1 CPU / 2GB RAM", "$15/mo"},
             {"performance-2x", "2 CPU / 4GB RAM", "$30/mo"},
             {"performance-4x", "4 CPU / 8GB RAM", "$60/mo"},
             {"performance-8x", "8 CPU / 16GB RAM", "$120/mo"},
         }},
        {"railway",
         {
             {"starter", "0.5 CPU / 512MB RAM", "$0.34/mo"},
             {"basic", "1 CPU / 1GB RAM", "$0.68/mo"},
             {"standard", "2 CPU / 2GB RAM", "$1.35/mo"},
             {"performance", "4 CPU / 4GB RAM", "$2.70/mo"},
             {"professional", "8 CPU / 8GB RAM", "$5.40/mo"},
         }},
        {"exedev",
         {
             {"individual", "2 CPU / 8GB RAM (shared)", "$0.80/vm"},
         }},
        {"render",
         {
             {"starter", "0.5 CPU / 512MB RAM", "$7/mo"},
             {"standard", "1 CPU / 2GB RAM", "$25/mo"},
             {"pro", "2 CPU / 4GB RAM", "$50/mo"},
             {"pro-plus", "4 CPU / 8GB RAM", "$100/mo"},
             {"pro-max", "8 CPU / 16GB RAM", "$200/mo"},
         }},
        {"northflank",
         {
             {"nf-compute-100-2", "1 CPU / 2GB RAM", "$24/mo"},
             {"nf-compute-100-4", "1 CPU / 4GB RAM", "$36/mo"},
             {"nf-compute-200", "2 CPU / 4GB RAM", "$48/mo"},
             {"nf-compute-200-8", "2 CPU / 8GB RAM", "$72/mo"},
             {"nf-compute-400", "4 CPU / 8GB RAM", "$96/mo"},
         }},
        {"vercel-sandbox",
         {
             {"sandbox-2gb", "2GB RAM", "$14/mo"},
             {"sandbox-4gb", "4GB RAM", "$28/mo"},
             {"sandbox-8gb", "8GB RAM", "$56/mo"},
         }},
        {"gcp",
         {
             {"e2-medium", "1 CPU / 4GB RAM", "$24/mo"},
             {"e2-standard-2", "2 CPU / 8GB RAM", "$49/mo"},
             {"e2-standard-4", "4 CPU / 16GB RAM", "$98/mo"},
             {"e2-standard-8", "8 CPU / 32GB RAM", "$196/mo"},
             {"n2-standard-2", "2 CPU / 8GB RAM (N2)", "$71/mo"},
             {"n2-standard-4", "4 CPU / 16GB RAM (N2)", "$142/mo"},
         }},
        {"aws",
         {
             {"t3.medium", "2 CPU / 4GB RAM", "$30/mo"},
             {"t3.large", "2 CPU / 8GB RAM", "$61/mo"},
             {"t3.xlarge", "4 CPU / 16GB RAM", "$121/mo"},
             {"m6i.large", "2 CPU / 8GB RAM (M6i)", "$70/mo"},
             {"m6i.xlarge", "4 CPU / 16GB RAM (M6i)", "$140/mo"},
         }},
        {"azure",
         {
             {"Standard_D2s_v3", "2 CPU / 8GB RAM", "$70/mo"},
             {"Standard_D2ds_v4", "2 CPU / 8GB RAM (D2ds)", "$82/mo"},
             {"Standard_E2s_v3", "2 CPU / 16GB RAM (E2s)", "$92/mo"},
             {"Standard_D4s_v3", "4 CPU / 16GB RAM (D4s)", "$140/mo"},
             {"Standard_E4s_v3", "4 CPU / 32GB RAM (E4s)", "$184/mo"},
             {"Standard_D8s_v3", "8 CPU / 32GB RAM (D8s)", "$280/mo"},
         }},
    };
    return table;
}

const RowsByProvider<DeployRegion>& regionTable() {
    // Each row pairs a region id with a display place name. Ids follow each provider's own naming,
    // so the same id text, such as "lax" or "sea", belongs to more than one provider and has to be
    // looked up through its provider.
    static const RowsByProvider<DeployRegion> table = {
        {"linode",
         {
             {"us-east", "Newark, US"},
             {"us-west", "Fremont, US"},
             {"us-central", "Dallas, US"},
             {"eu-west", "London, UK"},
             {"eu-central", "Frankfurt, DE"},
             {"ap-south", "Singapore"},
             {"ap-northeast", "Tokyo, JP"},
         }},
        {"vultr",
         {
             {"ewr", "New Jersey, US"},
             {"lax", "Los Angeles, US"},
             {"sea", "Seattle, US"},
             {"fra", "Frankfurt, DE"},
             {"sgp", "Singapore"},
             {"nrt", "Tokyo, JP"},
         }},
        {"digitalocean",
         {
             {"nyc1", "New York 1"},
             {"nyc3", "New York 3"},
             {"sfo3", "San Francisco 3"},
             {"lon1", "London 1"},
             {"fra1", "Frankfurt 1"},
             {"sgp1", "Singapore 1"},
             {"syd1", "Sydney 1"},
             {"tor1", "Toronto 1"},
         }},
        {"hetzner",
         {
             {"nbg1", "Nuremberg, DE"},
             {"hel1", "Helsinki, FI"},
             {"ash", "Ashburn, US"},
             {"hil", "Hillsboro, US"},
             {"sin", "Singapore"},
         }},
        {"ovhcloud",
         {
             {"BHS5", "Beauharnois, CA"},
             {"CA-EAST-TOR", "Toronto, CA"},
             {"GRA9", "Gravelines, FR"},
             {"SBG5", "Strasbourg, FR"},
             {"WAW1", "Warsaw, PL"},
             {"UK1", "London, UK"},
             {"DE1", "Frankfurt, DE"},
         }},
        {"flyio",
         {
             {"iad", "Ashburn, US"},
             {"lax", "Los Angeles, US"},
             {"sea", "Seattle, US"},
             {"lhr", "London, UK"},
             {"fra", "Frankfurt, DE"},
             {"sin", "Singapore"},
             {"nrt", "Tokyo, JP"},
             {"syd", "Sydney, AU"},
         }},
        {"railway",
         {
             {"us-west1", "US West (Oregon)"},
             {"us-east4", "US East (Virginia)"},
             {"europe-west4", "Europe West (Netherlands)"},
             {"asia-southeast1", "Asia Southeast (Singapore)"},
         }},
        {"exedev",
         {
             {"auto", "Auto (Best Available)"},
         }},
        {"render",
         {
             {"oregon", "Oregon, USA"},
             {"ohio", "Ohio, USA"},
             {"virginia", "Virginia, USA"},
             {"frankfurt", "Frankfurt, DE"},
             {"singapore", "Singapore"},
         }},
        {"northflank",
         {
             {"europe-west", "Europe West"},
             {"us-east", "US East"},
             {"us-west", "US West"},
             {"asia-southeast", "Asia Southeast"},
         }},
        {"vercel-sandbox",
         {
             {"iad1", "Washington D.C., USA"},
             {"sfo1", "San Francisco, USA"},
             {"fra1", "Frankfurt, Germany"},
         }},
        {"gcp",
         {
             {"us-central1-a", "Iowa, USA"},
             {"us-east1-b", "South Carolina, USA"},
             {"us-west1-a", "Oregon, USA"},
             {"europe-west1-b", "Belgium, Europe"},
             {"europe-west4-a", "Netherlands, Europe"},
             {"asia-east1-a", "Taiwan"},
             {"asia-northeast1-a", "Tokyo, Japan"},
             {"asia-southeast1-a", "Singapore"},
             {"australia-southeast1-a", "Sydney, Australia"},
         }},
        {"aws",
         {
             {"us-east-1", "N. Virginia, USA"},
             {"us-east-2", "Ohio, USA"},
             {"us-west-1", "N. California, USA"},
             {"us-west-2", "Oregon, USA"},
             {"eu-west-1", "Ireland"},
             {"eu-west-2", "London, UK"},
             {"eu-central-1", "Frankfurt, DE"},
             {"ap-northeast-1", "Tokyo, JP"},
             {"ap-southeast-1", "Singapore"},
             {"ap-southeast-2", "Sydney, AU"},
         }},
        {"azure",
         {
             {"eastus", "East US (Virginia)"},
             {"eastus2", "East US 2 (Virginia)"},
             {"westus", "West US (California)"},
             {"westus2", "West US 2 (Washington)"},
             {"centralus", "Central US (Iowa)"},
             {"northeurope", "North Europe (Ireland)"},
             {"westeurope", "West Europe (Netherlands)"},
             {"uksouth", "UK South (London)"},
             {"japaneast", "Japan East (Tokyo)"},
             {"southeastasia", "Southeast Asia (Singapore)"},
             {"australiaeast", "Australia East (Sydney)"},
         }},
    };
    return table;
}

const QHash<QString, StartingChoice>& startingChoiceTable() {
    // Each entry gives the method, plan id and region id to preselect. Every plan and region id
    // here is a row of the same provider in the two tables above, and every method is one that
    // isMethodAvailable allows for that provider: npm for each server provider and docker for each
    // container provider. An edited row must keep both properties.
    static const QHash<QString, StartingChoice> table = {
        {"linode", {DeployTables::npmMethod, "g6-standard-2", "us-east"}},
        {"vultr", {DeployTables::npmMethod, "vc2-2c-4gb", "ewr"}},
        {"digitalocean", {DeployTables::npmMethod, "s-2vcpu-4gb", "nyc1"}},
        {"hetzner", {DeployTables::npmMethod, "cx23", "nbg1"}},
        {"ovhcloud", {DeployTables::npmMethod, "d2-4", "BHS5"}},
        {"flyio", {DeployTables::dockerMethod, "performance-2x", "iad"}},
        {"railway", {DeployTables::dockerMethod, "standard", "us-west1"}},
        {"exedev", {DeployTables::dockerMethod, "individual", "auto"}},
        {"render", {DeployTables::dockerMethod, "starter", "oregon"}},
        {"northflank", {DeployTables::dockerMethod, "nf-compute-100-2", "europe-west"}},
        {"vercel-sandbox", {DeployTables::dockerMethod, "sandbox-2gb", "iad1"}},
        {"gcp", {DeployTables::npmMethod, "e2-medium", "us-central1-a"}},
        {"aws", {DeployTables::npmMethod, "t3.medium", "us-east-1"}},
        {"azure", {DeployTables::npmMethod, "Standard_D2s_v3", "eastus"}},
    };
    return table;
}

// Looks the provider up and uses the fallbackProvider entry when the id is absent, so the fallback
// id must be a key of every table passed in. Example: an id with a typo yields the fallback
// provider's rows, which the caller cannot tell apart from a real match.
template <typename Row> const QList<Row>& rowsOrFallback(const RowsByProvider<Row>& table, const QString& providerId) {
    auto it = table.constFind(providerId);
    if (it == table.constEnd())
        it = table.constFind(QLatin1String(DeployTables::fallbackProvider));
    return it.value();
}

} // namespace

namespace DeployTables {

const QList<DeployProvider>& providers() {
    // Each row gives an id, display name, short description, logo asset path, a colour value and
    // an enabled flag. The ids are the keys of the plan, region and starting choice tables, and
    // this list's order is the order enabledProviders returns.
    static const QList<DeployProvider> rows = {
        {"linode", "Akamai (Linode)", "Global cloud platform", "assets/images/providers/linode.svg", 0xFF059669, true},
        {"vultr", "Vultr", "High performance cloud compute", "assets/images/providers/vultr.svg", 0xFF0EA5E9, true},
        {"digitalocean", "DigitalOcean", "Simple cloud infrastructure", "assets/images/providers/digitalocean.svg",
         0xFF2563EB, true},
        {"hetzner", "Hetzner", "European cloud hosting", "assets/images/providers/hetzner.svg", 0xFFDC2626, true},
        {"ovhcloud", "OVHcloud", "European cloud leader", "assets/images/providers/ovhcloud.svg", 0xFF1D4ED8, true},
        {"flyio", "Fly.io", "Container-based global deployment", "assets/images/providers/flyio.svg", 0xFF7C3AED, true},
        {"railway", "Railway", "Simple container PaaS", "assets/images/providers/railway.svg", 0xFF9333EA, true},
        {"exedev", "exe.dev", "Lightweight VMs with SSH API", "assets/images/providers/exedev.svg", 0xFFD97706, true},
        {"render", "Render", "Zero DevOps cloud platform", "assets/images/providers/render.svg", 0xFF0D9488, true},
        {"northflank", "NorthFlank", "Modern container platform", "assets/images/providers/northflank.svg", 0xFF4F46E5,
         true},
        {"vercel-sandbox", "Vercel Sandbox", "MicroVM sandbox platform", "assets/images/providers/vercel.svg",
         0xFF27272A, true},
        {"gcp", "Google Cloud", "Compute Engine VMs", "assets/images/providers/gcp.svg", 0xFF3B82F6, true},
        {"aws", "Amazon Web Services", "EC2 instances", "assets/images/providers/aws.svg", 0xFFF97316, true},
        {"azure", "Microsoft Azure", "Virtual Machines", "assets/images/providers/azure.svg", 0xFF2563EB, true},
    };
    return rows;
}

// Filters providers() in order into a new list; every row as written has the flag set, so all of
// them are returned.
QList<DeployProvider> enabledProviders() {
    QList<DeployProvider> rows;
    for (const DeployProvider& row : providers()) {
        if (row.enabled)
            rows.append(row);
    }
    return rows;
}

// Linear search; unlike plansFor and regionsFor, an unknown id gives nullptr rather than fallback
// rows. The pointer points into the static list.
const DeployProvider* provider(const QString& id) {
    for (const DeployProvider& row : providers()) {
        if (row.id == id)
            return &row;
    }
    return nullptr;
}

const QList<DeploymentMethod>& deploymentMethods() {
    // Each row gives the method id constant, a label, a description and an emoji. The ids are the
    // same constants that isMethodAvailable and the starting choices use.
    static const QList<DeploymentMethod> rows = {
        {npmMethod, "NPM (Runtime Install)", "Install OpenClaw at startup (~6 min)", "📦"},
        {dockerMethod, "Docker (Pre-built)", "Use pre-built image (faster)", "🐳"},
    };
    return rows;
}

const QStringList& serverProviders() {
    // Providers on which the docker method is unavailable. Matching is exact and case-sensitive,
    // so the ids must equal those of providers().
    static const QStringList ids = {"linode", "vultr", "digitalocean", "hetzner", "ovhcloud", "gcp", "aws", "azure"};
    return ids;
}

const QStringList& containerProviders() {
    // Providers on which the npm method is unavailable; no id appears in both lists.
    static const QStringList ids = {"flyio", "railway", "exedev", "render", "northflank", "vercel-sandbox"};
    return ids;
}

// Example: the docker method for a server provider gives false, while the npm method for the same
// provider gives true. A provider in neither list, or a method id that is neither constant, always
// gives true, so an unknown id never blocks a choice.
bool isMethodAvailable(const QString& methodId, const QString& providerId) {
    if (methodId == QLatin1String(dockerMethod))
        return !serverProviders().contains(providerId);
    if (methodId == QLatin1String(npmMethod))
        return !containerProviders().contains(providerId);
    return true;
}

const QList<DeployPlan>& plansFor(const QString& providerId) {
    // Returns a reference into the static table, not a copy.
    return rowsOrFallback(planTable(), providerId);
}

// Same fallback rule as plansFor, applied to the region table.
const QList<DeployRegion>& regionsFor(const QString& providerId) {
    return rowsOrFallback(regionTable(), providerId);
}

StartingChoice startingChoiceFor(const QString& providerId) {
    const QHash<QString, StartingChoice>& table = startingChoiceTable();
    // The default argument is evaluated on every call. If the fallback provider were also missing,
    // QHash::value would return a default-constructed StartingChoice.
    return table.value(providerId, table.value(QLatin1String(fallbackProvider)));
}

const QList<AppType>& appTypes() {
    // Each row gives an id, a name, a description, a one-word text and a flag; only the first row
    // has the flag set.
    static const QList<AppType> rows = {
        {"openclaw", "OpenClaw", "AI Assistant", "robot", true},
        {"n8n", "n8n", "Workflow Automation", "lightning", false},
        {"tallowmark", "Tallowmark", "AI Toolkit", "wrench", false},
    };
    return rows;
}

} // namespace DeployTables
