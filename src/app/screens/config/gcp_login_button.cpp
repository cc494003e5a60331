/*
 * Draws the Google Cloud card's sign-in button inside a column with a 12-point top margin. A click
 * is passed on as loginRequested, and setBusy swaps the button into its "Loading..." state.
 */
#include "screens/config/gcp_login_button.h"

#include <QVBoxLayout>

#include "core/theme/app_colors.h"
#include "core/ui/brand_button.h"
#include "core/ui/icons.h"

GcpLoginButton::GcpLoginButton(QWidget* parent)
    : QWidget(parent)
    , m_button(new BrandButton(Icons::logo(QStringLiteral("gcp"), AppColors::textPrimary(), 18),
                               QStringLiteral("Login with Google"), AppColors::googleBlue())) {
    setObjectName(QStringLiteral("gcpLoginBox"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 12, 0, 0);
    m_button->setObjectName(QStringLiteral("gcpLoginButton"));
    // Connects signal to signal, so the owner only has to listen to loginRequested and never sees
    // the inner button.
    connect(m_button, &QPushButton::clicked, this, &GcpLoginButton::loginRequested);
    column->addWidget(m_button);
}

void GcpLoginButton::setBusy(bool busy) {
    m_button->setBusy(busy, QStringLiteral("Loading..."));
}
