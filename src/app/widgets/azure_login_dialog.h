#pragma once

#include <functional>
#include <optional>

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include "platform/web_view_loader.h"

class AuthWebView;
class Overlay;
class QProgressBar;
class WebViewBackend;

// Microsoft's sign-in page in a modal web view on a white ground. A navigation to the native-client
// address is caught before the engine loads it: with "error" the dialog ends with nothing, else with
// "code" it ends with the code, and with neither it stays open. The close button and Esc end it with
// nothing. It prints nothing; without the web view module it fails at once (std::runtime_error).
class AzureLoginDialog final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AzureLoginDialog)
public:
    using WebViews = std::function<WebViewBackend*()>;

    // Opens the dialog with authUrl over parent's window and gives the code, or nothing.
    static QCoro::Task<std::optional<QString>> show(QWidget* parent, QUrl authUrl, QString redirectUri,
                                                    WebViews webViews = &WebViewLoader::backend);

    // The window's width less a margin of 16 on each side, and 70 % of its height.
    static QSize sizeFor(const QSize& window);

    ~AzureLoginDialog() override;

    void done(int result) override;
    bool isLoading() const { return m_isLoading; }

Q_SIGNALS:
    // Once, when the dialog ends.
    void completed(const std::optional<QString>& code);

private:
    AzureLoginDialog(WebViewBackend& backend, QWidget* parent, QUrl authUrl, QString redirectUri);

    QWidget* _buildHeader();
    void _setLoading(bool loading);
    void _onRedirect(const QUrl& url);
    void _placeOverParent();

    const QUrl m_authUrl;
    AuthWebView* m_controller = nullptr;
    QProgressBar* m_loadingBar = nullptr;
    QPointer<Overlay> m_scrim;
    bool m_isLoading = true;
    std::optional<QString> m_code;
    bool m_completed = false;
};
