#pragma once

#include <utility>

#include <QObject>

// The signal side of a notifier; templates cannot declare signals themselves.
class Watchable : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    void changed();
};

// Holds one immutable state value and tells watchers each time it is replaced by a different one.
template <typename S> class StateNotifier : public Watchable {
public:
    const S& state() const { return m_state; }

    // Runs f(state) on every change of this notifier, for as long as context lives. It does not follow
    // a container the scope makes anew: in the application, watch through RootScope::watch.
    template <typename F> QMetaObject::Connection watch(QObject* context, F f) {
        return QObject::connect(this, &Watchable::changed, context, [this, f = std::move(f)] { f(m_state); });
    }

protected:
    explicit StateNotifier(S initial, QObject* parent = nullptr)
        : Watchable(parent)
        , m_state(std::move(initial)) {}

    // An equal value changes nothing and is not announced, so watchers never redo work for nothing.
    void setState(S state) {
        if (state == m_state)
            return;
        m_state = std::move(state);
        Q_EMIT changed();
    }

    // Changes the state in place, for a large state that one change touches in a small part: no copy
    // of the whole. edit(state&) returns whether it changed anything; only a change is announced.
    template <typename F> void editState(F edit) {
        if (edit(m_state))
            Q_EMIT changed();
    }

private:
    S m_state;
};

// A notifier whose state is set from outside; for derived and stream-fed values.
template <typename S> class ValueNotifier final : public StateNotifier<S> {
public:
    explicit ValueNotifier(S initial, QObject* parent = nullptr)
        : StateNotifier<S>(std::move(initial), parent) {}
    void set(S state) { this->setState(std::move(state)); }
};
