#include "screens/claws/claws_routes.h"

#include <QWidget>

#include "core/state/root_scope.h"
#include "screens/config/ai_config_screen.h"

// Each of these screens is built on a branch of its own; until they are merged, the places that
// open them stay here, one function each, and open nothing.
namespace {

QWidget* openTestDeployScreen(RootScope&) {
    // TestDeployScreen() is pushed here.
    return nullptr;
}

QWidget* openCloudStorageScreen(RootScope&, const std::optional<QString>&, const std::optional<QString>&) {
    // CloudStorageScreen(scope, clawId, clawName) is pushed here.
    return nullptr;
}

void openNativeChat(QWidget*, const Claw&) {
    // openChatScreen(context, claw) is called here.
}

void openGatewayPanel(QWidget*, const Claw&) {
    // showGatewayDialog(context, claw) is called here.
}

void openGatewayPanelAt(QWidget*, const QString&, const QString&) {
    // showGatewayDialogWithUrl(context, url, title) is called here.
}

} // namespace

ClawsRoutes defaultClawsRoutes(RootScope& scope) {
    RootScope* root = &scope;
    ClawsRoutes routes;
    routes.deployScreen = [root] { return openTestDeployScreen(*root); };
    routes.aiConfigScreen = [root]() -> QWidget* { return new AIConfigScreen(*root); };
    routes.storageScreen = [root](const std::optional<QString>& id, const std::optional<QString>& name) {
        return openCloudStorageScreen(*root, id, name);
    };
    routes.openChatScreen = openNativeChat;
    routes.showGatewayDialog = openGatewayPanel;
    routes.showGatewayDialogWithUrl = openGatewayPanelAt;
    return routes;
}
