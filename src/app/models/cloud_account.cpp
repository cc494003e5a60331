/*
 * Builds Azure subscriptions and Google Cloud projects from JSON items without ever failing: every
 * member goes through one helper that returns an empty text for a non-object item or a non-text
 * member.
 */
#include "models/cloud_account.h"

namespace {

QString textMember(const Json& json, const char* key) {
    if (!json.is_object())
        return {};
    const auto it = json.find(key);
    if (it == json.end() || !it->is_string())
        return {};
    return JsonUtil::qstr(it->get<std::string>());
}

} // namespace

AzureSubscription AzureSubscription::fromJson(const Json& json) {
    return AzureSubscription{textMember(json, "subscriptionId"), textMember(json, "displayName"),
                             textMember(json, "tenantId")};
}

GcpProject GcpProject::fromJson(const Json& json) {
    return GcpProject{textMember(json, "projectId"), textMember(json, "name")};
}
