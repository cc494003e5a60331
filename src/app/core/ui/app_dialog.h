#pragma once

#include <functional>

#include <QColor>
#include <QList>
#include <QString>

#include "core/ui/overlay.h"

class QFrame;
class QPushButton;
class QVBoxLayout;

// One button of a dialog.
struct DialogButton {
    QString text;
    QString objectName;
    QColor color;        // text colour; white when invalid
    bool filled = false; // a filled button in color instead of a text button
    // Runs after the dialog has closed.
    std::function<void()> onPressed = {};
    // Return presses this button (at most one per dialog).
    bool isDefault = false;
    // Runs first, with the dialog still open: false keeps it open (a blank required field),
    // true closes it and then runs onPressed.
    std::function<bool()> onPressedKeepOpen = {};
    // Deletes or destroys something: never the default button (see AppDialog).
    bool isDestructive = false;
};

// A centred dialog over a scrim with a title, a body and a row of buttons. A barrier-dismissible
// dialog also closes on a click beside it or Esc, like its first button without running it.
// Return presses the default button; a dialog with a destructive button defaults to its first other
// button (its Cancel), so Return alone never confirms a deletion. finished(index) gives the pressed button's index, or -1
// when dismissed beside it; it fires once, when the dialog closes.
class AppDialog final : public Overlay {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppDialog)
public:
    static AppDialog* show(QWidget* anchor, const QString& title, const QString& text, QList<DialogButton> buttons,
                           bool barrierDismissible = true);
    // A dialog whose body is a widget of the caller's (taken over).
    static AppDialog* showWidget(QWidget* anchor, const QString& title, QWidget* body, QList<DialogButton> buttons,
                                 bool barrierDismissible = true);

    QPushButton* button(int index) const;
    // Presses a button as a click would.
    void press(int index);

Q_SIGNALS:
    void finished(int index);

protected:
    void layoutPanel() override;
    QWidget* panel() const override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    AppDialog(QWidget* anchor, const QString& title, QWidget* body, QList<DialogButton> buttons, bool dismissible);
    void focusFirst();

    QFrame* m_panel;
    QWidget* m_body;
    QList<DialogButton> m_specs;
    QList<QPushButton*> m_buttons;
    int m_default = -1;
    bool m_reported = false;
};
