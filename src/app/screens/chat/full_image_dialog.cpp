/*
 * Shows one image in an overlay that can be zoomed and panned, and closes on a plain click.
 * FullImageDialog::show creates the overlay, whose constructor builds an ImagePanZoomView filling
 * it minus a fixed margin. The view keeps a zoom factor and a pan offset from its centre. Wheel
 * and drag events change them, and pictureRect turns them into the drawn rectangle on each paint.
 * A release that never moved past the click slop calls back into the dialog's dismiss.
 */
#include "screens/chat/full_image_dialog.h"

#include <algorithm>

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

namespace {

constexpr int margin = 16;
constexpr int radius = 12;
// Zoom 1.0 is the picture fitted to the view; 8.0 is eight times that fitted size.
constexpr qreal minZoom = 1.0;
constexpr qreal maxZoom = 8.0;
// Further than this between press and release is a drag, not a click.
constexpr int clickSlop = 4;

} // namespace

// The picture fitted into its rect, then zoomed about the pointer and panned.
class ImagePanZoomView final : public QWidget {
public:
    ImagePanZoomView(const QImage& image, std::function<void()> onClick, QWidget* parent)
        : QWidget(parent)
        , m_image(image)
        , m_onClick(std::move(onClick)) {
        setObjectName(QStringLiteral("fullImage"));
        setCursor(Qt::OpenHandCursor);
    }

    qreal zoom() const { return m_zoom; }

    // Where the fitted, zoomed picture is drawn.
    QRectF pictureRect() const {
        // The image is scaled to fit inside the view keeping its shape, e.g. 2000x1000 into
        // 800x600 gives 800x400, then multiplied by the zoom and centred on the view's centre
        // shifted by the pan offset.
        const QSizeF fitted = QSizeF(m_image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
        const QSizeF zoomed = fitted * m_zoom;
        QRectF r(QPointF(0, 0), zoomed);
        r.moveCenter(QRectF(rect()).center() + m_offset);
        return r;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF target = pictureRect();
        QPainterPath clip;
        // Clipping to a rounded rectangle of the same rect gives the picture corners of radius 12.
        clip.addRoundedRect(target, radius, radius);
        painter.setClipPath(clip);
        painter.drawImage(target, m_image);
    }

    void wheelEvent(QWheelEvent* event) override {
        // A wheel step up multiplies the zoom by 1.25 and a step down by 0.8, so the two cancel;
        // the result is clamped to 1 through 8.
        const qreal factor = event->angleDelta().y() > 0 ? 1.25 : 0.8;
        const qreal zoom = std::clamp(m_zoom * factor, minZoom, maxZoom);
        // The point under the pointer stays put.
        const QPointF centre = QRectF(rect()).center() + m_offset;
        const QPointF pointer = event->position();
        // Worked: at zoom 1 with the pointer 100 px right of the centre, zooming to 1.25 moves the
        // offset by 100 × (1 − 1.25) = −25; the point, now 125 px from the new centre, stays at
        // +100. When the clamp leaves the zoom unchanged the factor is 0 and nothing moves.
        m_offset += (pointer - centre) * (1 - zoom / m_zoom);
        m_zoom = zoom;
        // Back at the fitted size the picture is recentred, so leftover pan cannot leave it
        // off-centre.
        if (m_zoom == minZoom)
            m_offset = {};
        update();
        event->accept();
    }

    void mousePressEvent(QMouseEvent* event) override {
        m_pressAt = event->position();
        m_lastAt = event->position();
        m_dragged = false;
        setCursor(Qt::ClosedHandCursor);
        event->accept();
    }

    void mouseMoveEvent(QMouseEvent* event) override {
        if (!(event->buttons() & Qt::LeftButton))
            return;
        // Manhattan distance from the press point; once past 4 px the gesture counts as a drag for
        // the rest of the press.
        if ((event->position() - m_pressAt).manhattanLength() > clickSlop)
            m_dragged = true;
        // Panning happens only above zoom 1; at the fitted size moves still mark the drag but
        // leave the picture where it is.
        if (m_zoom > minZoom) {
            m_offset += event->position() - m_lastAt;
            update();
        }
        m_lastAt = event->position();
    }

    void mouseReleaseEvent(QMouseEvent* event) override {
        setCursor(Qt::OpenHandCursor);
        // The release is not checked against pictureRect, so a click anywhere in the view, on the
        // picture or beside it, calls the callback.
        if (event->button() == Qt::LeftButton && !m_dragged && m_onClick)
            m_onClick();
    }

private:
    QImage m_image;
    std::function<void()> m_onClick;
    qreal m_zoom = 1.0;
    QPointF m_offset;
    QPointF m_pressAt;
    QPointF m_lastAt;
    bool m_dragged = false;
};

FullImageDialog* FullImageDialog::show(QWidget* anchor, const QImage& image) {
    auto* dialog = new FullImageDialog(anchor, image);
    // QWidget::show is named because the static show hides it; focus goes to the dialog so
    // keyboard input reaches it.
    dialog->QWidget::show();
    dialog->setFocus();
    return dialog;
}

FullImageDialog::FullImageDialog(QWidget* anchor, const QImage& image)
    : Overlay(anchor, true)
    , m_view(new ImagePanZoomView(
          image, [this] { dismiss(); }, this)) {
    setObjectName(QStringLiteral("fullImageDialog"));
    layoutPanel();
}

qreal FullImageDialog::zoom() const {
    return m_view->zoom();
}

void FullImageDialog::layoutPanel() {
    // The view is inset by the 16 px margin on every side, e.g. a 1000x800 overlay puts it at
    // (16,16) sized 968x768.
    m_view->setGeometry(rect().adjusted(margin, margin, -margin, -margin));
}

QWidget* FullImageDialog::panel() const {
    return m_view;
}
