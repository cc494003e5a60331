#pragma once

#include <memory>

#include <QPointer>
#include <QString>
#include <QWidget>

#include "platform/engine.h"

// What one plug-in gets at registration: the engine with its messenger, the widget the
// application runs in (null when there is none), and a way to publish its service.
class PluginRegistrar final {
public:
    PluginRegistrar(QString pluginName, Engine& engine, QWidget* view = nullptr)
        : m_pluginName(std::move(pluginName))
        , m_engine(engine)
        , m_view(view) {}

    const QString& pluginName() const { return m_pluginName; }
    Engine& engine() const { return m_engine; }
    BinaryMessenger& messenger() const { return m_engine.messenger(); }
    QWidget* view() const { return m_view.data(); }

    template <typename Slot, typename T> T* publish(Slot* PlatformServices::*slot, std::unique_ptr<T> service) const {
        return m_engine.publish(slot, std::move(service));
    }

private:
    QString m_pluginName;
    Engine& m_engine;
    QPointer<QWidget> m_view;
};

// Hands out one registrar per plug-in name.
class PluginRegistry {
public:
    virtual ~PluginRegistry() = default;
    virtual PluginRegistrar& registrarForPlugin(const QString& pluginName) = 0;
};
