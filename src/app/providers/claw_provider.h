#pragma once

#include <memory>
#include <vector>

#include <QString>

#include <qcoro/qcorotask.h>

#include "core/state/async_value.h"
#include "core/state/notifier.h"
#include "core/state/root_scope.h"
#include "models/claw.h"
#include "services/api_client.h"

class FirebaseAuth;

// The user's instances, loaded from the backend. Each load passes through loading and ends in data
// (a failed request reads as an empty list) or error (an item that is no Claw). Loads may overlap;
// the one that finishes last sets the final state.
class ClawNotifier final : public StateNotifier<AsyncValue<std::vector<Claw>>> {
    Q_DISABLE_COPY_MOVE(ClawNotifier)
public:
    // Starts loading at once. Before the first load, puts Firebase's current (possibly cached) ID token
    // on the client when Firebase started and a user is signed in. firebaseAuth may be null.
    ClawNotifier(std::shared_ptr<ApiClient> apiClient, FirebaseAuth* firebaseAuth, QObject* parent = nullptr);

    QCoro::Task<void> loadClaws();
    // Each returns the backend call's result and reloads the list only on true.
    QCoro::Task<bool> deleteClaw(QString clawId);
    QCoro::Task<bool> stopClaw(QString clawId);
    QCoro::Task<bool> startClaw(QString clawId);

private:
    QCoro::Task<void> _initializeWithAuth();
    using BackendCall = QCoro::Task<bool> (ApiClient::*)(QString);
    QCoro::Task<bool> _reloadIfDone(BackendCall call, QString clawId);

    std::shared_ptr<ApiClient> m_apiClient;
    FirebaseAuth* m_firebaseAuth;
};

// The shared client once a forced token refresh has been awaited: loading until the refresh is over,
// then data with the client, also when the refresh failed (the client keeps the token it had).
class AuthenticatedApiClient final : public StateNotifier<AsyncValue<ApiClient*>> {
    Q_DISABLE_COPY_MOVE(AuthenticatedApiClient)
public:
    AuthenticatedApiClient(std::shared_ptr<ApiClient> apiClient, FirebaseAuth* firebaseAuth, QObject* parent = nullptr);

    // The client, once the refresh is over; at once after that. Never refreshes again.
    QCoro::Task<ApiClient*> future();

private:
    QCoro::Task<void> _authenticate();

    std::shared_ptr<ApiClient> m_apiClient;
    FirebaseAuth* m_firebaseAuth;
};

// Holds the one backend client that the containers below share. Tests override
// sharedApiClientProvider before the first read to point the client at a local server.
struct SharedApiClient final {
    std::shared_ptr<ApiClient> client;
};
extern const Provider<SharedApiClient> sharedApiClientProvider;

// The instance list over the shared client.
extern const Provider<ClawNotifier> clawNotifierProvider;

// The shared client, given at once. The first read starts a forced token refresh that is not
// awaited; its token lands on the client when it arrives.
extern const Provider<ApiClient> apiClientProvider;

// The shared client after one awaited forced refresh, as a future: read the container and await
// future(), or use readAuthenticatedApiClient. Reading it again refreshes nothing.
extern const Provider<AuthenticatedApiClient> authenticatedApiClientProvider;

// scope.read(authenticatedApiClientProvider).future().
QCoro::Task<ApiClient*> readAuthenticatedApiClient(RootScope& scope);
