/*
 * Paints a tinted rounded box with an icon, or a spinner while busy, beside word-wrapped text,
 * with any added widgets stacked under the text. Setters store the new value and return early if
 * nothing changed. refresh re-derives the glyph, the spinner colour and the text colour from
 * m_color, then calls refit. refit rebuilds the shown text, cutting it after m_maxLines with an
 * ellipsis and moving the full text into the tooltip.
 */
#include "core/ui/banner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTextLayout>
#include <QVBoxLayout>

#include "core/theme/app_colors.h"
#include "core/ui/icons.h"
#include "core/ui/label.h"
#include "core/ui/spinner.h"

namespace {
constexpr int glyphSize = 22;
} // namespace

Banner::Banner(BannerKind kind, const QString& icon, const QString& text, QWidget* parent)
    : QFrame(parent)
    , m_kind(kind)
    , m_icon(icon)
    , m_text(text)
    , m_color(colorOf(kind))
    , m_glyph(new QLabel)
    , m_spinner(new Spinner(colorOf(kind), 18))
    , m_label(Kit::label(text, TextStyle::bodyMedium))
    , m_lines(new QVBoxLayout) {
    setObjectName(QStringLiteral("banner"));
    m_label->setObjectName(QStringLiteral("bannerText"));
    m_label->setWordWrap(true);
    m_spinner->setObjectName(QStringLiteral("bannerSpinner"));
    m_glyph->setFixedSize(glyphSize, glyphSize);
    m_glyph->setAlignment(Qt::AlignCenter);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(12);
    layout->addWidget(m_glyph, 0, Qt::AlignTop);
    layout->addWidget(m_spinner, 0, Qt::AlignTop);
    m_lines->setContentsMargins(0, 0, 0, 0);
    m_lines->setSpacing(6);
    m_lines->addWidget(m_label);
    layout->addLayout(m_lines, 1);
    m_spinner->hide();
    refresh();
}

QColor Banner::colorOf(BannerKind kind) {
    switch (kind) {
    case BannerKind::info:
        return AppColors::primary();
    case BannerKind::amber:
        return AppColors::warning();
    case BannerKind::red:
        return AppColors::danger();
    case BannerKind::cyan:
        return AppColors::cyan();
    }
    // This is reached only for a value outside the enum's cases.
    return AppColors::primary();
}

void Banner::setText(const QString& text) {
    if (text == m_text)
        return;
    m_text = text;
    // A text change affects only the wording, not the colours, so refit is enough.
    refit();
}

void Banner::setKind(BannerKind kind) {
    if (kind == m_kind)
        return;
    m_kind = kind;
    // Changing the kind resets the colour to the kind's own, discarding any earlier setColor.
    m_color = colorOf(kind);
    refresh();
}

void Banner::setColor(const QColor& color) {
    if (color == m_color)
        return;
    m_color = color;
    refresh();
}

void Banner::setIcon(const QString& icon) {
    if (icon == m_icon)
        return;
    m_icon = icon;
    refresh();
}

void Banner::setBusy(bool busy) {
    if (busy == m_busy)
        return;
    m_busy = busy;
    // The glyph and spinner share the first column; the hidden one takes no space.
    m_glyph->setVisible(!busy);
    m_spinner->setVisible(busy);
}

void Banner::addWidget(QWidget* widget) {
    m_lines->addWidget(widget);
}

void Banner::setMaxLines(int lines) {
    if (lines == m_maxLines)
        return;
    m_maxLines = lines;
    refit();
}

void Banner::refresh() {
    m_glyph->setPixmap(Icons::pixmap(m_icon, IconStyle::fill, m_color, glyphSize, devicePixelRatioF()));
    m_spinner->setColor(m_color);
    // Only info in its own colour gets the primary text colour. Any other kind, or a caller's
    // colour, paints the text in m_color.
    Kit::setTextColor(m_label, m_kind == BannerKind::info && m_color == colorOf(BannerKind::info)
                                   ? AppColors::textPrimary()
                                   : m_color);
    refit();
    update();
}

void Banner::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    // Without a limit the label wraps itself, so a resize only matters when text is being cut.
    if (m_maxLines > 0)
        refit();
}

void Banner::refit() {
    QString shown = m_text;
    // Before the label has a width, the full text is shown; the first resize refits it.
    if (m_maxLines > 0 && m_label->width() > 0) {
        // Lay the text out at the label's width and cut after the last allowed line.
        QTextLayout layout(m_text, m_label->font());
        layout.beginLayout();
        int lines = 0;
        int end = int(m_text.size());
        while (true) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(m_label->width());
            // At the last allowed line, everything from that line's start onward is simplified to
            // one line and elided to the label width. For example, with maxLines 2 and text
            // filling four lines, line one stays as is and line two ends in an ellipsis.
            if (++lines == m_maxLines) {
                end = line.textStart() + line.textLength();
                if (end < m_text.size()) {
                    const QFontMetrics fm(m_label->font());
                    const QString last = m_text.mid(line.textStart());
                    shown = m_text.left(line.textStart()) +
                            fm.elidedText(last.simplified(), Qt::ElideRight, m_label->width());
                }
                break;
            }
        }
        layout.endLayout();
    }
    Kit::setText(m_label, shown);
    // The tooltip carries the full text only when it was cut. The comparison avoids resetting an
    // identical tooltip.
    if (toolTip() != (shown == m_text ? QString() : m_text))
        setToolTip(shown == m_text ? QString() : m_text);
}

void Banner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The border uses a 30% tint and the fill a 10% tint. The half-pixel inset puts the 1 px
    // stroke on whole pixels.
    painter.setPen(QPen(AppColors::tint(m_color, 0.3), 1));
    painter.setBrush(AppColors::tint(m_color, 0.1));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}
