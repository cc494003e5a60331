#pragma once

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <type_traits>
#include <utility>

#include <QObject>

#include "core/state/notifier.h"

class RootScope;
// The platform's services (platform/platform_services.h). The scope only carries them: the
// containers that use them include that header.
struct PlatformServices;

// Makes a container value. QObjects are deleted through the event loop, so a coroutine or slot
// still running on one when its container is dropped finishes first.
template <typename T, typename... Args> std::shared_ptr<T> makeContainer(Args&&... args) {
    if constexpr (std::is_base_of_v<QObject, T>)
        return std::shared_ptr<T>(new T(std::forward<Args>(args)...), [](T* object) { object->deleteLater(); });
    else
        return std::make_shared<T>(std::forward<Args>(args)...);
}

// A container made on first use and kept by the scope. T is the container's value, usually a
// notifier; create() may read other containers of the same scope.
template <typename T> struct Provider {
    using Create = std::function<std::shared_ptr<T>(RootScope&)>;
    const char* name;
    Create create;
};

// A family of containers, one per key (instance id and the like).
template <typename T, typename Key> struct FamilyProvider {
    using Create = std::function<std::shared_ptr<T>(RootScope&, const Key&)>;
    const char* name;
    Create create;
};

// Owns every state container for the life of the process (or of a test).
class RootScope final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RootScope)
public:
    // Made where PlatformServices is complete; the scope keeps a copy.
    template <typename Services>
    explicit RootScope(Services platform, QObject* parent = nullptr)
        : QObject(parent)
        , m_platform(std::make_shared<const Services>(std::move(platform))) {
        static_assert(std::is_same_v<Services, PlatformServices>);
    }
    ~RootScope() override = default;

    const PlatformServices& platform() const { return *m_platform; }

    template <typename T> T& read(const Provider<T>& provider) {
        auto it = m_values.find(&provider);
        if (it == m_values.end()) {
            std::shared_ptr<T> value = createValue(provider);
            it = m_values.emplace(&provider, value).first;
        }
        return *std::static_pointer_cast<T>(it->second);
    }

    template <typename T, typename Key> T& read(const FamilyProvider<T, Key>& family, const Key& key) {
        auto& members = membersOf(family);
        auto member = members.find(key);
        if (member == members.end())
            member = members.emplace(key, createMember(family, key)).first;
        return *member->second;
    }

    template <typename T> bool exists(const Provider<T>& provider) const { return m_values.count(&provider) > 0; }

    // Drops the container; the next read makes it anew, and watchers follow the new one.
    template <typename T> void invalidate(const Provider<T>& provider) {
        auto it = m_values.find(&provider);
        if (it == m_values.end())
            return;
        // Kept alive until every watcher has let go of it.
        const std::shared_ptr<void> dropped = std::move(it->second);
        m_values.erase(it);
        Q_EMIT invalidated(&provider, dropped.get());
    }

    // Drops one member of a family, as invalidate(provider) does.
    template <typename T, typename Key> void invalidate(const FamilyProvider<T, Key>& family, const Key& key) {
        auto& members = membersOf(family);
        auto member = members.find(key);
        if (member == members.end())
            return;
        const std::shared_ptr<T> dropped = std::move(member->second);
        members.erase(member);
        Q_EMIT invalidated(&family, dropped.get());
    }

    // Runs f(state) on every change of the provider's container, for as long as context lives. After
    // invalidate(provider) it runs f once with the new container's state and follows that one.
    template <typename N, typename F> void watch(const Provider<N>& provider, QObject* context, F f) {
        follow<N>(
            &provider, [this, &provider]() -> N& { return read(provider); }, context, std::move(f));
    }

    // The same for one member of a family.
    template <typename N, typename Key, typename F>
    void watch(const FamilyProvider<N, Key>& family, const Key& key, QObject* context, F f) {
        follow<N>(
            &family, [this, &family, key]() -> N& { return read(family, key); }, context, std::move(f));
    }

    // Tests replace how a container is made, before its first read.
    template <typename T> void overrideProvider(const Provider<T>& provider, typename Provider<T>::Create create) {
        m_overrides[&provider] = std::move(create);
    }

    // The same for every member of a family, before the first read of each.
    template <typename T, typename Key>
    void overrideProvider(const FamilyProvider<T, Key>& family, typename FamilyProvider<T, Key>::Create create) {
        m_overrides[&family] = std::move(create);
    }

Q_SIGNALS:
    // A container was dropped: the provider or family it came from, and the container, which
    // lives on until the signal has been delivered.
    void invalidated(const void* provider, const void* container);

private:
    template <typename T> std::shared_ptr<T> createValue(const Provider<T>& provider) {
        auto override = m_overrides.find(&provider);
        if (override != m_overrides.end())
            return std::any_cast<const typename Provider<T>::Create&>(override->second)(*this);
        return provider.create(*this);
    }

    template <typename T, typename Key>
    std::shared_ptr<T> createMember(const FamilyProvider<T, Key>& family, const Key& key) {
        auto override = m_overrides.find(&family);
        if (override != m_overrides.end())
            return std::any_cast<const typename FamilyProvider<T, Key>::Create&>(override->second)(*this, key);
        return family.create(*this, key);
    }

    template <typename T, typename Key>
    std::map<Key, std::shared_ptr<T>>& membersOf(const FamilyProvider<T, Key>& family) {
        using Members = std::map<Key, std::shared_ptr<T>>;
        auto it = m_values.find(&family);
        if (it == m_values.end())
            it = m_values.emplace(&family, std::make_shared<Members>()).first;
        return *std::static_pointer_cast<Members>(it->second);
    }

    // Connects f to the container readNow() gives, and moves it to the container made anew when
    // source drops the one followed.
    template <typename N, typename Read, typename F>
    void follow(const void* source, Read readNow, QObject* context, F f) {
        struct Follower {
            const void* current = nullptr;
            QMetaObject::Connection changes;
        };
        auto follower = std::make_shared<Follower>();
        auto notify = std::make_shared<F>(std::move(f));
        auto attach = [follower, notify, context](N& container) {
            QObject::disconnect(follower->changes);
            follower->current = &container;
            follower->changes = QObject::connect(&container, &Watchable::changed, context,
                                                 [notify, from = &container] { (*notify)(from->state()); });
        };
        attach(readNow());
        QObject::connect(this, &RootScope::invalidated, context,
                         [source, readNow, follower, notify, attach](const void* provider, const void* container) {
                             if (provider != source || container != follower->current)
                                 return;
                             N& fresh = readNow();
                             attach(fresh);
                             (*notify)(fresh.state());
                         });
    }

    std::shared_ptr<const PlatformServices> m_platform;
    // A provider's container, or a family's map of members.
    std::map<const void*, std::shared_ptr<void>> m_values;
    std::map<const void*, std::any> m_overrides;
};
