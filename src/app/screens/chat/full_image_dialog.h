#pragma once

#include <QImage>

#include "core/ui/overlay.h"

class ImagePanZoomView;

// A picture at full size over the window, 16 pixels from its edges, without a ground of its own:
// the wheel zooms, dragging pans, a click on the picture or beside it closes, as does Esc.
class FullImageDialog final : public Overlay {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FullImageDialog)
public:
    static FullImageDialog* show(QWidget* anchor, const QImage& image);

    qreal zoom() const;

protected:
    void layoutPanel() override;
    QWidget* panel() const override;

private:
    FullImageDialog(QWidget* anchor, const QImage& image);

    ImagePanZoomView* m_view;
};
