/*
 * Carries sign-in state on two signals: push emits next only until finish runs, and finish sets
 * m_done and emits done at most once.
 */
#include "services/auth_state_stream.h"

#include <QTimer>

AuthStateStream::AuthStateStream(QObject* parent)
    : QObject(parent) {}

std::unique_ptr<AuthStateStream> AuthStateStream::single(std::optional<AppUser> value) {
    auto stream = std::make_unique<AuthStateStream>();
    AuthStateStream* raw = stream.get();
    // A zero-delay timer bound to the stream lets the caller connect first, and never fires once
    // the stream is deleted.
    QTimer::singleShot(0, raw, [raw, value = std::move(value)] {
        raw->push(value);
        raw->finish();
    });
    return stream;
}

void AuthStateStream::push(const std::optional<AppUser>& user) {
    if (!m_done)
        Q_EMIT next(user);
}

void AuthStateStream::finish() {
    if (m_done)
        return;
    m_done = true;
    Q_EMIT done();
}
