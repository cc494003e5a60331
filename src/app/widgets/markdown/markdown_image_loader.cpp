/*
 * Fetches pictures named by http or https addresses, each at most once, and keeps the outcome per
 * address. request stores a pending entry and starts a download bounded by the transfer time-out
 * and a redirect policy that refuses less safe redirects, and it aborts the download once more
 * than maxBytes is announced or received. finish decodes what arrived, marks the entry ready or
 * failed and emits settled. status and image only read the entries: an address never asked gives
 * none and a null image.
 */
#include "widgets/markdown/markdown_image_loader.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include "widgets/chat_image.h"

// A manager made here is the loader's child and goes with it.
MarkdownImageLoader::MarkdownImageLoader(QNetworkAccessManager* network, MarkdownImageLimits options, QObject* parent)
    : QObject(parent)
    , m_network(network ? network : new QNetworkAccessManager(this))
    , m_options(options) {}

// Each reply is disconnected before it is aborted, so its finished signal cannot run finish on a
// loader being destroyed.
MarkdownImageLoader::~MarkdownImageLoader() {
    for (auto& [url, entry] : m_entries) {
        if (entry.reply) {
            entry.reply->disconnect(this);
            entry.reply->abort();
            entry.reply->deleteLater();
        }
    }
}

bool MarkdownImageLoader::isFetchable(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

MarkdownImageLoader::Status MarkdownImageLoader::status(const QUrl& url) const {
    const auto it = m_entries.find(url);
    return it == m_entries.end() ? Status::none : it->second.status;
}

QImage MarkdownImageLoader::image(const QUrl& url) const {
    const auto it = m_entries.find(url);
    return it == m_entries.end() ? QImage() : it->second.image;
}

// Any existing entry, even a failed one, stops a second fetch: a failed address is not tried again
// by the same loader.
void MarkdownImageLoader::request(const QUrl& url) {
    if (!isFetchable(url) || m_entries.count(url) > 0)
        return;
    QNetworkRequest request(url);
    request.setTransferTimeout(int(m_options.timeout.count()));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = m_network->get(request);
    m_entries[url] = Entry{Status::pending, {}, reply};
    // Bigger than allowed, by its header or by what arrives: stop reading at once.
    connect(reply, &QNetworkReply::downloadProgress, this, [this, reply](qint64 received, qint64 total) {
        // An unknown total comes as -1, so then only the bytes received so far can trigger the
        // abort.
        if (received > m_options.maxBytes || total > m_options.maxBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, url, reply] { finish(url, reply); });
}

void MarkdownImageLoader::finish(const QUrl& url, QNetworkReply* reply) {
    reply->deleteLater();
    auto it = m_entries.find(url);
    if (it == m_entries.end())
        return;
    Entry& entry = it->second;
    entry.reply.clear();
    QImage image;
    // An aborted or failed reply leaves the image null, which marks the entry failed.
    if (reply->error() == QNetworkReply::NoError && reply->bytesAvailable() <= m_options.maxBytes)
        image = ChatImage::decode(reply->read(m_options.maxBytes));
    entry.status = image.isNull() ? Status::failed : Status::ready;
    entry.image = image;
    Q_EMIT settled(url);
}
