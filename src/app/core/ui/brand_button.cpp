/*
 * Paints a full-width QPushButton in a brand colour, with the logo and label centred together as
 * one block. setBusy disables the button, hides the logo, puts a small spinner in the logo's place
 * and swaps in the busy text. contentRect is shared by the size hints, spinner placement and
 * painting, so all three agree on where the block sits, and both resizing and setBusy re-place the
 * spinner.
 */
#include "core/ui/brand_button.h"

#include <QPainter>
#include <QStyle>

#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/ui/spinner.h"

namespace {

constexpr int kHeight = 48;
constexpr int kIconSize = 18;
constexpr int kGap = 10;

QFont buttonFont() {
    // One semi-bold font is used for measuring and for drawing, so measured widths match what is
    // painted.
    QFont f = AppTheme::textFont(TextStyle::labelLarge);
    f.setWeight(QFont::DemiBold);
    return f;
}

} // namespace

BrandButton::BrandButton(const QPixmap& logo, const QString& text, const QColor& color, QWidget* parent)
    : QPushButton(text, parent)
    , m_logo(logo)
    , m_color(color)
    , m_spinner(new Spinner(AppColors::textPrimary(), 16, this)) {
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setAccessibleName(text);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_spinner->hide();
}

void BrandButton::setBusy(bool busy, const QString& busyText) {
    // Both values are compared, so a new busy text while already busy still updates the button.
    if (busy == m_busy && busyText == m_busyText)
        return;
    m_busy = busy;
    m_busyText = busyText;
    // Disabling the button blocks clicks. paintEvent checks m_busy so a busy button is not dimmed
    // like a disabled one.
    setEnabled(!busy);
    setAccessibleName(shownText());
    m_spinner->setVisible(busy);
    placeSpinner();
    update();
}

QSize BrandButton::sizeHint() const {
    // The hint is the text width plus the icon, the gap and 24 px of padding on each side. A 120
    // px label gives 196 x 48.
    return QSize(QFontMetrics(buttonFont()).horizontalAdvance(shownText()) + kIconSize + kGap + 48, kHeight);
}

QSize BrandButton::minimumSizeHint() const {
    return QSize(kIconSize + 48, kHeight);
}

// The icon and the text, centred together.
QRect BrandButton::contentRect() const {
    const int textWidth = QFontMetrics(buttonFont()).horizontalAdvance(shownText());
    // The block is capped at the button width minus 12 px on each side; paintEvent elides any text
    // that no longer fits.
    const int width = qMin(rect().width() - 24, kIconSize + kGap + textWidth);
    return QRect((rect().width() - width) / 2, 0, width, rect().height());
}

void BrandButton::placeSpinner() {
    const QRect content = contentRect();
    // The 16 px spinner is centred vertically at the block's start, and visualRect mirrors it to
    // the right in a right-to-left layout.
    const QRect icon =
        QStyle::visualRect(layoutDirection(), rect(), QRect(content.left(), (height() - 16) / 2, 16, 16));
    m_spinner->setGeometry(icon);
}

void BrandButton::resizeEvent(QResizeEvent* event) {
    QPushButton::resizeEvent(event);
    placeSpinner();
}

void BrandButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A disabled but busy button keeps full opacity.
    const bool dimmed = !isEnabled() && !m_busy;
    if (dimmed)
        painter.setOpacity(0.4);
    // Pressed darkens the colour, and hover lightens it only while enabled. Busy overrides both
    // with a 60% tint.
    QColor fill = isDown() ? m_color.darker(115) : (underMouse() && isEnabled() ? m_color.lighter(110) : m_color);
    if (m_busy)
        fill = AppColors::tint(m_color, 0.6);
    // The 1.5 px focus ring is inset by 0.75 px, so the stroke stays inside the widget.
    painter.setPen(hasFocus() ? QPen(AppColors::textPrimary(), 1.5) : Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), AppTheme::buttonRadius,
                            AppTheme::buttonRadius);

    const QRect content = contentRect();
    const QRect iconRect(content.left(), (height() - kIconSize) / 2, kIconSize, kIconSize);
    if (!m_busy && !m_logo.isNull())
        painter.drawPixmap(QStyle::visualRect(layoutDirection(), rect(), iconRect), m_logo);
    // The text always starts after the icon slot, so it does not shift when the spinner replaces
    // the logo.
    const QRect textRect(content.left() + kIconSize + kGap, 0, content.width() - kIconSize - kGap, height());
    painter.setPen(AppColors::textPrimary());
    painter.setFont(buttonFont());
    // The labels are English whatever the language: their own direction keeps "Loading..." readable.
    painter.setLayoutDirection(Qt::LayoutDirectionAuto);
    painter.drawText(QStyle::visualRect(layoutDirection(), rect(), textRect),
                     int(QStyle::visualAlignment(layoutDirection(), Qt::AlignVCenter | Qt::AlignLeading)),
                     QFontMetrics(buttonFont()).elidedText(shownText(), Qt::ElideRight, textRect.width()));
}
