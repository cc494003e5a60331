/*
 * Checks the static deploy tables against fixed expectations with Qt Test. It covers the provider
 * rows and their tile order, each provider's plan and region lists row by row, the starting choice
 * per provider, which deployment method each provider allows, and the method and app-type lists.
 * Helpers in the anonymous namespace turn plan and region lists into id lists and read a price
 * text as a number, and providerOrder holds the expected order of the fourteen provider ids that
 * several tests compare against. Data-driven slots pair a _data method, which adds one row per
 * case, with a body that fetches those columns and compares them to what DeployTables returns.
 */
#include <optional>

#include <QFile>
#include <QSet>
#include <QTest>

#include "models/deploy_tables.h"

namespace {

// The deploy action's reading of a price text: digits and points only, as a decimal number.
std::optional<double> priceNumber(const QString& price) {
    // Only ASCII digits and points are kept and every other character is dropped, so "€2.99/mo"
    // becomes "2.99" and "$0.80/vm" becomes "0.80"; any currency sign or unit suffix is ignored.
    QString kept;
    // Iterating a QString visits UTF-16 code units, and the euro sign is a single unit, so it is
    // skipped like any other symbol.
    for (const QChar c : price) {
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.'))
            kept += c;
    }
    if (kept.isEmpty() || kept.count(QLatin1Char('.')) > 1)
        return std::nullopt;
    // ok starts false so that a failed conversion can never count as a number.
    bool ok = false;
    // For "2.99" this gives 2.99 with ok set to true, while a lone "." fails and leaves ok false.
    const double value = kept.toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

// Collects plan ids in table order, so callers can check the count, the last id and membership.
// For an unknown provider it simply follows whatever plansFor returns, which
// unknownProviderFallsBackToVultr expects to be the vultr list.
QStringList planIds(const QString& provider) {
    QStringList ids;
    for (const DeployPlan& plan : DeployTables::plansFor(provider))
        ids.append(plan.id);
    return ids;
}

// Same as planIds but over regionsFor, so for an unknown provider the result follows the region
// fallback that unknownProviderFallsBackToVultr expects.
QStringList regionIds(const QString& provider) {
    QStringList ids;
    for (const DeployRegion& region : DeployTables::regionsFor(provider))
        ids.append(region.id);
    return ids;
}

// Expected provider order, first to last. everyProviderHasExactlyOneMethod also sorts a copy and
// compares it with the union of the server and container groups, so a new provider needs a place
// here and in exactly one of those groups.
const QStringList providerOrder = {"linode", "vultr",  "digitalocean", "hetzner",        "ovhcloud", "flyio", "railway",
                                   "exedev", "render", "northflank",   "vercel-sandbox", "gcp",      "aws",   "azure"};

} // namespace

// Each private slot is one test case that QTest runs in declaration order; a slot with a _data
// companion runs once for each row that companion adds.
class TestDeployTables final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void providersInTileOrder();
    void providerRows_data();
    void providerRows();
    void listsPerProvider_data();
    void listsPerProvider();
    void sampleRows();
    void everyPlanRow_data();
    void everyPlanRow();
    void everyRegionRow_data();
    void everyRegionRow();
    void startingChoices_data();
    void startingChoices();
    // Pins the fallback for an id that has no provider row, together with the provider that the
    // screen starts on.
    void unknownProviderFallsBackToVultr();
    void methodAvailability_data();
    void methodAvailability();
    // Ties the server and container groups to the provider list and to isMethodAvailable.
    void everyProviderHasExactlyOneMethod();
    void everyPriceReadsAsANumber();
    void deploymentMethodsAndAppTypes();
};

// Walks providers() once, collecting ids and display names, and for every row requires that it is
// enabled, that its logo is an svg under assets/images/providers/, that its color is opaque and
// that its name and description are non-empty.
void TestDeployTables::providersInTileOrder() {
    QStringList ids;
    QSet<QString> names;
    for (const DeployProvider& row : DeployTables::providers()) {
        ids.append(row.id);
        names.insert(row.name);
        // The id is passed as the message, so a failure names the row that broke.
        QVERIFY2(row.enabled, qPrintable(row.id));
        QVERIFY2(row.logo.startsWith(QLatin1String("assets/images/providers/")) &&
                     row.logo.endsWith(QLatin1String(".svg")),
                 qPrintable(row.logo));
        // qAlpha reads the top byte of the QRgb value: 0xFF059669 gives 0xFF, but a color written
        // as 0x059669 would give 0 and be drawn fully transparent.
        QCOMPARE(qAlpha(row.color), 0xFF);
        QVERIFY(!row.name.isEmpty() && !row.desc.isEmpty());
    }
    // The order of the ids is the order of the tiles on screen, so a reordered table fails here
    // even when every row is still present.
    QCOMPARE(ids, providerOrder);
    // Fourteen distinct names for fourteen rows means no two providers share a display name.
    QCOMPARE(names.size(), 14);
    // Every row is enabled, so enabledProviders must keep all fourteen in the same order, from
    // linode first to azure last.
    QCOMPARE(DeployTables::enabledProviders().size(), 14);
    QCOMPARE(DeployTables::enabledProviders().first().id, "linode");
    QCOMPARE(DeployTables::enabledProviders().last().id, "azure");
}

