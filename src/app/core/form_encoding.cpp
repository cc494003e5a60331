/*
 * Joins percent-encoded name=value pairs with "&"; ("a b", "x&y") gives "a%20b=x%26y".
 */
#include "core/form_encoding.h"

#include <QUrl>

QByteArray formEncode(const std::vector<std::pair<QString, QString>>& fields) {
    QByteArray body;
    for (const auto& [name, value] : fields) {
        if (!body.isEmpty())
            body += '&';
        body += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return body;
}
