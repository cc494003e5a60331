/*
 * Fetches one image over the network and shows it as a fixed-size pixmap; until then, or after a
 * failure, the label shows its fall-back text. The constructor starts the GET at once. The reply's
 * finished handler rejects errors, statuses of 300 and above, and bodies over the size cap.
 * finish() then decodes the body as SVG or a raster format, renders it for the device pixel ratio,
 * and emits loaded or failed. m_loaded stops setFallbackText from replacing a shown image.
 */
#include "core/ui/network_image.h"

#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QSvgRenderer>

namespace {
// 1 << 20 bytes, 1 MiB; a larger body counts as a failure.
constexpr qint64 maxImageBytes = 1 << 20;
} // namespace

NetworkImage::NetworkImage(const QUrl& url, const QSize& size, QNetworkAccessManager* network, QWidget* parent)
    : QLabel(parent)
    , m_size(size)
    , m_network(network ? network : new QNetworkAccessManager(this)) {
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignCenter);
    setFixedSize(size);
    start(url);
}

void NetworkImage::setFallbackText(const QString& text) {
    m_fallback = text;
    if (!m_loaded)
        setText(text);
}

void NetworkImage::start(const QUrl& url) {
    if (!url.isValid() || !m_network) {
        m_failed = true;
        return;
    }
    QNetworkRequest request(url);
    // NoLessSafeRedirectPolicy follows redirects but not from https to http, and the transfer
    // gives up after 15 seconds without data.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(15000);
    QNetworkReply* reply = m_network->get(request);
    // The reply belongs to this label: a page closed mid-fetch aborts it and hears nothing more.
    reply->setParent(this);
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        // A reply without an HTTP status reads as 0 here and passes the status check.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() != QNetworkReply::NoError || status >= 300 || reply->bytesAvailable() > maxImageBytes) {
            m_failed = true;
            Q_EMIT failed();
            return;
        }
        finish(reply->readAll());
    });
}

void NetworkImage::finish(const QByteArray& data) {
    // The ratio is at least 2, so on a 1x screen a 24 by 24 label is rendered as 48 by 48 device
    // pixels.
    const qreal ratio = devicePixelRatioF() > 1 ? devicePixelRatioF() : 2.0;
    const QSize device = m_size * ratio;
    QImage image;
    QSvgRenderer svg(data);
    // SVG is tried first and drawn onto a transparent canvas of the device size. Anything else
    // goes through QImage's decoders and is scaled, keeping its aspect ratio.
    if (svg.isValid()) {
        image = QImage(device, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        svg.render(&painter);
    } else if (image.loadFromData(data)) {
        image = image.scaled(device, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    if (image.isNull()) {
        m_failed = true;
        Q_EMIT failed();
        return;
    }
    QPixmap pm = QPixmap::fromImage(image);
    // Setting the ratio makes the pixmap lay out at m_size in logical pixels.
    pm.setDevicePixelRatio(ratio);
    setPixmap(pm);
    m_loaded = true;
    Q_EMIT loaded();
}
