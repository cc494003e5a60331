/*
 * Shows a sign-in page in a web view inside a frameless modal dialog and turns the way it ends
 * into one optional code. run opens a created dialog and suspends until an Outcome reports, either
 * through completed or through the dialog's destruction. The web view's redirected signal reaches
 * onRedirect through a queued connection; acceptCode stores a code and accepts. done then emits
 * completed once, carrying the code only for an accepted result. A Scrim dims the parent while the
 * dialog lives.
 */
#include "widgets/web_sign_in_dialog.h"

#include <stdexcept>

#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QToolButton>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <qcoro/qcorosignal.h>

#include "core/theme/app_theme.h"
#include "core/ui/label.h"
#include "core/ui/overlay.h"
#include "platform/auth_web_view.h"
#include "platform/web_view_backend.h"

namespace {

// Lets the waiting coroutine hear the outcome once, also when the dialog is destroyed with its
// parent before it ended.
class Outcome final : public QObject {
    Q_OBJECT
public:
    // Only the first call emits: completed and destroyed can both fire for one dialog, and the
    // waiting coroutine should hear a single outcome.
    void settle(const std::optional<QString>& code) {
        if (m_settled)
            return;
        m_settled = true;
        Q_EMIT settled(code);
    }

Q_SIGNALS:
    void settled(const std::optional<QString>& code);

private:
    bool m_settled = false;
};

// The dimming behind the dialog, as behind the application's own dialogs; it never closes on a click.
class Scrim final : public Overlay {
public:
    // With a null panel and an empty layoutPanel, the overlay shows only its dimming.
    Scrim(QWidget* anchor, const QString& name)
        : Overlay(anchor, false) {
        setObjectName(name + QStringLiteral("Scrim"));
    }

protected:
    void layoutPanel() override {}
    QWidget* panel() const override { return nullptr; }
};

} // namespace

// Throws std::runtime_error with the given message when no factory is set or the factory returns
// null, so callers get a reference, never a null pointer.
WebViewBackend& WebSignInDialog::backendOf(const std::function<WebViewBackend*()>& webViews, const char* missing) {
    WebViewBackend* backend = webViews ? webViews() : nullptr;
    if (!backend)
        throw std::runtime_error(missing);
    return *backend;
}

QCoro::Task<std::optional<QString>> WebSignInDialog::run(WebSignInDialog* created) {
    Outcome outcome;
    // Guarded by QPointer because the dialog can be destroyed while the coroutine waits.
    QPointer<WebSignInDialog> dialog = created;
    connect(dialog.data(), &WebSignInDialog::completed, &outcome, &Outcome::settle);
    // Capturing outcome by reference holds because outcome is also the connection's context: both
    // connections go when the coroutine frame ends.
    connect(dialog.data(), &QObject::destroyed, &outcome, [&outcome] { outcome.settle(std::nullopt); });
    dialog->open();
    auto settled = qCoro(&outcome, &Outcome::settled);
    const std::optional<QString> code = co_await settled;
    // After destruction the pointer is null; otherwise deletion is deferred so done and its emit
    // have returned first.
    if (dialog)
        dialog->deleteLater();
    co_return code;
}

WebSignInDialog::WebSignInDialog(WebViewBackend& backend, QWidget* parent, WebSignInFrame frame)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName(frame.name + QStringLiteral("Dialog"));
    setModal(true);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame.ground);

    auto* column = new QVBoxLayout(frame.ground);
    column->setContentsMargins(frame.groundMargins);
    column->setSpacing(0);
    _buildTitleBar(frame);
    column->addWidget(frame.titleBar);

    m_loadingBar = new QProgressBar(frame.ground);
    m_loadingBar->setObjectName(frame.name + QStringLiteral("LoadingBar"));
    // A range of 0 to 0 makes the bar an indeterminate busy indicator.
    m_loadingBar->setRange(0, 0);
    m_loadingBar->setTextVisible(false);
    m_loadingBar->setFixedHeight(3);
    column->addWidget(m_loadingBar);

    m_controller = backend.createAuthView(frame.redirectUri, frame.pageColor, frame.ground);
    m_controller->setObjectName(frame.name + QStringLiteral("WebView"));
    connect(m_controller, &AuthWebView::loadStarted, this, [this] { _setLoading(true); });
    connect(m_controller, &AuthWebView::loadFinished, this, [this] { _setLoading(false); });
    // Leave the engine's callback before the dialog ends.
    connect(m_controller, &AuthWebView::redirected, this, &WebSignInDialog::_onRedirect, Qt::QueuedConnection);
    column->addWidget(m_controller, 1);

    _placeOverParent(frame.sizeFor);
    // A scrim is made only when there is a parent to dim.
    if (parent) {
        m_scrim = new Scrim(parent, frame.name);
        m_scrim->show();
    }
    // Loading starts last, after every signal is connected, so the first loadStarted reaches the
    // bar.
    m_controller->load(frame.page);
}

