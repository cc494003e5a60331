/*
 * Keeps the backend client authenticated and the instance list loaded. Every provider here shares
 * the one ApiClient from sharedApiClientProvider, so a token set by any of them is the token all
 * of them send. ClawNotifier puts a cached Firebase ID token on the client when someone is signed
 * in, then loads the list, and reloads it after delete, stop or start succeed.
 * AuthenticatedApiClient forces a token refresh, then publishes the client pointer; future() lets
 * coroutines wait for that. Token errors are only printed and never block loading or publishing.
 */
#include "providers/claw_provider.h"

#include <exception>

#include <QPointer>

#include <qcoro/qcorosignal.h>

#include "core/console.h"
#include "core/errors.h"
#include "platform/firebase_auth.h"
#include "platform/firebase_ready.h"
#include "platform/platform_services.h"

namespace {

// Firebase started and someone is signed in. currentUser() may throw; callers print that.
bool hasSignedInUser(FirebaseAuth* auth) {
    // The checks short-circuit, so currentUser() is called only when Firebase is ready and auth is
    // non-null.
    return firebaseReady() && auth && auth->currentUser();
}

// The forced refresh of apiClientProvider: nobody waits for it.
QCoro::Task<void> refreshTokenInBackground(std::shared_ptr<ApiClient> client, QPointer<FirebaseAuth> auth) {
    // The client shared pointer keeps the client alive until the refresh ends. On error the client
    // keeps whatever token it had.
    try {
        auto refresh = auth->getIdToken(true);
        const QString token = co_await refresh;
        client->authToken = token;
    } catch (...) {
        Console::print(QStringLiteral("apiClientProvider getIdToken error: ") +
                       describeError(std::current_exception()));
    }
}

} // namespace

ClawNotifier::ClawNotifier(std::shared_ptr<ApiClient> apiClient, FirebaseAuth* firebaseAuth, QObject* parent)
    : StateNotifier(AsyncValue<std::vector<Claw>>::loading(), parent)
    , m_apiClient(std::move(apiClient))
    , m_firebaseAuth(firebaseAuth) {
    // Started without being awaited; the state stays loading until the list arrives or fails.
    _initializeWithAuth();
}

QCoro::Task<void> ClawNotifier::_initializeWithAuth() {
    QPointer<ClawNotifier> self(this);
    std::shared_ptr<ApiClient> client = m_apiClient;
    try {
        if (hasSignedInUser(m_firebaseAuth)) {
            // false allows Firebase to return its cached token instead of forcing a refresh.
            auto fetch = m_firebaseAuth->getIdToken(false);
            const QString token = co_await fetch;
            client->authToken = token;
        }
    } catch (...) {
        Console::print(QStringLiteral("_initializeWithAuth error: ") + describeError(std::current_exception()));
    }
    // The list is loaded even when no one is signed in or the token fetch failed; the backend's
    // answer then becomes the data or the error.
    if (self) {
        auto load = loadClaws();
        co_await load;
    }
}

