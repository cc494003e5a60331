#pragma once

class QApplication;

// The application-level answers of the desktop host.
class AppDelegate final {
public:
    // What the application object must find at its creation: the names QSettings keeps the
    // preferences and the window state under, and the GL context sharing the web views need.
    static void prepareProcess();

    // Applies the answers to the application object.
    explicit AppDelegate(QApplication& app);

    // Closing the window quits the program.
    static bool applicationShouldTerminateAfterLastWindowClosed() { return true; }
    static bool applicationSupportsSecureRestorableState() { return true; }
};
