#pragma once

#include <QColor>
#include <QLabel>
#include <QString>

#include "core/theme/app_theme.h"

namespace Kit {

// A label in a text style of the theme. Plain text: a name such as "<b>x</b>" shows as written.
// It starts at the layout's leading side whatever its text's script, wrapped or not
// (followLayoutDirection).
QLabel* label(const QString& text, TextStyle style, QWidget* parent = nullptr);
// Sets the colour a label draws its text in, through its palette.
void setTextColor(QWidget* widget, const QColor& color);
// Sets text only when it differs, so an equal value costs no relayout.
void setText(QLabel* label, const QString& text);
// Plain text aligns by its own direction: a Latin text in a right-to-left layout would start at
// the left, every line of it when wrapped. The label then starts at the layout's leading side
// instead, and follows its changes. A centred label, or one set to align right, keeps its alignment.
void followLayoutDirection(QLabel* label);

} // namespace Kit

// One line of plain text that elides at its end (in the layout direction) when too narrow; the
// full text is then its tooltip. It starts at the layout's leading side (followLayoutDirection).
class ElidedLabel final : public QLabel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ElidedLabel)
public:
    explicit ElidedLabel(const QString& text = {}, TextStyle style = TextStyle::bodyMedium, QWidget* parent = nullptr);

    void setFullText(const QString& text);
    // Hides QLabel::setText: the text set is the full text.
    void setText(const QString& text) { setFullText(text); }
    QString fullText() const { return m_fullText; }
    bool isElided() const { return m_elided; }

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refit();

    QString m_fullText;
    bool m_elided = false;
};