QCoro::Task<void> ClawNotifier::loadClaws() {
    QPointer<ClawNotifier> self(this);
    std::shared_ptr<ApiClient> client = m_apiClient;
    // Every reload goes back to loading first, so a retry from the error state shows progress.
    setState(AsyncValue<std::vector<Claw>>::loading());
    Console::print(QStringLiteral("DEBUG loadClaws: Fetching claws..."));
    std::exception_ptr failure;
    try {
        // A failure is raised, not an empty list: the tab shows it with its retry.
        auto listed = client->listClaws();
        std::vector<Json> items = co_await listed;
        if (!self)
            co_return;
        Console::print(QStringLiteral("DEBUG loadClaws: Got %1 claws: %2")
                           .arg(items.size())
                           .arg(Console::redactedBody(Json(items))));
        std::vector<Claw> claws;
        claws.reserve(items.size());
        // Printed above and not needed after: each record takes its item's metadata and logs over.
        for (Json& item : items)
            claws.push_back(Claw::fromJson(std::move(item)));
        Console::print(QStringLiteral("DEBUG loadClaws: Parsed %1 claws").arg(claws.size()));
        setState(AsyncValue<std::vector<Claw>>::data(std::move(claws)));
        // Returning inside the try means the code below runs only after a failure, with the
        // exception kept for AsyncError.
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    const QString message = describeError(failure);
    Console::print(QStringLiteral("DEBUG loadClaws: Error: ") + message);
    // The error keeps the message, the original exception and where it came from.
    setState(
        AsyncValue<std::vector<Claw>>::error(AsyncError{message, failure, QStringLiteral("ClawNotifier::loadClaws")}));
}

QCoro::Task<bool> ClawNotifier::_reloadIfDone(BackendCall call, QString clawId) {
    QPointer<ClawNotifier> self(this);
    std::shared_ptr<ApiClient> client = m_apiClient;
    // call is a pointer to an ApiClient member that takes the id and yields whether the backend
    // did it.
    auto request = (client.get()->*call)(clawId);
    const bool done = co_await request;
    // The list is reloaded only on success, and that reload is awaited, so a true result comes
    // back only after the list has been refreshed.
    if (done && self) {
        auto reload = loadClaws();
        co_await reload;
    }
    co_return done;
}

QCoro::Task<bool> ClawNotifier::deleteClaw(QString clawId) {
    return _reloadIfDone(&ApiClient::deleteClaw, clawId);
}

QCoro::Task<bool> ClawNotifier::stopClaw(QString clawId) {
    return _reloadIfDone(&ApiClient::stopClaw, clawId);
}

QCoro::Task<bool> ClawNotifier::startClaw(QString clawId) {
    return _reloadIfDone(&ApiClient::startClaw, clawId);
}

AuthenticatedApiClient::AuthenticatedApiClient(std::shared_ptr<ApiClient> apiClient, FirebaseAuth* firebaseAuth,
                                               QObject* parent)
    : StateNotifier(AsyncValue<ApiClient*>::loading(), parent)
    , m_apiClient(std::move(apiClient))
    , m_firebaseAuth(firebaseAuth) {
    // Started unawaited, like ClawNotifier's load, but with a forced refresh.
    _authenticate();
}

QCoro::Task<void> AuthenticatedApiClient::_authenticate() {
    QPointer<AuthenticatedApiClient> self(this);
    std::shared_ptr<ApiClient> client = m_apiClient;
    try {
        if (hasSignedInUser(m_firebaseAuth)) {
            auto refresh = m_firebaseAuth->getIdToken(true);
            const QString token = co_await refresh;
            client->authToken = token;
        }
    } catch (...) {
        Console::print(QStringLiteral("authenticatedApiClientProvider error: ") +
                       describeError(std::current_exception()));
    }
    // The client is published even when no one is signed in or the refresh failed, so waiters in
    // future() always resume while the notifier lives.
    if (self)
        setState(AsyncValue<ApiClient*>::data(client.get()));
}

QCoro::Task<ApiClient*> AuthenticatedApiClient::future() {
    QPointer<AuthenticatedApiClient> self(this);
    // The state is checked again on each changed signal until it holds data; a notifier destroyed
    // while waiting ends the loop.
    while (self && !state().hasData()) {
        auto change = qCoro(this, &Watchable::changed);
        co_await change;
    }
    // nullptr means the notifier was destroyed before it published the client.
    co_return self ? *state().value() : nullptr;
}

QCoro::Task<ApiClient*> readAuthenticatedApiClient(RootScope& scope) {
    // Reading the provider makes the notifier on first use, which starts its refresh.
    return scope.read(authenticatedApiClientProvider).future();
}

const Provider<SharedApiClient> sharedApiClientProvider{
    "sharedApiClientProvider",
    [](RootScope&) { return std::make_shared<SharedApiClient>(SharedApiClient{makeContainer<ApiClient>()}); }};

const Provider<ClawNotifier> clawNotifierProvider{
    "clawNotifierProvider", [](RootScope& scope) {
        return makeContainer<ClawNotifier>(scope.read(sharedApiClientProvider).client, scope.platform().firebaseAuth);
    }};

const Provider<ApiClient> apiClientProvider{
    "apiClientProvider", [](RootScope& scope) {
        // The shared client is returned at once; the forced refresh runs unawaited, so the first
        // calls may still carry the old token.
        std::shared_ptr<ApiClient> client = scope.read(sharedApiClientProvider).client;
        FirebaseAuth* auth = scope.platform().firebaseAuth;
        try {
            if (hasSignedInUser(auth))
                refreshTokenInBackground(client, auth);
        } catch (...) {
            Console::print(QStringLiteral("apiClientProvider Firebase error: ") +
                           describeError(std::current_exception()));
        }
        return client;
    }};

const Provider<AuthenticatedApiClient> authenticatedApiClientProvider{
    "authenticatedApiClientProvider", [](RootScope& scope) {
        // Made from the same shared client and Firebase auth that ClawNotifier uses.
        return makeContainer<AuthenticatedApiClient>(scope.read(sharedApiClientProvider).client,
                                                     scope.platform().firebaseAuth);
    }};
