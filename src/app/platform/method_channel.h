#pragma once

#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include "core/json.h"
#include "platform/binary_messenger.h"

// A named channel of method calls on a messenger. The handler stays with the messenger, so a
// channel object is only a name and a way to reach it.
class MethodChannel final {
public:
    MethodChannel(QString name, BinaryMessenger* messenger);

    const QString& name() const { return m_name; }

    // Installs the handler for this channel's calls; an empty one removes it.
    void setMethodCallHandler(BinaryMessenger::Handler handler) const;

    // The callee's answer; a missing-plugin result when nothing handles the channel.
    QCoro::Task<MethodResult> invokeMethod(QString method, Json arguments = nullptr) const;

private:
    QString m_name;
    QPointer<BinaryMessenger> m_messenger;
};
