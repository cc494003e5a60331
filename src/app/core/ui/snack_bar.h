#pragma once

#include <functional>

#include <QColor>
#include <QFrame>
#include <QString>

class QTimer;

struct SnackBarOptions {
    QString text;
    QColor background; // the outcome colour; the surface colour when invalid
    int durationMs = 4000;
    // With an action the bar stays until the action is used or the bar is dismissed.
    QString actionLabel;
    std::function<void()> onAction;
    // An Icons glyph before the text, in white; none when empty.
    QString icon;
};

// A floating message at the foot of the window. One per window: a new one replaces the old.
class SnackBar final : public QFrame {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SnackBar)
public:
    static SnackBar* show(QWidget* anchor, SnackBarOptions options);
    // On the palette's success, failure (danger) and warning colours.
    static SnackBar* success(QWidget* anchor, const QString& text, int durationMs = 4000, const QString& icon = {});
    static SnackBar* failure(QWidget* anchor, const QString& text, int durationMs = 4000, const QString& icon = {});
    static SnackBar* warning(QWidget* anchor, const QString& text, int durationMs = 4000, const QString& icon = {});
    // The bar now shown in anchor's window, if any.
    static SnackBar* current(QWidget* anchor);
    // Bars float above widget while it is shown beneath them (a floating action button, say).
    static void keepClearOf(QWidget* widget);

    QString text() const { return m_options.text; }
    QString icon() const { return m_options.icon; }
    void dismiss();

Q_SIGNALS:
    void dismissed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    SnackBar(QWidget* window, SnackBarOptions options);
    void place();

    SnackBarOptions m_options;
    QTimer* m_timer = nullptr;
    bool m_dismissed = false;
};