// Gives the exact name, description, logo and color for seven sample providers. The vercel-sandbox
// logo file is vercel.svg, not its id, so a logo path cannot be built from the id.
void TestDeployTables::providerRows_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("desc");
    QTest::addColumn<QString>("logo");
    // The color is held as a plain uint, and the body casts row->color to uint, so QCOMPARE
    // compares two integers.
    QTest::addColumn<uint>("color");
    QTest::newRow("linode") << "linode"
                            << "Akamai (Linode)"
                            << "Global cloud platform"
                            << "assets/images/providers/linode.svg" << 0xFF059669u;
    QTest::newRow("hetzner") << "hetzner"
                             << "Hetzner"
                             << "European cloud hosting"
                             << "assets/images/providers/hetzner.svg" << 0xFFDC2626u;
    QTest::newRow("flyio") << "flyio"
                           << "Fly.io"
                           << "Container-based global deployment"
                           << "assets/images/providers/flyio.svg" << 0xFF7C3AEDu;
    QTest::newRow("northflank") << "northflank"
                                << "NorthFlank"
                                << "Modern container platform"
                                << "assets/images/providers/northflank.svg" << 0xFF4F46E5u;
    QTest::newRow("vercel-sandbox") << "vercel-sandbox"
                                    << "Vercel Sandbox"
                                    << "MicroVM sandbox platform"
                                    << "assets/images/providers/vercel.svg" << 0xFF27272Au;
    QTest::newRow("aws") << "aws"
                         << "Amazon Web Services"
                         << "EC2 instances"
                         << "assets/images/providers/aws.svg" << 0xFFF97316u;
    QTest::newRow("azure") << "azure"
                           << "Microsoft Azure"
                           << "Virtual Machines"
                           << "assets/images/providers/azure.svg" << 0xFF2563EBu;
}

void TestDeployTables::providerRows() {
    QFETCH(QString, id);
    QFETCH(QString, name);
    QFETCH(QString, desc);
    QFETCH(QString, logo);
    QFETCH(uint, color);
    // provider() returns a pointer, and the unknown-provider test expects null for an id without a
    // row; the QVERIFY below ends this row before anything is dereferenced.
    const DeployProvider* row = DeployTables::provider(id);
    QVERIFY(row);
    QCOMPARE(row->name, name);
    QCOMPARE(row->desc, desc);
    QCOMPARE(row->logo, logo);
    QCOMPARE(uint(row->color), color);
}

// For each provider gives the number of plans and regions and the last id of each list; the last
// id shows when a list's tail was cut off or reordered even when the count still matches.
void TestDeployTables::listsPerProvider_data() {
    QTest::addColumn<QString>("provider");
    QTest::addColumn<int>("plans");
    QTest::addColumn<int>("regions");
    QTest::addColumn<QString>("lastPlan");
    QTest::addColumn<QString>("lastRegion");
    QTest::newRow("linode") << "linode" << 4 << 7 << "g6-standard-6"
                            << "ap-northeast";
    QTest::newRow("vultr") << "vultr" << 4 << 6 << "vc2-6c-16gb"
                           << "nrt";
    QTest::newRow("digitalocean") << "digitalocean" << 4 << 8 << "s-4vcpu-8gb"
                                  << "tor1";
    QTest::newRow("hetzner") << "hetzner" << 4 << 5 << "cx53"
                             << "sin";
    QTest::newRow("ovhcloud") << "ovhcloud" << 3 << 7 << "b2-15"
                              << "DE1";
    QTest::newRow("flyio") << "flyio" << 4 << 8 << "performance-8x"
                           << "syd";
    QTest::newRow("railway") << "railway" << 5 << 4 << "professional"
                             << "asia-southeast1";
    // exedev has a single plan and a single region, so its last ids are also its first.
    QTest::newRow("exedev") << "exedev" << 1 << 1 << "individual"
                            << "auto";
    QTest::newRow("render") << "render" << 5 << 5 << "pro-max"
                            << "singapore";
    QTest::newRow("northflank") << "northflank" << 5 << 4 << "nf-compute-400"
                                << "asia-southeast";
    QTest::newRow("vercel-sandbox") << "vercel-sandbox" << 3 << 3 << "sandbox-8gb"
                                    << "fra1";
    QTest::newRow("gcp") << "gcp" << 6 << 9 << "n2-standard-4"
                         << "australia-southeast1-a";
    QTest::newRow("aws") << "aws" << 5 << 10 << "m6i.xlarge"
                         << "ap-southeast-2";
    QTest::newRow("azure") << "azure" << 6 << 11 << "Standard_D8s_v3"
                           << "australiaeast";
}

