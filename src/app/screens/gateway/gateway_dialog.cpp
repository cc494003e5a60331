/*
 * Builds the overlay that shows an instance's web control panel. GatewayPanelDialog lays out a
 * white rounded panel with a red header, a progress strip and a content area, and creates the web
 * view lazily through a PanelViewMaker. GatewayDialog resolves the instance's panel address and
 * wires the view's page signals to the loading state and the token auto-fill. It switches between
 * the page and an error view with Retry, and tries one fall-back address after a failed load.
 * GatewayUrlDialog loads a given address and fills in the token from that address's query. A token
 * reaches only pages whose origin was registered through setTokenOrigins, so the origins must be
 * set before a page can finish.
 */
#include "screens/gateway/gateway_dialog.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegion>
#include <QVBoxLayout>

#include "core/state/root_scope.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/ui/icons.h"
#include "core/ui/kit.h"
#include "core/ui/label.h"
#include "core/ui/progress_bar.h"
#include "platform/panel_web_view.h"
#include "platform/platform_services.h"
#include "platform/web_view_factory.h"
#include "screens/gateway/gateway_addresses.h"
#include "screens/gateway/token_auto_fill_script.h"

namespace {

// Gap between the overlay's edges and the panel, and the corner radius shared by the panel, the
// header path and the content mask.
constexpr int margin = 16;
constexpr int radius = 16;
// The share of the overlay's height the panel aims for; layoutPanel clamps the result.
constexpr qreal heightShare = 0.75;

// The dialog's white body with curved corners.
class WhitePanel final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), radius, radius);
        painter.fillPath(path, Qt::white);
    }
};

// The red header, its upper corners curved with the dialog's.
class HeaderBar final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF r = rect();
        QPainterPath path;
        // The path starts at the lower left and climbs to where the first arc begins. Each upper
        // corner is a quarter turn with a negative (clockwise) span, and the path then drops
        // straight to the lower right, so the lower edge stays square where the progress strip
        // meets it.
        path.moveTo(r.left(), r.bottom());
        path.lineTo(r.left(), r.top() + radius);
        path.arcTo(QRectF(r.left(), r.top(), 2 * radius, 2 * radius), 180, -90);
        path.lineTo(r.right() - radius, r.top());
        path.arcTo(QRectF(r.right() - 2 * radius, r.top(), 2 * radius, 2 * radius), 90, -90);
        path.lineTo(r.right(), r.bottom());
        path.closeSubpath();
        painter.fillPath(path, AppColors::primary());
    }
};

// The dialog's lower part, cut to the dialog's curved lower corners so that nothing square of
// the web view shows past them.
class RoundedContent final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void resizeEvent(QResizeEvent*) override {
        // Rebuilt on every resize because a mask is in widget coordinates. The upper corners stay
        // square and only the lower two are arcs of radius 16.
        const QRectF r = rect();
        QPainterPath path;
        path.moveTo(r.left(), r.top());
        path.lineTo(r.right(), r.top());
        path.lineTo(r.right(), r.bottom() - radius);
        path.arcTo(QRectF(r.right() - 2 * radius, r.bottom() - 2 * radius, 2 * radius, 2 * radius), 0, -90);
        path.lineTo(r.left() + radius, r.bottom());
        path.arcTo(QRectF(r.left(), r.bottom() - 2 * radius, 2 * radius, 2 * radius), 270, -90);
        path.closeSubpath();
        // toFillPolygon flattens the arcs, so the mask's curve is a polygon. The mask clips the
        // child web view as well, which painting alone would not.
        setMask(QRegion(path.toFillPolygon().toPolygon()));
    }
};

PanelViewMaker platformViews(RootScope& scope) {
    WebViewFactory* factory = scope.platform().webView;
    // The factory pointer is captured once. A scope without a web view factory gives a maker that
    // returns nullptr, which the dialogs treat as having no web view.
    return [factory](QWidget* parent) -> PanelWebView* { return factory ? factory->createPanelView(parent) : nullptr; };
}

} // namespace

