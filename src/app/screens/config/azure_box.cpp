/*
 * Builds the Azure sign-in box: a brand login button, two outlined buttons that emit portal
 * addresses, and an info note. Its only state is the portal origin, which the constructor trims of
 * trailing slashes. That lets subscriptionsPage() and tenantPage() append paths starting with a
 * slash without doubling it. setBusy() is passed straight through to the login button.
 */
#include "screens/config/azure_box.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/theme/app_colors.h"
#include "core/ui/brand_button.h"
#include "core/ui/icons.h"
#include "core/ui/kit.h"
#include "core/ui/label.h"
#include "core/ui/panel.h"

AzureBox::AzureBox(QString portalOrigin, QWidget* parent)
    : QWidget(parent)
    , m_portalOrigin(std::move(portalOrigin)) {
    setObjectName(QStringLiteral("azureBox"));
    // Every trailing slash is removed, so an origin ending in two slashes loses both. An origin
    // made only of slashes becomes empty.
    while (m_portalOrigin.endsWith(QLatin1Char('/')))
        m_portalOrigin.chop(1);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    m_login = new BrandButton(Icons::logo(QStringLiteral("azure"), AppColors::textPrimary(), 18),
                              QStringLiteral("Login with Microsoft"), AppColors::azureBlue());
    m_login->setObjectName(QStringLiteral("azureLoginButton"));
    connect(m_login, &QPushButton::clicked, this, &AzureBox::loginRequested);
    column->addWidget(m_login);

    auto* portals = new QHBoxLayout;
    portals->setSpacing(10);
    QPushButton* subscription = Kit::outlinedButton(QStringLiteral("Subscription ID"));
    subscription->setObjectName(QStringLiteral("azureSubscriptionPortalButton"));
    // Screen readers get the same words that the button shows.
    subscription->setAccessibleName(subscription->text());
    // The address is built at click time from the trimmed origin and sent out; the tab opens it.
    connect(subscription, &QPushButton::clicked, this, [this] { Q_EMIT portalRequested(subscriptionsPage()); });
    QPushButton* tenant = Kit::outlinedButton(QStringLiteral("Tenant ID"));
    tenant->setObjectName(QStringLiteral("azureTenantPortalButton"));
    tenant->setAccessibleName(tenant->text());
    connect(tenant, &QPushButton::clicked, this, [this] { Q_EMIT portalRequested(tenantPage()); });
    portals->addWidget(subscription, 1);
    portals->addWidget(tenant, 1);
    column->addLayout(portals);

    auto* note = new Panel;
    note->setObjectName(QStringLiteral("azureNote"));
    // The note uses the Azure blue at a 0.1 tint for its fill and a 0.3 tint for its border,
    // matching the brand button.
    note->setFill(AppColors::tint(AppColors::azureBlue(), 0.1));
    note->setBorder(AppColors::tint(AppColors::azureBlue(), 0.3));
    note->setRadius(10);
    auto* row = new QHBoxLayout(note);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    auto* icon = new QLabel;
    icon->setPixmap(Icons::pixmap(QStringLiteral("info"), IconStyle::regular, AppColors::textSecondary(), 18));
    row->addWidget(icon, 0, Qt::AlignTop);
    QLabel* text = Kit::label(QStringLiteral("One-click login auto-fills (work/school account).\n"
                                             "Or find IDs manually via the buttons above."),
                              TextStyle::bodySmall);
    text->setObjectName(QStringLiteral("azureNoteText"));
    text->setWordWrap(true);
    Kit::setTextColor(text, AppColors::textSecondary());
    row->addWidget(text, 1);
    column->addWidget(note);
}

void AzureBox::setBusy(bool busy) {
    // While busy, the login button shows the Loading... label in place of its own.
    m_login->setBusy(busy, QStringLiteral("Loading..."));
}

// The result is the trimmed origin followed by a path that begins with a slash.
QString AzureBox::subscriptionsPage() const {
    return m_portalOrigin + QStringLiteral("/#blade/Microsoft_Azure_Billing/SubscriptionsBlade");
}

QString AzureBox::tenantPage() const {
    return m_portalOrigin + QStringLiteral("/#blade/Microsoft_AAD_IAM/ActiveDirectoryMenuBlade/Properties");
}
