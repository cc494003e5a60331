/*
 * Provides Firebase Authentication over REST. The Identity Toolkit handles sign-up, Google sign-in
 * and linking, and the Secure Token service refreshes ID tokens. Every request goes through post,
 * which turns transport failures, oversized replies, HTTP errors and service messages into
 * FirebaseAuthException codes. The session (user plus tokens) is held in m_session and copied to
 * the secure store under a key per project and access group. replaceSession writes the store
 * before it swaps the session and emits authStateChanged. m_generation is raised on each session
 * change, and operations compare it with the value they captured, so a late result never
 * overwrites a newer sign-in or sign-out.
 */
#include "platform/firebase_auth_rest.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>

#include <qcoro/qcoronetworkreply.h>

#include "core/console.h"
#include "core/form_encoding.h"
#include "core/reply_size_limit.h"

namespace {

const QString kGoogleProviderId = QStringLiteral("google.com");
constexpr auto kJsonContentType = "application/json";
constexpr auto kFormContentType = "application/x-www-form-urlencoded";

// One row of the lookup table: the service's code, the short code the application reads, and the
// message it shows.
struct ServerCode {
    const char* server;
    const char* code;
    const char* message;
};

// The service's error codes the application tells apart, with the SDKs' short codes and texts.
constexpr ServerCode kServerCodes[] = {
    {"FEDERATED_USER_ID_ALREADY_LINKED", "credential-already-in-use",
     "This credential is already associated with a different user account."},
    {"CREDENTIAL_ALREADY_IN_USE", "credential-already-in-use",
     "This credential is already associated with a different user account."},
    {"PROVIDER_ALREADY_LINKED", "provider-already-linked",
     "User can only be linked to one identity for the given provider."},
    {"TOKEN_EXPIRED", "user-token-expired", "The user's credential is no longer valid. The user must sign in again."},
    {"USER_NOT_FOUND", "user-not-found",
     "There is no user record corresponding to this identifier. The user may have been deleted."},
    {"INVALID_REFRESH_TOKEN", "invalid-user-token",
     "This user's credential isn't valid for this project. The user must sign in again."},
    {"INVALID_ID_TOKEN", "invalid-user-token",
     "This user's credential isn't valid for this project. The user must sign in again."},
    {"USER_DISABLED", "user-disabled", "The user account has been disabled by an administrator."},
    {"INVALID_IDP_RESPONSE", "invalid-credential", "The supplied auth credential is malformed or has expired."},
    {"EMAIL_EXISTS", "email-already-in-use", "The email address is already in use by another account."},
    {"OPERATION_NOT_ALLOWED", "operation-not-allowed", "This sign-in method is not enabled for the project."},
    {"TOO_MANY_ATTEMPTS_TRY_LATER", "too-many-requests",
     "Requests from this device are blocked for a while after unusual activity. Try again later."},
};

// Maps a service message to an exception in four steps. First, text about the API key. Second, a
// code listed in kServerCodes. Third, any other all-capitals code, turned into a lower-case short
// code. Last, internal-error carrying at most a leading code word.
FirebaseAuthException serviceError(const QString& serverMessage) {
    if (serverMessage.startsWith(QLatin1String("API key not valid")) ||
        serverMessage.contains(QLatin1String("missing a valid API key")))
        return {QStringLiteral("invalid-api-key"), QStringLiteral("The API key is not valid for this project.")};
    // "CODE" or "CODE : detail"
    const QString serverCode = serverMessage.section(QStringLiteral(" : "), 0, 0).trimmed();
    for (const ServerCode& entry : kServerCodes) {
        if (serverCode == QLatin1String(entry.server))
            return {QString::fromUtf8(entry.code), QString::fromUtf8(entry.message)};
    }
    // The detail after the code is left out: some of it quotes the request back.
    static const QRegularExpression codeShape(QStringLiteral("^[A-Z][A-Z0-9_]*$"));
    if (codeShape.match(serverCode).hasMatch())
        return {serverCode.toLower().replace(QLatin1Char('_'), QLatin1Char('-')), serverCode};
    // Free text: only a leading code word, if any, is kept ("INTERNAL <text>" gives "INTERNAL").
    static const QRegularExpression leadingCode(QStringLiteral("^[A-Z][A-Z0-9_]*(?=\\s|:|$)"));
    // Lower-case or otherwise free text with no leading code word ends up with the fixed
    // internal-error message.
    const QRegularExpressionMatch word = leadingCode.match(serverMessage.trimmed());
    return {QStringLiteral("internal-error"),
            word.hasMatch() ? word.captured(0) : QStringLiteral("An internal error has occurred.")};
}

FirebaseAuthException networkError() {
    return {
        QStringLiteral("network-request-failed"),
        QStringLiteral("A network error (such as timeout, interrupted connection or unreachable host) has occurred.")};
}

FirebaseAuthException noCurrentUser() {
    return {QStringLiteral("no-current-user"), QStringLiteral("No user currently signed in.")};
}

FirebaseAuthException keychainError(const QString& reason) {
    return {QStringLiteral("keychain-error"),
            QStringLiteral("An error occurred when accessing the keychain: ") + reason};
}

FirebaseAuthException shutDown() {
    return {QStringLiteral("app-deleted"), QStringLiteral("Firebase Authentication was shut down.")};
}

FirebaseAuthException malformedReply() {
    return {QStringLiteral("internal-error"), QStringLiteral("The service's reply lacks the expected fields.")};
}

// Codes after which the session can never give a token again; the SDKs sign out on them.
bool rejectsSession(const QString& code) {
    return code == QLatin1String("user-token-expired") || code == QLatin1String("user-not-found") ||
           code == QLatin1String("user-disabled") || code == QLatin1String("invalid-user-token");
}

QString trimmedOrigin(QString origin) {
    // Trailing slashes are removed, so appending "/v1/" never produces a double slash.
    while (origin.endsWith(QLatin1Char('/')))
        origin.chop(1);
    return origin;
}

std::optional<QString> text(const Json& object, const char* key) {
    const auto it = object.find(key);
    // A missing key and a value that is not a string are treated the same way, so a number in a
    // text field counts as absent.
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return JsonUtil::qstr(it->get<std::string>());
}

// Milliseconds or seconds as the service writes them: a number or its decimal text.
std::optional<qint64> integer(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end())
        return std::nullopt;
    if (it->is_number_integer())
        return it->get<qint64>();
    if (it->is_string()) {
        bool ok = false;
        // Text such as "3600" parses. Text that is not a whole number gives nullopt, and so does a
        // JSON number with a fraction, because it fails is_number_integer.
        const qint64 value = JsonUtil::qstr(it->get<std::string>()).toLongLong(&ok);
        if (ok)
            return value;
    }
    return std::nullopt;
}

