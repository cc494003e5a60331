#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QString>

#include "core/ui/icons.h"

class Spinner;

// A button of one icon and one label, each in a colour of the caller's, that can show work in
// progress: while busy a turning spinner takes the icon's place and clicks are ignored. Plain
// (a text button), outlined, or filled; full width at the theme's button height, or compact.
// Painted, so colours and labels follow state; equal values change nothing.
class BusyButton final : public QAbstractButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BusyButton)
public:
    enum class Look { plain, outlined, filled };

    BusyButton(const QString& glyph, const QString& text, const QColor& color, Look look = Look::plain,
               QWidget* parent = nullptr);

    void setLabel(const QString& text);
    void setGlyph(const QString& glyph, IconStyle style = IconStyle::regular);
    // Icon, spinner and label in one colour; setTextColor then gives the label a colour of its own.
    void setColor(const QColor& color);
    void setTextColor(const QColor& color);
    // The outline of an outlined button, the fill of a filled one.
    void setFrameColor(const QColor& color);
    void setFullWidth(bool fullWidth);
    void setBusy(bool busy);
    // The label semibold.
    void setStrong(bool strong);

    bool isBusy() const { return m_busy; }
    QColor color() const { return m_color; }
    QColor textColor() const { return m_textColor.isValid() ? m_textColor : m_color; }
    QString glyph() const { return m_glyph; }
    IconStyle glyphStyle() const { return m_style; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    int contentWidth() const;
    QRect iconRect() const;
    void placeSpinner();

    QString m_glyph;
    IconStyle m_style = IconStyle::regular;
    QColor m_color;
    QColor m_textColor;
    QColor m_frame;
    Look m_look;
    Spinner* m_spinner = nullptr;
    bool m_fullWidth = false;
    bool m_busy = false;
    bool m_hovered = false;
};
