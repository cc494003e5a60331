/*
 * Forwards handler installation and calls to the messenger, falling back to a missing-plugin
 * result once the messenger is gone.
 */
#include "platform/method_channel.h"

MethodChannel::MethodChannel(QString name, BinaryMessenger* messenger)
    : m_name(std::move(name))
    , m_messenger(messenger) {}

void MethodChannel::setMethodCallHandler(BinaryMessenger::Handler handler) const {
    if (m_messenger)
        m_messenger->setHandler(m_name, std::move(handler));
}

QCoro::Task<MethodResult> MethodChannel::invokeMethod(QString method, Json arguments) const {
    // Copied into the coroutine's frame so the result does not depend on this channel object
    // staying alive.
    const QString channel = m_name;
    const QPointer<BinaryMessenger> messenger = m_messenger;
    if (!messenger)
        co_return MethodResult::missingPlugin(channel, method);
    MethodCall call{std::move(method), std::move(arguments)};
    co_return messenger->send(channel, call);
}
