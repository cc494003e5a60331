#include "screens/chat/chat_image_view.h"

#include <algorithm>

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "core/theme/app_colors.h"
#include "core/ui/icons.h"
#include "widgets/chat_image.h"

namespace {

constexpr int brokenHeight = 120;
constexpr int radius = 12;
// A very tall picture is fitted into this height instead of stretching the list.
constexpr int maxHeight = 600;

} // namespace

ChatImageView::ChatImageView(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("chatImage"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ChatImageView::setData(const QString& base64) {
    if (base64 == m_data && !m_data.isNull())
        return;
    m_data = base64;
    m_image = ChatImage::decodeBase64(base64);
    setCursor(m_image.isNull() ? Qt::ArrowCursor : Qt::PointingHandCursor);
    setAccessibleName(m_image.isNull() ? QString() : QStringLiteral("image"));
    updateGeometry();
    update();
}

void ChatImageView::setDisplayWidth(int width) {
    width = std::max(width, 40);
    if (width == m_displayWidth)
        return;
    m_displayWidth = width;
    updateGeometry();
}

int ChatImageView::heightForWidth(int width) const {
    if (m_image.isNull() || m_image.width() == 0)
        return brokenHeight;
    return std::clamp(int(qint64(m_image.height()) * width / m_image.width()), 1, maxHeight);
}

QSize ChatImageView::sizeHint() const {
    return {m_displayWidth, heightForWidth(m_displayWidth)};
}

void ChatImageView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), radius, radius);
    if (m_image.isNull()) {
        painter.fillPath(clip, AppColors::surface());
        const QPixmap glyph = Icons::pixmap(QStringLiteral("image"), IconStyle::regular, AppColors::textSecondary(), 40,
                                            devicePixelRatioF());
        const QSize size = glyph.deviceIndependentSize().toSize();
        painter.drawPixmap(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size), glyph);
        return;
    }
    const QSize fitted = m_image.size().scaled(size(), Qt::KeepAspectRatio);
    QRect target(QPoint(0, 0), fitted);
    if (layoutDirection() == Qt::RightToLeft)
        target.moveRight(rect().right());
    QPainterPath picture;
    picture.addRoundedRect(QRectF(target), radius, radius);
    painter.setClipPath(picture);
    painter.drawImage(target, m_image);
}

void ChatImageView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && !m_image.isNull() && rect().contains(event->position().toPoint()))
        Q_EMIT clicked(m_image);
}
