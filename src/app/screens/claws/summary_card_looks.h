#pragma once

#include <optional>
#include <vector>

#include <QColor>
#include <QString>

#include "models/ai_model_config.h"
#include "models/claw.h"
#include "models/cloud_storage_config.h"

class AppLocalizations;

// What the two summary cards above the instance list show, decided from the settings alone.
struct SummaryCardLook {
    QColor gradientStart;
    QColor gradientEnd;
    QColor border;
    QColor iconColor;
    QColor iconBox;
    QString icon;
    QString title;
    QString status;
    QColor statusColor;
    QString statusIcon; // empty when the status line has none
};

SummaryCardLook aiSummaryLook(const AIConfigState& state, const AppLocalizations& l10n);
SummaryCardLook storageSummaryLook(const CloudStorageState& state, const AppLocalizations& l10n);

// The instance the storage screen opens for: the first running one of a loaded list.
std::optional<Claw> storageTarget(const std::vector<Claw>* claws);