FirebaseUser userFromAccount(const Json& account) {
    FirebaseUser user;
    // A missing localId leaves uid empty, and lookUp then rejects the account as a malformed
    // reply.
    user.uid = text(account, "localId").value_or(QString());
    user.email = text(account, "email");
    user.phoneNumber = text(account, "phoneNumber");
    user.displayName = text(account, "displayName");
    user.photoUrl = text(account, "photoUrl");
    if (const auto created = integer(account, "createdAt"))
        user.creationTime = QDateTime::fromMSecsSinceEpoch(*created, Qt::UTC);
    if (const auto providers = account.find("providerUserInfo"); providers != account.end() && providers->is_array()) {
        for (const Json& provider : *providers) {
            // Entries that are not objects, or that have no providerId text, are skipped without
            // an error.
            if (const auto id = provider.is_object() ? text(provider, "providerId") : std::nullopt)
                user.providerIds.append(*id);
        }
    }
    // An account counts as anonymous only if it has no linked provider and is not an e-mail
    // account with a password. An account with an e-mail address and a passwordHash but no
    // providers is therefore not anonymous.
    const bool hasPassword = user.email && account.contains("passwordHash");
    user.isAnonymous = user.providerIds.isEmpty() && !hasPassword;
    return user;
}

} // namespace

