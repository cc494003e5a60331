/*
 * A clickable card that shows whether the active AI provider is set up and, when pressed, opens
 * the AI settings page. The constructor builds an icon, a title, a status line with a coloured
 * dot, and a chevron. It then watches the locale store and the AI settings store. Both watchers,
 * and any change of layout direction, lead into apply(), which recomputes m_configured and every
 * text from the stores' current state. paintEvent() reads m_configured for the border colour, and
 * the focus handlers keep m_keyboardFocus so the focus ring is drawn only after Tab or Backtab.
 */
#include "screens/config/ai_entry_card.h"

#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "core/l10n/app_localizations.h"
#include "core/state/root_scope.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/ui/icons.h"
#include "core/ui/label.h"
#include "core/ui/page_stack.h"
#include "providers/ai_config_provider.h"
#include "providers/locale_provider.h"
#include "screens/config/ai_config_screen.h"

namespace {
constexpr int radius = 16;
constexpr int dotSize = 8;

// Draws a circle dotSize logical pixels wide into a pixmap of twice that size at device pixel
// ratio 2. For example, the 16x16 device pixels cover 8x8 logical pixels, so the dot stays sharp
// on dense screens.
QPixmap dot(const QColor& color) {
    QPixmap pixmap(dotSize * 2, dotSize * 2);
    pixmap.setDevicePixelRatio(2.0);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QRectF(0, 0, dotSize, dotSize));
    return pixmap;
}
} // namespace

AIEntryCard::AIEntryCard(RootScope& scope, QWidget* parent)
    : QAbstractButton(parent)
    , m_scope(scope)
    , m_title(Kit::label(QString(), TextStyle::titleMedium))
    , m_dot(new QLabel)
    , m_status(Kit::label(QString(), TextStyle::bodySmall))
    , m_chevron(new QLabel) {
    setObjectName(QStringLiteral("aiEntryCard"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(12);
    auto* icon = new QLabel;
    icon->setPixmap(Icons::pixmap(QStringLiteral("brain"), IconStyle::fill, AppColors::primary(), 26));
    layout->addWidget(icon);

    auto* text = new QVBoxLayout;
    text->setSpacing(4);
    m_title->setObjectName(QStringLiteral("aiEntryTitle"));
    text->addWidget(m_title);
    auto* statusLine = new QHBoxLayout;
    statusLine->setSpacing(6);
    m_dot->setObjectName(QStringLiteral("aiEntryDot"));
    m_dot->setPixmap(dot(AppColors::success()));
    statusLine->addWidget(m_dot);
    m_status->setObjectName(QStringLiteral("aiEntryStatus"));
    statusLine->addWidget(m_status, 1);
    text->addLayout(statusLine);
    layout->addLayout(text, 1);
    layout->addWidget(m_chevron);
    // Children ignore the mouse so that presses and hover anywhere on the card reach the button
    // itself, which keeps clicked, isDown() and underMouse() working over the whole area.
    for (QWidget* child : findChildren<QWidget*>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);

    connect(this, &QAbstractButton::clicked, this, &AIEntryCard::open);
    // The locale watcher re-reads the settings state because apply() needs both: the texts come
    // from the locale store and the status comes from the settings store.
    m_scope.watch(localeProvider, this, [this](const AppLocale&) { apply(m_scope.read(aiConfigProvider).state()); });
    m_scope.watch(aiConfigProvider, this, [this](const AIConfigState& state) { apply(state); });
    // Fills the texts and the configured flag from the current state at construction, so the card
    // is correct before any change is published.
    apply(m_scope.read(aiConfigProvider).state());
}

void AIEntryCard::apply(const AIConfigState& state) {
    const AppLocalizations texts(m_scope.read(localeProvider).state());
    const std::optional<AIProviderConfig> active = state.activeConfig();
    // An empty optional, meaning no active config, counts as not configured, just as a config that
    // reports isConfigured() false does.
    m_configured = active && active->isConfigured();
    const QString title = texts.translate(QStringLiteral("aiConfig.title"));
    m_title->setText(title);
    m_dot->setVisible(m_configured);
    if (m_configured) {
        // The status reads as the provider's display name, a middle dot, then the selected model
        // id, in the success colour.
        m_status->setText(state.activeProvider.displayName() + QStringLiteral(" · ") + active->selectedModel);
        Kit::setTextColor(m_status, AppColors::success());
    } else {
        m_status->setText(texts.translate(QStringLiteral("aiConfig.notConfigured")));
        Kit::setTextColor(m_status, AppColors::textSecondary());
    }
    setAccessibleName(title);
    setAccessibleDescription(m_status->text());
    // The chevron points in reading direction: caret-right for left-to-right layouts and
    // caret-left for right-to-left ones.
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    m_chevron->setPixmap(Icons::pixmap(rightToLeft ? QStringLiteral("caret-left") : QStringLiteral("caret-right"),
                                       IconStyle::regular, AppColors::textSecondary(), 18));
    // The status text changes length between states, so the layout is told to re-query the size
    // before the repaint.
    updateGeometry();
    update();
}

void AIEntryCard::focusInEvent(QFocusEvent* event) {
    // Only a keyboard user needs the ring; a click already shows where the focus went.
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QAbstractButton::focusInEvent(event);
}

void AIEntryCard::focusOutEvent(QFocusEvent* event) {
    // Focus is cleared on leaving so the ring never outlives the focus.
    m_keyboardFocus = false;
    QAbstractButton::focusOutEvent(event);
}

void AIEntryCard::changeEvent(QEvent* event) {
    // A flipped layout direction re-runs apply() only to swap the chevron glyph, since the texts
    // do not depend on direction.
    if (event->type() == QEvent::LayoutDirectionChange)
        apply(m_scope.read(aiConfigProvider).state());
    QAbstractButton::changeEvent(event);
}

void AIEntryCard::open() {
    // Nothing happens when the card is not inside a PageStack. The pushed page shares this card's
    // scope and so the same stores.
    if (PageStack* stack = PageStack::of(this))
        stack->push(new AIConfigScreen(m_scope));
}

void AIEntryCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A half-pixel inset puts the 1-pixel border on whole device pixels and keeps it inside the
    // widget's rect.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, radius, radius);
    QColor fill = AppColors::surface();
    if (isDown() || underMouse())
        fill = AppColors::hover();
    painter.fillPath(path, fill);
    // The border turns to the primary colour only while the active provider is configured,
    // matching the status line.
    const QColor line = m_configured ? AppColors::primary() : AppColors::border();
    painter.setPen(QPen(line, 1));
    painter.drawPath(path);
    if (m_keyboardFocus) {
        painter.setPen(QPen(AppColors::textTertiary(), 2));
        // The ring is inset 2 pixels and its radius is cut by 2, so it follows the card's curve
        // just inside the border.
        painter.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), radius - 2, radius - 2);
    }
}
