#pragma once

#include <utility>

#include <QColor>
#include <QList>
#include <QString>

// The fixed tables of the credentials tab: the regions and endpoints its lists offer, the pages
// where each provider's token is made, and the fourteen provider cards in the tab's order.
namespace ConfigTables {

using Names = QList<std::pair<QString, QString>>;

// AWS region id to its English label, in list order.
const Names& awsRegionNames();
bool isAwsRegion(const QString& regionId);
// OVHcloud endpoint id to its label, in list order.
const Names& ovhEndpointNames();

// The token page of a provider; for "ovhcloud" the page of the given endpoint ("ovh-eu" when the
// endpoint is not known).
QString tokenPage(const QString& providerId, const QString& ovhEndpoint = QStringLiteral("ovh-eu"));
QString ovhTokenPage(const QString& endpointId);

// A text field below a card's main field.
struct TextFieldSpec {
    QString storageKey;
    QString label;
    QString hint;
    QString icon;
    bool isPassword = false;
};

struct CardExtra {
    enum class Kind {
        textField,
        ovhEndpointList,
        awsRegionList,
        flyHint,
        railwayHint,
        ovhHint,
        gcpSignIn,
        azureSignIn
    };
    Kind kind;
    TextFieldSpec field{};
};

struct ProviderCardSpec {
    QString providerId;
    QString title;
    QString description;
    QString hint;
    // The file under assets/images/providers/.
    QString logoFile;
    // The provider's own brand colour: the logo tile's tint.
    QColor brand;
    QList<CardExtra> extras;

    // The storage key the main field saves to: the provider's first.
    QString mainKey() const;
};

// The fourteen cards in the tab's order.
const QList<ProviderCardSpec>& providerCards();

} // namespace ConfigTables
