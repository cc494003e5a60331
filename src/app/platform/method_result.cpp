/*
 * Builds each kind of MethodResult through its factory, filling only the fields that kind uses,
 * and renders one console line for each kind.
 */
#include "platform/method_result.h"

MethodResult MethodResult::success(Json value) {
    MethodResult result(Kind::success);
    result.m_value = std::move(value);
    return result;
}

MethodResult MethodResult::error(QString code, QString message, std::optional<Json> details) {
    MethodResult result(Kind::error);
    result.m_code = std::move(code);
    result.m_message = std::move(message);
    result.m_details = std::move(details);
    return result;
}

MethodResult MethodResult::notImplemented() {
    return MethodResult(Kind::notImplemented);
}

MethodResult MethodResult::missingPlugin(const QString& channel, const QString& method) {
    MethodResult result(Kind::missingPlugin);
    // Method "read" on channel "store" gives "No implementation found for method read on channel
    // store".
    result.m_message = QStringLiteral("No implementation found for method %1 on channel %2").arg(method, channel);
    return result;
}

QString MethodResult::description() const {
    switch (m_kind) {
    case Kind::success:
        return QStringLiteral("success");
    case Kind::error:
        // Details are appended as JSON text in parentheses after "CODE: message".
        if (m_details)
            return m_code + QStringLiteral(": ") + m_message + QStringLiteral(" (") + JsonUtil::dump(*m_details) +
                   QLatin1Char(')');
        return m_code + QStringLiteral(": ") + m_message;
    case Kind::notImplemented:
        return QStringLiteral("Method not implemented");
    case Kind::missingPlugin:
        return m_message;
    }
    // Reached only for a Kind value outside the four enumerators.
    return {};
}
