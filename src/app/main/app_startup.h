#pragma once

#include <functional>

#include <QPointer>

#include <qcoro/qcorotask.h>

#include "core/ticker.h"
#include "main/brimlet_app.h"
#include "platform/firebase_core.h"

class Engine;
class RootScope;
class HostViewController;

// The application's start-up inside the host's view controller. The first frame of the user
// interface is shown only once _initializeApp has finished, the anonymous sign-in included.
namespace AppStartup {

// Starts Firebase, asks the host to keep the user in the default keychain access group, and
// signs in anonymously when Firebase started. Prints each failure and goes on. firebaseStarted
// runs once Firebase has started or failed to, before the keychain call and the sign-in.
QCoro::Task<void> _initializeApp(QPointer<Engine> engine, FirebaseAppOptions firebaseOptions,
                                 std::function<void()> firebaseStarted = {});

// Awaits _initializeApp, then shows the root scope with BrimletApp as the controller's content. Until
// then the controller shows a StartupWaitView, whose spinner delay comes from tickers. The root
// scope is made once Firebase has started, and the containers that need no user start loading
// then. prepareScope may replace how containers are made before the first of them is read (tests
// point the backend client at a loopback server); shell goes to BrimletApp.
QCoro::Task<void> main(QPointer<HostViewController> controller,
                       FirebaseAppOptions firebaseOptions = FirebaseAppOptions::fromBuildSettings(),
                       TickerFactory tickers = TimerTicker::factory(),
                       std::function<void(RootScope&)> prepareScope = {}, BrimletApp::Options shell = {});

} // namespace AppStartup
