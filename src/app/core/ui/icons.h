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
// Drawn only when shown, at the size and device pixel ratio it is shown at; null when the glyph is
// not bundled.
QIcon icon(const QString& name, IconStyle style, const QColor& color, int size = 24);
// How many glyph pixmaps have been drawn so far; a size, colour and ratio is drawn once.
int drawnCount();

// A provider's logo (":/assets/images/providers/<file>.svg"), by provider id ("vercel-sandbox") or
// logo file name ("vercel"), drawn in one colour that replaces the logo's own; null when unknown.
QPixmap logo(const QString& providerOrFile, const QColor& color, int size, qreal devicePixelRatio = 2.0);
// The logo file name of a provider id.
QString logoFile(const QString& providerOrFile);

} // namespace Icons
