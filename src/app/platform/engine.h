#pragma once

#include <memory>
#include <type_traits>
#include <vector>

#include <QObject>

#include "platform/binary_messenger.h"
#include "platform/platform_services.h"

// The embedding engine the application runs in: the messenger its channels travel on, and the
// platform services the plug-ins publish, which it owns for its whole life.
class Engine final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Engine)
public:
    explicit Engine(QObject* parent = nullptr);
    // Releases the services in the reverse order of their publication.
    ~Engine() override;

    BinaryMessenger& messenger() { return m_messenger; }
    const PlatformServices& services() const { return m_services; }

    // Takes the service and puts it in its slot of PlatformServices.
    template <typename Slot, typename T> T* publish(Slot* PlatformServices::*slot, std::unique_ptr<T> service) {
        static_assert(std::is_base_of_v<Slot, T> || std::is_same_v<Slot, T>);
        T* raw = service.get();
        m_owned.push_back(std::shared_ptr<T>(std::move(service)));
        m_services.*slot = raw;
        return raw;
    }

    // Puts a service another published service owns (and outlives) in its slot.
    template <typename Slot> void setService(Slot* PlatformServices::*slot, Slot* service) {
        m_services.*slot = service;
    }

private:
    BinaryMessenger m_messenger;
    PlatformServices m_services;
    std::vector<std::shared_ptr<void>> m_owned;
};
