#include "screens/account/link_account_screen.h"

#include <exception>

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/state/root_scope.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/ui/icons.h"
#include "core/ui/kit.h"
#include "core/ui/page_stack.h"
#include "core/ui/spinner.h"
#include "providers/auth_provider.h"

namespace {

constexpr int maxContentWidth = 560;
constexpr int googleButtonHeight = 52;

QLabel* textLine(const QString& text, const QColor& color, TextStyle style, const char* objectName) {
    auto* label = new QLabel(text);
    label->setObjectName(QString::fromLatin1(objectName));
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setFont(AppTheme::textFont(style));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(color.name()));
    return label;
}

// A rounded box tinted in color, with an icon at its start beside body.
QFrame* tintedBox(const char* objectName, const QColor& color, const QString& icon, QWidget* body) {
    auto* box = new QFrame;
    box->setObjectName(QString::fromLatin1(objectName));
    QColor fill = color;
    fill.setAlphaF(0.1);
    QColor edge = color;
    edge.setAlphaF(0.3);
    box->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 12px; }")
                           .arg(box->objectName(), fill.name(QColor::HexArgb), edge.name(QColor::HexArgb)));
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(12);
    auto* glyph = new QLabel;
    glyph->setPixmap(Icons::pixmap(icon, IconStyle::fill, color, 22));
    glyph->setFixedSize(22, 22);
    layout->addWidget(glyph, 0, Qt::AlignTop);
    layout->addWidget(body, 1);
    return box;
}

} // namespace

