#include "widgets/azure_login_dialog.h"

#include <stdexcept>

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QToolButton>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <qcoro/qcorosignal.h>

#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/ui/icons.h"
#include "core/ui/label.h"
#include "core/ui/overlay.h"
#include "core/ui/panel.h"
#include "platform/auth_web_view.h"
#include "platform/web_view_backend.h"

namespace {

// Lets the waiting coroutine hear the outcome once, also when the dialog goes with its parent.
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

// The dimming behind the dialog; a click on it does not close the dialog.
class Scrim final : public Overlay {
public:
    explicit Scrim(QWidget* anchor)
        : Overlay(anchor, false) {
        setObjectName(QStringLiteral("azureLoginScrim"));
    }

protected:
    void layoutPanel() override {}
    QWidget* panel() const override { return nullptr; }
};

} // namespace

QSize AzureLoginDialog::sizeFor(const QSize& window) {
    return QSize(qMax(0, window.width() - 32), qRound(window.height() * 0.7));
}

QCoro::Task<std::optional<QString>> AzureLoginDialog::show(QWidget* parent, QUrl authUrl, QString redirectUri,
                                                           WebViews webViews) {
    WebViewBackend* backend = webViews ? webViews() : nullptr;
    if (!backend)
        throw std::runtime_error("Microsoft sign-in needs the web view module, which could not be loaded");
    Outcome outcome;
    QPointer<AzureLoginDialog> dialog =
        new AzureLoginDialog(*backend, parent, std::move(authUrl), std::move(redirectUri));
    connect(dialog.data(), &AzureLoginDialog::completed, &outcome, &Outcome::settle);
    connect(dialog.data(), &QObject::destroyed, &outcome, [&outcome] { outcome.settle(std::nullopt); });
    dialog->open();
    const std::optional<QString> code = co_await qCoro(&outcome, &Outcome::settled);
    if (dialog)
        dialog->deleteLater();
    co_return code;
}

AzureLoginDialog::AzureLoginDialog(WebViewBackend& backend, QWidget* parent, QUrl authUrl, QString redirectUri)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
    , m_authUrl(std::move(authUrl)) {
    setObjectName(QStringLiteral("azureLoginDialog"));
    setModal(true);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* ground = new Panel(this);
    ground->setFill(AppColors::light());
    ground->setRadius(12);
    outer->addWidget(ground);

    auto* column = new QVBoxLayout(ground);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(_buildHeader());

    m_loadingBar = new QProgressBar(ground);
    m_loadingBar->setObjectName(QStringLiteral("azureLoginLoadingBar"));
    m_loadingBar->setRange(0, 0);
    m_loadingBar->setTextVisible(false);
    m_loadingBar->setFixedHeight(3);
    column->addWidget(m_loadingBar);

    m_controller = backend.createAuthView(redirectUri, AppColors::light(), ground);
    m_controller->setObjectName(QStringLiteral("azureLoginWebView"));
    connect(m_controller, &AuthWebView::loadStarted, this, [this] { _setLoading(true); });
    connect(m_controller, &AuthWebView::loadFinished, this, [this] { _setLoading(false); });
    // Leave the engine's callback before the dialog ends.
    connect(m_controller, &AuthWebView::redirected, this, &AzureLoginDialog::_onRedirect, Qt::QueuedConnection);
    column->addWidget(m_controller, 1);

    _placeOverParent();
    if (parent) {
        m_scrim = new Scrim(parent);
        m_scrim->show();
    }
    m_controller->load(m_authUrl);
}

AzureLoginDialog::~AzureLoginDialog() {
    if (m_scrim)
        m_scrim->dismiss();
}

QWidget* AzureLoginDialog::_buildHeader() {
    auto* bar = new Panel(this);
    bar->setObjectName(QStringLiteral("azureLoginHeader"));
    bar->setFill(AppColors::azureBlue());
    bar->setRadius(0);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 10, 8, 10);
    row->setSpacing(8);

    auto* lock = new QLabel(bar);
    lock->setObjectName(QStringLiteral("azureLoginLockIcon"));
    lock->setPixmap(Icons::pixmap(QStringLiteral("lock"), IconStyle::fill, AppColors::light(), 20));
    row->addWidget(lock);

    QLabel* title = Kit::label(QStringLiteral("Sign in with Microsoft"), TextStyle::titleMedium, bar);
    title->setObjectName(QStringLiteral("azureLoginTitle"));
    Kit::setTextColor(title, AppColors::light());
    row->addWidget(title, 1);

    auto* close = new QToolButton(bar);
    close->setObjectName(QStringLiteral("azureLoginCloseButton"));
    close->setIcon(Icons::icon(QStringLiteral("x"), IconStyle::regular, AppColors::light(), 20));
    close->setToolTip(QStringLiteral("Close"));
    close->setAccessibleName(QStringLiteral("Close"));
    close->setAutoRaise(true);
    close->setCursor(Qt::PointingHandCursor);
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    row->addWidget(close);
    return bar;
}

void AzureLoginDialog::_setLoading(bool loading) {
    m_isLoading = loading;
    m_loadingBar->setVisible(loading);
}

void AzureLoginDialog::_onRedirect(const QUrl& url) {
    if (m_completed)
        return;
    // The engine has already cancelled the navigation: the redirect page is never loaded.
    const QUrlQuery query(url);
    if (query.hasQueryItem(QStringLiteral("error"))) {
        reject();
    } else if (query.hasQueryItem(QStringLiteral("code"))) {
        m_code = query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
        accept();
    }
}

void AzureLoginDialog::_placeOverParent() {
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

void AzureLoginDialog::done(int result) {
    if (!m_completed) {
        m_completed = true;
        if (m_controller)
            m_controller->stop();
        const std::optional<QString> code = result == QDialog::Accepted ? m_code : std::nullopt;
        if (m_scrim)
            m_scrim->dismiss();
        QDialog::done(result);
        Q_EMIT completed(code);
        return;
    }
    QDialog::done(result);
}

#include "azure_login_dialog.moc"
