#include "main/app_main.h"

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "core/theme/app_colors.h"
#include "platform/host_view_controller.h"

namespace {

// Stands in for the shell until start-up and the tab screens take its place.
QWidget* buildPlaceholderShell(QWidget* parent) {
    auto* shell = new QWidget(parent);
    shell->setObjectName(QStringLiteral("placeholderShell"));
    shell->setAutoFillBackground(true);
    QPalette palette = shell->palette();
    palette.setColor(QPalette::Window, AppColors::background());
    palette.setColor(QPalette::WindowText, AppColors::textPrimary());
    shell->setPalette(palette);

    auto* column = new QVBoxLayout(shell);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* pages = new QStackedWidget(shell);
    const QStringList labels = {QStringLiteral("Claws"), QStringLiteral("Settings"), QStringLiteral("Account")};
    for (const QString& label : labels) {
        auto* page = new QLabel(label, pages);
        page->setAlignment(Qt::AlignCenter);
        pages->addWidget(page);
    }
    column->addWidget(pages, 1);

    auto* tabBar = new QFrame(shell);
    tabBar->setProperty("role", QStringLiteral("tabBar"));
    tabBar->setStyleSheet(QStringLiteral("QFrame { background: %1; border-top: 1px solid %2; }")
                              .arg(AppColors::css(AppColors::surfaceRgb), AppColors::css(AppColors::borderRgb)));
    auto* row = new QHBoxLayout(tabBar);
    row->setContentsMargins(0, 8, 0, 8);
    auto* group = new QButtonGroup(tabBar);
    for (int i = 0; i < labels.size(); ++i) {
        auto* item = new QPushButton(labels.at(i), tabBar);
        item->setCheckable(true);
        item->setChecked(i == 0);
        item->setFlat(true);
        item->setStyleSheet(
            QStringLiteral("QPushButton { color: %1; border: none; background: transparent; }"
                           "QPushButton:checked { color: %2; font-weight: 600; }")
                .arg(AppColors::css(AppColors::textSecondaryRgb), AppColors::css(AppColors::primaryRgb)));
        group->addButton(item, i);
        row->addWidget(item, 1);
    }
    QObject::connect(group, &QButtonGroup::idClicked, pages, &QStackedWidget::setCurrentIndex);
    column->addWidget(tabBar);
    return shell;
}

} // namespace

void appMain(HostViewController& controller) {
    controller.setContent(buildPlaceholderShell(&controller));
}