FirebaseAuthRest::FirebaseAuthRest(FirebaseAuthRestOptions options, SecureStore* store, QObject* parent)
    : FirebaseAuth(parent)
    , m_options(std::move(options))
    , m_store(store) {}

QString FirebaseAuthRest::sessionKey(const QString& projectId, const std::optional<QString>& group) {
    // Example: project "demo" with no group gives "firebase_auth_user:demo:[DEFAULT]". Each
    // project and access group therefore keeps its own stored item.
    return QStringLiteral("firebase_auth_user:%1:%2").arg(projectId, group.value_or(QStringLiteral("[DEFAULT]")));
}

std::optional<FirebaseUser> FirebaseAuthRest::currentUser() const {
    if (!m_session)
        return std::nullopt;
    return m_session->user;
}

// ---- requests

QUrl FirebaseAuthRest::identityToolkitUrl(const QString& method) const {
    // A configured emulator host takes precedence over the origin. Requests then go over plain
    // http, with the service's host name as the first path segment.
    const QString base = m_options.emulatorHost.isEmpty()
                             ? trimmedOrigin(m_options.identityToolkitOrigin)
                             : QStringLiteral("http://") + m_options.emulatorHost + "/identitytoolkit.googleapis.com";
    QUrl url(base + QStringLiteral("/v1/") + method);
    // The API key is percent-encoded, so characters such as '&' or '+' in it cannot break up the
    // query.
    url.setQuery(QStringLiteral("key=") + QString::fromLatin1(QUrl::toPercentEncoding(m_options.apiKey)));
    return url;
}

QUrl FirebaseAuthRest::secureTokenUrl() const {
    const QString base = m_options.emulatorHost.isEmpty()
                             ? trimmedOrigin(m_options.secureTokenOrigin)
                             : QStringLiteral("http://") + m_options.emulatorHost + "/securetoken.googleapis.com";
    QUrl url(base + QStringLiteral("/v1/token"));
    url.setQuery(QStringLiteral("key=") + QString::fromLatin1(QUrl::toPercentEncoding(m_options.apiKey)));
    return url;
}

// Messages never carry the URL: its query holds the API key.
QCoro::Task<Json> FirebaseAuthRest::post(QUrl url, QByteArray contentType, QByteArray body) {
    // Checked after the await, because the object may be destroyed while the request is in flight.
    QPointer<FirebaseAuthRest> self(this);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    request.setTransferTimeout(int(m_options.transferTimeout.count()));
    QPointer<QNetworkReply> reply = m_http.post(request, body);
    // The limit object lives for the whole task and is read after the transfer ends, through
    // exceeded().
    const ReplySizeLimit sizeLimit(reply, m_options.maxReplyBytes);
    // The raw reply is awaited directly. Afterwards the QPointer tells whether the reply still
    // exists.
    QNetworkReply* const transfer = reply.data();
    co_await transfer;
    // Throws app-deleted before any member is touched if this object was destroyed during the
    // await.
    if (!self)
        throw shutDown();
    if (!reply)
        throw networkError();
    // deleteLater defers freeing the reply until control returns to the event loop, so it can
    // still be read below.
    reply->deleteLater();

    if (sizeLimit.exceeded())
        throw FirebaseAuthException(QStringLiteral("internal-error"),
                                    QStringLiteral("The service's reply is too large."));
    // A reply cut by a reset or ended by the transfer time-out is a network failure, whatever its body holds.
    const QNetworkReply::NetworkError error = reply->error();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No HTTP status means no answer arrived at all. Qt's error codes below ContentAccessDenied
    // are connection-level and proxy failures. HTTP error statuses have higher codes and still
    // carry a body, which is read next.
    if (!status.isValid() || (error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied))
        throw networkError();
    const std::optional<Json> json = JsonUtil::parse(reply->readAll());
    const int code = status.toInt();
    // For a status outside 200 to 299, the service's error.message is preferred. Otherwise only
    // the status number is reported.
    if (code < 200 || code > 299) {
        if (json && json->is_object()) {
            const auto error = json->find("error");
            if (error != json->end() && error->is_object()) {
                if (const auto message = text(*error, "message"))
                    throw serviceError(*message);
            }
        }
        throw FirebaseAuthException(QStringLiteral("internal-error"),
                                    QStringLiteral("The service answered with HTTP status %1.").arg(code));
    }
    if (!json || !json->is_object())
        throw FirebaseAuthException(QStringLiteral("internal-error"),
                                    QStringLiteral("The service's reply is not JSON."));
    // signInWithIdp with returnIdpCredential reports some failures in a successful reply.
    if (const auto message = text(*json, "errorMessage"))
        throw serviceError(*message);
    co_return *json;
}

