#pragma once

#include <QColor>
#include <QPixmap>
#include <QPushButton>

class Spinner;

// A full-width sign-in button in a brand's colour with white text and the brand's logo before it
// ("Login with Microsoft"). While busy it shows a small white spinner and the busy text and takes no
// clicks. Painted, so its colours follow state.
class BrandButton final : public QPushButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BrandButton)
public:
    BrandButton(const QPixmap& logo, const QString& text, const QColor& color, QWidget* parent = nullptr);

    void setBusy(bool busy, const QString& busyText);
    bool isBusy() const { return m_busy; }
    // The text shown now: the label, or the busy text.
    QString shownText() const { return m_busy ? m_busyText : text(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QRect contentRect() const;
    void placeSpinner();

    QPixmap m_logo;
    QColor m_color;
    bool m_busy = false;
    QString m_busyText;
    Spinner* m_spinner;
};
