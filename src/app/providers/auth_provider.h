#pragma once

#include <memory>
#include <optional>

#include "core/state/async_value.h"
#include "core/state/notifier.h"
#include "core/state/root_scope.h"
#include "models/user.h"
#include "services/auth_service.h"
#include "services/auth_state_stream.h"

using AuthState = AsyncValue<std::optional<AppUser>>;

// The sign-in state as its stream gives it: loading until the first value, then the latest one.
class AuthStateNotifier final : public StateNotifier<AuthState> {
    Q_DISABLE_COPY_MOVE(AuthStateNotifier)
public:
    explicit AuthStateNotifier(std::unique_ptr<AuthStateStream> stream, QObject* parent = nullptr);
    ~AuthStateNotifier() override = default;

private:
    std::unique_ptr<AuthStateStream> m_stream;
};

extern const Provider<AuthService> authServiceProvider;
// Fed by AuthService::authStateChanges; without Firebase, a single empty value. Invalidating it
// subscribes anew, and the two providers below follow the new one.
extern const Provider<AuthStateNotifier> authStateProvider;
// The latest user of authStateProvider; none while it is loading or failed.
extern const Provider<ValueNotifier<std::optional<AppUser>>> currentUserProvider;
// Whether currentUserProvider has a user, anonymous users included.
extern const Provider<ValueNotifier<bool>> isAuthenticatedProvider;
