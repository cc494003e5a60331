/*
 * Builds and shows the app's modal dialogs over an Overlay scrim. show wraps plain text in a
 * word-wrapped label and passes it on to showWidget, which constructs the dialog, places the
 * panel, shows, raises and focuses it. The constructor lays out the title, the body and a
 * right-aligned row of buttons, and it picks the default button. Clicks, Return and
 * Overlay::closed all end in finished, and m_reported makes sure it is emitted once, with either a
 * button index or -1.
 */
#include "core/ui/app_dialog.h"

#include <algorithm>

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/ui/label.h"
#include "core/ui/tone_button.h"

AppDialog* AppDialog::show(QWidget* anchor, const QString& title, const QString& text, QList<DialogButton> buttons,
                           bool barrierDismissible) {
    QLabel* body = Kit::label(text, TextStyle::bodyMedium);
    body->setObjectName(QStringLiteral("dialogText"));
    body->setWordWrap(true);
    Kit::setTextColor(body, AppColors::textTertiary());
    return showWidget(anchor, title, body, std::move(buttons), barrierDismissible);
}

AppDialog* AppDialog::showWidget(QWidget* anchor, const QString& title, QWidget* body, QList<DialogButton> buttons,
                                 bool barrierDismissible) {
    // The panel is placed before the first show, so the dialog never appears at a stale geometry.
    // Focus is chosen last, once the dialog is visible and on top.
    auto* dialog = new AppDialog(anchor, title, body, std::move(buttons), barrierDismissible);
    dialog->layoutPanel();
    dialog->QWidget::show();
    dialog->raise();
    dialog->focusFirst();
    return dialog;
}

AppDialog::AppDialog(QWidget* anchor, const QString& title, QWidget* body, QList<DialogButton> buttons,
                     bool dismissible)
    : Overlay(anchor, dismissible)
    , m_panel(new QFrame(this))
    , m_body(body)
    , m_specs(std::move(buttons)) {
    setObjectName(QStringLiteral("appDialog"));
    m_panel->setProperty("role", "dialog");
    m_panel->setObjectName(QStringLiteral("appDialogPanel"));
    auto* layout = new QVBoxLayout(m_panel);
    layout->setContentsMargins(24, 22, 24, 16);
    layout->setSpacing(14);

    // With an empty title there is no title label, and no accessible name is set here.
    if (!title.isEmpty()) {
        QLabel* titleLabel = Kit::label(title, TextStyle::titleLarge);
        titleLabel->setObjectName(QStringLiteral("dialogTitle"));
        titleLabel->setWordWrap(true);
        layout->addWidget(titleLabel);
        setAccessibleName(title);
    }
    layout->addWidget(body);

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addStretch();
    // If any button is destructive, the isDefault flags are ignored and the first non-destructive
    // button becomes the default. For example, with [Cancel, Delete (destructive, isDefault)],
    // m_default is 0. If no button is destructive, the first button flagged isDefault wins. If
    // none is flagged, m_default stays -1 and Return presses nothing.
    const bool destructive =
        std::any_of(m_specs.cbegin(), m_specs.cend(), [](const DialogButton& b) { return b.isDestructive; });
    for (int i = 0; i < m_specs.size(); ++i) {
        const DialogButton& spec = m_specs.at(i);
        auto* button = new ToneButton(spec.text, spec.color, spec.filled);
        // Unnamed buttons get positional names: dialogButton0, dialogButton1 and so on.
        button->setObjectName(spec.objectName.isEmpty() ? QStringLiteral("dialogButton%1").arg(i) : spec.objectName);
        const bool isDefault = destructive ? !spec.isDestructive : spec.isDefault;
        if (isDefault && m_default < 0)
            m_default = i;
        connect(button, &QPushButton::clicked, this, [this, i] { press(i); });
        row->addWidget(button);
        m_buttons.append(button);
    }
    layout->addLayout(row);

    // closed fires on a scrim click or Esc, and also after dismiss() in press. m_reported is
    // already set in the second case, so a pressed button never also reports -1.
    connect(this, &Overlay::closed, this, [this] {
        if (!m_reported) {
            m_reported = true;
            Q_EMIT finished(-1);
        }
    });
}

QPushButton* AppDialog::button(int index) const {
    // An out-of-range index returns nullptr instead of asserting.
    return index >= 0 && index < m_buttons.size() ? m_buttons.at(index) : nullptr;
}

void AppDialog::press(int index) {
    // Once a result has been reported, further presses (a double click, or Return after a click)
    // do nothing.
    if (m_reported || index < 0 || index >= m_specs.size())
        return;
    // The spec is copied, so the callbacks below do not read from m_specs while the dialog is
    // closing.
    const DialogButton spec = m_specs.at(index);
    if (spec.onPressedKeepOpen) {
        // The QPointer detects the dialog being destroyed inside onPressedKeepOpen. In that case
        // the method returns without touching any member.
        QPointer<AppDialog> self(this);
        const bool close = spec.onPressedKeepOpen();
        if (!self || !close)
            return;
    }
    // The order is: mark as reported, emit the index, close, then run onPressed. onPressed
    // therefore runs after the dialog has closed, and the closed handler does not emit -1.
    m_reported = true;
    Q_EMIT finished(index);
    dismiss();
    if (spec.onPressed)
        spec.onPressed();
}

void AppDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // A focused button of the dialog takes Return; otherwise the default button does.
        int index = int(m_buttons.indexOf(qobject_cast<QPushButton*>(focusWidget())));
        if (index < 0)
            index = m_default;
        // A disabled target swallows Return without a press. The event is accepted in every case,
        // so Overlay never sees Return.
        if (index >= 0 && m_buttons.at(index)->isEnabled())
            press(index);
        event->accept();
        return;
    }
    Overlay::keyPressEvent(event);
}

void AppDialog::focusFirst() {
    // The first field of the body when it has one, else the default button, else the dialog.
    QWidget* target = nullptr;
    // The walk follows the focus chain from the body and stops at the first widget outside the
    // body's subtree.
    for (QWidget* w = m_body; w; w = w->nextInFocusChain()) {
        if (w != m_body && !m_body->isAncestorOf(w))
            break;
        // Push buttons inside the body are skipped, so an input field takes first focus ahead of
        // them.
        if (w->isEnabled() && w->isVisibleTo(this) && (w->focusPolicy() & Qt::TabFocus) &&
            !qobject_cast<QPushButton*>(w)) {
            target = w;
            break;
        }
    }
    if (!target && m_default >= 0)
        target = m_buttons.at(m_default);
    if (target)
        target->setFocus();
    else
        setFocus();
}

QWidget* AppDialog::panel() const {
    return m_panel;
}

void AppDialog::layoutPanel() {
    // The panel is the window width minus 24 px on each side, capped at 420. A 360 px window gives
    // 312; a 1000 px window gives 420.
    const int width = qMin(rect().width() - 48, 420);
    // The height is taken for that exact width, so word-wrapped text in the body gets the lines it
    // really needs.
    const int height = m_panel->layout()->hasHeightForWidth() ? m_panel->layout()->totalHeightForWidth(width)
                                                              : m_panel->sizeHint().height();
    m_panel->setGeometry((rect().width() - width) / 2, (rect().height() - height) / 2, width, height);
}
