#pragma once

class FirebaseCore;
class FirebaseAuth;
class SecureStore;
class GoogleSignIn;
class Preferences;
class UrlLauncher;
class WebViewFactory;

// The platform services the host's plug-ins provide to the application. The engine owns them;
// the root scope hands them to the containers. Tests fill in real local peers or fakes.
struct PlatformServices {
    FirebaseAuth* firebaseAuth = nullptr;
    FirebaseCore* firebaseCore = nullptr;
    SecureStore* secureStore = nullptr;
    GoogleSignIn* googleSignIn = nullptr;
    Preferences* preferences = nullptr;
    UrlLauncher* urlLauncher = nullptr;
    WebViewFactory* webView = nullptr;
};
