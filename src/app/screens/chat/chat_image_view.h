#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

// One picture of a reply, scaled to fit its width with curved corners; a click asks for the
// full-size view. Data that is no picture shows a 120-pixel dark box with a broken-picture glyph.
class ChatImageView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ChatImageView)
public:
    explicit ChatImageView(QWidget* parent = nullptr);
    ~ChatImageView() override = default;

    // Decodes the base64 data; the same data again changes nothing.
    void setData(const QString& base64);
    void setDisplayWidth(int width);

    bool isBroken() const { return m_image.isNull(); }
    const QImage& image() const { return m_image; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

Q_SIGNALS:
    void clicked(const QImage& image);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString m_data;
    QImage m_image;
    int m_displayWidth = 300;
};