QCoro::Task<Json> FirebaseAuthRest::callIdentityToolkit(QString method, Json body) {
    // The JSON body is serialised to UTF-8 bytes for the request.
    const QByteArray bytes = JsonUtil::dump(body).toUtf8();
    auto request = post(identityToolkitUrl(method), kJsonContentType, bytes);
    co_return co_await request;
}

FirebaseAuthRest::TokenReply FirebaseAuthRest::tokenReplyFrom(const Json& reply) {
    TokenReply tokens;
    const auto localId = text(reply, "localId");
    const auto idToken = text(reply, "idToken");
    const auto refreshToken = text(reply, "refreshToken");
    // localId and refreshToken must be non-empty text, and idToken must be present. Any other
    // reply is rejected before a session is built from it.
    if (!localId || localId->isEmpty() || !idToken || !refreshToken || refreshToken->isEmpty())
        throw malformedReply();
    tokens.localId = *localId;
    tokens.idToken = *idToken;
    tokens.refreshToken = *refreshToken;
    // expiresIn is a number of seconds, given as a number or as text, and counted from the moment
    // the reply arrives. If it is absent, one hour is assumed.
    tokens.expiry = QDateTime::currentDateTimeUtc().addSecs(integer(reply, "expiresIn").value_or(3600));
    return tokens;
}

QCoro::Task<FirebaseUser> FirebaseAuthRest::lookUp(QString idToken) {
    Json body = Json::object();
    body["idToken"] = JsonUtil::str(idToken);
    auto lookup = callIdentityToolkit(QStringLiteral("accounts:lookup"), body);
    const Json reply = co_await lookup;
    const auto users = reply.find("users");
    // A reply with no users array, an empty array, or a first entry that is not an object is
    // reported as user-not-found.
    if (users == reply.end() || !users->is_array() || users->empty() || !users->front().is_object())
        throw FirebaseAuthException(QStringLiteral("user-not-found"),
                                    QStringLiteral("There is no user record corresponding to this identifier."));
    // Only the first account in the reply is used.
    FirebaseUser user = userFromAccount(users->front());
    if (user.uid.isEmpty())
        throw malformedReply();
    co_return user;
}

