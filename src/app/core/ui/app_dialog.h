#pragma once

#include <functional>

#include <QColor>
#include <QList>
#include <QString>

#include "core/ui/overlay.h"

class QFrame;
class QVBoxLayout;

// One button of a dialog. The dialog closes first, then onPressed runs.
struct DialogButton {
    QString text;
    QString objectName;
    QColor color;        // text colour; white when invalid
    bool filled = false; // a filled button in color instead of a text button
    std::function<void()> onPressed;
};

// A centred dialog over a scrim with a title, a body and a row of buttons. A barrier-dismissible
// dialog also closes on a click beside it or Esc, like its first button without running it.
// finished(index) gives the pressed button's index, or -1 when dismissed beside it.
class AppDialog final : public Overlay {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppDialog)
public:
    static AppDialog* show(QWidget* anchor, const QString& title, const QString& text, QList<DialogButton> buttons,
                           bool barrierDismissible = true);
    // A dialog whose body is a widget of the caller's (taken over).
    static AppDialog* showWidget(QWidget* anchor, const QString& title, QWidget* body, QList<DialogButton> buttons,
                                 bool barrierDismissible = true);

Q_SIGNALS:
    void finished(int index);

protected:
    void layoutPanel() override;
    QWidget* panel() const override;

private:
    AppDialog(QWidget* anchor, const QString& title, QWidget* body, QList<DialogButton> buttons, bool dismissible);

    QFrame* m_panel;
    bool m_reported = false;
};
