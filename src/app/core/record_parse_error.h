#pragma once

#include <exception>

#include <QByteArray>
#include <QString>

// A record read from the wire or from storage that has a missing or wrongly typed value.
// The message names the key, never the value (values may be secrets).
class RecordParseError : public std::exception {
public:
    explicit RecordParseError(QString message)
        : m_message(std::move(message))
        , m_what(m_message.toUtf8()) {}

    const QString& message() const { return m_message; }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    QString m_message;
    QByteArray m_what;
};
