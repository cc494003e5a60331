#pragma once

#include <functional>
#include <optional>

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include "brimlet/build_settings.h"
#include "platform/web_view_loader.h"
#include "widgets/web_sign_in_dialog.h"

struct GoogleAuthDialogOptions {
    // Origin of Google's authorisation endpoint; tests point it at a local server.
    QString authOrigin = QString::fromUtf8(BuildSettings::googleOAuthAuthUrl);
    // Scopes asked for on top of "email profile openid".
    QStringList extraScopes;
    // Where the web views come from; tests stand in for a missing module.
    std::function<WebViewBackend*()> webViews = &WebViewLoader::backend;
};

// Google's sign-in page (GoogleOAuth's authorisation address) in the web sign-in frame. It ends when the page is sent
// to the redirect address (giving the authorisation code, or nothing when Google reports an error) or when the user
// closes it (nothing). Without the web view module it fails at once (std::runtime_error): that is no cancellation.
class GoogleAuthDialog final : public WebSignInDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GoogleAuthDialog)
public:
    using Options = GoogleAuthDialogOptions;

    // Opens the dialog over parent's window and gives the code, or nothing.
    static QCoro::Task<std::optional<QString>> show(QWidget* parent, Options options = {});

    // The dialog's size for a window of the given size.
    static QSize sizeFor(const QSize& window);

    ~GoogleAuthDialog() override = default;

protected:
    void onRedirect(const QUrlQuery& query) override;

private:
    GoogleAuthDialog(WebViewBackend& backend, QWidget* parent, const Options& options);
};
