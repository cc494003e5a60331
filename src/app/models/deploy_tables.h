#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

// One cloud provider tile of the deploy screen.
struct DeployProvider {
    QString id;
    QString name;
    QString desc;
    // Resource path of the SVG logo, under "assets/images/providers/".
    QString logo;
    // Brand colour that tints the logo and its backdrop.
    QRgb color = 0;
    bool enabled = true;

    friend bool operator==(const DeployProvider&, const DeployProvider&) = default;
};

// How OpenClaw gets onto the instance.
struct DeploymentMethod {
    QString id;
    QString name;
    QString desc;
    QString icon;

    friend bool operator==(const DeploymentMethod&, const DeploymentMethod&) = default;
};

struct DeployPlan {
    QString id;
    // Size text ("2 CPU / 4GB RAM").
    QString name;
    // Price text ("$24/mo", "€2.99/mo"); the deploy action reads the number out of it.
    QString price;

    friend bool operator==(const DeployPlan&, const DeployPlan&) = default;
};

struct DeployRegion {
    QString id;
    QString name;

    friend bool operator==(const DeployRegion&, const DeployRegion&) = default;
};

// The method, plan and region a provider starts with when it is chosen.
struct StartingChoice {
    QString method;
    QString plan;
    QString region;

    friend bool operator==(const StartingChoice&, const StartingChoice&) = default;
};

// What the instance runs; only enabled types can be chosen.
struct AppType {
    QString id;
    QString name;
    QString desc;
    // Glyph name of the bundled icon set.
    QString icon;
    bool enabled = false;

    friend bool operator==(const AppType&, const AppType&) = default;
};

// The deploy screen's constant choices. Ids, names and prices are sent or shown exactly as held here.
namespace DeployTables {

inline constexpr const char* npmMethod = "npm";
inline constexpr const char* dockerMethod = "docker";
// The provider (and its lists and starting choices) the screen starts with.
inline constexpr const char* startingProvider = "linode";
// Providers without lists of their own get this one's.
inline constexpr const char* fallbackProvider = "vultr";

// The fourteen providers, in tile order.
const QList<DeployProvider>& providers();
// The providers whose "enabled" is true, in tile order.
QList<DeployProvider> enabledProviders();
// nullptr for an unknown id.
const DeployProvider* provider(const QString& id);

// npm, then docker.
const QList<DeploymentMethod>& deploymentMethods();
// Servers that install OpenClaw at start-up (npm only).
const QStringList& serverProviders();
// Container platforms that run the pre-built image (docker only).
const QStringList& containerProviders();
// docker is unavailable for a server provider and npm for a container platform; any other pair is available.
bool isMethodAvailable(const QString& methodId, const QString& providerId);

// The provider's plans; the fallback provider's for an id without a list of its own.
const QList<DeployPlan>& plansFor(const QString& providerId);
// The provider's regions; the fallback provider's for an id without a list of its own.
const QList<DeployRegion>& regionsFor(const QString& providerId);
// The provider's starting choices; npm with the fallback provider's plan and region for an id without a row.
StartingChoice startingChoiceFor(const QString& providerId);

// openclaw, n8n, tallowmark.
const QList<AppType>& appTypes();

} // namespace DeployTables