QCoro::Task<FirebaseAuthRest::Session> FirebaseAuthRest::signInWithIdp(GoogleCredential credential,
                                                                       std::optional<QString> idTokenToLink) {
    std::vector<std::pair<QString, QString>> fields;
    if (credential.idToken)
        fields.emplace_back(QStringLiteral("id_token"), *credential.idToken);
    if (credential.accessToken)
        fields.emplace_back(QStringLiteral("access_token"), *credential.accessToken);
    fields.emplace_back(QStringLiteral("providerId"), kGoogleProviderId);

    Json body = Json::object();
    body["postBody"] = formEncode(fields).toStdString();
    body["requestUri"] = "http://localhost";
    body["returnIdpCredential"] = true;
    body["returnSecureToken"] = true;
    // With an ID token, the call links the credential to that token's user instead of signing in a
    // new one.
    if (idTokenToLink)
        body["idToken"] = JsonUtil::str(*idTokenToLink);
    auto signIn = callIdentityToolkit(QStringLiteral("accounts:signInWithIdp"), body);
    const Json reply = co_await signIn;
    // needConfirmation means the provider's e-mail address already belongs to another account, so
    // no session is built.
    if (const auto confirm = reply.find("needConfirmation"); confirm != reply.end() && *confirm == true)
        throw FirebaseAuthException(
            QStringLiteral("account-exists-with-different-credential"),
            QStringLiteral("An account already exists with the same email address but different sign-in credentials."));
    const TokenReply tokens = tokenReplyFrom(reply);

    // The account record is the main source of the profile, and fields it lacks are filled from
    // the sign-in reply. The returned session is not stored here; the caller decides whether to
    // keep it.
    auto account = lookUp(tokens.idToken);
    FirebaseUser user = co_await account;
    // The account may not carry the profile yet that the provider just reported.
    if (!user.email)
        user.email = text(reply, "email");
    if (!user.displayName)
        user.displayName = text(reply, "displayName");
    if (!user.photoUrl)
        user.photoUrl = text(reply, "photoUrl");
    Session session{user, tokens.refreshToken, tokens.idToken, tokens.expiry};
    co_return session;
}

// ---- operations