// Checks the sizes and last ids, then that ids are unique and that every row has text to show.
void TestDeployTables::listsPerProvider() {
    QFETCH(QString, provider);
    QFETCH(int, plans);
    QFETCH(int, regions);
    QFETCH(QString, lastPlan);
    QFETCH(QString, lastRegion);
    const QStringList planList = planIds(provider);
    const QStringList regionList = regionIds(provider);
    QCOMPARE(planList.size(), plans);
    QCOMPARE(regionList.size(), regions);
    QCOMPARE(planList.last(), lastPlan);
    QCOMPARE(regionList.last(), lastRegion);
    // A QSet drops duplicates, so its size equals the list size only when all ids differ; for
    // example four plans with one repeated id give a set of three, and the comparison with 4
    // fails.
    QCOMPARE(QSet<QString>(planList.begin(), planList.end()).size(), plans);
    QCOMPARE(QSet<QString>(regionList.begin(), regionList.end()).size(), regions);
    // Only emptiness is checked here; everyPriceReadsAsANumber checks that each price also reads
    // as a positive number.
    for (const DeployPlan& plan : DeployTables::plansFor(provider))
        QVERIFY(!plan.name.isEmpty() && !plan.price.isEmpty());
    for (const DeployRegion& region : DeployTables::regionsFor(provider))
        QVERIFY(!region.name.isEmpty());
}

// Spot checks of whole rows through operator== on the table structs. The brace order is id, name,
// price for DeployPlan and id, name for DeployRegion.
void TestDeployTables::sampleRows() {
    const QList<DeployPlan>& hetzner = DeployTables::plansFor(QStringLiteral("hetzner"));
    // Every hetzner price must start with the euro sign, since the other providers' prices in
    // these tables use a dollar sign.
    for (const DeployPlan& plan : hetzner)
        QVERIFY2(plan.price.startsWith(QStringLiteral("€")), qPrintable(plan.price));
    QVERIFY(hetzner.first() == (DeployPlan{"cx23", "2 CPU / 4GB RAM", "€2.99/mo"}));
    QVERIFY(DeployTables::plansFor(QStringLiteral("exedev")).first() ==
            (DeployPlan{"individual", "2 CPU / 8GB RAM (shared)", "$0.80/vm"}));
    // at(2) is the third digitalocean plan; c-2 shares its $42 price with the row before it, so
    // only the id and name tell the two apart.
    QVERIFY(DeployTables::plansFor(QStringLiteral("digitalocean")).at(2) ==
            (DeployPlan{"c-2", "2 CPU / 4GB RAM (CPU)", "$42/mo"}));
    QVERIFY(DeployTables::plansFor(QStringLiteral("railway")).first() ==
            (DeployPlan{"starter", "0.5 CPU / 512MB RAM", "$0.34/mo"}));
    QVERIFY(DeployTables::plansFor(QStringLiteral("azure")).at(1) ==
            (DeployPlan{"Standard_D2ds_v4", "2 CPU / 8GB RAM (D2ds)", "$82/mo"}));
    QVERIFY(DeployTables::regionsFor(QStringLiteral("exedev")).first() ==
            (DeployRegion{"auto", "Auto (Best Available)"}));
    // at(1) is the second ovhcloud region, just after BHS5.
    QVERIFY(DeployTables::regionsFor(QStringLiteral("ovhcloud")).at(1) == (DeployRegion{"CA-EAST-TOR", "Toronto, CA"}));
    QVERIFY(DeployTables::regionsFor(QStringLiteral("vercel-sandbox")).first() ==
            (DeployRegion{"iad1", "Washington D.C., USA"}));
    // at(7) is the eighth of azure's eleven regions.
    QVERIFY(DeployTables::regionsFor(QStringLiteral("azure")).at(7) == (DeployRegion{"uksouth", "UK South (London)"}));
}

