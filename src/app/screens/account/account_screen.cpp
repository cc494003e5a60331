#include "screens/account/account_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

#include "brimlet/build_settings.h"
#include "core/l10n/app_localizations.h"
#include "core/l10n/text_direction.h"
#include "core/state/root_scope.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/ui/app_dialog.h"
#include "core/ui/icons.h"
#include "core/ui/kit.h"
#include "core/ui/page_stack.h"
#include "platform/url_launcher.h"
#include "providers/auth_provider.h"
#include "providers/locale_provider.h"
#include "screens/account/link_account_screen.h"

namespace {

constexpr int avatarSize = 80;
// Wide windows keep the cards at a readable width, centred.
constexpr int maxContentWidth = 640;

// Started without waiting; a failed sign-out is not shown.
QCoro::Task<void> signOutQuietly(QPointer<AuthService> auth) {
    try {
        if (auth)
            co_await auth->signOut();
    } catch (...) {
    }
}

QLabel* avatar(const std::optional<AppUser>& user) {
    auto* label = new QLabel;
    label->setObjectName(QStringLiteral("avatar"));
    label->setFixedSize(avatarSize, avatarSize);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("QLabel { border-radius: %1px; color: white; background: qlineargradient("
                                        "x1: 0, y1: 0, x2: 1, y2: 1, stop: 0 %2, stop: 1 %3); }")
                             .arg(avatarSize / 2)
                             .arg(AppColors::css(AppColors::primaryRgb), AppColors::css(AppColors::primaryDarkRgb)));
    if (!user) {
        label->setPixmap(Icons::pixmap(QStringLiteral("user"), IconStyle::fill, AppColors::textPrimary(), 40));
        return label;
    }
    const QString name = user->displayIdentifier();
    label->setText(name.isEmpty() ? QString() : name.left(1).toUpper());
    QFont font = AppTheme::textFont(TextStyle::displayLarge);
    label->setFont(font);
    return label;
}

QLabel* guestChip(const QString& text) {
    auto* chip = new QLabel(text);
    chip->setObjectName(QStringLiteral("guestChip"));
    QFont font = AppTheme::textFont(TextStyle::bodySmall);
    font.setWeight(QFont::DemiBold);
    chip->setFont(font);
    QColor tint = AppColors::warning();
    tint.setAlphaF(0.15);
    chip->setFixedHeight(24);
    chip->setAlignment(Qt::AlignCenter);
    chip->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 12px; padding: 0 12px; }")
                            .arg(AppColors::warning().name(), tint.name(QColor::HexArgb)));
    return chip;
}

// A filled button with an icon before its label. The label is a child of its own so the pair
// stays centred together in either layout direction.
QPushButton* iconTextButton(const QString& icon, const QString& text) {
    QPushButton* button = Kit::filledButton(QString());
    button->setAccessibleName(text);
    auto* layout = new QHBoxLayout(button);
    layout->setContentsMargins(16, 0, 16, 0);
    layout->setSpacing(10);
    layout->addStretch(1);
    auto* glyph = new QLabel;
    glyph->setPixmap(Icons::pixmap(icon, IconStyle::bold, AppColors::textPrimary(), 20));
    layout->addWidget(glyph);
    auto* label = new QLabel(text);
    label->setObjectName(QStringLiteral("buttonText"));
    QFont font = AppTheme::textFont(TextStyle::titleMedium);
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: white;"));
    layout->addWidget(label);
    layout->addStretch(1);
    return button;
}

} // namespace

