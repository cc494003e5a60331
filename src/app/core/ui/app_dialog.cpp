#include "core/ui/app_dialog.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"

AppDialog* AppDialog::show(QWidget* anchor, const QString& title, const QString& text, QList<DialogButton> buttons,
                           bool barrierDismissible) {
    auto* body = new QLabel(text);
    body->setObjectName(QStringLiteral("dialogText"));
    body->setWordWrap(true);
    body->setFont(AppTheme::textFont(TextStyle::bodyMedium));
    body->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(AppColors::textTertiaryRgb)));
    return showWidget(anchor, title, body, std::move(buttons), barrierDismissible);
}

AppDialog* AppDialog::showWidget(QWidget* anchor, const QString& title, QWidget* body, QList<DialogButton> buttons,
                                 bool barrierDismissible) {
    auto* dialog = new AppDialog(anchor, title, body, std::move(buttons), barrierDismissible);
    dialog->layoutPanel();
    dialog->QWidget::show();
    dialog->raise();
    dialog->setFocus();
    return dialog;
}

AppDialog::AppDialog(QWidget* anchor, const QString& title, QWidget* body, QList<DialogButton> buttons,
                     bool dismissible)
    : Overlay(anchor, dismissible)
    , m_panel(new QFrame(this)) {
    setObjectName(QStringLiteral("appDialog"));
    m_panel->setProperty("role", "dialog");
    m_panel->setObjectName(QStringLiteral("appDialogPanel"));
    auto* layout = new QVBoxLayout(m_panel);
    layout->setContentsMargins(24, 22, 24, 16);
    layout->setSpacing(14);

    if (!title.isEmpty()) {
        auto* titleLabel = new QLabel(title);
        titleLabel->setObjectName(QStringLiteral("dialogTitle"));
        titleLabel->setWordWrap(true);
        AppTheme::applyTextStyle(titleLabel, TextStyle::titleLarge);
        layout->addWidget(titleLabel);
    }
    layout->addWidget(body);

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addStretch();
    for (int i = 0; i < buttons.size(); ++i) {
        const DialogButton& spec = buttons.at(i);
        auto* button = new QPushButton(spec.text);
        button->setObjectName(spec.objectName.isEmpty() ? QStringLiteral("dialogButton%1").arg(i) : spec.objectName);
        button->setCursor(Qt::PointingHandCursor);
        const QColor color = spec.color.isValid() ? spec.color : AppColors::textPrimary();
        if (spec.filled) {
            button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 10px; "
                                                 "padding: 8px 18px; font-weight: 600; }")
                                      .arg(color.name()));
        } else {
            button->setStyleSheet(
                QStringLiteral("QPushButton { color: %1; padding: 8px 14px; font-weight: 600; border-radius: 8px; }"
                               "QPushButton:hover { background: #222226; }")
                    .arg(color.name()));
        }
        auto onPressed = spec.onPressed;
        connect(button, &QPushButton::clicked, this, [this, i, onPressed] {
            m_reported = true;
            Q_EMIT finished(i);
            dismiss();
            if (onPressed)
                onPressed();
        });
        row->addWidget(button);
    }
    layout->addLayout(row);

    connect(this, &Overlay::closed, this, [this] {
        if (!m_reported) {
            m_reported = true;
            Q_EMIT finished(-1);
        }
    });
}

QWidget* AppDialog::panel() const {
    return m_panel;
}

void AppDialog::layoutPanel() {
    const int width = qMin(rect().width() - 48, 420);
    const int height = m_panel->layout()->hasHeightForWidth() ? m_panel->layout()->totalHeightForWidth(width)
                                                              : m_panel->sizeHint().height();
    m_panel->setGeometry((rect().width() - width) / 2, (rect().height() - height) / 2, width, height);
}