// Each row holds a provider's full plan list in table order, written as "id | name | price" to
// match the format the body builds.
void TestDeployTables::everyPlanRow_data() {
    QTest::addColumn<QString>("provider");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("linode") << QStringLiteral("linode")
                            << QStringList{"g6-standard-1 | 1 CPU / 2GB RAM | $12/mo",
                                           "g6-standard-2 | 2 CPU / 4GB RAM | $24/mo",
                                           "g6-standard-4 | 4 CPU / 8GB RAM | $48/mo",
                                           "g6-standard-6 | 6 CPU / 16GB RAM | $96/mo"};
    QTest::newRow("vultr") << QStringLiteral("vultr")
                           << QStringList{
                                  "vc2-1c-2gb | 1 CPU / 2GB RAM | $10/mo", "vc2-2c-4gb | 2 CPU / 4GB RAM | $20/mo",
                                  "vc2-4c-8gb | 4 CPU / 8GB RAM | $40/mo", "vc2-6c-16gb | 6 CPU / 16GB RAM | $80/mo"};
    QTest::newRow("digitalocean") << QStringLiteral("digitalocean")
                                  << QStringList{"s-2vcpu-4gb | 2 CPU / 4GB RAM | $24/mo",
                                                 "s-2vcpu-8gb-amd | 2 CPU / 8GB RAM | $42/mo",
                                                 "c-2 | 2 CPU / 4GB RAM (CPU) | $42/mo",
                                                 "s-4vcpu-8gb | 4 CPU / 8GB RAM | $48/mo"};
    QTest::newRow("hetzner") << QStringLiteral("hetzner")
                             << QStringList{"cx23 | 2 CPU / 4GB RAM | €2.99/mo", "cx33 | 4 CPU / 8GB RAM | €4.99/mo",
                                            "cx43 | 8 CPU / 16GB RAM | €8.99/mo",
                                            "cx53 | 16 CPU / 32GB RAM | €16.99/mo"};
    QTest::newRow("ovhcloud") << QStringLiteral("ovhcloud")
                              << QStringList{"d2-4 | 2 CPU / 4GB RAM | €10/mo", "d2-8 | 4 CPU / 8GB RAM | €20/mo",
                                             "b2-15 | 4 CPU / 15GB RAM | €30/mo"};
    QTest::newRow("flyio") << QStringLiteral("flyio")
                           << QStringList{"performance-1x | 1 CPU / 2GB RAM | $15/mo",
                                          "performance-2x | 2 CPU / 4GB RAM | $30/mo",
                                          "performance-4x | 4 CPU / 8GB RAM | $60/mo",
                                          "performance-8x | 8 CPU / 16GB RAM | $120/mo"};
    // railway prices are fractional amounts below a few dollars, which priceNumber must still read
    // as positive numbers.
    QTest::newRow("railway") << QStringLiteral("railway")
                             << QStringList{
                                    "starter | 0.5 CPU / 512MB RAM | $0.34/mo", "basic | 1 CPU / 1GB RAM | $0.68/mo",
                                    "standard | 2 CPU / 2GB RAM | $1.35/mo", "performance | 4 CPU / 4GB RAM | $2.70/mo",
                                    "professional | 8 CPU / 8GB RAM | $5.40/mo"};
    QTest::newRow("exedev") << QStringLiteral("exedev")
                            << QStringList{"individual | 2 CPU / 8GB RAM (shared) | $0.80/vm"};
    QTest::newRow("render") << QStringLiteral("render")
                            << QStringList{"starter | 0.5 CPU / 512MB RAM | $7/mo",
                                           "standard | 1 CPU / 2GB RAM | $25/mo", "pro | 2 CPU / 4GB RAM | $50/mo",
                                           "pro-plus | 4 CPU / 8GB RAM | $100/mo",
                                           "pro-max | 8 CPU / 16GB RAM | $200/mo"};
    QTest::newRow("northflank") << QStringLiteral("northflank")
                                << QStringList{"nf-compute-100-2 | 1 CPU / 2GB RAM | $24/mo",
                                               "nf-compute-100-4 | 1 CPU / 4GB RAM | $36/mo",
                                               "nf-compute-200 | 2 CPU / 4GB RAM | $48/mo",
                                               "nf-compute-200-8 | 2 CPU / 8GB RAM | $72/mo",
                                               "nf-compute-400 | 4 CPU / 8GB RAM | $96/mo"};
    // vercel-sandbox names give only memory with no CPU part, so plan names do not follow a single
    // pattern.
    QTest::newRow("vercel-sandbox") << QStringLiteral("vercel-sandbox")
                                    << QStringList{"sandbox-2gb | 2GB RAM | $14/mo", "sandbox-4gb | 4GB RAM | $28/mo",
                                                   "sandbox-8gb | 8GB RAM | $56/mo"};
    QTest::newRow("gcp") << QStringLiteral("gcp") << QStringList{"e2-medium | 1 CPU / 4GB RAM | $24/mo",
                                                                 "e2-standard-2 | 2 CPU / 8GB RAM | $49/mo",
                                                                 "e2-standard-4 | 4 CPU / 16GB RAM | $98/mo",
                                                                 "e2-standard-8 | 8 CPU / 32GB RAM | $196/mo",
                                                                 "n2-standard-2 | 2 CPU / 8GB RAM (N2) | $71/mo",
                                                                 "n2-standard-4 | 4 CPU / 16GB RAM (N2) | $142/mo"};
    QTest::newRow("aws") << QStringLiteral("aws")
                         << QStringList{"t3.medium | 2 CPU / 4GB RAM | $30/mo", "t3.large | 2 CPU / 8GB RAM | $61/mo",
                                        "t3.xlarge | 4 CPU / 16GB RAM | $121/mo",
                                        "m6i.large | 2 CPU / 8GB RAM (M6i) | $70/mo",
                                        "m6i.xlarge | 4 CPU / 16GB RAM (M6i) | $140/mo"};
    QTest::newRow("azure") << QStringLiteral("azure")
                           << QStringList{"Standard_D2s_v3 | 2 CPU / 8GB RAM | $70/mo",
                                          "Standard_D2ds_v4 | 2 CPU / 8GB RAM (D2ds) | $82/mo",
                                          "Standard_E2s_v3 | 2 CPU / 16GB RAM (E2s) | $92/mo",
                                          "Standard_D4s_v3 | 4 CPU / 16GB RAM (D4s) | $140/mo",
                                          "Standard_E4s_v3 | 4 CPU / 32GB RAM (E4s) | $184/mo",
                                          "Standard_D8s_v3 | 8 CPU / 32GB RAM (D8s) | $280/mo"};
}

