#pragma once

#include <functional>
#include <optional>

#include <QColor>
#include <QDialog>
#include <QMargins>
#include <QPixmap>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

class AuthWebView;
class Overlay;
class QFrame;
class QLabel;
class QProgressBar;
class QToolButton;
class QUrlQuery;
class WebViewBackend;

// What one provider's sign-in dialog shows in the shared frame.
struct WebSignInFrame {
    // Prefix of the object names: <name>Dialog, <name>Scrim, <name>LockIcon, <name>Title,
    // <name>CloseButton, <name>LoadingBar and <name>WebView.
    QString name;
    // The dialog's ground and its title bar's; both are taken over.
    QFrame* ground = nullptr;
    QWidget* titleBar = nullptr;
    QMargins groundMargins;
    QMargins titleMargins;
    QPixmap lock;
    QString title;
    // Behind the page while it loads.
    QColor pageColor;
    // Navigations to this address are caught and never loaded.
    QString redirectUri;
    QUrl page;
    // The dialog's size for its window's.
    QSize (*sizeFor)(const QSize& window) = nullptr;
};

// A provider's sign-in page in a frameless modal dialog over its parent's window, which it dims (a click on
// the dimming does nothing): a title bar with a lock, the title and a close button, a loading bar, and the page.
// A caught redirect goes to onRedirect; the close button, Esc and reject() end it with nothing. It prints
// nothing: codes never reach the console.
class WebSignInDialog : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WebSignInDialog)
public:
    ~WebSignInDialog() override;

    void done(int result) override;
    bool isLoading() const { return m_isLoading; }

Q_SIGNALS:
    // Once, when the dialog ends.
    void completed(const std::optional<QString>& code);

protected:
    // The backend, or std::runtime_error(missing) when the web view module could not be loaded.
    static WebViewBackend& backendOf(const std::function<WebViewBackend*()>& webViews, const char* missing);
    // Opens the dialog and gives its code, or nothing; it is deleted after.
    static QCoro::Task<std::optional<QString>> run(WebSignInDialog* dialog);

    WebSignInDialog(WebViewBackend& backend, QWidget* parent, WebSignInFrame frame);

    QLabel* title() const { return m_title; }
    QToolButton* closeButton() const { return m_close; }

    // A redirect the engine caught, while the dialog is still open: end it with acceptCode() or reject(), or
    // leave it open.
    virtual void onRedirect(const QUrlQuery& query) = 0;
    void acceptCode(const QString& code);

private:
    void _buildTitleBar(const WebSignInFrame& frame);
    void _setLoading(bool loading);
    void _onRedirect(const QUrl& url);
    void _placeOverParent(QSize (*sizeFor)(const QSize& window));

    AuthWebView* m_controller = nullptr;
    QProgressBar* m_loadingBar = nullptr;
    QLabel* m_title = nullptr;
    QToolButton* m_close = nullptr;
    QPointer<Overlay> m_scrim;
    bool m_isLoading = true;
    std::optional<QString> m_code;
    bool m_completed = false;
};
