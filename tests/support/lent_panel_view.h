#pragma once

#include <QPointer>
#include <QSignalSpy>
#include <QUrl>
#include <QWidget>

#include "core/ui/overlay.h"
#include "platform/panel_web_view.h"
#include "platform/web_view_factory.h"
#include "screens/gateway/gateway_dialog.h"

// One panel view of the real engine that the panel dialogs of a test borrow in turn. A new view
// starts a profile and a renderer of its own, a second or more on a busy machine; a page loaded
// into a view that is up takes milliseconds. Between dialogs the view rests hidden in a holder
// widget of the test, on a blank page, so that nothing of one case's page runs on into the next.
// A view moved into a dialog is not painted in a grab of the window: a screenshot takes a view of
// its own.
//
//     QVERIFY(m_lent.make(m_factory, m_window.get()));           // initTestCase
//     GatewayUrlDialog::show(m_window.get(), url, title, m_lent.lend());
//     QVERIFY(m_lent.reset(blankPageOfTheCasesSite));            // cleanup
class LentPanelView final {
public:
    // The view, made in holder; false when the web engine did not load.
    bool make(const WebViewFactory& factory, QWidget* holder) {
        m_holder = holder;
        m_view = factory.createPanelView(holder);
        if (!m_view)
            return false;
        m_view->hide();
        return true;
    }

    PanelWebView* view() const { return m_view; }

    // A maker for a panel dialog: the dialog gets the view, which comes back to the holder when the
    // dialog closes, with none of the dialog's connections left on it.
    PanelViewMaker lend() {
        return [this](QWidget* parent) -> PanelWebView* {
            if (!m_view)
                return nullptr;
            m_view->setParent(parent);
            m_view->show();
            for (QWidget* widget = parent; widget; widget = widget->parentWidget()) {
                if (auto* overlay = qobject_cast<Overlay*>(widget)) {
                    m_borrower = overlay;
                    QObject::connect(overlay, &Overlay::closed, m_view, [this] { takeBack(); });
                    break;
                }
            }
            return m_view;
        };
    }

    // Closes the dialog that still has the view (a case that failed half-way leaves it open), then
    // loads blank; false when the view is gone or the page did not load. A blank page of the cases'
    // own site keeps its renderer: a page of another site (about:blank too) starts a new one.
    bool reset(const QUrl& blank) {
        if (m_borrower)
            m_borrower->dismiss();
        takeBack();
        if (!m_view)
            return false;
        QSignalSpy finished(m_view.data(), &PanelWebView::pageFinished);
        m_view->load(blank);
        return finished.wait(60000);
    }

private:
    void takeBack() {
        if (!m_view || m_view->parentWidget() == m_holder)
            return;
        if (m_borrower)
            QObject::disconnect(m_view.data(), nullptr, m_borrower.data(), nullptr);
        m_borrower = nullptr;
        m_view->hide();
        m_view->setParent(m_holder);
    }

    QPointer<QWidget> m_holder;
    QPointer<PanelWebView> m_view;
    QPointer<Overlay> m_borrower;
};
