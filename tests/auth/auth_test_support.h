#pragma once

#include <optional>

#include <QByteArray>
#include <QDateTime>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringList>
#include <QTcpServer>
#include <QUuid>

#include <qcoro/qcoronetworkreply.h>

#include "core/json.h"
#include "platform/firebase_auth_rest.h"
#include "platform/firebase_core.h"
#include "support/console_capture.h"
#include "support/memory_secure_store.h"
#include "support/task_wait.h"

// Helpers for the tests against the Firebase Auth emulator of the "peer-firebase" fixture.
namespace AuthTest {

// Recognisable in any console line that would leak it.
inline const QString apiKey = QStringLiteral("AIzaTestKey-3c7f9e1b");

inline QString emulatorHost() {
    return qEnvironmentVariable("FIREBASE_AUTH_EMULATOR_HOST");
}
inline QString projectId() {
    return qEnvironmentVariable("FIREBASE_EMULATOR_PROJECT_ID", QStringLiteral("demo-test"));
}

// A loopback port nobody listens on.
inline QString closedHost() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("127.0.0.1:%1").arg(port);
}

inline FirebaseAuthRestOptions restOptions(const QString& host = emulatorHost()) {
    FirebaseAuthRestOptions options;
    options.apiKey = apiKey;
    options.projectId = projectId();
    options.emulatorHost = host;
    return options;
}

inline FirebaseAppOptions appOptions(const QString& host = emulatorHost()) {
    FirebaseAppOptions options = FirebaseAppOptions::fromBuildSettings();
    options.apiKey = apiKey;
    options.projectId = projectId();
    options.authEmulatorHost = host;
    return options;
}

inline QByteArray base64Url(const QByteArray& bytes) {
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// A Google ID token as the emulator takes it: unsigned, with the claims it reads.
inline QString unsignedGoogleIdToken(const QString& subject, const QString& email) {
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    Json payload = Json::object();
    payload["iss"] = "https://accounts.google.com";
    payload["aud"] = "brimlet-test.apps.googleusercontent.com";
    payload["sub"] = JsonUtil::str(subject);
    payload["email"] = JsonUtil::str(email);
    payload["email_verified"] = true;
    payload["name"] = "Test Pilot";
    payload["iat"] = now;
    payload["exp"] = now + 3600;
    return QString::fromLatin1(base64Url(R"({"alg":"none","typ":"JWT"})") + '.' +
                               base64Url(JsonUtil::dump(payload).toUtf8()) + '.');
}

inline QString uniqueSubject() {
    return QUuid::createUuid().toString(QUuid::Id128);
}

// The claims of a JWT, or null.
inline Json jwtClaims(const QString& token) {
    const QStringList parts = token.split(QLatin1Char('.'));
    if (parts.size() < 2)
        return Json();
    const auto decoded = QByteArray::fromBase64Encoding(parts.at(1).toLatin1(),
                                                        QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    if (!decoded)
        return Json();
    return JsonUtil::parse(*decoded).value_or(Json());
}

inline QCoro::Task<int> postJson(QString url, Json body) {
    QNetworkAccessManager network;
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    QNetworkReply* reply = network.post(request, JsonUtil::dump(body).toUtf8());
    co_await reply;
    co_return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// Deletes one account at the emulator. Only the test's own: the emulator is shared by tests that
// run side by side.
inline bool deleteAccount(const QString& idToken) {
    Json body = Json::object();
    body["idToken"] = JsonUtil::str(idToken);
    const QString url = QStringLiteral("http://%1/identitytoolkit.googleapis.com/v1/accounts:delete?key=%2")
                            .arg(emulatorHost(), apiKey);
    return TaskWait::waitFor(postJson(url, body)) == 200;
}

// The tokens of the session item kept in the store under key, to check that none is printed.
inline QStringList sessionSecrets(const MemorySecureStore& store, const QString& key) {
    QStringList secrets;
    const std::optional<QString> item = store.value(key);
    if (!item)
        return secrets;
    const Json json = JsonUtil::parse(item->toUtf8()).value_or(Json());
    for (const char* field : {"idToken", "refreshToken"}) {
        if (json.is_object() && json.contains(field) && json[field].is_string() &&
            !json[field].get<std::string>().empty())
            secrets.append(JsonUtil::qstr(json[field].get<std::string>()));
    }
    return secrets;
}

// The first secret that occurs in a captured line, or nothing.
inline std::optional<QString> leakedSecret(const ConsoleCapture& console, const QStringList& secrets) {
    for (const QString& secret : secrets) {
        if (!secret.isEmpty() && console.contains(secret))
            return secret.left(12) + QStringLiteral("...");
    }
    return std::nullopt;
}

} // namespace AuthTest
