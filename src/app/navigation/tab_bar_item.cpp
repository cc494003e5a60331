/*
 * One tab bar item: an icon label above a text label, inside a checkable QAbstractButton. Only the
 * owning shell changes its checked state, through setSelected. A click, Space, Return or Enter
 * emits tapped. refresh restyles the icon, font and colour for the selected state. The item paints
 * nothing of its own except a frame while it has focus.
 */
#include "navigation/tab_bar_item.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/ui/accessibility.h"
#include "core/ui/icons.h"
#include "core/ui/label.h"

TabBarItem::TabBarItem(QString icon, QWidget* parent)
    : QAbstractButton(parent)
    , m_iconName(std::move(icon))
    , m_icon(new QLabel)
    , m_label(Kit::label(QString(), TextStyle::bodySmall)) {
    Kit::setAccessibleRole(this, QAccessible::PageTab);
    setCheckable(true);
    // Reached by Tab; a click does not leave a focus frame behind.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 8);
    layout->setSpacing(4);
    m_icon->setAlignment(Qt::AlignCenter);
    m_label->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_icon);
    layout->addWidget(m_label);
    connect(this, &QAbstractButton::clicked, this, &TabBarItem::tapped);
    refresh();
}

void TabBarItem::setLabel(const QString& label) {
    // The button's own text is kept equal to the visible label but is never drawn, because
    // paintEvent draws only the focus frame. The comparison skips a set that would change nothing.
    Kit::setText(m_label, label);
    if (text() != label)
        setText(label);
}

QString TabBarItem::label() const {
    return m_label->text();
}

void TabBarItem::setSelected(bool selected) {
    // Setting the same value again returns early, so no restyle and no accessibility event are
    // sent for a state that did not change.
    if (m_selected == selected)
        return;
    m_selected = selected;
    // The checked state is set only here, because nextCheckState does nothing and a click
    // therefore never toggles it.
    setChecked(selected);
    refresh();
    // Tells assistive tools that both the checked and the selected state of this tab changed.
    QAccessible::State changed;
    changed.checked = true;
    changed.selected = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

void TabBarItem::nextCheckState() {
    // The shell decides which tab is current (setSelected); a click only reports itself.
}

void TabBarItem::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // click() goes through the same clicked signal as a mouse press, so Return and Enter emit
        // tapped too.
        click();
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void TabBarItem::paintEvent(QPaintEvent*) {
    // The children draw icon and label; focus shows as a faint rounded frame.
    if (!hasFocus())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(AppColors::border(), 1));
    painter.setBrush(AppColors::hover());
    // The half-pixel insets put the antialiased 1-pixel pen on pixel centres, so the edge stays
    // crisp. The frame sits 6 pixels in from the sides and 3 from the top and bottom, with a
    // corner radius of 10.
    painter.drawRoundedRect(QRectF(rect()).adjusted(6.5, 3.5, -6.5, -3.5), 10, 10);
}

void TabBarItem::refresh() {
    const QColor color = m_selected ? AppColors::primary() : AppColors::textSecondary();
    // The pixmap is made for the widget's device pixel ratio, so the 24-pixel icon stays sharp on
    // high-density screens. The selected tab gets the filled icon style.
    m_icon->setPixmap(
        Icons::pixmap(m_iconName, m_selected ? IconStyle::fill : IconStyle::regular, color, 24, devicePixelRatioF()));
    QFont font = AppTheme::textFont(TextStyle::bodySmall);
    font.setWeight(m_selected ? QFont::DemiBold : QFont::Normal);
    m_label->setFont(font);
    Kit::setTextColor(m_label, color);
}
