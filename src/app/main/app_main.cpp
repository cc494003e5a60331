#include "main/app_main.h"

#include "main/app_startup.h"
#include "platform/host_view_controller.h"

void appMain(HostViewController& controller) {
    // Goes on in the event loop; start-up puts the user interface in the controller when it is done.
    AppStartup::main(&controller);
}
