#include "platform/google_sign_in.h"

#include <QApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <qcoro/qcoronetworkreply.h>

#include "core/form_encoding.h"
#include "core/json.h"
#include "widgets/google_auth_dialog.h"

namespace {

std::optional<QString> optionalText(const Json& reply, const char* key) {
    const auto it = reply.find(key);
    if (it == reply.end() || !it->is_string())
        return std::nullopt;
    return JsonUtil::qstr(it->get<std::string>());
}

} // namespace

GoogleSignIn::GoogleSignIn(QWidget* dialogParent, GoogleSignInOptions options, QObject* parent)
    : QObject(parent)
    , m_dialogParent(dialogParent)
    , m_options(std::move(options)) {}

QCoro::Task<std::optional<GoogleAccount>> GoogleSignIn::signIn(QStringList scopes) {
    // Nothing of this object is touched after the dialog: it may be gone by then.
    const QString tokenOrigin = m_options.tokenOrigin;
    QWidget* parent = m_dialogParent ? m_dialogParent.data() : QApplication::activeWindow();
    GoogleAuthDialog::Options dialogOptions;
    dialogOptions.authOrigin = m_options.authOrigin;
    dialogOptions.extraScopes = std::move(scopes);
    const std::optional<QString> code = co_await GoogleAuthDialog::show(parent, dialogOptions);
    if (!code)
        co_return std::nullopt;
    co_return co_await exchangeCode(tokenOrigin, *code);
}

// A client of its own per exchange, so nothing the request needs can go away while it runs.
QCoro::Task<GoogleAccount> GoogleSignIn::exchangeCode(QString origin, QString code) {
    while (origin.endsWith(QLatin1Char('/')))
        origin.chop(1);
    QNetworkRequest request(QUrl(origin + QStringLiteral("/token")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    const QByteArray body = formEncode({
        {QStringLiteral("code"), code},
        {QStringLiteral("client_id"), GoogleAuthDialog::clientId()},
        {QStringLiteral("redirect_uri"), GoogleAuthDialog::redirectUri()},
        {QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
    });
    // The manager owns the reply and deletes it at the end.
    QNetworkAccessManager network;
    QNetworkReply* reply = network.post(request, body);
    co_await reply;

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const std::optional<Json> json = JsonUtil::parse(reply->readAll());
    if (reply->error() != QNetworkReply::NoError || status < 200 || status >= 300) {
        QString reason = reply->errorString();
        if (json && json->is_object()) {
            const auto error = optionalText(*json, "error");
            const auto description = optionalText(*json, "error_description");
            if (error)
                reason = description ? *error + QStringLiteral(": ") + *description : *error;
        }
        throw GoogleSignInError(
            QStringLiteral("Token exchange failed (HTTP %1): %2").arg(status).arg(reason).toStdString());
    }
    if (!json || !json->is_object())
        throw GoogleSignInError("Token exchange failed: the reply is not a JSON object");

    GoogleAccount account;
    account.accessToken = optionalText(*json, "access_token");
    account.idToken = optionalText(*json, "id_token");
    if (account.idToken)
        account.email = emailFromIdToken(*account.idToken);
    co_return account;
}

QString GoogleSignIn::emailFromIdToken(const QString& idToken) {
    const QStringList parts = idToken.split(QLatin1Char('.'));
    if (parts.size() < 2)
        return {};
    const auto decoded = QByteArray::fromBase64Encoding(parts.at(1).toLatin1(),
                                                        QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    if (!decoded)
        return {};
    const std::optional<Json> payload = JsonUtil::parse(*decoded);
    if (!payload || !payload->is_object())
        return {};
    return optionalText(*payload, "email").value_or(QString());
}
