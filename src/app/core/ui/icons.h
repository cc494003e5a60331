#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

// The bundled icon glyphs (":/assets/icons/<style>/<name>.svg"), tinted on demand.
enum class IconStyle { regular, fill, bold };

namespace Icons {

// A tinted pixmap of size x size logical pixels at the given device pixel ratio; null when the
// glyph is not bundled.
QPixmap pixmap(const QString& name, IconStyle style, const QColor& color, int size, qreal devicePixelRatio = 2.0);
QIcon icon(const QString& name, IconStyle style, const QColor& color, int size = 24);

} // namespace Icons
