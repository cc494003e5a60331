#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

// Order-preserving JSON that tells 2 from 2.0: wire bodies keep their member order, and
// typed reads can reject a fraction where an integer is expected.
using Json = nlohmann::ordered_json;

// A map from text to text that keeps insertion order (environment maps, credential maps).
using StringMap = std::vector<std::pair<QString, QString>>;

namespace JsonUtil {

inline std::string str(const QString& s) {
    return s.toStdString();
}
inline QString qstr(const std::string& s) {
    return QString::fromStdString(s);
}

// Compact UTF-8 text; invalid UTF-8 is replaced rather than thrown on.
// An integer value as int; nullopt for a fraction, a non-number, or an integer that does not fit.
std::optional<int> toInt(const Json& value);

// A value's kind as a complaint names it ("a fraction", "text", ...), never the value itself.
QString typeName(const Json& value);

inline QString dump(const Json& j) {
    return qstr(j.dump(-1, ' ', false, Json::error_handler_t::replace));
}

// Deepest nesting parse() accepts: copying, printing and redacting a value recurse once per level, so a
// deeper document from a server or a store would overflow the stack.
inline constexpr int maxDepth = 512;

// Parses text as JSON; nullopt when it is not JSON or nests deeper than maxDepth. Every read of outside or
// stored data goes through here. Reads exactly as nlohmann's parser does (member order, a repeated key
// keeping its first place and its last value, 2 unsigned, -2 signed, 2.0 a fraction), only faster.
std::optional<Json> parse(const QByteArray& bytes);

inline Json fromStringMap(const StringMap& map) {
    Json j = Json::object();
    for (const auto& [k, v] : map)
        j[str(k)] = str(v);
    return j;
}

inline Json fromStringList(const QStringList& list) {
    Json j = Json::array();
    for (const auto& s : list)
        j.push_back(str(s));
    return j;
}

} // namespace JsonUtil
