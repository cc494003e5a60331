#pragma once

#include <chrono>
#include <map>

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

struct MarkdownImageLimits {
    qint64 maxBytes = 10 * 1024 * 1024;
    std::chrono::milliseconds timeout{15000};
};

// Fetches the pictures that Markdown text names by address, in the background: http and https
// only, at most maxBytes each, given up after the time-out. A picture is fetched once per loader.
class MarkdownImageLoader final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MarkdownImageLoader)
public:
    enum class Status { none, pending, ready, failed };

    // Without a network manager the loader makes its own.
    explicit MarkdownImageLoader(QNetworkAccessManager* network = nullptr, MarkdownImageLimits options = {},
                                 QObject* parent = nullptr);
    ~MarkdownImageLoader() override;

    static bool isFetchable(const QUrl& url);

    Status status(const QUrl& url) const;
    // The decoded picture once ready; null otherwise.
    QImage image(const QUrl& url) const;
    // Starts fetching a fetchable address not asked for before; anything else is left alone.
    void request(const QUrl& url);

Q_SIGNALS:
    // The address is ready or failed.
    void settled(const QUrl& url);

private:
    void finish(const QUrl& url, QNetworkReply* reply);

    QNetworkAccessManager* m_network;
    MarkdownImageLimits m_options;
    struct Entry {
        Status status = Status::none;
        QImage image;
        QPointer<QNetworkReply> reply;
    };
    std::map<QUrl, Entry> m_entries;
};