// Each row holds a provider's full region list in table order, written as "id | name".
void TestDeployTables::everyRegionRow_data() {
    QTest::addColumn<QString>("provider");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("linode") << QStringLiteral("linode")
                            << QStringList{"us-east | Newark, US",       "us-west | Fremont, US",
                                           "us-central | Dallas, US",    "eu-west | London, UK",
                                           "eu-central | Frankfurt, DE", "ap-south | Singapore",
                                           "ap-northeast | Tokyo, JP"};
    QTest::newRow("vultr") << QStringLiteral("vultr")
                           << QStringList{"ewr | New Jersey, US", "lax | Los Angeles, US", "sea | Seattle, US",
                                          "fra | Frankfurt, DE",  "sgp | Singapore",       "nrt | Tokyo, JP"};
    QTest::newRow("digitalocean") << QStringLiteral("digitalocean")
                                  << QStringList{"nyc1 | New York 1", "nyc3 | New York 3",  "sfo3 | San Francisco 3",
                                                 "lon1 | London 1",   "fra1 | Frankfurt 1", "sgp1 | Singapore 1",
                                                 "syd1 | Sydney 1",   "tor1 | Toronto 1"};
    QTest::newRow("hetzner") << QStringLiteral("hetzner")
                             << QStringList{"nbg1 | Nuremberg, DE", "hel1 | Helsinki, FI", "ash | Ashburn, US",
                                            "hil | Hillsboro, US", "sin | Singapore"};
    QTest::newRow("ovhcloud") << QStringLiteral("ovhcloud")
                              << QStringList{"BHS5 | Beauharnois, CA", "CA-EAST-TOR | Toronto, CA",
                                             "GRA9 | Gravelines, FR",  "SBG5 | Strasbourg, FR",
                                             "WAW1 | Warsaw, PL",      "UK1 | London, UK",
                                             "DE1 | Frankfurt, DE"};
    QTest::newRow("flyio") << QStringLiteral("flyio")
                           << QStringList{"iad | Ashburn, US", "lax | Los Angeles, US", "sea | Seattle, US",
                                          "lhr | London, UK",  "fra | Frankfurt, DE",   "sin | Singapore",
                                          "nrt | Tokyo, JP",   "syd | Sydney, AU"};
    QTest::newRow("railway") << QStringLiteral("railway")
                             << QStringList{"us-west1 | US West (Oregon)", "us-east4 | US East (Virginia)",
                                            "europe-west4 | Europe West (Netherlands)",
                                            "asia-southeast1 | Asia Southeast (Singapore)"};
    QTest::newRow("exedev") << QStringLiteral("exedev") << QStringList{"auto | Auto (Best Available)"};
    QTest::newRow("render") << QStringLiteral("render")
                            << QStringList{"oregon | Oregon, USA", "ohio | Ohio, USA", "virginia | Virginia, USA",
                                           "frankfurt | Frankfurt, DE", "singapore | Singapore"};
    QTest::newRow("northflank") << QStringLiteral("northflank")
                                << QStringList{"europe-west | Europe West", "us-east | US East", "us-west | US West",
                                               "asia-southeast | Asia Southeast"};
    QTest::newRow("vercel-sandbox") << QStringLiteral("vercel-sandbox")
                                    << QStringList{"iad1 | Washington D.C., USA", "sfo1 | San Francisco, USA",
                                                   "fra1 | Frankfurt, Germany"};
    QTest::newRow("gcp") << QStringLiteral("gcp")
                         << QStringList{"us-central1-a | Iowa, USA",
                                        "us-east1-b | South Carolina, USA",
                                        "us-west1-a | Oregon, USA",
                                        "europe-west1-b | Belgium, Europe",
                                        "europe-west4-a | Netherlands, Europe",
                                        "asia-east1-a | Taiwan",
                                        "asia-northeast1-a | Tokyo, Japan",
                                        "asia-southeast1-a | Singapore",
                                        "australia-southeast1-a | Sydney, Australia"};
    QTest::newRow("aws")
        << QStringLiteral("aws")
        << QStringList{"us-east-1 | N. Virginia, USA", "us-east-2 | Ohio, USA",      "us-west-1 | N. California, USA",
                       "us-west-2 | Oregon, USA",      "eu-west-1 | Ireland",        "eu-west-2 | London, UK",
                       "eu-central-1 | Frankfurt, DE", "ap-northeast-1 | Tokyo, JP", "ap-southeast-1 | Singapore",
                       "ap-southeast-2 | Sydney, AU"};
    QTest::newRow("azure") << QStringLiteral("azure")
                           << QStringList{"eastus | East US (Virginia)",
                                          "eastus2 | East US 2 (Virginia)",
                                          "westus | West US (California)",
                                          "westus2 | West US 2 (Washington)",
                                          "centralus | Central US (Iowa)",
                                          "northeurope | North Europe (Ireland)",
                                          "westeurope | West Europe (Netherlands)",
                                          "uksouth | UK South (London)",
                                          "japaneast | Japan East (Tokyo)",
                                          "southeastasia | Southeast Asia (Singapore)",
                                          "australiaeast | Australia East (Sydney)"};
}