WebSignInDialog::~WebSignInDialog() {
    // Covers destruction without done, e.g. together with the parent; when done has run, the scrim
    // has already been dismissed there.
    if (m_scrim)
        m_scrim->dismiss();
}

void WebSignInDialog::_buildTitleBar(const WebSignInFrame& frame) {
    auto* row = new QHBoxLayout(frame.titleBar);
    row->setContentsMargins(frame.titleMargins);
    row->setSpacing(8);

    auto* lock = new QLabel(frame.titleBar);
    lock->setObjectName(frame.name + QStringLiteral("LockIcon"));
    lock->setPixmap(frame.lock);
    row->addWidget(lock);

    m_title = Kit::label(frame.title, TextStyle::titleMedium, frame.titleBar);
    m_title->setObjectName(frame.name + QStringLiteral("Title"));
    row->addWidget(m_title, 1);

    m_close = new QToolButton(frame.titleBar);
    m_close->setObjectName(frame.name + QStringLiteral("CloseButton"));
    m_close->setToolTip(QStringLiteral("Close"));
    // Named for screen readers, whatever the button shows.
    m_close->setAccessibleName(QStringLiteral("Close"));
    m_close->setAutoRaise(true);
    m_close->setCursor(Qt::PointingHandCursor);
    // Closing goes through reject, so done runs with a rejected result and completed carries no
    // code.
    connect(m_close, &QToolButton::clicked, this, &QDialog::reject);
    row->addWidget(m_close);
}

void WebSignInDialog::_setLoading(bool loading) {
    m_isLoading = loading;
    m_loadingBar->setVisible(loading);
}

void WebSignInDialog::_onRedirect(const QUrl& url) {
    // Drops redirects that arrive after done, such as one still queued when the dialog closed.
    if (m_completed)
        return;
    // The engine has already cancelled the navigation: the redirect page is never loaded.
    onRedirect(QUrlQuery(url));
}

void WebSignInDialog::acceptCode(const QString& code) {
    // The code is stored before accept, so done finds it when the result is Accepted.
    m_code = code;
    accept();
}

void WebSignInDialog::_placeOverParent(QSize (*sizeFor)(const QSize& window)) {
    // Centres on the parent's top-level window, or on the primary screen's available area without
    // a parent; with neither, the area stays empty and sizeFor gets a 0×0 size.
    const QWidget* window = parentWidget() ? parentWidget()->window() : nullptr;
    QRect area;
    if (window)
        area = window->geometry();
    else if (const QScreen* screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    const QSize size = sizeFor(area.size());
    resize(size);
    // E.g. a window of 1200×800 at (100,100) has centre (699,499); a 600×500 dialog then goes to
    // (399,249).
    move(area.center() - QPoint(size.width() / 2, size.height() / 2));
}

void WebSignInDialog::done(int result) {
    // The first done stops loading, dismisses the scrim and emits completed; later calls only pass
    // through to QDialog::done.
    if (!m_completed) {
        m_completed = true;
        if (m_controller)
            m_controller->stop();
        // Closing gives nothing, however it happens.
        const std::optional<QString> code = result == QDialog::Accepted ? m_code : std::nullopt;
        if (m_scrim)
            m_scrim->dismiss();
        QDialog::done(result);
        // Emitted after QDialog::done, so the dialog is already closed when listeners such as run
        // resume.
        Q_EMIT completed(code);
        return;
    }
    QDialog::done(result);
}

#include "web_sign_in_dialog.moc"
