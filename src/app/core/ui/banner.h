#pragma once

#include <QColor>
#include <QFrame>
#include <QString>

class QLabel;
class QVBoxLayout;
class Spinner;

enum class BannerKind { info, amber, red, cyan };

// A tinted box with an icon (or a spinner while busy) at its start and plain text beside it.
class Banner final : public QFrame {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Banner)
public:
    Banner(BannerKind kind, const QString& icon, const QString& text, QWidget* parent = nullptr);

    void setText(const QString& text);
    void setKind(BannerKind kind);
    void setIcon(const QString& icon);
    void setBusy(bool busy);
    // Cuts the text after this many lines with an ellipsis; 0 for no limit.
    void setMaxLines(int lines);
    // A colour of the caller's instead of the kind's (e.g. green for success).
    void setColor(const QColor& color);

    QString text() const { return m_text; }
    BannerKind kind() const { return m_kind; }
    QColor color() const { return m_color; }
    QLabel* textLabel() const { return m_label; }
    // Adds a widget under the text (e.g. further lines).
    void addWidget(QWidget* widget);
    static QColor colorOf(BannerKind kind);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void refit();

    BannerKind m_kind;
    QString m_icon;
    QString m_text;
    QColor m_color;
    QLabel* m_glyph;
    Spinner* m_spinner;
    QLabel* m_label;
    QVBoxLayout* m_lines;
    int m_maxLines = 0;
    bool m_busy = false;
};
