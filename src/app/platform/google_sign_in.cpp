/*
 * Runs the interactive sign-in: it shows the authorisation page through a process-wide function
 * slot, exchanges the returned code for tokens, and reads the e-mail from the ID token. The page
 * function lives in a function-local static, so setAuthPage works before any GoogleSignIn exists.
 * Each showAuthPage copies the function before using it.
 */
#include "platform/google_sign_in.h"

#include <stdexcept>

#include <QApplication>

#include "core/json.h"

namespace {

GoogleAuthPage& authPageSlot() {
    static GoogleAuthPage page;
    return page;
}

// Unlike GoogleOAuth's reader, this one throws nothing: a value that is not a string just gives
// nothing.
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
    auto page = showAuthPage(parent, GoogleAuthRequest{m_options.authOrigin, std::move(scopes)});
    const std::optional<QString> code = co_await page;
    if (!code)
        co_return std::nullopt;
    auto exchange = GoogleOAuth::exchangeCode(tokenOrigin, *code);
    const GoogleTokens tokens = co_await exchange;
    // The e-mail starts empty and is filled only from an ID token, so an access token alone leaves
    // it empty.
    GoogleAccount account{QString(), tokens.accessToken, tokens.idToken};
    if (account.idToken)
        account.email = emailFromIdToken(*account.idToken);
    co_return account;
}

void GoogleSignIn::setAuthPage(GoogleAuthPage page) {
    authPageSlot() = std::move(page);
}

QCoro::Task<std::optional<QString>> GoogleSignIn::showAuthPage(QWidget* parent, GoogleAuthRequest request) {
    // A copy, so the page shown stays whole should another be set meanwhile.
    const GoogleAuthPage page = authPageSlot();
    if (!page)
        throw std::runtime_error("Google sign-in has no page to show: none was set at start-up");
    auto shown = page(parent, std::move(request));
    co_return co_await shown;
}

QString GoogleSignIn::emailFromIdToken(const QString& idToken) {
    // A JWT is header.payload.signature and only the second part is decoded; "a.b" is enough to
    // try, while "abc" gives empty.
    const QStringList parts = idToken.split(QLatin1Char('.'));
    if (parts.size() < 2)
        return {};
    // JWT segments are base64url without padding; a segment with invalid characters makes decoding
    // fail and the result empty.
    const auto decoded = QByteArray::fromBase64Encoding(parts.at(1).toLatin1(),
                                                        QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    if (!decoded)
        return {};
    const std::optional<Json> payload = JsonUtil::parse(*decoded);
    if (!payload || !payload->is_object())
        return {};
    return optionalText(*payload, "email").value_or(QString());
}
