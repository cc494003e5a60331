/*
 * Routes each console line to an installed sink or to standard output, and turns JSON bodies into
 * printable text with secret members removed and the length capped. sink() holds the one sink.
 * print() reads it and setSink() swaps it. redacted() and redactedBody() use containsSecret() to
 * avoid copying bodies that hold no secret. redactInPlace() then erases matching members at any
 * depth of the copy.
 */
#include "core/console.h"

#include <cstdio>
#include <string>

namespace Console {
namespace {

// A function-local static is built on first use. A default std::function is empty, so print()
// writes to stdout until setSink() installs a sink.
Sink& sink() {
    static Sink s;
    return s;
}

void redactInPlace(Json& j) {
    if (j.is_object()) {
        for (auto it = j.begin(); it != j.end();) {
            if (isSecretKey(it.key())) {
                // erase() returns the iterator past the removed member, so the loop must not
                // advance it again; incrementing here would skip a member or run past end().
                it = j.erase(it);
            } else {
                // Only kept members are descended into; a secret member's whole subtree goes with
                // it.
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
            // Stops at the first secret key found at any depth; the key is tested before its value
            // is searched.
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
    // Writes the raw UTF-8 bytes and flushes, so each line shows at once even when stdout is a
    // pipe or a file.
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

Sink setSink(Sink s) {
    // The current sink is moved out before the new one goes in, so the caller gets it back to
    // restore later.
    Sink previous = std::move(sink());
    sink() = std::move(s);
    return previous;
}

bool isSecretKey(std::string_view name) {
    // Lowercases ASCII letters only. For example, "rootPassword" becomes "rootpassword" and
    // matches "password", and "apiKey" ends in "key".
    std::string lower(name);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    const std::string_view key(lower);
    return key.find("token") != std::string_view::npos || key.find("password") != std::string_view::npos ||
           key.find("secret") != std::string_view::npos || key.ends_with("key");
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
    // Bodies with a secret are printed from the redacted copy, others straight from body.
    QString printed = containsSecret(body) ? JsonUtil::dump(redacted(body)) : JsonUtil::dump(body);
    if (printed.size() <= maxPrintedBody)
        return printed;
    const qsizetype length = printed.size();
    // Lengths are QString sizes, in UTF-16 units. A 5000-unit dump keeps 4096 units, or 4095 when
    // unit 4096 is a high surrogate, and gets " … (5000 characters)" appended.
    qsizetype cut = maxPrintedBody;
    // Never split a surrogate pair.
    if (printed.at(cut - 1).isHighSurrogate())
        --cut;
    printed.truncate(cut);
    return printed + QStringLiteral(" … (%1 characters)").arg(length);
}

} // namespace Console
