#include "widgets/google_auth_dialog.h"

#include <algorithm>
#include <stdexcept>

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QScreen>
#include <QToolButton>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <qcoro/qcorosignal.h>

#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/ui/overlay.h"
#include "platform/auth_web_view.h"
#include "platform/google_oauth.h"
#include "platform/web_view_backend.h"
#include "platform/web_view_loader.h"

namespace {

// Lets the waiting coroutine hear the outcome once, also when the dialog is destroyed with its
// parent before it ended.
class Outcome final : public QObject {
    Q_OBJECT
public:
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
    explicit Scrim(QWidget* anchor)
        : Overlay(anchor, false) {
        setObjectName(QStringLiteral("googleAuthScrim"));
    }

protected:
    void layoutPanel() override {}
    QWidget* panel() const override { return nullptr; }
};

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

} // namespace

QSize GoogleAuthDialog::sizeFor(const QSize& window) {
    if (window.width() > 600)
        return QSize(480, qRound(window.height() * 0.75));
    return QSize(window.width() - 16, qRound(window.height() * 0.85));
}

QCoro::Task<std::optional<QString>> GoogleAuthDialog::show(QWidget* parent, Options options) {
    WebViewBackend* backend = options.webViews ? options.webViews() : nullptr;
    if (!backend)
        throw std::runtime_error("Google sign-in needs the web view module, which could not be loaded");
    Outcome outcome;
    QPointer<GoogleAuthDialog> dialog = new GoogleAuthDialog(*backend, parent, std::move(options));
    connect(dialog.data(), &GoogleAuthDialog::completed, &outcome, &Outcome::settle);
    connect(dialog.data(), &QObject::destroyed, &outcome, [&outcome] { outcome.settle(std::nullopt); });
    dialog->open();
    const std::optional<QString> code = co_await qCoro(&outcome, &Outcome::settled);
    if (dialog)
        dialog->deleteLater();
    co_return code;
}

GoogleAuthDialog::GoogleAuthDialog(WebViewBackend& backend, QWidget* parent, Options options)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
    , m_clientId(GoogleOAuth::clientId())
    , m_redirectUri(GoogleOAuth::redirectUri())
    , m_options(std::move(options)) {
    setObjectName(QStringLiteral("googleAuthDialog"));
    setModal(true);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* frame = new QFrame(this);
    frame->setProperty("role", QStringLiteral("dialog"));
    outer->addWidget(frame);

    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(0, 0, 0, 12);
    column->setSpacing(0);
    column->addWidget(_buildTitleBar());

    m_loadingBar = new QProgressBar(frame);
    m_loadingBar->setObjectName(QStringLiteral("googleAuthLoadingBar"));
    m_loadingBar->setRange(0, 0);
    m_loadingBar->setTextVisible(false);
    m_loadingBar->setFixedHeight(3);
    column->addWidget(m_loadingBar);

    m_controller = backend.createAuthView(m_redirectUri, AppColors::surface(), frame);
    m_controller->setObjectName(QStringLiteral("googleAuthWebView"));
    connect(m_controller, &AuthWebView::loadStarted, this, [this] { _setLoading(true); });
    connect(m_controller, &AuthWebView::loadFinished, this, [this] { _setLoading(false); });
    // Leave the engine's callback before the dialog ends.
    connect(m_controller, &AuthWebView::redirected, this, &GoogleAuthDialog::_onRedirect, Qt::QueuedConnection);
    column->addWidget(m_controller, 1);

    _placeOverParent();
    if (parent) {
        m_scrim = new Scrim(parent);
        m_scrim->show();
    }
    m_controller->load(GoogleOAuth::authorizationUrl(m_options.authOrigin, m_options.extraScopes));
}

GoogleAuthDialog::~GoogleAuthDialog() {
    if (m_scrim)
        m_scrim->dismiss();
}

QWidget* GoogleAuthDialog::_buildTitleBar() {
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("googleAuthTitleBar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 12, 8, 12);
    row->setSpacing(8);

    auto* lock = new QLabel(bar);
    lock->setObjectName(QStringLiteral("googleAuthLockIcon"));
    lock->setPixmap(lockIcon(20, AppColors::textSecondary()));
    row->addWidget(lock);

    auto* title = new QLabel(QStringLiteral("Sign in with Google"), bar);
    title->setObjectName(QStringLiteral("googleAuthTitle"));
    title->setTextFormat(Qt::PlainText);
    // English text keeps to the left on its own; in a right-to-left window it belongs beside the lock.
    const bool rightToLeft = QGuiApplication::layoutDirection() == Qt::RightToLeft;
    title->setAlignment(Qt::AlignAbsolute | Qt::AlignVCenter | (rightToLeft ? Qt::AlignRight : Qt::AlignLeft));
    AppTheme::applyTextStyle(title, TextStyle::titleMedium);
    row->addWidget(title, 1);

    auto* close = new QToolButton(bar);
    close->setObjectName(QStringLiteral("googleAuthCloseButton"));
    close->setText(QStringLiteral("\u2715"));
    close->setToolTip(QStringLiteral("Close"));
    close->setAutoRaise(true);
    close->setCursor(Qt::PointingHandCursor);
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    row->addWidget(close);
    return bar;
}

void GoogleAuthDialog::_setLoading(bool loading) {
    m_loading = loading;
    m_loadingBar->setVisible(loading);
}

void GoogleAuthDialog::_onRedirect(const QUrl& url) {
    if (m_completed)
        return;
    const QUrlQuery query(url);
    if (!query.hasQueryItem(QStringLiteral("error")) && query.hasQueryItem(QStringLiteral("code"))) {
        m_code = query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
        accept();
    } else {
        reject();
    }
}

void GoogleAuthDialog::_placeOverParent() {
    const QWidget* window = parentWidget() ? parentWidget()->window() : nullptr;
    QRect area;
    if (window)
        area = window->geometry();
    else if (const QScreen* screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    const QSize size = sizeFor(area.size());
    resize(size);
    move(area.center() - QPoint(size.width() / 2, size.height() / 2));
}

void GoogleAuthDialog::done(int result) {
    if (!m_completed) {
        m_completed = true;
        if (m_controller)
            m_controller->stop();
        // Closing gives nothing, however it happens.
        const std::optional<QString> code = result == QDialog::Accepted ? m_code : std::nullopt;
        if (m_scrim)
            m_scrim->dismiss();
        QDialog::done(result);
        Q_EMIT completed(code);
        return;
    }
    QDialog::done(result);
}

#include "google_auth_dialog.moc"