GatewayPanelDialog::GatewayPanelDialog(QWidget* anchor, const QString& title, PanelViewMaker makeView)
    : Overlay(anchor, true)
    , m_makeView(std::move(makeView))
    , m_panel(new WhitePanel(this))
    , m_title(new ElidedLabel(title, TextStyle::titleMedium))
    , m_progressBar(new ThinProgressBar)
    , m_content(new RoundedContent) {
    m_panel->setObjectName(QStringLiteral("gatewayDialogPanel"));
    auto* column = new QVBoxLayout(m_panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new HeaderBar;
    header->setObjectName(QStringLiteral("gatewayDialogHeader"));
    // Fixed at 52 pixels; the header's arcs take the top 16 of them on each side.
    header->setFixedHeight(52);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 0, 8, 0);
    row->setSpacing(10);
    auto* glyph = new QLabel;
    glyph->setPixmap(Icons::pixmap(QStringLiteral("globe"), IconStyle::regular, AppColors::textPrimary(), 20));
    row->addWidget(glyph);
    // The glyph and the title stay together at the leading side, the close button at the other.
    m_title->setObjectName(QStringLiteral("gatewayDialogTitle"));
    Kit::setTextColor(m_title, AppColors::textPrimary());
    row->addWidget(m_title, 1);
    QPushButton* close = Kit::iconButton(QStringLiteral("x"), AppColors::textPrimary(), 20);
    close->setObjectName(QStringLiteral("gatewayDialogClose"));
    close->setToolTip(QStringLiteral("Close"));
    close->setAccessibleName(QStringLiteral("Close"));
    // Closing goes through Overlay::dismiss, the same method the dialog relies on for its other
    // ways of closing.
    connect(close, &QPushButton::clicked, this, &Overlay::dismiss);
    row->addWidget(close);
    column->addWidget(header);

    // Below the red header and apart from it by a line of the dialog's white: the accent red on
    // its own light groove.
    m_progressBar->setObjectName(QStringLiteral("gatewayProgress"));
    // Running from the start, because m_isLoading starts true and no page has reported progress
    // yet.
    m_progressBar->setRunning(true);
    m_progressHolder = new QWidget;
    auto* holder = new QVBoxLayout(m_progressHolder);
    // The 2-pixel top margin is the white line between the header and the bar.
    holder->setContentsMargins(0, 2, 0, 0);
    holder->addWidget(m_progressBar);
    column->addWidget(m_progressHolder);

    m_content->setObjectName(QStringLiteral("gatewayDialogContent"));
    auto* contentLayout = new QVBoxLayout(m_content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    // Stretch 1 gives the content area all the height left after the header and the progress
    // strip.
    column->addWidget(m_content, 1);
    // Places the panel for the overlay's current size before it is first shown.
    layoutPanel();
}

GatewayPanelDialog::~GatewayPanelDialog() = default;

QString GatewayPanelDialog::title() const {
    return m_title->fullText();
}

PanelWebView* GatewayPanelDialog::view() {
    // Once a view exists it is returned as is. While the maker returns nullptr, every call tries
    // the maker again. The view is parented to m_content and added to its layout, so it fills the
    // area below the bar.
    if (!m_view && m_makeView) {
        m_view = m_makeView(m_content);
        if (m_view) {
            m_view->setObjectName(QStringLiteral("gatewayWebView"));
            m_content->layout()->addWidget(m_view);
        }
    }
    return m_view;
}

QWidget* GatewayPanelDialog::content() const {
    return m_content;
}

void GatewayPanelDialog::setLoading(bool loading) {
    m_isLoading = loading;
    // The whole holder is hidden, not only the bar, so the 2-pixel gap goes with it. When loading
    // starts again with no progress known (m_progress <= 0) the bar runs again; otherwise it keeps
    // its last value until setProgress changes it.
    m_progressHolder->setVisible(loading);
    if (!loading)
        m_progressBar->setRunning(false);
    else if (m_progress <= 0)
        m_progressBar->setRunning(true);
}

void GatewayPanelDialog::setProgress(qreal progress) {
    // The value is a fraction because the views send percent / 100, so 42 % arrives as 0.42. A
    // zero value keeps the bar running while loading and stops it after loading.
    m_progress = progress;
    // Without a value yet the bar runs on its own.
    if (progress > 0)
        m_progressBar->setValue(progress);
    else
        m_progressBar->setRunning(m_isLoading);
}

void GatewayPanelDialog::injectTokenAutoFill(const std::optional<QString>& token, const QUrl& url) {
    if (!token || token->isEmpty() || !m_view)
        return;
    // A page of the panel may lead to another site; that site gets no token.
    const bool panelOrigin = std::any_of(m_tokenOrigins.begin(), m_tokenOrigins.end(),
                                         [&](const QUrl& origin) { return GatewayAddresses::sameOrigin(origin, url); });
    if (!panelOrigin)
        return;
    m_view->runJavaScript(TokenAutoFillScript::build(*token));
}

void GatewayPanelDialog::layoutPanel() {
    const QRect area = rect();
    // Example: an 800-pixel area gives height max(200, 600) = 600, top max(16, 100) = 100, and
    // min(600, 768) keeps 600. A 220-pixel area gives height 200, which min(200, 188) shrinks to
    // 188, at top max(16, 10) = 16. The width is the area minus 16 on each side, but never below
    // 100.
    const int height = std::max(200, int(area.height() * heightShare));
    m_panel->setGeometry(margin, std::max(margin, (area.height() - height) / 2),
                         std::max(100, area.width() - 2 * margin), std::min(height, area.height() - 2 * margin));
}

QWidget* GatewayPanelDialog::panel() const {
    return m_panel;
}

GatewayDialog* GatewayDialog::show(QWidget* anchor, const Claw& claw, PanelViewMaker makeView) {
    auto* dialog = new GatewayDialog(anchor, claw, std::move(makeView));
    // QWidget::show is named explicitly because the static show hides it. Focus goes to the dialog
    // so that it receives keys at once.
    dialog->QWidget::show();
    dialog->setFocus();
    return dialog;
}

namespace {

QString dialogTitle(const Claw& claw) {
    const std::optional<QString> address = claw.gatewayUrl();
    if (!address)
        return claw.name();
    QString title = *address;
    const qsizetype at = title.indexOf(QLatin1String("https://"));
    if (at >= 0)
        title.remove(at, 8);
    return title;
}

} // namespace

GatewayDialog::GatewayDialog(QWidget* anchor, const Claw& claw, PanelViewMaker makeView)
    : GatewayPanelDialog(anchor, dialogTitle(claw), std::move(makeView))
    , m_claw(claw)
    , m_stack(new QWidget)
    , m_errorView(new QWidget)
    , m_errorText(new QLabel) {
    setObjectName(QStringLiteral("gatewayDialog"));
    m_errorView->setObjectName(QStringLiteral("gatewayErrorView"));
    auto* column = new QVBoxLayout(m_errorView);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    column->addStretch(1);
    auto* glyph = new QLabel;
    glyph->setPixmap(Icons::pixmap(QStringLiteral("warning"), IconStyle::fill, AppColors::warning(), 56));
    glyph->setAlignment(Qt::AlignCenter);
    column->addWidget(glyph);
    m_errorText->setObjectName(QStringLiteral("gatewayErrorText"));
    // Plain text, so a load failure's description is shown literally and never read as rich text.
    m_errorText->setTextFormat(Qt::PlainText);
    m_errorText->setWordWrap(true);
    m_errorText->setAlignment(Qt::AlignCenter);
    AppTheme::applyTextStyle(m_errorText, TextStyle::bodyMedium);
    QPalette grey = m_errorText->palette();
    grey.setColor(QPalette::WindowText, AppColors::textSecondary());
    m_errorText->setPalette(grey);
    column->addWidget(m_errorText);
    QPushButton* retry = Kit::filledButton(QStringLiteral("Retry"));
    retry->setObjectName(QStringLiteral("gatewayRetry"));
    retry->setAccessibleName(QStringLiteral("Retry"));
    retry->setMaximumWidth(200);
    connect(retry, &QPushButton::clicked, this, &GatewayDialog::_retry);
    column->addWidget(retry, 0, Qt::AlignHCenter);
    column->addStretch(1);
    // The error view sits on the dialog's white, like the page it replaces.
    QPalette white = m_stack->palette();
    white.setColor(QPalette::Window, Qt::white);
    m_stack->setPalette(white);
    m_stack->setAutoFillBackground(true);
    m_errorView->setPalette(white);
    m_errorView->setAutoFillBackground(true);
    auto* holder = new QVBoxLayout(m_stack);
    holder->setContentsMargins(0, 0, 0, 0);
    holder->addWidget(m_errorView);
    // m_stack joins the content layout before _initWebView adds the web view there, and
    // _applyError shows one of the two.
    content()->layout()->addWidget(m_stack);
    // Hidden until _applyError finds an error message.
    m_stack->hide();
    _initWebView();
}

void GatewayDialog::_initWebView() {
    // Runs from the constructor and from Retry, and reads the address again from the copy of the
    // instance kept since construction.
    m_address = GatewayAddresses::panelAddress(m_claw);
    if (!m_address) {
        m_errorMessage = QStringLiteral("Gateway URL not available");
        setLoading(false);
        _applyError();
        return;
    }
    PanelWebView* web = view();
    if (!web) {
        m_errorMessage = QStringLiteral("Failed to load: the web view is not available");
        setLoading(false);
        _applyError();
        return;
    }
    // m_connected keeps Retry from connecting the signals again, which would run every handler
    // twice per page.
    if (!m_connected) {
        m_connected = true;
        connect(web, &PanelWebView::pageStarted, this, [this](const QUrl& url) {
            setLoading(true);
            m_currentUrl = url.toString();
        });
        connect(web, &PanelWebView::pageFinished, this, [this](const QUrl& url) {
            setLoading(false);
            m_currentUrl = url.toString();
            injectTokenAutoFill(m_claw.gatewayToken(), url);
        });
        connect(web, &PanelWebView::progressChanged, this, [this](int percent) { setProgress(percent / 100.0); });
        connect(web, &PanelWebView::loadFailed, this,
                [this](const QUrl&, const QString& description) { _onLoadFailed(description); });
    }
    // The fall-back origin is registered too, since a failed load may switch the view to it.
    QList<QUrl> origins{QUrl(*m_address)};
    if (const std::optional<QString> fallback = GatewayAddresses::fallbackAddress(m_claw))
        origins.append(QUrl(*fallback));
    setTokenOrigins(std::move(origins));
    // After Retry has cleared the message, this hides the error view and shows the web view again
    // before the load.
    _applyError();
    web->load(QUrl(*m_address));
}

void GatewayDialog::_onLoadFailed(const QString& description) {
    const std::optional<QString> fallback = GatewayAddresses::fallbackAddress(m_claw);
    // The address judged is the last page that started or finished, else the panel address. The
    // fall-back is loaded at most once per dialog, because Retry does not reset m_triedFallback. A
    // failure of the fall-back itself ends in the error view.
    const QString inTrouble = m_currentUrl.value_or(m_address.value_or(QString()));
    if (GatewayAddresses::shouldTryFallback(inTrouble, fallback, m_triedFallback)) {
        m_triedFallback = true;
        view()->load(QUrl(*fallback));
        return;
    }
    m_errorMessage = QStringLiteral("Failed to load: ") + description;
    setLoading(false);
    _applyError();
}

void GatewayDialog::_retry() {
    // The message is cleared first, so the _applyError inside _initWebView hides the error view.
    m_errorMessage.reset();
    setLoading(true);
    _initWebView();
}

void GatewayDialog::_applyError() {
    const bool error = m_errorMessage.has_value();
    if (error)
        m_errorText->setText(*m_errorMessage);
    m_stack->setVisible(error);
    // Uses webView() rather than view() so this never creates a view; when none exists, only the
    // stack is toggled.
    if (PanelWebView* web = webView())
        web->setVisible(!error);
}

GatewayUrlDialog* GatewayUrlDialog::show(QWidget* anchor, const QString& url, const QString& title,
                                         PanelViewMaker makeView) {
    auto* dialog = new GatewayUrlDialog(anchor, url, title, std::move(makeView));
    dialog->QWidget::show();
    dialog->setFocus();
    return dialog;
}

GatewayUrlDialog::GatewayUrlDialog(QWidget* anchor, QString url, const QString& title, PanelViewMaker makeView)
    : GatewayPanelDialog(anchor, title, std::move(makeView))
    , m_url(std::move(url)) {
    setObjectName(QStringLiteral("gatewayUrlDialog"));
    PanelWebView* web = view();
    // Without a web view the dialog stays empty with its bar running, since this dialog has no
    // error view.
    if (!web)
        return;
    connect(web, &PanelWebView::pageStarted, this, [this] { setLoading(true); });
    setTokenOrigins({QUrl(m_url)});
    connect(web, &PanelWebView::pageFinished, this, [this](const QUrl& page) {
        setLoading(false);
        // The token is taken from m_url's query, never from the page that just finished.
        injectTokenAutoFill(GatewayAddresses::tokenOf(m_url), page);
    });
    connect(web, &PanelWebView::progressChanged, this, [this](int percent) { setProgress(percent / 100.0); });
    web->load(QUrl(m_url));
}

GatewayDialog* showGatewayDialog(QWidget* context, RootScope& scope, const Claw& claw) {
    // Both entry points take their views from the scope's platform factory.
    return GatewayDialog::show(context, claw, platformViews(scope));
}

GatewayUrlDialog* showGatewayDialogWithUrl(QWidget* context, RootScope& scope, const QString& url,
                                           const QString& title) {
    return GatewayUrlDialog::show(context, url, title, platformViews(scope));
}
