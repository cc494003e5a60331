#pragma once

#include <memory>
#include <vector>

#include <QString>
#include <QWidget>

class QTextLayout;

// Plain text from outside (a message, an error) that wraps at word boundaries and, where one word
// is longer than the line, anywhere inside it: a pasted address, key or log line stays within
// its bubble. As wide as its longest line, up to its maximum width. The text can be selected
// with the mouse and copied; it is the widget's accessible name.
class WrappingLabel final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WrappingLabel)
public:
    explicit WrappingLabel(QWidget* parent = nullptr);
    ~WrappingLabel() override;

    void setText(const QString& text);
    const QString& text() const { return m_text; }
    // The lines the text takes at the current width.
    int lineCount() const;
    QString selectedText() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    struct Paragraph;
    std::vector<Paragraph> layOut(qreal width) const;
    void relayout();
    int positionAt(const QPointF& point) const;
    void textChanged();

    QString m_text;
    std::vector<Paragraph> m_paragraphs; // laid out at the current width
    int m_anchor = -1;
    int m_cursor = -1;
    mutable int m_cachedWidth = -1;
    mutable int m_cachedHeight = 0;
};
