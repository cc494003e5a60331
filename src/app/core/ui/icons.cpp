/*
 * Loads bundled SVG glyphs and provider logos from resources and renders them into tinted pixmaps.
 * Each result is cached by name, style, colour, size and ratio for the life of the program. Raw
 * glyph SVG bytes are cached separately, so icon() can check that a glyph exists without drawing
 * it and hand the drawing to GlyphIconEngine. Logos are recoloured by compositing, whereas glyphs
 * are recoloured by text substitution. All caches are function-local statics and take no lock.
 */
#include "core/ui/icons.h"

#include <QFile>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include "core/ui/glyph_icon_engine.h"

namespace Icons {
namespace {

QString styleFolder(IconStyle style) {
    switch (style) {
    case IconStyle::regular:
        return QStringLiteral("regular");
    case IconStyle::fill:
        return QStringLiteral("fill");
    case IconStyle::bold:
        return QStringLiteral("bold");
    }
    // This is reached only for a value outside the three enumerators.
    return QStringLiteral("regular");
}

QByteArray svgSource(const QString& name, IconStyle style) {
    // A missing file is cached as empty bytes too, so an unknown glyph is looked up in the
    // resources only once.
    static QHash<QString, QByteArray> sources;
    const QString path = QStringLiteral(":/assets/icons/%1/%2.svg").arg(styleFolder(style), name);
    auto it = sources.find(path);
    if (it == sources.end()) {
        QFile file(path);
        it = sources.insert(path, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    }
    return *it;
}

int& drawings() {
    static int count = 0;
    return count;
}

} // namespace

int drawnCount() {
    return drawings();
}

QPixmap pixmap(const QString& name, IconStyle style, const QColor& color, int size, qreal devicePixelRatio) {
    static QHash<QString, QPixmap> cache;
    // The key uses the ARGB hex, so colours that differ only in alpha get separate pixmaps.
    const QString key = QStringLiteral("%1|%2|%3|%4|%5")
                            .arg(name, styleFolder(style), color.name(QColor::HexArgb))
                            .arg(size)
                            .arg(devicePixelRatio);
    if (auto it = cache.constFind(key); it != cache.constEnd())
        return *it;
    QByteArray svg = svgSource(name, style);
    if (svg.isEmpty())
        return QPixmap();
    // The RGB hex carries no alpha, so alpha is applied below as painter opacity instead.
    svg.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
    QSvgRenderer renderer(svg);
    // This count grows only on a cache miss for a bundled glyph, and it is what drawnCount
    // reports.
    ++drawings();
    // Example: a size of 24 at ratio 2 gives a 48x48 pixmap, which reports 24x24 logical pixels
    // after setDevicePixelRatio.
    const int device = qRound(size * devicePixelRatio);
    QPixmap pm(device, device);
    pm.fill(Qt::transparent);
    {
        QPainter painter(&pm);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(color.alphaF());
        renderer.render(&painter);
    }
    pm.setDevicePixelRatio(devicePixelRatio);
    cache.insert(key, pm);
    return pm;
}

QIcon icon(const QString& name, IconStyle style, const QColor& color, int size) {
    // Checking the source first returns a null QIcon for an unknown glyph, instead of an engine
    // with nothing to draw.
    if (svgSource(name, style).isEmpty())
        return QIcon();
    return QIcon(new GlyphIconEngine(name, style, color, size));
}

QString logoFile(const QString& providerOrFile) {
    // Two providers share a brand's logo with a product suffix in their id.
    if (providerOrFile == QLatin1String("vercel-sandbox"))
        return QStringLiteral("vercel");
    if (providerOrFile == QLatin1String("cloudflare-containers"))
        return QStringLiteral("cloudflare");
    return providerOrFile;
}

QPixmap logo(const QString& providerOrFile, const QColor& color, int size, qreal devicePixelRatio) {
    static QHash<QString, QPixmap> cache;
    const QString file = logoFile(providerOrFile);
    const QString key =
        QStringLiteral("%1|%2|%3|%4").arg(file, color.name(QColor::HexArgb)).arg(size).arg(devicePixelRatio);
    if (auto it = cache.constFind(key); it != cache.constEnd())
        return *it;
    QFile source(QStringLiteral(":/assets/images/providers/%1.svg").arg(file));
    if (!source.open(QIODevice::ReadOnly))
        return QPixmap();
    QSvgRenderer renderer(source.readAll());
    if (!renderer.isValid())
        return QPixmap();
    const int device = qRound(size * devicePixelRatio);
    // The image starts fully transparent, so the SourceIn fill below colours only the pixels the
    // logo drew.
    QImage image(device, device, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // Fit the logo's own aspect into the square, centred.
        QSizeF natural = renderer.defaultSize();
        // A logo with no intrinsic size fills the whole square.
        if (natural.isEmpty())
            natural = QSizeF(device, device);
        // Example: a 200x100 logo on a 48-pixel square scales to 48x24 and is drawn 12 pixels
        // down.
        natural.scale(device, device, Qt::KeepAspectRatio);
        renderer.render(&painter, QRectF((device - natural.width()) / 2, (device - natural.height()) / 2,
                                         natural.width(), natural.height()));
        // Keep the logo's shape, replace its colours.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), color);
    }
    QPixmap pm = QPixmap::fromImage(image);
    pm.setDevicePixelRatio(devicePixelRatio);
    cache.insert(key, pm);
    return pm;
}

} // namespace Icons
