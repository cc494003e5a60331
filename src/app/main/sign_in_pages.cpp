// The platform's Google sign-in shows the application's dialog. It is set as the application object is
// made, so every program that links the library shows the same page without setting it itself.
#include <QCoreApplication>

#include "platform/google_sign_in.h"
#include "widgets/google_auth_dialog.h"

namespace {

void setSignInPages() {
    GoogleSignIn::setAuthPage([](QWidget* parent, GoogleAuthRequest request) {
        GoogleAuthDialog::Options options;
        options.authOrigin = std::move(request.authOrigin);
        options.extraScopes = std::move(request.extraScopes);
        return GoogleAuthDialog::show(parent, std::move(options));
    });
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(setSignInPages)