// Every plan row as the deploy action sends it: a middle row's price or name is as likely to be wrong as the first.
void TestDeployTables::everyPlanRow() {
    // Every plan is joined with the same " | " separator that the data uses. A single QCOMPARE of
    // the two lists then reports the first row that differs, and an extra or missing row fails on
    // size.
    QFETCH(QString, provider);
    QFETCH(QStringList, rows);
    QStringList held;
    for (const DeployPlan& plan : DeployTables::plansFor(provider))
        held.append(plan.id + QStringLiteral(" | ") + plan.name + QStringLiteral(" | ") + plan.price);
    QCOMPARE(held, rows);
}

// Same check as everyPlanRow for regions, joining id and name with " | ".
void TestDeployTables::everyRegionRow() {
    QFETCH(QString, provider);
    QFETCH(QStringList, rows);
    QStringList held;
    for (const DeployRegion& region : DeployTables::regionsFor(provider))
        held.append(region.id + QStringLiteral(" | ") + region.name);
    QCOMPARE(held, rows);
}

// Gives the expected method, plan and region each provider starts on. Providers in the server
// group start on npm and the rest on docker, and every starting region is the first one in that
// provider's list, while the plan is not always the first.
void TestDeployTables::startingChoices_data() {
    QTest::addColumn<QString>("provider");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("plan");
    QTest::addColumn<QString>("region");
    QTest::newRow("linode") << "linode"
                            << "npm"
                            << "g6-standard-2"
                            << "us-east";
    QTest::newRow("vultr") << "vultr"
                           << "npm"
                           << "vc2-2c-4gb"
                           << "ewr";
    QTest::newRow("digitalocean") << "digitalocean"
                                  << "npm"
                                  << "s-2vcpu-4gb"
                                  << "nyc1";
    QTest::newRow("hetzner") << "hetzner"
                             << "npm"
                             << "cx23"
                             << "nbg1";
    QTest::newRow("ovhcloud") << "ovhcloud"
                              << "npm"
                              << "d2-4"
                              << "BHS5";
    QTest::newRow("flyio") << "flyio"
                           << "docker"
                           << "performance-2x"
                           << "iad";
    // railway starts on standard, its third plan, not on the first.
    QTest::newRow("railway") << "railway"
                             << "docker"
                             << "standard"
                             << "us-west1";
    QTest::newRow("exedev") << "exedev"
                            << "docker"
                            << "individual"
                            << "auto";
    QTest::newRow("render") << "render"
                            << "docker"
                            << "starter"
                            << "oregon";
    QTest::newRow("northflank") << "northflank"
                                << "docker"
                                << "nf-compute-100-2"
                                << "europe-west";
    QTest::newRow("vercel-sandbox") << "vercel-sandbox"
                                    << "docker"
                                    << "sandbox-2gb"
                                    << "iad1";
    QTest::newRow("gcp") << "gcp"
                         << "npm"
                         << "e2-medium"
                         << "us-central1-a";
    QTest::newRow("aws") << "aws"
                         << "npm"
                         << "t3.medium"
                         << "us-east-1";
    QTest::newRow("azure") << "azure"
                           << "npm"
                           << "Standard_D2s_v3"
                           << "eastus";
}

