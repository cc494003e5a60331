#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

// A provider's logo drawn in one colour (the colour replaces the logo's own), optionally on a
// rounded tile of that colour at low opacity.
class ProviderLogo final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProviderLogo)
public:
    // providerOrFile: a provider id ("vercel-sandbox") or a logo file name ("vercel").
    ProviderLogo(const QString& providerOrFile, const QColor& color, int logoSize = 22, QWidget* parent = nullptr);

    void setProvider(const QString& providerOrFile);
    void setColor(const QColor& color);
    // A tile of tileSize with the colour at tileOpacity behind the logo; 0 for none.
    void setTile(int tileSize, qreal tileOpacity = 0.15, int radius = 10);
    QString provider() const { return m_provider; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refreshSize();

    QString m_provider;
    QColor m_color;
    int m_logoSize;
    int m_tileSize = 0;
    qreal m_tileOpacity = 0.15;
    int m_radius = 10;
};
