/*
 * Builds the Microsoft sign-in dialog on top of the shared web sign-in dialog. azureFrame fills in
 * the frame description: a light rounded ground, a blue header panel, a lock pixmap, the title,
 * the redirect address and the page to load. The constructor recolours the title and the close
 * button so they read on that header. onRedirect turns the caught redirect's query into the
 * dialog's result. show resolves the web view backend before it constructs the dialog, so a
 * missing module fails before any widget exists.
 */
#include "widgets/azure_login_dialog.h"

#include <QLabel>
#include <QToolButton>
#include <QUrlQuery>

#include "core/theme/app_colors.h"
#include "core/ui/icons.h"
#include "core/ui/label.h"
#include "core/ui/panel.h"

namespace {

WebSignInFrame azureFrame(QUrl authUrl, QString redirectUri) {
    auto* ground = new Panel;
    ground->setFill(AppColors::light());
    ground->setRadius(12);
    auto* header = new Panel;
    header->setObjectName(QStringLiteral("azureLoginHeader"));
    header->setFill(AppColors::azureBlue());
    header->setRadius(0);

    WebSignInFrame frame;
    frame.name = QStringLiteral("azureLogin");
    frame.ground = ground;
    frame.titleBar = header;
    frame.titleMargins = QMargins(16, 10, 8, 10);
    frame.lock = Icons::pixmap(QStringLiteral("lock"), IconStyle::fill, AppColors::light(), 20);
    frame.title = QStringLiteral("Sign in with Microsoft");
    frame.pageColor = AppColors::light();
    frame.redirectUri = std::move(redirectUri);
    frame.page = std::move(authUrl);
    // The frame gets the sizing rule rather than a fixed size.
    frame.sizeFor = &AzureLoginDialog::sizeFor;
    return frame;
}

} // namespace

QSize AzureLoginDialog::sizeFor(const QSize& window) {
    // qMax keeps the width at 0 for windows narrower than 32 instead of going negative; e.g. a
    // 400×800 window gives 368×560.
    return QSize(qMax(0, window.width() - 32), qRound(window.height() * 0.7));
}

QCoro::Task<std::optional<QString>> AzureLoginDialog::show(QWidget* parent, QUrl authUrl, QString redirectUri,
                                                           WebViews webViews) {
    WebViewBackend& backend =
        backendOf(webViews, "Microsoft sign-in needs the web view module, which could not be loaded");
    auto shown = run(new AzureLoginDialog(backend, parent, std::move(authUrl), std::move(redirectUri)));
    co_return co_await shown;
}

AzureLoginDialog::AzureLoginDialog(WebViewBackend& backend, QWidget* parent, QUrl authUrl, QString redirectUri)
    : WebSignInDialog(backend, parent, azureFrame(std::move(authUrl), std::move(redirectUri))) {
    Kit::setTextColor(title(), AppColors::light());
    QToolButton* close = closeButton();
    close->setIcon(Icons::icon(QStringLiteral("x"), IconStyle::regular, AppColors::light(), 20));
}

void AzureLoginDialog::onRedirect(const QUrlQuery& query) {
    // "error" is tested first, so a query that carries both error and code ends the dialog with
    // nothing.
    if (query.hasQueryItem(QStringLiteral("error")))
        reject();
    else if (query.hasQueryItem(QStringLiteral("code")))
        acceptCode(query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded));
}