// Besides the exact match, checks that the choice agrees with the other tables: the plan and
// region must be in the provider's lists and the method must be available there, so a change to
// one table alone fails here.
void TestDeployTables::startingChoices() {
    QFETCH(QString, provider);
    QFETCH(QString, method);
    QFETCH(QString, plan);
    QFETCH(QString, region);
    // The fetched method, plan and region are compared as one StartingChoice value, in that field
    // order.
    const StartingChoice choice = DeployTables::startingChoiceFor(provider);
    QVERIFY(choice == (StartingChoice{method, plan, region}));
    QVERIFY2(planIds(provider).contains(choice.plan), "starting plan missing from the provider's plans");
    QVERIFY2(regionIds(provider).contains(choice.region), "starting region missing from the provider's regions");
    QVERIFY(DeployTables::isMethodAvailable(choice.method, provider));
}

// contabo has no provider row, so it stands for any unknown id: the lists and starting choice are
// expected to be vultr's, while provider() still returns null.
void TestDeployTables::unknownProviderFallsBackToVultr() {
    const QString unknown = QStringLiteral("contabo");
    QVERIFY(DeployTables::plansFor(unknown) == DeployTables::plansFor(QStringLiteral("vultr")));
    QVERIFY(DeployTables::regionsFor(unknown) == DeployTables::regionsFor(QStringLiteral("vultr")));
    QVERIFY(DeployTables::startingChoiceFor(unknown) == (StartingChoice{"npm", "vc2-2c-4gb", "ewr"}));
    QVERIFY(!DeployTables::provider(unknown));

    // The screen starts on the first provider's row.
    QCOMPARE(QLatin1String(DeployTables::startingProvider), QLatin1String("linode"));
    // The linode starting choice is checked again here because startingProvider names linode, so
    // the screen's first provider and its first choice stay consistent.
    QVERIFY(DeployTables::startingChoiceFor(QStringLiteral("linode")) ==
            (StartingChoice{"npm", "g6-standard-2", "us-east"}));
}

// npm is available only on server-group providers and docker only on container-group providers. An
// unknown provider, or a method outside those two such as "helm" on hetzner, reports available.
void TestDeployTables::methodAvailability_data() {
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("provider");
    QTest::addColumn<bool>("available");
    QTest::newRow("npm on a server") << "npm"
                                     << "hetzner" << true;
    QTest::newRow("docker on a server") << "docker"
                                        << "hetzner" << false;
    // gcp is in the server group, so docker is refused there just as on hetzner.
    QTest::newRow("docker on gcp") << "docker"
                                   << "gcp" << false;
    QTest::newRow("docker on a platform") << "docker"
                                          << "railway" << true;
    QTest::newRow("npm on a platform") << "npm"
                                       << "railway" << false;
    // vercel-sandbox is a container-group provider, so npm is refused there.
    QTest::newRow("npm on vercel") << "npm"
                                   << "vercel-sandbox" << false;
    QTest::newRow("npm, unknown provider") << "npm"
                                           << "contabo" << true;
    QTest::newRow("docker, unknown provider") << "docker"
                                              << "contabo" << true;
    QTest::newRow("other method") << "helm"
                                  << "hetzner" << true;
}

