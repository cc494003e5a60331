#pragma once

#include <functional>
#include <optional>

#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include "platform/web_view_loader.h"
#include "widgets/web_sign_in_dialog.h"

// Microsoft's sign-in page in the web sign-in frame on a white ground. A navigation to the native-client
// address is caught before the engine loads it: with "error" the dialog ends with nothing, else with
// "code" it ends with the code, and with neither it stays open. Without the web view module it fails at
// once (std::runtime_error).
class AzureLoginDialog final : public WebSignInDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AzureLoginDialog)
public:
    using WebViews = std::function<WebViewBackend*()>;

    // Opens the dialog with authUrl over parent's window and gives the code, or nothing.
    static QCoro::Task<std::optional<QString>> show(QWidget* parent, QUrl authUrl, QString redirectUri,
                                                    WebViews webViews = &WebViewLoader::backend);

    // The window's width less a margin of 16 on each side, and 70 % of its height.
    static QSize sizeFor(const QSize& window);

    ~AzureLoginDialog() override = default;

protected:
    void onRedirect(const QUrlQuery& query) override;

private:
    AzureLoginDialog(WebViewBackend& backend, QWidget* parent, QUrl authUrl, QString redirectUri);
};
