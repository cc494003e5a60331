/*
 * Replaces the auth-state provider in a scope with one driven by the test. Each time the provider
 * is built, the factory makes a new stream, remembers it and queues the current user for the next
 * event-loop turn. set() stores the user and pushes it at once to the latest stream.
 */
#pragma once

#include <memory>
#include <optional>

#include <QPointer>
#include <QString>
#include <QTimer>

#include "core/state/root_scope.h"
#include "models/user.h"
#include "providers/auth_provider.h"
#include "services/auth_state_stream.h"

// A sign-in state the test sets, in place of Firebase's: authStateProvider follows set(), also
// after it has been invalidated. The first value arrives through the event loop, as Firebase's does.
class FakeAuthState final {
public:
    FakeAuthState(RootScope& scope, std::optional<AppUser> user)
        : m_user(std::move(user)) {
        scope.overrideProvider<AuthStateNotifier>(authStateProvider, [this](RootScope&) {
            auto stream = std::make_unique<AuthStateStream>();
            m_stream = stream.get();
            // The stream is the timer's context, so the push is dropped if it is destroyed first;
            // the user pushed is m_user when the timer fires, not when it was queued.
            QTimer::singleShot(0, m_stream.data(), [this, raw = m_stream.data()] { raw->push(m_user); });
            return makeContainer<AuthStateNotifier>(std::move(stream));
        });
    }
    Q_DISABLE_COPY_MOVE(FakeAuthState)

    void set(std::optional<AppUser> user) {
        m_user = std::move(user);
        // Before the provider is first built no stream exists; the stored value then reaches it
        // through the queued push.
        if (m_stream)
            m_stream->push(m_user);
    }
    const std::optional<AppUser>& user() const { return m_user; }

    static AppUser anonymous(const QString& id = QStringLiteral("abc")) {
        return AppUser(id, std::nullopt, std::nullopt, std::nullopt, std::nullopt, true, std::nullopt);
    }
    static AppUser linked(std::optional<QString> email, std::optional<QString> displayName,
                          const QString& id = QStringLiteral("google-user-1")) {
        return AppUser(id, std::move(email), std::nullopt, std::move(displayName), std::nullopt, false, std::nullopt);
    }

private:
    std::optional<AppUser> m_user;
    // QPointer goes null once the stream is destroyed, so a later set() only stores the user.
    QPointer<AuthStateStream> m_stream;
};
