#pragma once

#include <memory>
#include <optional>

#include <QObject>

#include "models/user.h"

// Sign-in state as a stream of optional users. A followed stream starts with the current user on
// the next event-loop turn (so a new subscriber connects first), then gives one value per change;
// single() gives one value and is done. Values stop when the stream is deleted.
class AuthStateStream final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AuthStateStream)
public:
    explicit AuthStateStream(QObject* parent = nullptr);
    ~AuthStateStream() override = default;

    // One value on the next event-loop turn, then done.
    static std::unique_ptr<AuthStateStream> single(std::optional<AppUser> value);

    void push(const std::optional<AppUser>& user);
    void finish();
    bool isDone() const { return m_done; }

Q_SIGNALS:
    void next(const std::optional<AppUser>& user);
    void done();

private:
    bool m_done = false;
};
