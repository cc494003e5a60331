/*
 * Keeps one handler per channel name and calls it synchronously. A channel without a handler
 * answers with a missing-plugin result.
 */
#include "platform/binary_messenger.h"

void BinaryMessenger::setHandler(const QString& channel, Handler handler) {
    // An empty handler removes the entry, so hasHandler reports false afterwards.
    if (handler)
        m_handlers[channel] = std::move(handler);
    else
        m_handlers.erase(channel);
}

bool BinaryMessenger::hasHandler(const QString& channel) const {
    return m_handlers.count(channel) > 0;
}

MethodResult BinaryMessenger::send(const QString& channel, const MethodCall& call) const {
    const auto it = m_handlers.find(channel);
    if (it == m_handlers.end())
        return MethodResult::missingPlugin(channel, call.method);
    // A copy, so a handler that replaces itself keeps running.
    const Handler handler = it->second;
    return handler(call);
}
