#include "core/ui/icons.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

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
    return QStringLiteral("regular");
}

QByteArray svgSource(const QString& name, IconStyle style) {
    static QHash<QString, QByteArray> sources;
    const QString path = QStringLiteral(":/assets/icons/%1/%2.svg").arg(styleFolder(style), name);
    auto it = sources.find(path);
    if (it == sources.end()) {
        QFile file(path);
        it = sources.insert(path, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    }
    return *it;
}

} // namespace

QPixmap pixmap(const QString& name, IconStyle style, const QColor& color, int size, qreal devicePixelRatio) {
    static QHash<QString, QPixmap> cache;
    const QString key = QStringLiteral("%1|%2|%3|%4|%5")
                            .arg(name, styleFolder(style), color.name(QColor::HexArgb))
                            .arg(size)
                            .arg(devicePixelRatio);
    if (auto it = cache.constFind(key); it != cache.constEnd())
        return *it;
    QByteArray svg = svgSource(name, style);
    if (svg.isEmpty())
        return QPixmap();
    svg.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
    QSvgRenderer renderer(svg);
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
    QIcon result;
    result.addPixmap(pixmap(name, style, color, size, 1.0));
    result.addPixmap(pixmap(name, style, color, size, 2.0));
    return result;
}

} // namespace Icons
