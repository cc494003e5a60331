#pragma once

#include <functional>

#include <QString>
#include <QUrl>
#include <QVariant>
#include <QWidget>

// A web page's view for an instance's own control panel: JavaScript on, every navigation allowed
// (a link to a new window opens in this one), a white ground, nothing stored beyond the view's
// life. Signals follow the page's main frame: pageStarted, then any number of progressChanged,
// then pageFinished or loadFailed.
class PanelWebView : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PanelWebView)
public:
    using QWidget::QWidget;
    ~PanelWebView() override = default;

    // A plain GET without extra headers.
    virtual void load(const QUrl& url) = 0;
    // Runs script in the page's main frame and world; result gets its value (an invalid one on an
    // error) unless the view is gone by then.
    virtual void runJavaScript(const QString& script, std::function<void(const QVariant&)> result = {}) = 0;

Q_SIGNALS:
    void pageStarted(const QUrl& url);
    void pageFinished(const QUrl& url);
    // Percent, 0 to 100.
    void progressChanged(int percent);
    void loadFailed(const QUrl& url, const QString& description);
    // A script of the page logged an error or raised one that nothing caught.
    void scriptError(const QString& message, const QUrl& source, int line);
};
