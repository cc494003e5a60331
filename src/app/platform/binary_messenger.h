#pragma once

#include <functional>
#include <map>

#include <QObject>
#include <QString>

#include "core/json.h"
#include "platform/method_result.h"

// One call on a method channel: the method's name and its arguments.
struct MethodCall {
    QString method;
    Json arguments;
};

// Carries method calls between the application and the host's plug-ins. Everything lives in one
// process on the UI thread, so calls are handed over as values and answered before returning.
class BinaryMessenger final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BinaryMessenger)
public:
    using Handler = std::function<MethodResult(const MethodCall&)>;

    explicit BinaryMessenger(QObject* parent = nullptr)
        : QObject(parent) {}
    ~BinaryMessenger() override = default;

    // Replaces the channel's handler; an empty handler removes it.
    void setHandler(const QString& channel, Handler handler);
    bool hasHandler(const QString& channel) const;

    // The handler's answer, or a missing-plugin result when the channel has none.
    MethodResult send(const QString& channel, const MethodCall& call) const;

private:
    std::map<QString, Handler> m_handlers;
};
