#include "core/console.h"

#include <cstdio>

namespace Console {
namespace {

Sink& sink() {
    static Sink s;
    return s;
}

bool isSecretKey(const std::string& key) {
    for (const char* secret : secretBodyKeys) {
        if (key == secret)
            return true;
    }
    return false;
}

void redactInPlace(Json& j) {
    if (j.is_object()) {
        for (auto it = j.begin(); it != j.end();) {
            if (isSecretKey(it.key())) {
                it = j.erase(it);
            } else {
                redactInPlace(it.value());
                ++it;
            }
        }
    } else if (j.is_array()) {
        for (auto& element : j)
            redactInPlace(element);
    }
}

bool containsSecret(const Json& j) {
    if (j.is_object()) {
        for (auto it = j.begin(); it != j.end(); ++it) {
            if (isSecretKey(it.key()) || containsSecret(it.value()))
                return true;
        }
    } else if (j.is_array()) {
        for (const auto& element : j) {
            if (containsSecret(element))
                return true;
        }
    }
    return false;
}

} // namespace

void print(const QString& line) {
    if (sink()) {
        sink()(line);
        return;
    }
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

Sink setSink(Sink s) {
    Sink previous = std::move(sink());
    sink() = std::move(s);
    return previous;
}

Json redacted(const Json& body) {
    // Most bodies hold no secret: skip the copy for them.
    if (!containsSecret(body))
        return body;
    Json copy = body;
    redactInPlace(copy);
    return copy;
}

QString redactedBody(const Json& body) {
    if (!containsSecret(body))
        return JsonUtil::dump(body);
    return JsonUtil::dump(redacted(body));
}

} // namespace Console
