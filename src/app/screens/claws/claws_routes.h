#pragma once

#include <functional>
#include <optional>

#include <QString>

#include "models/claw.h"

class QWidget;
class RootScope;

// Where the instances tab leads: the screens it pushes and the gateway views it opens. The shell
// passes the real ones; tests pass recorders.
struct ClawsRoutes {
    // A new page for the stack, or nullptr when there is none to push.
    std::function<QWidget*()> deployScreen;
    std::function<QWidget*()> aiConfigScreen;
    std::function<QWidget*(const std::optional<QString>& clawId, const std::optional<QString>& clawName)> storageScreen;
    std::function<void(QWidget* context, const Claw& claw)> openChatScreen;
    std::function<void(QWidget* context, const Claw& claw)> showGatewayDialog;
    // The web panel at an address that carries the gateway token in its query.
    std::function<void(QWidget* context, const QString& url, const QString& title)> showGatewayDialogWithUrl;
};

// The application's routes.
ClawsRoutes defaultClawsRoutes(RootScope& scope);
