#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "core/json.h"
#include "services/azure_auth_service.h"
#include "services/gcp_auth_service.h"
#include "support/fake_backend.h"

// Local servers standing in for the Microsoft identity platform, Azure Resource Manager and the Google
// Cloud Resource Manager, each a FakeBackend on loopback with the routes those services answer.
namespace CloudStandIns {

inline const QString azureAuthorizePath = QStringLiteral("/common/oauth2/v2.0/authorize");
inline const QString azureTokenPath = QStringLiteral("/common/oauth2/v2.0/token");
inline const QString azureRedirectPath = QStringLiteral("/common/oauth2/nativeclient");
inline const QString subscriptionsPath = QStringLiteral("/subscriptions");
inline const QString projectsPath = QStringLiteral("/v1/projects");
inline const QString googleAuthPath = QStringLiteral("/o/oauth2/v2/auth");

// An unsigned JWT-shaped token whose payload is the given text, base64url without padding.
inline QString idToken(const QByteArray& payload) {
    const QByteArray encoded = payload.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    return QStringLiteral("eyJhbGciOiJub25lIn0.") + QString::fromLatin1(encoded) + QStringLiteral(".sig");
}

// An HTML page whose script runs as soon as it loads.
inline FakeReply page(const QString& script) {
    return FakeReply{200, "text/html",
                     QStringLiteral("<html><body>Sign in<script>%1</script></body></html>").arg(script).toUtf8()};
}

// A page that sends the browser to address at once.
inline FakeReply redirectingPage(const QString& address) {
    return page(QStringLiteral("location.replace(%1);").arg(JsonUtil::dump(Json(address.toStdString()))));
}

inline FakeReply tokenReply(const QString& accessToken, const std::optional<QString>& idToken = std::nullopt) {
    Json body = {{"token_type", "Bearer"}, {"access_token", accessToken.toStdString()}};
    if (idToken)
        body["id_token"] = idToken->toStdString();
    return FakeReply::json(QByteArray::fromStdString(body.dump()));
}

// {"value": [...]} with one item per (id, name, tenant); an empty tenant leaves the member out.
inline QByteArray subscriptions(const QList<QStringList>& items) {
    Json value = Json::array();
    for (const QStringList& item : items) {
        Json entry = {{"subscriptionId", item.value(0).toStdString()}, {"displayName", item.value(1).toStdString()}};
        if (!item.value(2).isEmpty())
            entry["tenantId"] = item.value(2).toStdString();
        value.push_back(entry);
    }
    return QByteArray::fromStdString(Json{{"value", value}}.dump());
}

// {"projects": [...]} with one item per (id, name).
inline QByteArray projects(const QList<QStringList>& items) {
    Json list = Json::array();
    for (const QStringList& item : items)
        list.push_back({{"projectId", item.value(0).toStdString()},
                        {"name", item.value(1).toStdString()},
                        {"lifecycleState", "ACTIVE"}});
    return QByteArray::fromStdString(Json{{"projects", list}}.dump());
}

// One server for the identity platform and the Resource Manager alike; their paths do not overlap.
inline AzureAuthService::Options azureOptions(const FakeBackend& server) {
    AzureAuthService::Options options;
    options.loginOrigin = server.baseUrl();
    options.resourceManagerOrigin = server.baseUrl();
    options.clientId = QStringLiteral("test-client-id");
    return options;
}

inline GcpAuthService::Options gcpOptions(const FakeBackend& server) {
    GcpAuthService::Options options;
    options.resourceManagerOrigin = server.baseUrl();
    return options;
}

// The form fields of a body, names and values in their order.
inline QList<QPair<QString, QString>> formFields(const QByteArray& body) {
    QList<QPair<QString, QString>> fields;
    for (const QByteArray& pair : body.split('&')) {
        const qsizetype eq = pair.indexOf('=');
        QByteArray value = pair.mid(eq + 1);
        value.replace('+', ' ');
        fields.append({QUrl::fromPercentEncoding(pair.left(eq)), QUrl::fromPercentEncoding(value)});
    }
    return fields;
}

} // namespace CloudStandIns
