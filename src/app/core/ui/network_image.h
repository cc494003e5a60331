#pragma once

#include <QLabel>
#include <QPointer>
#include <QSize>
#include <QUrl>

class QNetworkAccessManager;

// An image fetched from an address (PNG, JPEG or SVG), drawn at a fixed size. Until it has
// loaded, and for good when the fetch fails, the label shows its fall-back text instead.
class NetworkImage final : public QLabel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NetworkImage)
public:
    // network: the caller's manager; a private one when null.
    NetworkImage(const QUrl& url, const QSize& size, QNetworkAccessManager* network = nullptr,
                 QWidget* parent = nullptr);

    void setFallbackText(const QString& text);
    bool isLoaded() const { return m_loaded; }
    bool hasFailed() const { return m_failed; }

Q_SIGNALS:
    void loaded();
    void failed();

private:
    void start(const QUrl& url);
    void finish(const QByteArray& data);

    QSize m_size;
    QPointer<QNetworkAccessManager> m_network;
    QString m_fallback;
    bool m_loaded = false;
    bool m_failed = false;
};