// The whole rule lies in the data rows; this body only compares the one call with the expected
// flag.
void TestDeployTables::methodAvailability() {
    QFETCH(QString, method);
    QFETCH(QString, provider);
    QFETCH(bool, available);
    QCOMPARE(DeployTables::isMethodAvailable(method, provider), available);
}

// The joined server and container groups, sorted, must equal the sorted provider list: a missing
// provider shortens it and a provider listed in both groups adds a duplicate. Each enabled
// provider must then allow exactly one deployment method.
void TestDeployTables::everyProviderHasExactlyOneMethod() {
    QStringList grouped = DeployTables::serverProviders() + DeployTables::containerProviders();
    // Both sides are sorted so the group order and the order inside each group do not matter.
    grouped.sort();
    QStringList all = providerOrder;
    all.sort();
    QCOMPARE(grouped, all);
    for (const DeployProvider& row : DeployTables::enabledProviders()) {
        int available = 0;
        // Counts over deploymentMethods, which deploymentMethodsAndAppTypes pins to npm and
        // docker. A provider in neither group would allow both, as the unknown-provider rows show,
        // and push the count to 2.
        for (const DeploymentMethod& method : DeployTables::deploymentMethods())
            available += DeployTables::isMethodAvailable(method.id, row.id) ? 1 : 0;
        QVERIFY2(available == 1, qPrintable(row.id));
    }
}

// Every plan price of every provider must read as a positive number; the failure message carries
// the provider id and the raw price text.
void TestDeployTables::everyPriceReadsAsANumber() {
    for (const DeployProvider& row : DeployTables::providers()) {
        for (const DeployPlan& plan : DeployTables::plansFor(row.id)) {
            const std::optional<double> number = priceNumber(plan.price);
            // The check for the optional comes first, so *number is only read when the price
            // parsed.
            QVERIFY2(number && *number > 0, qPrintable(row.id + QLatin1Char(' ') + plan.price));
        }
    }
    // Worked cases: "$24/mo" keeps "24" and gives 24, "€2.99/mo" keeps "2.99" and gives 2.99, and
    // "$0.80/vm" keeps "0.80" and gives 0.8. Both sides are the nearest double to the same
    // decimal, so exact comparison holds.
    QCOMPARE(priceNumber(QStringLiteral("$24/mo")), std::optional<double>(24));
    QCOMPARE(priceNumber(QStringLiteral("€2.99/mo")), std::optional<double>(2.99));
    QCOMPARE(priceNumber(QStringLiteral("$0.80/vm")), std::optional<double>(0.8));
}

// The method list must hold exactly npm then docker, each with its label, description and icon. Of
// the three app types, only the first is enabled.
void TestDeployTables::deploymentMethodsAndAppTypes() {
    const QList<DeploymentMethod>& methods = DeployTables::deploymentMethods();
    QCOMPARE(methods.size(), 2);
    QVERIFY(methods.at(0) ==
            (DeploymentMethod{"npm", "NPM (Runtime Install)", "Install OpenClaw at startup (~6 min)", "📦"}));
    QVERIFY(methods.at(1) == (DeploymentMethod{"docker", "Docker (Pre-built)", "Use pre-built image (faster)", "🐳"}));

    // Only the ids, names, descriptions and enabled flags are checked field by field; the icons
    // are checked through the resource files below.
    const QList<AppType>& types = DeployTables::appTypes();
    QCOMPARE(types.size(), 3);
    QCOMPARE(types.at(0).id, "openclaw");
    QCOMPARE(types.at(0).name, "OpenClaw");
    QCOMPARE(types.at(0).desc, "AI Assistant");
    QVERIFY(types.at(0).enabled);
    QCOMPARE(types.at(1).id, "n8n");
    QCOMPARE(types.at(1).desc, "Workflow Automation");
    QVERIFY(!types.at(1).enabled);
    QCOMPARE(types.at(2).id, "tallowmark");
    QCOMPARE(types.at(2).name, "Tallowmark");
    QCOMPARE(types.at(2).desc, "AI Toolkit");
    QVERIFY(!types.at(2).enabled);
    for (const AppType& type : types) {
        // The ":/" prefix looks in the Qt resource system, so each type's icon name must match an
        // svg under assets/icons/regular that is built into the test binary.
        const QString glyph = QStringLiteral(":/assets/icons/regular/%1.svg").arg(type.icon);
        QVERIFY2(QFile::exists(glyph), qPrintable(glyph));
    }
}

// QTEST_GUILESS_MAIN builds a main with a QCoreApplication, so the tests run without a GUI. The
// .moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestDeployTables)
#include "tst_deploy_tables.moc"
