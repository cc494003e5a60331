#pragma once

#include <functional>
#include <optional>
#include <stdexcept>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include "brimlet/build_settings.h"
#include "core/json.h"
#include "models/cloud_account.h"

// An Azure sign-in that went wrong (not one the user ended): the message says what, never a token.
class AzureAuthError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct AzureAuthOptions {
    // The Microsoft identity platform's sign-in origin.
    QString loginOrigin = QString::fromUtf8(BuildSettings::azureLoginUrl);
    // The Azure Resource Manager's origin, also the prefix of the scope asked for.
    QString resourceManagerOrigin = QString::fromUtf8(BuildSettings::azureResourceManagerUrl);
    QString clientId = QString::fromUtf8(BuildSettings::azureClientId);
};

// The pages a sign-in shows, given by the screen that starts it.
struct AzureSignInUi {
    // The authorisation page: the code, or nothing when the user closed it or the page answered with an error.
    std::function<QCoro::Task<std::optional<QString>>(QUrl authUrl, QString redirectUri)> showLoginWebView;
    // The sheet of two or more subscriptions: the chosen one, or nothing.
    std::function<QCoro::Task<std::optional<AzureSubscription>>(QList<AzureSubscription>)> showSubscriptionPicker;
};

// Signs in to a Microsoft work or school account (authorisation code flow of a public client) and reads
// the account's Azure subscriptions. The tokens live only inside one signIn; nothing is stored or printed.
class AzureAuthService final {
public:
    using Options = AzureAuthOptions;
    AzureAuthService() = delete;

    // The chosen subscription's id and the tenant (the ID token's "tid", else the subscription's), or
    // nothing when the user closed the page or the sheet, the page answered with an error, or context went
    // away. Throws (AzureAuthError or the client's own error) on every other problem.
    static QCoro::Task<std::optional<AzureCredentials>> signIn(QPointer<QObject> context, AzureSignInUi ui,
                                                               Options options = {});

    // The native-client address the sign-in page is sent back to.
    static QString redirectUri(const Options& options);
    // "<Resource Manager>/user_impersonation openid profile".
    static QString scope(const Options& options);
    static QUrl authorizationUrl(const Options& options);

    // The token endpoint's reply object for a code.
    static QCoro::Task<Json> _exchangeCodeForToken(QString code, Options options);
    // The "tid" claim of an ID token's payload, or nothing; never fails.
    static std::optional<QString> _extractTenantFromIdToken(const std::optional<QString>& idToken);
    // One page of the account's subscriptions, in reply order.
    static QCoro::Task<QList<AzureSubscription>> _fetchSubscriptions(QString accessToken, Options options);
};
