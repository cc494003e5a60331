/*
 * Builds the host widget around a fresh engine and hands out plug-in registrars tied to that
 * engine. It starts the application's entry once the event loop runs, reading the process-wide
 * entry slot when the timer fires rather than at construction. Teardown deletes child objects,
 * then registrars, then the engine.
 */
#include "platform/host_view_controller.h"

#include <QTimer>
#include <QVBoxLayout>

namespace {

HostViewController::EntryPoint& entryPoint() {
    static HostViewController::EntryPoint entry;
    return entry;
}

} // namespace

void HostViewController::setEntryPoint(EntryPoint entry) {
    entryPoint() = std::move(entry);
}

HostViewController::HostViewController(QWidget* parent)
    : QWidget(parent)
    , m_engine(std::make_unique<Engine>()) {
    setObjectName(QStringLiteral("hostViewController"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // runEntry runs on a later event-loop turn, and not at all if this widget is destroyed first,
    // since the timer is bound to this.
    QTimer::singleShot(0, this, &HostViewController::runEntry);
}

HostViewController::~HostViewController() {
    // Children are snapshotted as QPointers because deleting one child can delete others; a
    // pointer to an already destroyed child reads null, and deleting null does nothing.
    const QList<QPointer<QObject>> children = [this] {
        QList<QPointer<QObject>> list;
        for (QObject* child : QObject::children())
            list.append(child);
        return list;
    }();
    for (const QPointer<QObject>& child : children)
        delete child.data();
    m_registrars.clear();
    m_engine.reset();
}

PluginRegistrar& HostViewController::registrarForPlugin(const QString& pluginName) {
    m_registrars.push_back(std::make_unique<PluginRegistrar>(pluginName, *m_engine, this));
    return *m_registrars.back();
}

QStringList HostViewController::registeredPlugins() const {
    QStringList names;
    for (const auto& registrar : m_registrars)
        names.append(registrar->pluginName());
    return names;
}

void HostViewController::setContent(QWidget* content) {
    if (m_content == content)
        return;
    // If the previous content was already destroyed, the QPointer is null and this delete does
    // nothing.
    delete m_content.data();
    m_content = content;
    if (content)
        layout()->addWidget(content);
}

void HostViewController::runEntry() {
    const EntryPoint entry = entryPoint();
    if (entry)
        entry(*this);
}