LinkAccountScreen::LinkAccountScreen(RootScope& scope, QWidget* parent)
    : QWidget(parent)
    , m_scope(scope)
    , m_column(new QVBoxLayout) {
    setObjectName(QStringLiteral("linkAccountScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* appBar = new AppBar(QStringLiteral("Link Account"), true);
    connect(appBar, &AppBar::backRequested, this, [this] {
        if (PageStack* stack = PageStack::of(this))
            stack->pop();
    });
    layout->addWidget(appBar);

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    auto* centring = new QHBoxLayout(content);
    centring->setContentsMargins(24, 16, 24, 24);
    auto* column = new QWidget;
    column->setMaximumWidth(maxContentWidth);
    column->setLayout(m_column);
    m_column->setContentsMargins(0, 0, 0, 0);
    centring->addWidget(column);
    scroll->setWidget(content);
    layout->addWidget(scroll, 1);

    m_scope.watch(currentUserProvider, this, [this](const auto&) { rebuild(); });
    rebuild();
}

void LinkAccountScreen::rebuild() {
    const std::optional<AppUser> user = m_scope.read(currentUserProvider).state();
    const bool isGuest = !user || user->isAnonymous();

    // The old widgets may be inside a click that is still being delivered.
    if (m_sections) {
        m_sections->hide();
        m_sections->setParent(nullptr);
        m_sections->deleteLater();
    }
    m_sections = new QWidget;
    auto* sections = new QVBoxLayout(m_sections);
    sections->setContentsMargins(0, 0, 0, 0);
    sections->setSpacing(20);
    if (isGuest) {
        sections->addWidget(_buildInfoBanner());
        sections->addWidget(_buildGoogleSignInButton());
    } else {
        sections->addWidget(_buildAlreadyLinkedBanner());
    }
    if (m_errorMessage)
        sections->addWidget(_buildErrorMessage());
    if (m_successMessage)
        sections->addWidget(_buildSuccessMessage());
    sections->addStretch(1);
    m_column->addWidget(m_sections);
}

QCoro::Task<void> LinkAccountScreen::_linkWithGoogle() {
    QPointer<LinkAccountScreen> self(this);
    RootScope* scope = &m_scope;
    m_isLoading = true;
    m_errorMessage.reset();
    m_successMessage.reset();
    rebuild();

    std::optional<QString> failure;
    try {
        QPointer<QWidget> context(this);
        auto link = scope->read(authServiceProvider).linkWithGoogle(context);
        const std::optional<AppUser> linked = co_await link;
        if (!self)
            co_return;
        m_isLoading = false;
        if (linked) {
            m_successMessage = QString::fromUtf8(successText);
            scope->invalidate(authStateProvider);
        }
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = QStringLiteral("unknown error");
    }
    if (!self)
        co_return;
    if (failure) {
        m_isLoading = false;
        m_errorMessage = failure->remove(QStringLiteral("Exception: "));
    }
    rebuild();
}

QWidget* LinkAccountScreen::_buildInfoBanner() {
    QLabel* text = textLine(QStringLiteral("Link your Google account to keep your data safe. You can sign in on any "
                                           "device after linking."),
                            AppColors::textPrimary(), TextStyle::bodyMedium, "linkInfoText");
    return tintedBox("linkInfoBanner", AppColors::primary(), QStringLiteral("info"), text);
}

QWidget* LinkAccountScreen::_buildAlreadyLinkedBanner() {
    const std::optional<AppUser> user = m_scope.read(currentUserProvider).state();
    auto* body = new QWidget;
    auto* lines = new QVBoxLayout(body);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(6);
    QLabel* title =
        textLine(QStringLiteral("Account Linked!"), AppColors::success(), TextStyle::titleMedium, "alreadyLinkedTitle");
    QFont bold = title->font();
    bold.setWeight(QFont::Bold);
    title->setFont(bold);
    lines->addWidget(title);
    if (user && user->email())
        lines->addWidget(textLine(QStringLiteral("\u2709\uFE0F ") + *user->email(), AppColors::textTertiary(),
                                  TextStyle::bodyMedium, "linkedEmail"));
    if (user && user->displayName())
        lines->addWidget(textLine(QStringLiteral("👤 ") + *user->displayName(), AppColors::textTertiary(),
                                  TextStyle::bodyMedium, "linkedName"));
    return tintedBox("alreadyLinkedBanner", AppColors::success(), QStringLiteral("check-circle"), body);
}

QPushButton* LinkAccountScreen::_buildGoogleSignInButton() {
    auto* button = new QPushButton;
    button->setObjectName(QStringLiteral("googleSignInButton"));
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedHeight(googleButtonHeight);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    const QString dark = AppColors::css(AppColors::backgroundRgb);
    button->setStyleSheet(QStringLiteral("QPushButton { background: white; border: none; border-radius: 12px; }"
                                         "QPushButton:hover { background: #f1f1f3; }"
                                         "QPushButton:pressed, QPushButton:disabled { background: #e4e4e7; }"));
    auto* layout = new QHBoxLayout(button);
    layout->setContentsMargins(16, 0, 16, 0);
    layout->setSpacing(12);
    layout->addStretch(1);
    if (m_isLoading) {
        button->setEnabled(false);
        layout->addWidget(new Spinner(AppColors::background(), 20));
    } else {
        // Google's logo lives on its static-content host; the letter stands in for it.
        auto* logo = new QLabel(QStringLiteral("G"));
        logo->setObjectName(QStringLiteral("googleLogo"));
        logo->setFixedSize(24, 24);
        logo->setAlignment(Qt::AlignCenter);
        QFont logoFont = AppTheme::textFont(TextStyle::headlineMedium);
        logoFont.setWeight(QFont::Bold);
        logo->setFont(logoFont);
        logo->setStyleSheet(QStringLiteral("color: %1;").arg(dark));
        layout->addWidget(logo);
        auto* label = new QLabel(QStringLiteral("Continue with Google"));
        label->setObjectName(QStringLiteral("googleSignInText"));
        QFont labelFont = AppTheme::textFont(TextStyle::titleMedium);
        labelFont.setWeight(QFont::DemiBold);
        label->setFont(labelFont);
        label->setStyleSheet(QStringLiteral("color: %1;").arg(dark));
        layout->addWidget(label);
    }
    layout->addStretch(1);
    connect(button, &QPushButton::clicked, this, [this] { _linkWithGoogle(); });
    return button;
}

QWidget* LinkAccountScreen::_buildErrorMessage() {
    return tintedBox("linkErrorMessage", AppColors::primary(), QStringLiteral("warning-circle"),
                     textLine(*m_errorMessage, AppColors::primary(), TextStyle::bodyMedium, "linkErrorText"));
}

QWidget* LinkAccountScreen::_buildSuccessMessage() {
    return tintedBox("linkSuccessMessage", AppColors::success(), QStringLiteral("check-circle"),
                     textLine(*m_successMessage, AppColors::success(), TextStyle::bodyMedium, "linkSuccessText"));
}
