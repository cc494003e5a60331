#pragma once

#include <functional>
#include <optional>

#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>

#include "core/ui/overlay.h"
#include "models/claw.h"

class PanelWebView;
class ElidedLabel;
class QLabel;
class ThinProgressBar;
class QPushButton;
class RootScope;

// Makes the dialog's web view, owned by parent; nullptr when there is no web engine.
using PanelViewMaker = std::function<PanelWebView*(QWidget* parent)>;

// A white dialog over the window, 16 pixels from its edges and 75 % of its height, showing an
// instance's web control panel: a red header with the title and a close button, a thin progress
// bar while loading, then the web view. Esc or a click beside it closes it, and the page with it.
class GatewayPanelDialog : public Overlay {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GatewayPanelDialog)
public:
    ~GatewayPanelDialog() override;

    bool isLoading() const { return m_isLoading; }
    qreal progress() const { return m_progress; }
    PanelWebView* webView() const { return m_view; }
    QString title() const;

protected:
    GatewayPanelDialog(QWidget* anchor, const QString& title, PanelViewMaker makeView);

    // The web view, made on first use.
    PanelWebView* view();
    QWidget* content() const;
    void setLoading(bool loading);
    void setProgress(qreal progress);
    // The addresses whose origins may receive the token; links still lead anywhere.
    void setTokenOrigins(QList<QUrl> origins) { m_tokenOrigins = std::move(origins); }
    // Runs the auto-fill script with token in the page at url: nothing without a token, nor on a
    // page of an origin that setTokenOrigins did not name.
    void injectTokenAutoFill(const std::optional<QString>& token, const QUrl& url);

    void layoutPanel() override;
    QWidget* panel() const override;

private:
    PanelViewMaker m_makeView;
    QWidget* m_panel;
    ElidedLabel* m_title;
    ThinProgressBar* m_progressBar;
    QWidget* m_progressHolder = nullptr;
    QWidget* m_content;
    PanelWebView* m_view = nullptr;
    QList<QUrl> m_tokenOrigins;
    bool m_isLoading = true;
    qreal m_progress = 0;
};

// The panel of an instance: its gateway address with the token, one fall-back address for the
// hosting platforms that have one, and an error view with Retry.
class GatewayDialog final : public GatewayPanelDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GatewayDialog)
public:
    static GatewayDialog* show(QWidget* anchor, const Claw& claw, PanelViewMaker makeView);

    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    const std::optional<QString>& currentUrl() const { return m_currentUrl; }
    bool triedFallback() const { return m_triedFallback; }

private:
    GatewayDialog(QWidget* anchor, const Claw& claw, PanelViewMaker makeView);

    void _initWebView();
    void _onLoadFailed(const QString& description);
    void _retry();
    void _applyError();

    Claw m_claw;
    std::optional<QString> m_address;
    std::optional<QString> m_currentUrl;
    std::optional<QString> m_errorMessage;
    bool m_triedFallback = false;
    QWidget* m_stack;
    QWidget* m_errorView;
    QLabel* m_errorText;
    bool m_connected = false;
};

// A ready-made panel address (the token in its "token" query value) under a given title; a page
// that fails stays as the web view shows it.
class GatewayUrlDialog final : public GatewayPanelDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GatewayUrlDialog)
public:
    static GatewayUrlDialog* show(QWidget* anchor, const QString& url, const QString& title, PanelViewMaker makeView);

private:
    GatewayUrlDialog(QWidget* anchor, QString url, const QString& title, PanelViewMaker makeView);

    QString m_url;
};

// The web panel of an instance over the screen of context; the web views come from the scope's
// platform.
GatewayDialog* showGatewayDialog(QWidget* context, RootScope& scope, const Claw& claw);
GatewayUrlDialog* showGatewayDialogWithUrl(QWidget* context, RootScope& scope, const QString& url,
                                           const QString& title);
