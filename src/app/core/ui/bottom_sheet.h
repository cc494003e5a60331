#pragma once

#include <QColor>
#include <QPointer>

#include "core/ui/overlay.h"

class QFrame;
class QScrollArea;

// A modal bottom sheet: a panel at the foot of the window with a drag handle, over a scrim.
// Clicking the scrim or pressing Esc closes it. The content decides its height, up to 90% of the
// window; taller content scrolls, and only then shows a scroll bar.
class BottomSheet final : public Overlay {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BottomSheet)
public:
    // Shows content (taken over) in a new sheet over anchor's window.
    static BottomSheet* show(QWidget* anchor, QWidget* content, bool dismissible = true);

    QWidget* content() const { return m_content; }
    // The panel's fill; the theme's surface unless set.
    void setPanelColor(const QColor& color);
    // Scrolls the content so that child is in view.
    void ensureVisible(QWidget* child);

protected:
    void layoutPanel() override;
    QWidget* panel() const override;

private:
    BottomSheet(QWidget* anchor, QWidget* content, bool dismissible);

    class SheetPanel;
    SheetPanel* m_panel;
    QScrollArea* m_scroll;
    QPointer<QWidget> m_content;
};
