/*
 * Builds the page where a guest links a Google account, and keeps it in step with the current user
 * and with any link in progress. apply() is the single refresh. It rebuilds the account part only
 * when the guest flag or the shown email and name change: an info banner and Google button for
 * guests, a linked banner otherwise. It then updates the button and the error and success banners.
 * _linkWithGoogle drives a link: it sets loading, clears the messages, awaits the auth service and
 * records a success or a failure before applying again. Parts leave through discard, so a part
 * clicked during its own removal is deleted only afterwards.
 */
#include "screens/account/link_account_screen.h"

#include <exception>

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "brimlet/build_settings.h"
#include "core/state/root_scope.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/ui/banner.h"
#include "core/ui/icons.h"
#include "core/ui/kit.h"
#include "core/ui/label.h"
#include "core/ui/network_image.h"
#include "core/ui/page_stack.h"
#include "core/ui/spinner.h"
#include "providers/auth_provider.h"

namespace {

// The widest the page's column grows in wide windows.
constexpr int maxContentWidth = 560;
constexpr int googleButtonHeight = 52;
constexpr int googleLogoSize = 24;

// Takes a part out at once (so it is not found any more) and deletes it once any click that is
// being delivered inside it is done.
void discard(QWidget* part) {
    if (!part)
        return;
    part->hide();
    part->setParent(nullptr);
    part->deleteLater();
}

QLabel* line(const QString& text, const char* objectName) {
    // A wrapped, muted line for the linked banner's email and name.
    QLabel* label = Kit::label(text, TextStyle::bodyMedium);
    label->setObjectName(QString::fromLatin1(objectName));
    label->setWordWrap(true);
    Kit::setTextColor(label, AppColors::textTertiary());
    return label;
}

} // namespace

LinkAccountScreen::Options LinkAccountScreen::Options::defaults() {
    // The logo address comes from build settings; no network is passed.
    return Options{QUrl(QString::fromUtf8(BuildSettings::googleLogoUrl)), nullptr};
}

LinkAccountScreen::LinkAccountScreen(RootScope& scope, QWidget* parent)
    : LinkAccountScreen(scope, Options::defaults(), parent) {}

