#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include "platform/engine.h"
#include "platform/plugin_registry.h"

// The view controller of the desktop embedding: it makes the engine, serves as the plug-in
// registry, and runs the application's entry in itself. The entry runs on the event-loop turn
// after construction, so the host registers its plug-ins and channels first.
class HostViewController final : public QWidget, public PluginRegistry {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HostViewController)
public:
    using EntryPoint = std::function<void(HostViewController&)>;

    // The application's entry, for every controller made after this call. None: nothing runs.
    static void setEntryPoint(EntryPoint entry);

    explicit HostViewController(QWidget* parent = nullptr);
    // The application's widgets and state go before the engine and its services.
    ~HostViewController() override;

    Engine& engine() { return *m_engine; }

    PluginRegistrar& registrarForPlugin(const QString& pluginName) override;
    // The names asked for so far, in order.
    QStringList registeredPlugins() const;

    // Shows the widget as the controller's whole content, replacing (and deleting) the previous one.
    void setContent(QWidget* content);
    QWidget* content() const { return m_content.data(); }

private:
    void runEntry();

    std::unique_ptr<Engine> m_engine;
    std::vector<std::unique_ptr<PluginRegistrar>> m_registrars;
    QPointer<QWidget> m_content;
};
