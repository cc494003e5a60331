#include "providers/auth_provider.h"

#include <exception>

#include "core/console.h"
#include "core/errors.h"
#include "main/firebase_ready.h"

namespace {

std::optional<AppUser> userOf(const AuthState& state) {
    const std::optional<AppUser>* user = state.value();
    return user ? *user : std::nullopt;
}

// A value derived from another container: mapped from its state now and at each change, and
// from the container made anew whenever the source is invalidated.
template <typename T, typename Source, typename Map>
std::shared_ptr<ValueNotifier<T>> derive(RootScope& scope, const Provider<Source>& source, Map map) {
    Source& first = scope.read(source);
    auto notifier = makeContainer<ValueNotifier<T>>(map(first.state()));
    ValueNotifier<T>* raw = notifier.get();
    auto connection = std::make_shared<QMetaObject::Connection>();
    auto attach = [raw, connection, map](Source& from) {
        QObject::disconnect(*connection);
        *connection = from.watch(raw, [raw, map](const auto& state) { raw->set(map(state)); });
    };
    attach(first);
    QObject::connect(&scope, &RootScope::invalidated, raw,
                     [scope = &scope, source = &source, raw, attach, map](const void* provider) {
                         if (provider != source)
                             return;
                         Source& fresh = scope->read(*source);
                         attach(fresh);
                         raw->set(map(fresh.state()));
                     });
    return notifier;
}

} // namespace

AuthStateNotifier::AuthStateNotifier(std::unique_ptr<AuthStateStream> stream, QObject* parent)
    : StateNotifier(AuthState::loading(), parent)
    , m_stream(std::move(stream)) {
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
