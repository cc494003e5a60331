/*
 * Runs Google sign-in in a web view dialog built on WebSignInDialog. googleFrame describes its
 * chrome, lock icon, title, page colour, redirect URI and authorization page. show picks the web
 * view backend, runs the dialog and awaits its result. onRedirect ends it, either accepting the
 * returned code or rejecting.
 */
#include "widgets/google_auth_dialog.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QUrlQuery>

#include "core/theme/app_colors.h"
#include "platform/google_oauth.h"

namespace {

// Drawn at the application's device pixel ratio, or 1 when no application exists, so the icon
// stays sharp on high-density screens.
QPixmap lockIcon(int size, const QColor& color) {
    const qreal dpr = qApp ? qApp->devicePixelRatio() : 1.0;
    QPixmap pixmap(QSize(size, size) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    QPen pen(color, s * 0.1);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // The shackle: Qt arc angles are in sixteenths of a degree, so 0 to 180 * 16 draws the upper
    // half of the ellipse.
    p.drawArc(QRectF(s * 0.3, s * 0.1, s * 0.4, s * 0.45), 0, 180 * 16);
    p.drawLine(QPointF(s * 0.3, s * 0.32), QPointF(s * 0.3, s * 0.45));
    p.drawLine(QPointF(s * 0.7, s * 0.32), QPointF(s * 0.7, s * 0.45));
    QPainterPath body;
    body.addRoundedRect(QRectF(s * 0.18, s * 0.45, s * 0.64, s * 0.45), s * 0.08, s * 0.08);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPath(body);
    return pixmap;
}

WebSignInFrame googleFrame(const GoogleAuthDialog::Options& options) {
    auto* ground = new QFrame;
    ground->setProperty("role", QStringLiteral("dialog"));
    auto* titleBar = new QWidget;
    titleBar->setObjectName(QStringLiteral("googleAuthTitleBar"));

    WebSignInFrame frame;
    frame.name = QStringLiteral("googleAuth");
    frame.ground = ground;
    frame.titleBar = titleBar;
    frame.groundMargins = QMargins(0, 0, 0, 12);
    frame.titleMargins = QMargins(16, 12, 8, 12);
    frame.lock = lockIcon(20, AppColors::textSecondary());
    frame.title = QStringLiteral("Sign in with Google");
    frame.pageColor = AppColors::surface();
    frame.redirectUri = GoogleOAuth::redirectUri();
    frame.page = GoogleOAuth::authorizationUrl(options.authOrigin, options.extraScopes);
    frame.sizeFor = &GoogleAuthDialog::sizeFor;
    return frame;
}

} // namespace

// Wide windows get a fixed 480-wide dialog: 1000x800 gives 480x600. Narrower ones leave 8 px per
// side: 400x700 gives 384x595.
QSize GoogleAuthDialog::sizeFor(const QSize& window) {
    if (window.width() > 600)
        return QSize(480, qRound(window.height() * 0.75));
    return QSize(window.width() - 16, qRound(window.height() * 0.85));
}

QCoro::Task<std::optional<QString>> GoogleAuthDialog::show(QWidget* parent, Options options) {
    WebViewBackend& backend =
        backendOf(options.webViews, "Google sign-in needs the web view module, which could not be loaded");
    auto shown = run(new GoogleAuthDialog(backend, parent, options));
    co_return co_await shown;
}

GoogleAuthDialog::GoogleAuthDialog(WebViewBackend& backend, QWidget* parent, const Options& options)
    : WebSignInDialog(backend, parent, googleFrame(options)) {
    closeButton()->setText(QStringLiteral("\u2715"));
}

void GoogleAuthDialog::onRedirect(const QUrlQuery& query) {
    // A code is accepted only when the redirect carries one and no error item. An error, even
    // alongside a code, or a missing code rejects the dialog.
    if (!query.hasQueryItem(QStringLiteral("error")) && query.hasQueryItem(QStringLiteral("code")))
        acceptCode(query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded));
    else
        reject();
}
