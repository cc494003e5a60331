/*
 * Builds the account tab and keeps it in step with the sign-in state and the language. The
 * constructor builds a profile card and a links card once, then watches the current user, the
 * signed-in flag and the locale. Each change runs apply(), which reads those providers into a
 * State and hands it to applyProfile and applySettings. Text is looked up by key on every apply,
 * so a language change rewords the widgets in place. Only the profile's action part and the
 * sign-out row are removed through discard and rebuilt, and only when the kind of user or the
 * signed-in flag changes; everything else is updated in place.
 */
#include "screens/account/account_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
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
#include "core/ui/label.h"
#include "core/ui/page_stack.h"
#include "core/ui/tag.h"
#include "platform/platform_services.h"
#include "platform/url_launcher.h"
#include "providers/auth_provider.h"
#include "providers/locale_provider.h"
#include "screens/account/link_account_screen.h"

namespace {

// Edge of the square avatar label in pixels; paintEvent fills its whole rect with the gradient
// circle.
constexpr int avatarSize = 80;
// Wide windows keep the cards at a readable width, centred.
constexpr int maxContentWidth = 640;

// Started without waiting; a failed sign-out is not shown.
QCoro::Task<void> signOutQuietly(QPointer<AuthService> auth) {
    try {
        if (auth) {
            // The auth pointer is checked first because the confirm button can be pressed after
            // the service is gone. Any exception from the sign-out is swallowed here, so nothing
            // escapes a task whose starter never awaits it.
            auto signingOut = auth->signOut();
            co_await signingOut;
        }
    } catch (...) {
    }
}

// A round avatar on the accent gradient, with an initial or the person icon on it.
class Avatar final : public QLabel {
public:
    // The text is plain and large so a single initial fills the circle. applyProfile gives it
    // either that text or the person icon, because QLabel drops the one when given the other.
    Avatar() {
        setObjectName(QStringLiteral("avatar"));
        setFixedSize(avatarSize, avatarSize);
        setAlignment(Qt::AlignCenter);
        setTextFormat(Qt::PlainText);
        setFont(AppTheme::textFont(TextStyle::displayLarge));
        Kit::setTextColor(this, AppColors::textPrimary());
    }
    Q_DISABLE_COPY_MOVE(Avatar)

protected:
    void paintEvent(QPaintEvent* event) override {
        {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
            gradient.setColorAt(0, AppColors::primary());
            gradient.setColorAt(1, AppColors::primaryDark());
            painter.setPen(Qt::NoPen);
            painter.setBrush(gradient);
            painter.drawEllipse(QRectF(rect()));
        }
        QLabel::paintEvent(event);
    }
};

// A filled button with an icon before its label. The label is a child of its own so the pair
// stays centred together in either layout direction.
QPushButton* iconTextButton(const QString& icon, const QString& text) {
    // The button's own text stays empty so it is not drawn twice; assistive tools get the words
    // through the accessible name instead.
    QPushButton* button = Kit::filledButton(QString());
    button->setAccessibleName(text);
    auto* layout = new QHBoxLayout(button);
    layout->setContentsMargins(16, 0, 16, 0);
    layout->setSpacing(10);
    // Equal stretches before the icon and after the label keep the pair centred at any button
    // width.
    layout->addStretch(1);
    auto* glyph = new QLabel;
    glyph->setPixmap(Icons::pixmap(icon, IconStyle::bold, AppColors::textPrimary(), 20));
    layout->addWidget(glyph);
    QLabel* label = Kit::label(text, TextStyle::titleMedium);
    // applyProfileActions finds the label again by this name when the language changes.
    label->setObjectName(QStringLiteral("buttonText"));
    QFont font = label->font();
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    layout->addWidget(label);
    layout->addStretch(1);
    return button;
}

// Takes a part out at once (so it is not found any more) and deletes it once any click that is
// being delivered inside it is done.
void discard(QWidget* part) {
    if (!part)
        return;
    part->hide();
    part->setParent(nullptr);
    part->deleteLater();
}

} // namespace

// Uses the default link page options.
AccountScreen::AccountScreen(RootScope& scope, QWidget* parent)
    : AccountScreen(scope, LinkAccountScreen::Options::defaults(), parent) {}

