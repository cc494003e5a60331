#pragma once

class HostViewController;

// The application's entry: the host's view controller runs it once its plug-ins are registered.
void appMain(HostViewController& controller);
