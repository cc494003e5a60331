/*
 * Builds the sign-in providers. authStateProvider turns the auth service's stream into an
 * AsyncValue that starts as loading. currentUserProvider and isAuthenticatedProvider are chained
 * value containers derived from it, each following the one before. When Firebase is not ready, or
 * subscribing throws, the stream gives a single empty user, so dependants still get a value
 * instead of loading forever.
 */
#include "providers/auth_provider.h"

#include <exception>

#include "core/console.h"
#include "core/errors.h"
#include "platform/firebase_ready.h"
#include "platform/platform_services.h"

namespace {

// A loading or error state has no value pointer, so it maps to no user, the same as a signed-out
// user.
std::optional<AppUser> userOf(const AuthState& state) {
    const std::optional<AppUser>* user = state.value();
    return user ? *user : std::nullopt;
}

// A value derived from another container: mapped from its state now and at each change, and
// from the container made anew whenever the source is invalidated.
template <typename T, typename Source, typename Map>
std::shared_ptr<ValueNotifier<T>> derive(RootScope& scope, const Provider<Source>& source, Map map) {
    // The first value is mapped from the source's current state, so readers have a value before
    // any change arrives.
    auto notifier = makeContainer<ValueNotifier<T>>(map(scope.read(source).state()));
    ValueNotifier<T>* raw = notifier.get();
    // The lambda captures the raw pointer, not the shared one, so the watch does not itself keep
    // the container alive; each source change is mapped and set again.
    scope.watch(source, raw, [raw, map](const auto& state) { raw->set(map(state)); });
    return notifier;
}

} // namespace

AuthStateNotifier::AuthStateNotifier(std::unique_ptr<AuthStateStream> stream, QObject* parent)
    : StateNotifier(AuthState::loading(), parent)
    , m_stream(std::move(stream)) {
    // Every value from the stream replaces the state with data, including an empty user after
    // sign-out.
    QObject::connect(m_stream.get(), &AuthStateStream::next, this,
                     [this](const std::optional<AppUser>& user) { setState(AuthState::data(user)); });
}

const Provider<AuthService> authServiceProvider{"authServiceProvider", [](RootScope& scope) {
                                                    return makeContainer<AuthService>(scope.platform().firebaseCore,
                                                                                      scope.platform().googleSignIn);
                                                }};

const Provider<AuthStateNotifier> authStateProvider{
    "authStateProvider", [](RootScope& scope) {
        std::unique_ptr<AuthStateStream> stream;
        if (!firebaseReady()) {
            stream = AuthStateStream::single(std::nullopt);
        } else {
            // Reading authServiceProvider can also throw here; either way the error is printed and
            // the provider falls back to the single empty value.
            try {
                stream = scope.read(authServiceProvider).authStateChanges();
            } catch (...) {
                Console::print(QStringLiteral("authStateProvider error: ") + describeError(std::current_exception()));
                stream = AuthStateStream::single(std::nullopt);
            }
        }
        return makeContainer<AuthStateNotifier>(std::move(stream));
    }};

const Provider<ValueNotifier<std::optional<AppUser>>> currentUserProvider{
    "currentUserProvider",
    [](RootScope& scope) { return derive<std::optional<AppUser>>(scope, authStateProvider, &userOf); }};

const Provider<ValueNotifier<bool>> isAuthenticatedProvider{
    "isAuthenticatedProvider", [](RootScope& scope) {
        return derive<bool>(scope, currentUserProvider,
                            [](const std::optional<AppUser>& user) { return user.has_value(); });
    }};
