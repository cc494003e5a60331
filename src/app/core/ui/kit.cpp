/*
 * Builds the app's common widgets: cards, dividers, buttons marked with a role or variant
 * property, icon buttons, a scroll area holding a width-capped column, and the app bar. AppBar
 * splits its width three ways. A leading area holds the back button and any added widgets ahead of
 * a stretch. The centred title sits in the middle. Trailing actions follow a stretch. The back
 * arrow is picked again whenever the layout direction flips.
 */
#include "core/ui/kit.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>

#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/ui/icons.h"

namespace Kit {

QFrame* card(QWidget* parent) {
    auto* frame = new QFrame(parent);
    frame->setProperty("role", "card");
    return frame;
}

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setProperty("role", "divider");
    line->setFixedHeight(1);
    return line;
}

namespace {
QPushButton* button(const QString& text, const char* variant, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setProperty("variant", variant);
    b->setCursor(Qt::PointingHandCursor);
    // Expanding horizontally lets filled and outlined buttons take the full width; textButton
    // narrows this to Maximum.
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return b;
}
} // namespace

QPushButton* filledButton(const QString& text, QWidget* parent) {
    auto* b = button(text, "filled", parent);
    b->setFixedHeight(AppTheme::buttonHeight);
    return b;
}

QPushButton* outlinedButton(const QString& text, QWidget* parent) {
    auto* b = button(text, "outlined", parent);
    b->setFixedHeight(AppTheme::buttonHeight);
    return b;
}

QPushButton* textButton(const QString& text, QWidget* parent) {
    auto* b = button(text, "text", parent);
    b->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return b;
}

void setButtonIcon(QPushButton* button, const QIcon& icon, int size) {
    // The style sets a labelled icon a few pixels from its text; clear room on both sides of the
    // glyph makes the gap in either reading direction.
    constexpr int room = 6;
    // The ratio is fixed at 2 whatever the screen, so the canvas is always drawn at double
    // resolution.
    constexpr qreal ratio = 2.0;
    // Example: a size of 20 gives a 64x40-pixel canvas, which is 32x20 logical, with the glyph
    // drawn from x 6.
    QPixmap canvas(qRound((size + 2 * room) * ratio), qRound(size * ratio));
    canvas.setDevicePixelRatio(ratio);
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        icon.paint(&painter, QRect(room, 0, size, size));
    }
    // The icon size includes the room on both sides, so the wider canvas is shown at its own
    // logical size rather than squeezed into size x size.
    button->setIconSize(QSize(size + 2 * room, size));
    button->setIcon(QIcon(canvas));
}

QPushButton* iconButton(const QString& icon, const QColor& color, int size, QWidget* parent) {
    auto* b = new QPushButton(parent);
    b->setIcon(Icons::icon(icon, IconStyle::regular, color, size));
    b->setIconSize(QSize(size, size));
    // This leaves 9 pixels of padding on each side of the glyph.
    b->setFixedSize(size + 18, size + 18);
    b->setCursor(Qt::PointingHandCursor);
    b->setProperty("variant", "icon");
    return b;
}

QPushButton* iconButton(const QString& icon, const QColor& color, const QString& tooltip, int size, QWidget* parent) {
    QPushButton* b = iconButton(icon, color, size, parent);
    b->setToolTip(tooltip);
    // The tooltip doubles as the accessible name, giving a glyph-only button a label.
    b->setAccessibleName(tooltip);
    return b;
}

void centreInScroll(QScrollArea* scroll, QWidget* column, int maxWidth, const QMargins& margins,
                    Qt::Alignment alignment) {
    // A resizable scroll widget follows the viewport's width, which gives the horizontal layout
    // room to place the capped column.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    auto* centring = new QHBoxLayout(content);
    centring->setContentsMargins(margins);
    column->setMaximumWidth(maxWidth);
    centring->addWidget(column, 0, alignment);
    scroll->setWidget(content);
}

} // namespace Kit

AppBar::AppBar(const QString& title, bool showBack, QWidget* parent)
    : QFrame(parent)
    , m_title(new QLabel(title))
    , m_actions(new QHBoxLayout)
    , m_leading(nullptr) {
    setProperty("role", "appBar");
    setObjectName(QStringLiteral("appBar"));
    setFixedHeight(56);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 0, 8, 0);
    layout->setSpacing(4);

    // The leading area holds the back button and any widgets from addLeading, all kept ahead of a
    // final stretch.
    auto* leading = new QWidget;
    auto* leadingLayout = new QHBoxLayout(leading);
    m_leading = leadingLayout;
    leadingLayout->setContentsMargins(0, 0, 0, 0);
    if (showBack) {
        // The tooltip overload is used so the back button also gets an accessible name.
        m_back = Kit::iconButton(QStringLiteral("arrow-left"), AppColors::textPrimary(), QStringLiteral("Back"), 22);
        m_back->setObjectName(QStringLiteral("backButton"));
        refreshBackIcon();
        connect(m_back, &QPushButton::clicked, this, &AppBar::backRequested);
        leadingLayout->addWidget(m_back);
    }
    leadingLayout->addStretch();

    m_title->setObjectName(QStringLiteral("appBarTitle"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setAlignment(Qt::AlignCenter);
    AppTheme::applyTextStyle(m_title, TextStyle::titleLarge);

    auto* trailing = new QWidget;
    // setLayout needs a layout with no parent yet, so this ensures m_actions is free before
    // trailing takes it.
    m_actions->setParent(nullptr);
    trailing->setLayout(m_actions);
    m_actions->setContentsMargins(0, 0, 0, 0);
    m_actions->setSpacing(4);
    // Putting the stretch first pushes every action added later toward the trailing edge.
    m_actions->addStretch();

    // Leading and trailing share the width equally so the title stays centred.
    layout->addWidget(leading, 1);
    // The title gets twice the stretch weight of either side, at 1:2:1.
    layout->addWidget(m_title, 2);
    layout->addWidget(trailing, 1);
}

void AppBar::setTitle(const QString& title) {
    // An equal title is skipped, so the label's text is not set again.
    if (m_title->text() != title)
        m_title->setText(title);
}

void AppBar::changeEvent(QEvent* event) {
    // In right-to-left the back arrow must point right, so its icon is rebuilt when the direction
    // changes.
    if (event->type() == QEvent::LayoutDirectionChange)
        refreshBackIcon();
    QFrame::changeEvent(event);
}

void AppBar::refreshBackIcon() {
    // A bar built without a back button has nothing to refresh.
    if (!m_back)
        return;
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    m_back->setIcon(Icons::icon(rightToLeft ? QStringLiteral("arrow-right") : QStringLiteral("arrow-left"),
                                IconStyle::regular, AppColors::textPrimary(), 22));
}

void AppBar::addAction(QWidget* action) {
    // Actions are added after the stretch, so they line up at the trailing end in the order they
    // were added.
    m_actions->addWidget(action);
}

void AppBar::addLeading(QWidget* widget) {
    // count() - 1 is the index of the final stretch. Inserting there places each leading widget
    // after the back button and any earlier ones, still ahead of the stretch.
    m_leading->insertWidget(m_leading->count() - 1, widget);
}
