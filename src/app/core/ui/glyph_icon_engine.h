#pragma once

#include <QColor>
#include <QIconEngine>
#include <QString>

enum class IconStyle;

// Draws a bundled glyph when a pixmap is asked for, at the size and device pixel ratio asked: an
// icon made and never shown costs nothing, and a 1x screen never pays for a 2x drawing.
class GlyphIconEngine final : public QIconEngine {
public:
    GlyphIconEngine(const QString& name, IconStyle style, const QColor& color, int size);

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override;
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;
    QIconEngine* clone() const override;
    QString key() const override;
    bool isNull() override;

private:
    QString m_name;
    IconStyle m_style;
    QColor m_color;
    int m_size;
};
