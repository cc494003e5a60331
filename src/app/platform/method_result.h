#pragma once

#include <optional>

#include <QString>

#include "core/json.h"

// The answer to one method call: a value, an error the callee reports, that the callee does not
// implement the method, or that nothing handles the channel at all.
class MethodResult final {
public:
    enum class Kind { success, error, notImplemented, missingPlugin };

    // A success without a value.
    MethodResult() = default;

    static MethodResult success(Json value = nullptr);
    static MethodResult error(QString code, QString message, std::optional<Json> details = std::nullopt);
    static MethodResult notImplemented();
    static MethodResult missingPlugin(const QString& channel, const QString& method);

    Kind kind() const { return m_kind; }
    bool isSuccess() const { return m_kind == Kind::success; }
    const Json& value() const { return m_value; }

    const QString& errorCode() const { return m_code; }
    const QString& errorMessage() const { return m_message; }
    const std::optional<Json>& errorDetails() const { return m_details; }

    // One line for the console: "CODE: message" for an error, a short text for the others.
    QString description() const;

private:
    explicit MethodResult(Kind kind)
        : m_kind(kind) {}

    Kind m_kind = Kind::success;
    Json m_value;
    QString m_code;
    QString m_message;
    std::optional<Json> m_details;
};
