/*
 * Paints a logo from Icons::logo centred in a square widget, optionally over a tinted rounded
 * tile. The widget's fixed side is the larger of the logo and tile sizes and is recomputed when
 * the tile changes. Changing the colour or the provider only repaints.
 */
#include "core/ui/provider_logo.h"

#include <QPainter>

#include "core/theme/app_colors.h"
#include "core/ui/icons.h"

ProviderLogo::ProviderLogo(const QString& providerOrFile, const QColor& color, int logoSize, QWidget* parent)
    : QWidget(parent)
    , m_provider(providerOrFile)
    , m_color(color)
    , m_logoSize(logoSize) {
    setObjectName(QStringLiteral("providerLogo"));
    refreshSize();
}

void ProviderLogo::setProvider(const QString& providerOrFile) {
    if (providerOrFile == m_provider)
        return;
    m_provider = providerOrFile;
    update();
}

void ProviderLogo::setColor(const QColor& color) {
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void ProviderLogo::setTile(int tileSize, qreal tileOpacity, int radius) {
    // There is no equality check here, so every call resizes and repaints.
    m_tileSize = tileSize;
    m_tileOpacity = tileOpacity;
    m_radius = radius;
    refreshSize();
    update();
}

void ProviderLogo::refreshSize() {
    // Example: logo 22 with tile 40 gives a 40-point square with the logo at offset 9; with no
    // tile the widget is 22.
    const int side = qMax(m_logoSize, m_tileSize);
    setFixedSize(side, side);
}

void ProviderLogo::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_tileSize > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppColors::tint(m_color, m_tileOpacity));
        painter.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
    }
    // The pixmap is requested on every paint at the widget's current device pixel ratio.
    const QPixmap pm = Icons::logo(m_provider, m_color, m_logoSize, devicePixelRatioF());
    const QRect target((width() - m_logoSize) / 2, (height() - m_logoSize) / 2, m_logoSize, m_logoSize);
    painter.drawPixmap(target, pm);
}
