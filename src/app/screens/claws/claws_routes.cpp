/*
 * Builds the application's ClawsRoutes from one RootScope: each screen route creates a new page on
 * every call, and each view route forwards to the chat or gateway helper with the same scope. The
 * lambdas capture the scope's address, so the scope must outlive the routes and every copy of
 * them.
 */
#include "screens/claws/claws_routes.h"

#include <QWidget>

#include "core/state/root_scope.h"
#include "screens/chat/chat_screen.h"
#include "screens/claws/deploy_screen.h"
#include "screens/config/ai_config_screen.h"
#include "screens/config/cloud_storage_screen.h"
#include "screens/gateway/gateway_dialog.h"

ClawsRoutes defaultClawsRoutes(RootScope& scope) {
    RootScope* root = &scope;
    ClawsRoutes routes;
    routes.deployScreen = [root]() -> QWidget* { return new TestDeployScreen(*root); };
    routes.aiConfigScreen = [root]() -> QWidget* { return new AIConfigScreen(*root); };
    routes.storageScreen = [root](const std::optional<QString>& id, const std::optional<QString>& name) -> QWidget* {
        return new CloudStorageScreen(*root, id, name);
    };
    routes.openChatScreen = [root](QWidget* context, const Claw& claw) { openChatScreen(context, *root, claw); };
    routes.showGatewayDialog = [root](QWidget* context, const Claw& claw) { showGatewayDialog(context, *root, claw); };
    routes.showGatewayDialogWithUrl = [root](QWidget* context, const QString& url, const QString& title) {
        showGatewayDialogWithUrl(context, *root, url, title);
    };
    return routes;
}
