#pragma once

#include <optional>

#include <QColor>
#include <QList>
#include <QString>

#include "models/claw.h"
#include "models/provision_progress.h"

class AppLocalizations;

// The parts of an instance card that are decided from data alone: the provider's brand, the
// address rows, the provisioning texts and the log items.
namespace ClawCardLogic {

// The brand colour and logo file of a cloud provider; unknown ids get the default pair.
QColor providerColor(const QString& providerId);
// The logo's path under the application's assets ("assets/images/providers/hetzner.svg").
QString providerLogoAsset(const QString& providerId);

// True while the card shows the provisioning body instead of the details.
bool isProvisioning(const Claw& claw, const std::optional<ProvisionProgress>& progress);

// One address row of the card: the text it shows and copies, the address it opens.
struct AddressRow {
    QString label; // empty for the single unlabelled row
    QString text;
    QString url;
    bool highlighted = false;

    friend bool operator==(const AddressRow&, const AddressRow&) = default;
};

// The rows for an instance with an address; empty without one.
QList<AddressRow> addressRows(const Claw& claw, const QString& domain);

// The address with the gateway token as its "token" query value; unchanged without a token.
QString withGatewayToken(const QString& url, const std::optional<QString>& token);

// "59 sec", "1 min 0 sec": whole minutes and seconds of the elapsed time, no hour form.
QString formatDuration(qint64 elapsedMs, const AppLocalizations& l10n);

// The mark in front of a log entry, by its level.
QString levelMark(const QString& level);

// One line of the deploy log as the preview and the sheet show it.
struct LogItem {
    QString mark; // empty for a raw line
    QString text;

    friend bool operator==(const LogItem&, const LogItem&) = default;
};

// The entries when there are any, else the non-empty trimmed lines of the log text.
QList<LogItem> logItems(const ProvisionProgress& progress);

} // namespace ClawCardLogic
