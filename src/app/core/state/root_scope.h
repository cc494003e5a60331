#pragma once

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <type_traits>
#include <utility>

#include <QObject>

#include "platform/platform_services.h"

class RootScope;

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
    const char* name;
    std::function<std::shared_ptr<T>(RootScope&)> create;
};

// A family of containers, one per key (instance id and the like).
template <typename T, typename Key> struct FamilyProvider {
    const char* name;
    std::function<std::shared_ptr<T>(RootScope&, const Key&)> create;
};

// Owns every state container for the life of the process (or of a test).
class RootScope final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RootScope)
public:
    explicit RootScope(PlatformServices platform, QObject* parent = nullptr)
        : QObject(parent)
        , m_platform(platform) {}
    ~RootScope() override = default;

    const PlatformServices& platform() const { return m_platform; }

    template <typename T> T& read(const Provider<T>& provider) {
        auto it = m_values.find(&provider);
        if (it == m_values.end()) {
            std::shared_ptr<T> value = createValue(provider);
            it = m_values.emplace(&provider, value).first;
        }
        return *std::static_pointer_cast<T>(it->second);
    }

    template <typename T, typename Key> T& read(const FamilyProvider<T, Key>& family, const Key& key) {
        using Members = std::map<Key, std::shared_ptr<T>>;
        auto it = m_values.find(&family);
        if (it == m_values.end())
            it = m_values.emplace(&family, std::make_shared<Members>()).first;
        auto& members = *std::static_pointer_cast<Members>(it->second);
        auto member = members.find(key);
        if (member == members.end())
            member = members.emplace(key, family.create(*this, key)).first;
        return *member->second;
    }

    template <typename T> bool exists(const Provider<T>& provider) const { return m_values.count(&provider) > 0; }

    // Drops the container; the next read makes it anew. Watchers hear invalidated() and read again.
    template <typename T> void invalidate(const Provider<T>& provider) {
        if (m_values.erase(&provider) > 0)
            Q_EMIT invalidated(&provider);
    }

    // Tests replace how a container is made, before its first read.
    template <typename T>
    void overrideProvider(const Provider<T>& provider, std::function<std::shared_ptr<T>(RootScope&)> create) {
        m_overrides[&provider] = std::move(create);
    }

Q_SIGNALS:
    void invalidated(const void* provider);

private:
    template <typename T> std::shared_ptr<T> createValue(const Provider<T>& provider) {
        auto override = m_overrides.find(&provider);
        if (override != m_overrides.end())
            return std::any_cast<std::function<std::shared_ptr<T>(RootScope&)>>(override->second)(*this);
        return provider.create(*this);
    }

    PlatformServices m_platform;
    std::map<const void*, std::shared_ptr<void>> m_values;
    std::map<const void*, std::any> m_overrides;
};
