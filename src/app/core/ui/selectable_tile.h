#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QString>

class ClockedAnimation;

// A tile or chip the user picks: an icon and/or one or two lines of plain text. Selected, it is
// drawn on its accent at 0.15 with a border in the accent and text and icon in the accent;
// otherwise a dark panel with a thin border and grey or white text. Disabled, it is drawn at
// 40 % opacity and ignores clicks. Selection is the caller's state: a click only emits clicked().
class SelectableTile final : public QAbstractButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SelectableTile)
public:
    enum class Layout { iconOverLabel, twoLines, iconAndTwoLines };

    explicit SelectableTile(Layout layout, QWidget* parent = nullptr);

    // An Icons glyph, a provider logo (by logo file or provider id) or an emoji; the last set wins.
    void setIcon(const QString& glyph);
    void setLogo(const QString& providerId);
    void setEmoji(const QString& emoji);
    void setTitle(const QString& title);
    void setSubtitle(const QString& subtitle);
    void setSelected(bool selected);
    void setAccent(const QColor& accent);
    // The icon's own colour in every state (a provider's brand colour); by default the icon follows the text.
    void setIconColor(const QColor& color);
    void setShowCheck(bool show);
    // The border's width while selected; 1.5 unless set.
    void setSelectedBorderWidth(qreal width);
    // A small dot under the label, e.g. green for "configured".
    void setBadgeDot(bool shown, const QColor& color = QColor());
    // Busy: fully opaque, ignores clicks, a turning glyph in place of the icon.
    void setBusy(bool busy);

    QString title() const { return m_title; }
    QString subtitle() const { return m_subtitle; }
    bool isSelected() const { return m_selected; }
    bool isBusy() const { return m_busy; }
    QColor accent() const { return m_accent; }
    qreal selectedBorderWidth() const { return m_selectedBorderWidth; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    enum class IconKind { none, glyph, logo, emoji };
    QFont titleFont() const;
    QFont subtitleFont() const;
    int iconExtent() const;
    void setIconSource(IconKind kind, const QString& source);
    void refreshAccessibleText();

    Layout m_layout;
    IconKind m_iconKind = IconKind::none;
    QString m_iconSource;
    QString m_title;
    QString m_subtitle;
    QColor m_accent;
    QColor m_iconColor;
    QColor m_dotColor;
    qreal m_selectedBorderWidth = 1.5;
    bool m_selected = false;
    bool m_showCheck = false;
    bool m_dot = false;
    bool m_busy = false;
    ClockedAnimation* m_turn = nullptr;
};