QCoro::Task<QString> FirebaseAuthRest::getIdToken(bool forceRefresh) {
    if (!m_session)
        throw noCurrentUser();
    // renewAt is the expiry minus tokenRefreshMargin. For example, with a 300-second margin, a
    // token that expires at 12:00:00 is refreshed from 11:55:00 on.
    const QDateTime renewAt =
        m_session->idTokenExpiry.addSecs(-std::chrono::duration_cast<std::chrono::seconds>(tokenRefreshMargin).count());
    if (!forceRefresh && !m_session->idToken.isEmpty() && QDateTime::currentDateTimeUtc() < renewAt)
        co_return m_session->idToken;

    QPointer<FirebaseAuthRest> self(this);
    // Captured so that a refresh that completes after a sign-out or a user switch is not written
    // into the newer session.
    const std::uint64_t generation = m_generation;
    const QByteArray body = formEncode({
        {QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
        {QStringLiteral("refresh_token"), m_session->refreshToken},
    });
    Json reply;
    try {
        auto refresh = post(secureTokenUrl(), kFormContentType, body);
        reply = co_await refresh;
    } catch (const FirebaseAuthException& e) {
        // The session is dropped only when the error says it can never give a token again, only if
        // the object still exists, and only if the session has not changed since. The error is
        // rethrown in every case.
        if (self && rejectsSession(e.code()))
            signOutAfterRejectedToken(generation);
        throw;
    }
    const auto idToken = text(reply, "id_token");
    const auto refreshToken = text(reply, "refresh_token");
    if (!idToken || idToken->isEmpty() || !refreshToken || refreshToken->isEmpty())
        throw malformedReply();
    // The new token is always returned to the caller, but it is stored only when the same session
    // is still current. A refresh does not raise m_generation.
    if (generation == m_generation && m_session) {
        m_session->idToken = *idToken;
        m_session->refreshToken = *refreshToken;
        m_session->idTokenExpiry = QDateTime::currentDateTimeUtc().addSecs(integer(reply, "expires_in").value_or(3600));
        // The write is started but not awaited, so this method's result does not wait for it. A
        // failure is only logged.
        keepSessionQuietly();
    }
    co_return *idToken;
}

QCoro::Task<FirebaseUser> FirebaseAuthRest::signInAnonymously() {
    // An anonymous user who is already signed in is returned as is, and no second account is
    // created.
    if (m_session && m_session->user.isAnonymous)
        co_return m_session->user;
    // Before the sign-up: an account whose session cannot be kept would be an orphan on the service.
    requireUsableStore();
    Json body = Json::object();
    body["returnSecureToken"] = true;
    auto signUp = callIdentityToolkit(QStringLiteral("accounts:signUp"), body);
    const Json reply = co_await signUp;
    const TokenReply tokens = tokenReplyFrom(reply);
    auto account = lookUp(tokens.idToken);
    const FirebaseUser user = co_await account;
    Session session{user, tokens.refreshToken, tokens.idToken, tokens.expiry};
    // The store is written before the session is swapped. If that write fails, the new account's
    // session is not kept and a keychain-error is thrown.
    auto replacement = replaceSession(std::move(session));
    co_await replacement;
    co_return user;
}

QCoro::Task<FirebaseUser> FirebaseAuthRest::signInWithCredential(GoogleCredential credential) {
    // The store is checked before the service is contacted.
    requireUsableStore();
    auto signIn = signInWithIdp(std::move(credential), std::nullopt);
    Session session = co_await signIn;
    const FirebaseUser user = session.user;
    auto replacement = replaceSession(std::move(session));
    co_await replacement;
    co_return user;
}

QCoro::Task<FirebaseUser> FirebaseAuthRest::linkWithCredential(GoogleCredential credential) {
    if (!m_session)
        throw noCurrentUser();
    // Refused locally, without a request, when the user's providers already include google.com.
    if (m_session->user.providerIds.contains(kGoogleProviderId))
        throw FirebaseAuthException(QStringLiteral("provider-already-linked"),
                                    QStringLiteral("User can only be linked to one identity for the given provider."));
    QPointer<FirebaseAuthRest> self(this);
    const std::uint64_t generation = m_generation;
    // This may refresh the ID token. A refresh does not change m_generation, so it does not count
    // as a switch in the check below.
    auto token = getIdToken(false);
    const QString idToken = co_await token;
    auto link = signInWithIdp(std::move(credential), idToken);
    Session session = co_await link;
    if (!self)
        throw shutDown();
    const FirebaseUser user = session.user;
    // Signed out or switched meanwhile: the link stands at the service, the current user stays.
    if (generation == m_generation) {
        auto replacement = replaceSession(std::move(session));
        co_await replacement;
    }
    co_return user;
}

QCoro::Task<void> FirebaseAuthRest::signOut() {
    // Passing nullopt removes the stored item and clears the session. When a session existed,
    // authStateChanged then emits nullopt.
    auto replacement = replaceSession(std::nullopt);
    co_await replacement;
}

void FirebaseAuthRest::useUserAccessGroup(const std::optional<QString>& group) {
    // Without a store this throws, even when the group is unchanged.
    if (!m_store)
        throw keychainError(QStringLiteral("the secure store is not available"));
    // The same group again causes no reload.
    if (group == m_accessGroup)
        return;
    m_accessGroup = group;
    // The task is started but not awaited. It reads the item under the new group's key and emits
    // authStateChanged when it is done.
    restoreSession();
}

// ---- the stored session

QCoro::Task<void> FirebaseAuthRest::restoreSession() {
    QPointer<FirebaseAuthRest> self(this);
    QPointer<SecureStore> store = m_store;
    // The key and the generation are taken before the read, so an access-group change during the
    // read does not alter which item this call reports on.
    const QString key = sessionKey();
    const std::uint64_t generation = m_generation;
    std::optional<Session> restored;
    bool unreadable = false;
    if (!store) {
        Console::print(QStringLiteral("Firebase Auth: no secure store; starting signed out"));
        // A missing store is recorded as unreadable, so requireUsableStore refuses any later
        // sign-in.
        unreadable = true;
    } else {
        try {
            auto read = store->read(key);
            const std::optional<QString> item = co_await read;
            if (item) {
                // A damaged item decodes to nullopt. It is treated as signed out, but the store
                // stays usable, so a new sign-in may overwrite that item.
                restored = FirebaseSession::decode(*item);
                if (!restored)
                    Console::print(QStringLiteral("Firebase Auth: the stored session is damaged; starting signed out"));
            }
        } catch (const SecureStoreError& e) {
            Console::print(QStringLiteral("Firebase Auth: could not read the stored session: ") +
                           QString::fromUtf8(e.what()));
            unreadable = true;
        }
    }
    if (!self)
        co_return;
    // A sign-in or sign-out made while the store was read wins over what it held.
    if (generation == m_generation) {
        m_session = std::move(restored);
        m_storeUnreadable = unreadable;
        // Raised so that any operation that captured the old value treats its result as stale.
        ++m_generation;
    }
    // Emitted even when a newer change won, carrying whatever is current then, so every restore
    // ends with exactly one signal.
    Q_EMIT authStateChanged(currentUser());
}

void FirebaseAuthRest::requireUsableStore() const {
    // Used before any write that would create or replace the session, so no session is created
    // that could not be kept.
    if (!m_store)
        throw keychainError(QStringLiteral("the secure store is not available"));
    if (m_storeUnreadable)
        throw keychainError(QStringLiteral("the stored session could not be read, so no other can be kept"));
}

QCoro::Task<void> FirebaseAuthRest::replaceSession(std::optional<Session> next) {
    QPointer<FirebaseAuthRest> self(this);
    QPointer<SecureStore> store = m_store;
    // Signed out already, and the unread item is not ours to remove.
    if (!next && m_storeUnreadable && !m_session)
        co_return;
    // This throws for a sign-in, or for a sign-out of a session held in memory, whenever the store
    // is missing or was unreadable.
    requireUsableStore();
    const QString key = sessionKey();
    try {
        if (next) {
            auto write = store->write(key, next->encode());
            co_await write;
        } else {
            auto removal = store->remove(key);
            co_await removal;
        }
    } catch (const SecureStoreError& e) {
        throw keychainError(QString::fromUtf8(e.what()));
    }
    if (!self)
        throw shutDown();
    // changed is false only when going from no session to no session, so signing out while signed
    // out emits nothing. The generation is raised either way.
    const bool changed = next.has_value() || m_session.has_value();
    m_session = std::move(next);
    ++m_generation;
    if (changed)
        Q_EMIT authStateChanged(currentUser());
}

// A refreshed token is kept for the next start; losing it only costs a refresh then.
QCoro::Task<void> FirebaseAuthRest::keepSessionQuietly() {
    QPointer<SecureStore> store = m_store;
    // With no store or no session there is nothing to keep, and the call returns at once.
    if (!store || !m_session)
        co_return;
    const QString key = sessionKey();
    // Encoded before the await, so the stored item is the session as it was when the refresh
    // landed.
    const QString item = m_session->encode();
    try {
        auto write = store->write(key, item);
        co_await write;
    } catch (const SecureStoreError& e) {
        Console::print(QStringLiteral("Firebase Auth: could not keep the refreshed session: ") +
                       QString::fromUtf8(e.what()));
    }
}

void FirebaseAuthRest::signOutAfterRejectedToken(std::uint64_t generation) {
    // Does nothing if the rejected token belonged to an older session or nobody is signed in any
    // more.
    if (generation != m_generation || !m_session)
        return;
    // The session is cleared and the signal is sent at once. Removing the stored item follows
    // without being awaited, and a failure there is only logged.
    m_session.reset();
    ++m_generation;
    Q_EMIT authStateChanged(std::nullopt);
    // The store and the key are passed as coroutine parameters, which are copied into the
    // coroutine frame. A capture would live in the temporary lambda, which is destroyed as soon as
    // the coroutine first suspends.
    [](QPointer<SecureStore> store, QString key) -> QCoro::Task<void> {
        if (!store)
            co_return;
        try {
            auto removal = store->remove(key);
            co_await removal;
        } catch (const SecureStoreError& e) {
            Console::print(QStringLiteral("Firebase Auth: could not remove the stored session: ") +
                           QString::fromUtf8(e.what()));
        }
    }(m_store, sessionKey());
}
