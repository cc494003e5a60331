#include "services/api_client.h"

#include "brimlet/build_settings.h"

ApiError::ApiError(QString message, std::optional<int> statusCode, std::optional<Json> body)
    : m_message(std::move(message)), m_statusCode(statusCode), m_body(std::move(body)), m_what(m_message.toUtf8()) {}

ApiClient::ApiClient(QObject* parent) : ApiClient(Options{QString::fromUtf8(BuildSettings::backendBaseUrl)}, parent) {}

ApiClient::ApiClient(Options options, QObject* parent) : QObject(parent), m_options(std::move(options)) {}

ApiClient::~ApiClient() = default;
