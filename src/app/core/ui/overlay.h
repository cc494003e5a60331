#pragma once

#include <QWidget>

// A layer over the whole window that hosts sheets and dialogs: a dimming scrim and one panel.
// It follows the window's size and closes itself on Esc or a click on the scrim when dismissible.
// Tab and Shift+Tab go round its own controls only: the page beneath cannot be reached.
class Overlay : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Overlay)
public:
    // anchor: any widget in the window to cover.
    explicit Overlay(QWidget* anchor, bool dismissible);
    ~Overlay() override;

    bool isDismissible() const { return m_dismissible; }

    // Closes and deletes the overlay (later); closed() fires once.
    void dismiss();

Q_SIGNALS:
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void paintEvent(QPaintEvent* event) override;
    // Places the panel inside the overlay's rect; called on every resize.
    virtual void layoutPanel() = 0;
    virtual QWidget* panel() const = 0;

private:
    bool m_dismissible;
    bool m_closing = false;
};

// The top-level window of a widget (the widget itself when it is one).
QWidget* windowOf(QWidget* widget);
