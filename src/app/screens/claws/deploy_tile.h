#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QString>

class QBoxLayout;
class QLabel;

// One choice of the deploy form: a framed button with an optional leading mark, a title over a
// subtitle, an optional trailing text and a check mark when chosen. Chosen tiles take the accent
// for their frame (and, when tinted, a faint accent behind them); unavailable ones are drawn at
// 40 % opacity and ignore clicks. A choice reports itself to assistive tools as a radio button,
// checked while chosen, named by its title and trailing text (a plan's price); an action as a button.
class TestDeployTile final : public QAbstractButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TestDeployTile)
public:
    enum class Layout { column, row };
    enum class Kind { choice, action };

    explicit TestDeployTile(Layout layout, Kind kind = Kind::choice, QWidget* parent = nullptr);

    // A leading mark: a pixmap, or a text (an emoji).
    void setLeading(const QPixmap& pixmap);
    void setLeadingText(const QString& text);
    void setTitle(const QString& title);
    void setSubtitle(const QString& subtitle);
    void setTrailing(const QString& text);
    void setSelected(bool selected);
    void setAvailable(bool available);
    // The chosen look: border width, and whether a faint accent fills the tile.
    void setSelectedLook(qreal borderWidth, bool tinted);
    void setShowCheck(bool show);
    // A chevron at the end, pointing on in the reading direction.
    void setChevron(bool chevron);
    // The title and trailing text take the accent when chosen.
    void setAccentTitle(bool accentTitle);
    void setAccentTrailing(bool accentTrailing);
    // The title's colour while not chosen; white when invalid.
    void setTitleColor(const QColor& color);

    bool isSelected() const { return m_selected; }
    bool isAvailable() const { return m_available; }
    QString title() const;
    QString subtitle() const;
    QString trailing() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void refresh();
    void refreshAccessibleText();

    Kind m_kind;
    QBoxLayout* m_layout;
    QLabel* m_leading;
    QLabel* m_title;
    QLabel* m_subtitle;
    QLabel* m_trailing;
    QLabel* m_check;
    QLabel* m_chevron = nullptr;
    bool m_selected = false;
    bool m_available = true;
    bool m_hovered = false;
    bool m_showCheck = false;
    bool m_accentTitle = false;
    bool m_accentTrailing = false;
    bool m_tinted = false;
    qreal m_borderWidth = 1.5;
    QColor m_titleColor;
};