AccountScreen::AccountScreen(RootScope& scope, LinkAccountScreen::Options linkOptions, QWidget* parent)
    : QWidget(parent)
    , m_scope(scope)
    , m_linkOptions(std::move(linkOptions))
    , m_appBar(new AppBar(QString()))
    , m_column(new QVBoxLayout) {
    setObjectName(QStringLiteral("accountScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_appBar);

    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("accountScroll"));
    auto* column = new QWidget;
    column->setLayout(m_column);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    // The column is capped at maxContentWidth inside the scroll area, with margins around it.
    Kit::centreInScroll(scroll, column, maxContentWidth, QMargins(16, 8, 16, 24));
    layout->addWidget(scroll, 1);

    auto* sections = new QWidget;
    sections->setObjectName(QStringLiteral("accountSections"));
    auto* sectionsLayout = new QVBoxLayout(sections);
    sectionsLayout->setContentsMargins(0, 0, 0, 0);
    sectionsLayout->setSpacing(16);
    // Each builder stores a layout in a member (m_profileLayout, m_linksLayout) that later applies
    // add rebuilt parts to, so both builders must run before the first apply().
    sectionsLayout->addWidget(_buildProfileSection());
    sectionsLayout->addWidget(_buildSettingsSection());
    sectionsLayout->addStretch(1);
    m_column->addWidget(sections);

    // Made before the user is watched, the signed-in flag is up to date whenever a change of the
    // user reaches the screen.
    m_scope.read(isAuthenticatedProvider);
    m_scope.watch(currentUserProvider, this, [this](const auto&) { apply(); });
    m_scope.watch(isAuthenticatedProvider, this, [this](bool) { apply(); });
    m_scope.watch(localeProvider, this, [this](const AppLocale&) { apply(); });
    // Fills the widgets with the state as it is now.
    apply();
}

QString AccountScreen::text(const char* key) const {
    // Makes a fresh lookup on every call, so each text follows the current locale; keys are
    // converted as Latin-1.
    return AppLocalizations(m_scope.read(localeProvider).state()).translate(QString::fromLatin1(key));
}

bool AccountScreen::isRightToLeft() const {
    // Decides which caret the setting rows show.
    return layoutDirectionFor(m_scope.read(localeProvider).state()) == Qt::RightToLeft;
}

void AccountScreen::apply() {
    const bool isAuthenticated = m_scope.read(isAuthenticatedProvider).state();
    State state;
    state.isAuthenticated = isAuthenticated;
    // The user is read only when signed in, so State.user stays empty otherwise, even if the user
    // provider still holds one.
    if (isAuthenticated)
        state.user = m_scope.read(currentUserProvider).state();
    apply(state);
}

void AccountScreen::apply(const State& state) {
    // The title is reset on every apply so a language change reaches it too.
    m_appBar->setTitle(text("account.title"));
    applyProfile(state);
    applySettings(state);
}

QWidget* AccountScreen::_buildProfileSection() {
    QFrame* card = Kit::card();
    card->setObjectName(QStringLiteral("profileCard"));
    m_profileLayout = new QVBoxLayout(card);
    m_profileLayout->setContentsMargins(24, 28, 24, 24);
    m_profileLayout->setSpacing(0);

    // The avatar gets no content here; applyProfile gives it an initial or the icon on the first
    // apply.
    m_avatar = new Avatar;
    m_profileLayout->addWidget(m_avatar, 0, Qt::AlignHCenter);
    m_profileLayout->addSpacing(16);

    m_name = Kit::label(QString(), TextStyle::headlineMedium);
    m_name->setObjectName(QStringLiteral("profileName"));
    m_name->setAlignment(Qt::AlignCenter);
    m_name->setWordWrap(true);
    QFont nameFont = m_name->font();
    nameFont.setWeight(QFont::Bold);
    m_name->setFont(nameFont);
    // applyProfileActions adds the actions part below the name later.
    m_profileLayout->addWidget(m_name);
    return card;
}

void AccountScreen::applyProfile(const State& state) {
    const std::optional<AppUser>& shown = state.user;
    if (!shown) {
        // Sets the icon only when it is not already the sole content: either no pixmap yet, or an
        // initial still shown.
        if (m_avatar->pixmap().isNull() || !m_avatar->text().isEmpty())
            m_avatar->setPixmap(Icons::pixmap(QStringLiteral("user"), IconStyle::fill, AppColors::textPrimary(), 40));
        Kit::setText(m_name, text("account.guest"));
    } else {
        const QString name = shown->displayIdentifier();
        // Example: a display identifier of "orbit" gives "O". An empty one gives an empty initial,
        // and setting that clears any icon, leaving only the gradient circle.
        const QString initial = name.isEmpty() ? QString() : name.left(1).toUpper();
        if (m_avatar->text() != initial || !m_avatar->pixmap().isNull())
            m_avatar->setText(initial);
        Kit::setText(m_name, name);
    }
    // Anonymous users count as guests, and a signed-in user who is not anonymous counts as linked.
    // Only a change of kind rebuilds the actions.
    applyProfileActions(!shown ? Kind::nobody : (shown->isAnonymous() ? Kind::guest : Kind::linked));
}

void AccountScreen::applyProfileActions(Kind kind) {
    // m_kind starts empty, so the first call always builds. After that the part is rebuilt only
    // when the kind differs.
    if (m_kind != kind) {
        m_kind = kind;
        // The old part is taken out before the new one is added. On the first call m_actions is
        // null and discard returns at once.
        discard(m_actions);
        m_actions = new QWidget;
        m_actions->setObjectName(QStringLiteral("profileActions"));
        auto* layout = new QVBoxLayout(m_actions);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        // A linked user gets an empty part, with no sign-in button and no guest chip.
        if (kind == Kind::nobody) {
            layout->addSpacing(20);
            // The button and the chip are made without text. The steps below give them their
            // words, both on a fresh build and on every later apply.
            QPushButton* signIn = Kit::filledButton(QString());
            signIn->setObjectName(QStringLiteral("signInButton"));
            connect(signIn, &QPushButton::clicked, this, &AccountScreen::_navigateToAuth);
            layout->addWidget(signIn);
        } else if (kind == Kind::guest) {
            layout->addSpacing(10);
            auto* chip = new Tag(QString(), AppColors::warning());
            chip->setObjectName(QStringLiteral("guestChip"));
            layout->addWidget(chip, 0, Qt::AlignHCenter);
            layout->addSpacing(20);
            QPushButton* link = iconTextButton(QStringLiteral("link"), QString());
            link->setObjectName(QStringLiteral("linkGoogleButton"));
            connect(link, &QPushButton::clicked, this, &AccountScreen::_navigateToLinkAccount);
            layout->addWidget(link);
        }
        // Appended at the end of the profile card, after the name, where the discarded part stood.
        m_profileLayout->addWidget(m_actions);
    }
    // The language may have changed since the part was made.
    if (auto* signIn = m_actions->findChild<QPushButton*>(QStringLiteral("signInButton"))) {
        // Compared first so an unchanged label is not set again on every apply.
        if (signIn->text() != text("account.signIn"))
            signIn->setText(text("account.signIn"));
    }
    if (auto* chip = m_actions->findChild<Tag*>(QStringLiteral("guestChip")))
        chip->setText(text("account.guestAccount"));
    if (auto* link = m_actions->findChild<QPushButton*>(QStringLiteral("linkGoogleButton"))) {
        link->setAccessibleName(text("account.linkGoogle"));
        // The visible words sit in the child label named buttonText made by iconTextButton, not in
        // the button's own text.
        Kit::setText(link->findChild<QLabel*>(QStringLiteral("buttonText")), text("account.linkGoogle"));
    }
}

QWidget* AccountScreen::_buildSettingsSection() {
    QFrame* card = Kit::card();
    card->setObjectName(QStringLiteral("linksCard"));
    m_linksLayout = new QVBoxLayout(card);
    m_linksLayout->setContentsMargins(6, 6, 6, 6);
    m_linksLayout->setSpacing(0);

    struct Link {
        const char* icon;
        const char* titleKey;
        const char* address;
        const char* objectName;
    };
    // Rows appear in this order, with a divider between neighbours and none before the first.
    const Link links[] = {
        {"lifebuoy", "account.helpSupport", BuildSettings::supportPageUrl, "helpSupportRow"},
        {"shield-check", "account.privacyPolicy", BuildSettings::privacyPageUrl, "privacyPolicyRow"},
        {"file-text", "account.termsOfService", BuildSettings::termsPageUrl, "termsOfServiceRow"},
    };
    bool first = true;
    for (const Link& link : links) {
        if (!first)
            m_linksLayout->addWidget(Kit::divider());
        first = false;
        const QString address = QString::fromUtf8(link.address);
        SettingRow row =
            _buildSettingItem(QString::fromLatin1(link.icon), link.titleKey, [this, address] { _openUrl(address); });
        row.button->setObjectName(QString::fromLatin1(link.objectName));
        m_linksLayout->addWidget(row.button);
        // Kept so applySettings can reword the rows; this list is only filled here, during
        // construction.
        m_links.append(row);
    }
    return card;
}

void AccountScreen::applySettings(const State& state) {
    for (SettingRow& row : m_links)
        applySettingRow(row);
    // The sign-out row goes last in the links card, after its own divider, and only while signed
    // in. It is built from scratch on each sign-in.
    if (state.isAuthenticated && !m_signOut) {
        m_signOutDivider = Kit::divider();
        m_linksLayout->addWidget(m_signOutDivider);
        m_signOut = _buildSettingItem(
            QStringLiteral("sign-out"), "account.signOut", [this] { _handleSignOut(); }, AppColors::primary());
        m_signOut->button->setObjectName(QStringLiteral("signOutRow"));
        m_linksLayout->addWidget(m_signOut->button);
    } else if (!state.isAuthenticated && m_signOut) {
        // The button owns its icon, title and chevron labels as layout children, so discarding it
        // takes them too. reset then drops the stale pointers.
        discard(m_signOutDivider);
        discard(m_signOut->button);
        m_signOut.reset();
    }
    // Runs on every apply, for a new row or an old one, so the title follows the language.
    if (m_signOut)
        applySettingRow(*m_signOut);
}

AccountScreen::SettingRow AccountScreen::_buildSettingItem(const QString& icon, const char* titleKey,
                                                           std::function<void()> onTap, const QColor& titleColor) {
    SettingRow row;
    row.iconName = icon;
    row.titleKey = titleKey;
    row.color = titleColor;
    row.button = new QPushButton;
    row.button->setCursor(Qt::PointingHandCursor);
    row.button->setFixedHeight(56);
    row.button->setProperty("variant", "row");
    auto* layout = new QHBoxLayout(row.button);
    layout->setContentsMargins(14, 0, 12, 0);
    layout->setSpacing(16);

    row.icon = new QLabel;
    // An invalid titleColor (the default) gives the neutral look: a tertiary icon and a primary
    // title. A valid colour tints both.
    row.icon->setPixmap(
        Icons::pixmap(icon, IconStyle::regular, titleColor.isValid() ? titleColor : AppColors::textTertiary(), 22));
    layout->addWidget(row.icon);

    // The title and chevron start empty; applySettingRow fills them, so a row shows nothing until
    // the first apply.
    row.title = Kit::label(QString(), TextStyle::bodyLarge);
    row.title->setObjectName(QStringLiteral("settingTitle"));
    Kit::setTextColor(row.title, titleColor.isValid() ? titleColor : AppColors::textPrimary());
    layout->addWidget(row.title, 1);

    row.chevron = new QLabel;
    layout->addWidget(row.chevron);

    // The callback is moved into the slot and runs on each click. This screen is the context, so
    // the connection ends when the screen does.
    connect(row.button, &QPushButton::clicked, this, [onTap = std::move(onTap)] { onTap(); });
    return row;
}

void AccountScreen::applySettingRow(SettingRow& row) {
    const QString title = text(row.titleKey);
    Kit::setText(row.title, title);
    // The row shows its title through a child label: name the button for assistive tools.
    if (row.button->accessibleName() != title)
        row.button->setAccessibleName(title);
    const QString chevron = isRightToLeft() ? QStringLiteral("caret-left") : QStringLiteral("caret-right");
    // The glyph property records which caret is drawn, so the pixmap is rebuilt only when the
    // direction flips: caret-right in left-to-right locales, caret-left in right-to-left ones.
    if (row.chevron->property("glyph").toString() != chevron) {
        row.chevron->setProperty("glyph", chevron);
        row.chevron->setPixmap(Icons::pixmap(chevron, IconStyle::regular, AppColors::textSecondary(), 18));
    }
}

void AccountScreen::_openUrl(const QString& address) {
    UrlLauncher* launcher = m_scope.platform().urlLauncher;
    const QUrl url(address);
    // Without a launcher, or for an address that UrlLauncher::isAllowed rejects, the tap does
    // nothing and shows no error.
    if (!launcher || !UrlLauncher::isAllowed(url))
        return;
    launcher->launchUrl(url);
}

void AccountScreen::_handleSignOut() {
    // Held as a QPointer so the confirm action, which may run later, does nothing if the service
    // is gone. The sign-out is started and not awaited.
    QPointer<AuthService> auth(&m_scope.read(authServiceProvider));
    DialogButton cancel{text("common.cancel"), QStringLiteral("signOutCancel"), QColor(), false, {}};
    DialogButton signOut{text("account.signOut"), QStringLiteral("signOutConfirm"), AppColors::primary(), false,
                         [auth] { signOutQuietly(auth); }};
    AppDialog::show(this, text("account.signOut"), text("account.signOutConfirm"), {cancel, signOut}, true);
}

void AccountScreen::_navigateToAuth() {
    // Does nothing when the screen is not inside a page stack.
    if (PageStack* stack = PageStack::of(this))
        stack->push(new LinkAccountScreen(m_scope, m_linkOptions));
}

void AccountScreen::_navigateToLinkAccount() {
    // Opens the same link page as _navigateToAuth, with the same options.
    if (PageStack* stack = PageStack::of(this))
        stack->push(new LinkAccountScreen(m_scope, m_linkOptions));
}
