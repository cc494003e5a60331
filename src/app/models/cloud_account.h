#pragma once

#include <QString>

#include "core/json.h"

// One Azure subscription of the Resource Manager's list; a member the item lacks is empty.
struct AzureSubscription {
    QString subscriptionId;
    QString displayName;
    QString tenantId;

    // An item that is not an object, or a member that is not text, reads as empty.
    static AzureSubscription fromJson(const Json& json);

    friend bool operator==(const AzureSubscription&, const AzureSubscription&) = default;
};

// What an Azure sign-in fills in.
struct AzureCredentials {
    QString subscriptionId;
    QString tenantId;

    friend bool operator==(const AzureCredentials&, const AzureCredentials&) = default;
};

// One Google Cloud project of the Cloud Resource Manager's list; a member the item lacks is empty.
struct GcpProject {
    QString projectId;
    QString name;

    static GcpProject fromJson(const Json& json);

    friend bool operator==(const GcpProject&, const GcpProject&) = default;
};
