#include "navigation/tab_bar_item.h"

#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/ui/icons.h"

TabBarItem::TabBarItem(QString icon, QWidget* parent)
    : QWidget(parent)
    , m_iconName(std::move(icon))
    , m_icon(new QLabel)
    , m_label(new QLabel) {
    setCursor(Qt::PointingHandCursor);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 8);
    layout->setSpacing(4);
    m_icon->setAlignment(Qt::AlignCenter);
    m_label->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_icon);
    layout->addWidget(m_label);
    refresh();
}

void TabBarItem::setLabel(const QString& label) {
    m_label->setText(label);
}

void TabBarItem::setSelected(bool selected) {
    if (m_selected == selected)
        return;
    m_selected = selected;
    refresh();
}

void TabBarItem::mouseReleaseEvent(QMouseEvent* event) {
    if (rect().contains(event->position().toPoint()))
        Q_EMIT tapped();
    QWidget::mouseReleaseEvent(event);
}

void TabBarItem::refresh() {
    const QColor color = m_selected ? AppColors::primary() : AppColors::textSecondary();
    m_icon->setPixmap(
        Icons::pixmap(m_iconName, m_selected ? IconStyle::fill : IconStyle::regular, color, 24, devicePixelRatioF()));
    QFont font = AppTheme::textFont(TextStyle::bodySmall);
    font.setWeight(m_selected ? QFont::DemiBold : QFont::Normal);
    m_label->setFont(font);
    m_label->setStyleSheet(QStringLiteral("color: %1;").arg(color.name()));
}