AccountScreen::AccountScreen(RootScope& scope, QWidget* parent)
    : QWidget(parent)
    , m_scope(scope)
    , m_appBar(new AppBar(QString()))
    , m_column(new QVBoxLayout) {
    setObjectName(QStringLiteral("accountScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_appBar);

    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("accountScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    auto* centring = new QHBoxLayout(content);
    centring->setContentsMargins(16, 8, 16, 24);
    auto* column = new QWidget;
    column->setMaximumWidth(maxContentWidth);
    column->setLayout(m_column);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    centring->addWidget(column);
    scroll->setWidget(content);
    layout->addWidget(scroll, 1);

    // Made before the user is watched, the signed-in flag is up to date whenever a change of the
    // user rebuilds the screen.
    m_scope.read(isAuthenticatedProvider);
    m_scope.watch(currentUserProvider, this, [this](const auto&) { rebuild(); });
    m_scope.watch(isAuthenticatedProvider, this, [this](bool) { rebuild(); });
    m_scope.watch(localeProvider, this, [this](const AppLocale&) { rebuild(); });
    rebuild();
}

QString AccountScreen::text(const char* key) const {
    return AppLocalizations(m_scope.read(localeProvider).state()).translate(QString::fromLatin1(key));
}

void AccountScreen::rebuild() {
    m_appBar->setTitle(text("account.title"));
    const std::optional<AppUser> user = m_scope.read(currentUserProvider).state();
    const bool isAuthenticated = m_scope.read(isAuthenticatedProvider).state();

    // The old sections may be inside a click that is still being delivered.
    if (m_sections) {
        m_sections->hide();
        m_sections->setParent(nullptr);
        m_sections->deleteLater();
    }
    m_sections = new QWidget;
    m_sections->setObjectName(QStringLiteral("accountSections"));
    auto* sections = new QVBoxLayout(m_sections);
    sections->setContentsMargins(0, 0, 0, 0);
    sections->setSpacing(16);
    sections->addWidget(_buildProfileSection(user, isAuthenticated));
    sections->addWidget(_buildSettingsSection(isAuthenticated));
    sections->addStretch(1);
    m_column->addWidget(m_sections);
}

QWidget* AccountScreen::_buildProfileSection(const std::optional<AppUser>& user, bool isAuthenticated) {
    QFrame* card = Kit::card();
    card->setObjectName(QStringLiteral("profileCard"));
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(24, 28, 24, 24);
    layout->setSpacing(0);

    const std::optional<AppUser> shown = isAuthenticated ? user : std::nullopt;
    layout->addWidget(avatar(shown), 0, Qt::AlignHCenter);
    layout->addSpacing(16);

    auto* name = new QLabel(shown ? shown->displayIdentifier() : text("account.guest"));
    name->setObjectName(QStringLiteral("profileName"));
    name->setAlignment(Qt::AlignCenter);
    name->setWordWrap(true);
    QFont nameFont = AppTheme::textFont(TextStyle::headlineMedium);
    nameFont.setWeight(QFont::Bold);
    name->setFont(nameFont);
    name->setStyleSheet(QStringLiteral("color: white;"));
    layout->addWidget(name);

    if (!shown) {
        layout->addSpacing(20);
        QPushButton* signIn = Kit::filledButton(text("account.signIn"));
        signIn->setObjectName(QStringLiteral("signInButton"));
        connect(signIn, &QPushButton::clicked, this, &AccountScreen::_navigateToAuth);
        layout->addWidget(signIn);
    } else if (shown->isAnonymous()) {
        layout->addSpacing(10);
        layout->addWidget(guestChip(text("account.guestAccount")), 0, Qt::AlignHCenter);
        layout->addSpacing(20);
        QPushButton* link = iconTextButton(QStringLiteral("link"), text("account.linkGoogle"));
        link->setObjectName(QStringLiteral("linkGoogleButton"));
        connect(link, &QPushButton::clicked, this, &AccountScreen::_navigateToLinkAccount);
        layout->addWidget(link);
    }
    return card;
}

QWidget* AccountScreen::_buildSettingsSection(bool isAuthenticated) {
    QFrame* card = Kit::card();
    card->setObjectName(QStringLiteral("linksCard"));
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(0);

    struct Link {
        const char* icon;
        const char* titleKey;
        const char* address;
        const char* objectName;
    };
    const Link links[] = {
        {"lifebuoy", "account.helpSupport", BuildSettings::supportPageUrl, "helpSupportRow"},
        {"shield-check", "account.privacyPolicy", BuildSettings::privacyPageUrl, "privacyPolicyRow"},
        {"file-text", "account.termsOfService", BuildSettings::termsPageUrl, "termsOfServiceRow"},
    };
    bool first = true;
    for (const Link& link : links) {
        if (!first)
            layout->addWidget(Kit::divider());
        first = false;
        const QString address = QString::fromUtf8(link.address);
        QPushButton* row = _buildSettingItem(QString::fromLatin1(link.icon), text(link.titleKey),
                                             [this, address] { _openUrl(address); });
        row->setObjectName(QString::fromLatin1(link.objectName));
        layout->addWidget(row);
    }
    if (isAuthenticated) {
        layout->addWidget(Kit::divider());
        QPushButton* signOut = _buildSettingItem(
            QStringLiteral("sign-out"), text("account.signOut"), [this] { _handleSignOut(); }, AppColors::primary());
        signOut->setObjectName(QStringLiteral("signOutRow"));
        layout->addWidget(signOut);
    }
    return card;
}

QPushButton* AccountScreen::_buildSettingItem(const QString& icon, const QString& title, std::function<void()> onTap,
                                              const QColor& titleColor) {
    const QColor iconColor = titleColor.isValid() ? titleColor : AppColors::textTertiary();
    const QColor textColor = titleColor.isValid() ? titleColor : AppColors::textPrimary();
    const bool rightToLeft = layoutDirectionFor(m_scope.read(localeProvider).state()) == Qt::RightToLeft;

    auto* row = new QPushButton;
    row->setCursor(Qt::PointingHandCursor);
    row->setFixedHeight(56);
    row->setStyleSheet(QStringLiteral("QPushButton { border: none; border-radius: 10px; background: transparent; }"
                                      "QPushButton:hover { background: %1; }")
                           .arg(AppColors::css(AppColors::dividerRgb)));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(14, 0, 12, 0);
    layout->setSpacing(16);

    auto* leading = new QLabel;
    leading->setPixmap(Icons::pixmap(icon, IconStyle::regular, iconColor, 22));
    layout->addWidget(leading);

    auto* label = new QLabel(title);
    label->setObjectName(QStringLiteral("settingTitle"));
    label->setFont(AppTheme::textFont(TextStyle::bodyLarge));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(textColor.name()));
    layout->addWidget(label, 1);

    auto* chevron = new QLabel;
    chevron->setPixmap(Icons::pixmap(rightToLeft ? QStringLiteral("caret-left") : QStringLiteral("caret-right"),
                                     IconStyle::regular, AppColors::textSecondary(), 18));
    layout->addWidget(chevron);

    connect(row, &QPushButton::clicked, this, [onTap = std::move(onTap)] { onTap(); });
    return row;
}

void AccountScreen::_openUrl(const QString& address) {
    UrlLauncher* launcher = m_scope.platform().urlLauncher;
    const QUrl url(address);
    if (!launcher || !UrlLauncher::isAllowed(url))
        return;
    launcher->launchUrl(url);
}

void AccountScreen::_handleSignOut() {
    QPointer<AuthService> auth(&m_scope.read(authServiceProvider));
    DialogButton cancel{text("common.cancel"), QStringLiteral("signOutCancel"), QColor(), false, {}};
    DialogButton signOut{text("account.signOut"), QStringLiteral("signOutConfirm"), AppColors::primary(), false,
                         [auth] { signOutQuietly(auth); }};
    AppDialog::show(this, text("account.signOut"), text("account.signOutConfirm"), {cancel, signOut}, true);
}

void AccountScreen::_navigateToAuth() {
    if (PageStack* stack = PageStack::of(this))
        stack->push(new LinkAccountScreen(m_scope));
}

void AccountScreen::_navigateToLinkAccount() {
    if (PageStack* stack = PageStack::of(this))
        stack->push(new LinkAccountScreen(m_scope));
}
