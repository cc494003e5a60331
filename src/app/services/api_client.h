#pragma once

#include <chrono>
#include <exception>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include "core/json.h"
#include "services/http_request.h"

// A failed backend request. statusCode and body are set when the server answered.
class ApiError final : public std::exception {
public:
    ApiError(QString message, std::optional<int> statusCode = std::nullopt, std::optional<Json> body = std::nullopt);

    const QString& message() const { return m_message; }
    const std::optional<int>& statusCode() const { return m_statusCode; }
    // The reply body, decoded as JSON when it was JSON, else held as a JSON string.
    const std::optional<Json>& body() const { return m_body; }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    QString m_message;
    std::optional<int> m_statusCode;
    std::optional<Json> m_body;
    QByteArray m_what;
};

// The deployment request; field order is the wire order.
struct DeployTestClawArgs {
    QString name;
    QString provider;
    QString planId;
    QString location;
    double priceMonthly = 0;
    QStringList appTypes;
    QString deploymentMethod;
    std::optional<StringMap> providerToken;
    std::optional<QString> storageConfigId;
};

// The only client of the backend service. Every operation catches its own failure, prints one
// console line and returns its failure value; deployTestClaw alone re-throws (as ApiError).
class ApiClient final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ApiClient)
public:
    struct Options {
        QString baseUrl;
        std::chrono::milliseconds connectTimeout{std::chrono::seconds(60)};
        std::chrono::milliseconds receiveTimeout{std::chrono::seconds(300)};
        // A longer reply body fails the request.
        qint64 maxReplyBytes = ReplySizeLimit::defaultMaxBytes;
        // Times both time-outs of each request; timer-backed when empty.
        TickerFactory tickers = {};
    };
    // The backend at the build-time backendBaseUrl.
    explicit ApiClient(QObject* parent = nullptr);
    explicit ApiClient(Options options, QObject* parent = nullptr);
    ~ApiClient() override;

    // The bearer token, read as each request starts.
    std::optional<QString> authToken;

    const Options& options() const { return m_options; }

    QCoro::Task<std::vector<Json>> getClaws();
    // As getClaws, but a failure is printed and then raised rather than an empty list, so a list
    // that failed to load is not taken for a user without instances.
    QCoro::Task<std::vector<Json>> listClaws();
    QCoro::Task<Json> deployTestClaw(DeployTestClawArgs args);
    QCoro::Task<bool> deleteClaw(QString clawId);
    QCoro::Task<bool> forceDeleteClaw(QString clawId);
    QCoro::Task<bool> stopClaw(QString clawId);
    QCoro::Task<bool> startClaw(QString clawId);
    QCoro::Task<std::optional<Json>> getProvisionProgress(QString clawId);
    QCoro::Task<bool> appendProvisionLogs(QString clawId, std::vector<Json> logEntries);
    QCoro::Task<bool> updateClawAgentConfig(QString clawId, std::optional<StringMap> envVars = std::nullopt,
                                            std::optional<QString> model = std::nullopt);
    QCoro::Task<std::optional<Json>> mountClawStorage(QString clawId, QString storageConfigId);
    QCoro::Task<bool> unmountClawStorage(QString clawId);
    QCoro::Task<std::optional<Json>> getClawMountStatus(QString clawId);
    QCoro::Task<std::optional<std::vector<Json>>> getProviderConfigs();
    QCoro::Task<bool> upsertProviderConfig(QString provider, StringMap tokens);
    QCoro::Task<bool> deleteProviderConfig(QString provider);
    QCoro::Task<std::optional<Json>> upsertCloudStorageConfig(QString name, QString type, Json config, bool isEnabled,
                                                              bool autoSync, std::optional<QString> id);
    QCoro::Task<bool> deleteCloudStorageConfig(QString id);
    QCoro::Task<std::optional<Json>> triggerCloudSync(QString clawId, QString storageConfigId);
    QCoro::Task<std::vector<Json>> getCloudSyncStatus(std::optional<QString> backupId = std::nullopt);

private:
    // Runs the request and error interceptors around one request: the token is read here, and every
    // failure of the request itself prints its "API Error: " line before it is passed on.
    QCoro::Task<HttpReply> send(QByteArray verb, QString path, std::optional<Json> body = std::nullopt,
                                QString query = {});
    // A request whose 2xx status is all that counts; prints failurePrefix and the failure otherwise.
    QCoro::Task<bool> succeeds(QByteArray verb, QString path, std::optional<Json> body, QString failurePrefix);
    // A request whose result is the reply's data object or the reply itself.
    QCoro::Task<std::optional<Json>> fetchDataObject(QByteArray verb, QString path, std::optional<Json> body,
                                                     QString failurePrefix);

    Options m_options;
    QNetworkAccessManager m_http;
    // Set while the client is destroyed: requests still in flight fail, no new ones start.
    bool m_closing = false;
};