LinkAccountScreen::LinkAccountScreen(RootScope& scope, Options options, QWidget* parent)
    : QWidget(parent)
    , m_scope(scope)
    , m_options(std::move(options))
    , m_column(new QVBoxLayout) {
    setObjectName(QStringLiteral("linkAccountScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* appBar = new AppBar(QStringLiteral("Link Account"), true);
    connect(appBar, &AppBar::backRequested, this, [this] {
        // Back pops this page off its stack; outside a stack it does nothing.
        if (PageStack* stack = PageStack::of(this))
            stack->pop();
    });
    layout->addWidget(appBar);

    auto* scroll = new QScrollArea;
    auto* column = new QWidget;
    column->setLayout(m_column);
    m_column->setContentsMargins(0, 0, 0, 0);
    Kit::centreInScroll(scroll, column, maxContentWidth, QMargins(24, 16, 24, 24));
    layout->addWidget(scroll, 1);

    auto* sections = new QWidget;
    m_sections = new QVBoxLayout(sections);
    m_sections->setContentsMargins(0, 0, 0, 0);
    m_sections->setSpacing(20);
    // The stretch is added first and stays last: the account part goes in at index 0 and the
    // banners at 1 or 2, all ahead of it.
    m_sections->addStretch(1);
    m_column->addWidget(sections);

    // Only the current user is watched. Loading and messages change through _linkWithGoogle, which
    // calls apply() itself.
    m_scope.watch(currentUserProvider, this, [this](const auto&) { apply(); });
    apply();
}

void LinkAccountScreen::apply() {
    const std::optional<AppUser> user = m_scope.read(currentUserProvider).state();
    // Having no user also counts as a guest, so the page offers linking until a user who is not
    // anonymous is shown.
    const bool isGuest = !user || user->isAnonymous();
    // Set only for a linked user: the email and name pair its banner shows. It is compared below
    // so a change to either one rebuilds the banner.
    const auto lines = isGuest ? std::nullopt : std::optional(std::pair(user->email(), user->displayName()));

    if (m_shownAsGuest != isGuest || m_shownLines != lines) {
        m_shownAsGuest = isGuest;
        m_shownLines = lines;
        discard(m_account);
        m_account = new QWidget;
        auto* part = new QVBoxLayout(m_account);
        part->setContentsMargins(0, 0, 0, 0);
        part->setSpacing(20);
        if (isGuest) {
            part->addWidget(_buildInfoBanner());
            part->addWidget(_buildGoogleSignInButton());
        } else {
            part->addWidget(_buildAlreadyLinkedBanner());
        }
        // Inserted at the top, above any banners and the stretch.
        m_sections->insertWidget(0, m_account);
    }
    // Runs on every apply, whether or not the part was rebuilt, so the loading state reaches the
    // button.
    applyGoogleButton();
    applyMessage(m_error, m_errorMessage, 1, &LinkAccountScreen::_buildErrorMessage);
    // The success banner sits just below the error banner when one is shown, otherwise straight
    // below the account part.
    applyMessage(m_success, m_successMessage, m_error ? 2 : 1, &LinkAccountScreen::_buildSuccessMessage);
}

void LinkAccountScreen::applyMessage(QPointer<Banner>& box, const std::optional<QString>& message, int position,
                                     QWidget* (LinkAccountScreen::*build)()) {
    // Three cases: a message with no banner builds one, no message removes the banner, and a
    // message with a banner only changes its text.
    if (message && !box) {
        // Both builders passed here return Banners, which is what makes this cast hold.
        box = static_cast<Banner*>((this->*build)());
        m_sections->insertWidget(position, box);
    } else if (!message && box) {
        discard(box);
        box = nullptr;
    } else if (message) {
        box->setText(*message);
    }
}

QCoro::Task<void> LinkAccountScreen::_linkWithGoogle() {
    // self turns null if the screen is destroyed while the link runs, and each step after the
    // await checks it first.
    QPointer<LinkAccountScreen> self(this);
    RootScope* scope = &m_scope;
    m_isLoading = true;
    m_errorMessage.reset();
    m_successMessage.reset();
    // Shows the spinner and clears old banners before the link starts.
    apply();

    std::optional<QString> failure;
    try {
        QPointer<QWidget> context(this);
        auto link = scope->read(authServiceProvider).linkWithGoogle(context);
        const std::optional<AppUser> linked = co_await link;
        if (!self)
            co_return;
        m_isLoading = false;
        // An empty result with no exception ends loading and shows no banner at all.
        if (linked) {
            m_successMessage = QString::fromUtf8(successText);
            scope->invalidate(authStateProvider);
        }
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = QStringLiteral("unknown error");
    }
    // Checked again because an exception can arrive after the screen is gone.
    if (!self)
        co_return;
    if (failure) {
        m_isLoading = false;
        // Loading is cleared here too, since an exception skips the assignment inside the try. For
        // example, "Exception: timed out" is shown as "timed out".
        m_errorMessage = failure->remove(QStringLiteral("Exception: "));
    }
    apply();
}

QWidget* LinkAccountScreen::_buildInfoBanner() {
    auto* banner = new Banner(BannerKind::info, QStringLiteral("info"),
                              QStringLiteral("Link your Google account to keep your data safe. You can sign in on any "
                                             "device after linking."));
    banner->setObjectName(QStringLiteral("linkInfoBanner"));
    banner->textLabel()->setObjectName(QStringLiteral("linkInfoText"));
    return banner;
}

QWidget* LinkAccountScreen::_buildAlreadyLinkedBanner() {
    // Read here rather than passed in. Only an email or a name that is present adds a line.
    const std::optional<AppUser> user = m_scope.read(currentUserProvider).state();
    auto* banner = new Banner(BannerKind::info, QStringLiteral("check-circle"), QStringLiteral("Account Linked!"));
    banner->setObjectName(QStringLiteral("alreadyLinkedBanner"));
    banner->setColor(AppColors::success());
    QLabel* title = banner->textLabel();
    title->setObjectName(QStringLiteral("alreadyLinkedTitle"));
    QFont bold = AppTheme::textFont(TextStyle::titleMedium);
    bold.setWeight(QFont::Bold);
    title->setFont(bold);
    if (user && user->email())
        banner->addWidget(line(QStringLiteral("\u2709\uFE0F ") + *user->email(), "linkedEmail"));
    if (user && user->displayName())
        banner->addWidget(line(QStringLiteral("👤 ") + *user->displayName(), "linkedName"));
    return banner;
}

QPushButton* LinkAccountScreen::_buildGoogleSignInButton() {
    auto* button = new QPushButton;
    button->setObjectName(QStringLiteral("googleSignInButton"));
    button->setProperty("variant", "light");
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedHeight(googleButtonHeight);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setAccessibleName(QStringLiteral("Continue with Google"));
    auto* layout = new QHBoxLayout(button);
    layout->setContentsMargins(16, 0, 16, 0);
    layout->setSpacing(12);
    layout->addStretch(1);
    // Google's logo lives on its static-content host; the letter stands in while it loads or
    // when it cannot be had.
    auto* logo = new NetworkImage(m_options.googleLogoUrl, QSize(googleLogoSize, googleLogoSize), m_options.network);
    logo->setObjectName(QStringLiteral("googleLogo"));
    QFont logoFont = AppTheme::textFont(TextStyle::headlineMedium);
    logoFont.setWeight(QFont::Bold);
    logo->setFont(logoFont);
    Kit::setTextColor(logo, AppColors::onLight());
    logo->setFallbackText(QStringLiteral("G"));
    layout->addWidget(logo);
    layout->addStretch(1);
    connect(button, &QPushButton::clicked, this, [this] { _linkWithGoogle(); });
    // Remembered so applyGoogleButton can switch the button's content; the caller places the
    // button.
    m_googleButton = button;
    return button;
}

void LinkAccountScreen::applyGoogleButton() {
    if (!m_googleButton)
        return;
    // The content sits between two stretches, laid out as [stretch, logo, stretch] when built. So
    // index 1 is before the logo and index 2 is after it.
    auto* layout = static_cast<QHBoxLayout*>(m_googleButton->layout());
    auto* logo = m_googleButton->findChild<NetworkImage*>(QStringLiteral("googleLogo"));
    auto* spinner = m_googleButton->findChild<Spinner*>(QStringLiteral("spinner"));
    auto* label = m_googleButton->findChild<QLabel*>(QStringLiteral("googleSignInText"));
    m_googleButton->setEnabled(!m_isLoading);
    logo->setVisible(!m_isLoading);
    // While a link runs the button shows a small spinner instead.
    if (m_isLoading && !spinner) {
        discard(label);
        // Goes in at index 1, ahead of the hidden logo, giving [stretch, spinner, logo, stretch].
        // Discarding the label takes it out of the layout at once.
        layout->insertWidget(1, new Spinner(AppColors::onLight(), 20));
    } else if (!m_isLoading && !label) {
        discard(spinner);
        QLabel* text = Kit::label(QStringLiteral("Continue with Google"), TextStyle::titleMedium);
        text->setObjectName(QStringLiteral("googleSignInText"));
        QFont font = text->font();
        font.setWeight(QFont::DemiBold);
        text->setFont(font);
        Kit::setTextColor(text, AppColors::onLight());
        // Goes in at index 2, after the logo. This also runs on the first apply, because the
        // button is built without its text. For example, ending a load discards the spinner,
        // leaving [stretch, logo, stretch], and the text then lands between the logo and the last
        // stretch.
        layout->insertWidget(2, text);
    }
}

QWidget* LinkAccountScreen::_buildErrorMessage() {
    // Built only by applyMessage while an error message is set, so the dereference has a value.
    auto* banner = new Banner(BannerKind::red, QStringLiteral("warning-circle"), *m_errorMessage);
    banner->setObjectName(QStringLiteral("linkErrorMessage"));
    banner->textLabel()->setObjectName(QStringLiteral("linkErrorText"));
    return banner;
}

QWidget* LinkAccountScreen::_buildSuccessMessage() {
    // Follows the error banner's pattern, in the success colour, and is built only while a success
    // message is set.
    auto* banner = new Banner(BannerKind::info, QStringLiteral("check-circle"), *m_successMessage);
    banner->setObjectName(QStringLiteral("linkSuccessMessage"));
    banner->setColor(AppColors::success());
    banner->textLabel()->setObjectName(QStringLiteral("linkSuccessText"));
    return banner;
}
