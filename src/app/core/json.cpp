#include "core/json.h"

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include <simdjson.h>

namespace {

// Copies simdjson's tree into Json with the kinds nlohmann's reader gives. Recursive: parse() refuses
// documents nested deeper than maxDepth before they get here.
class TreeCopy final {
public:
    Json take(simdjson::dom::element root) {
        Json json;
        copy(root, json);
        return json;
    }

    // simdjson reads "-0" as the integer 0; nlohmann keeps it signed where "0" is unsigned.
    bool sawZeroInteger() const { return m_sawZeroInteger; }

private:
    void copy(simdjson::dom::element from, Json& to) {
        using Type = simdjson::dom::element_type;
        switch (from.type()) {
        case Type::OBJECT: {
            const simdjson::dom::object object = from.get_object().value_unsafe();
            to = Json::object();
            auto& members = to.get_ref<Json::object_t&>();
            members.reserve(object.size());
            for (const simdjson::dom::key_value_pair field : object)
                copy(field.value, memberFor(members, field.key));
            return;
        }
        case Type::ARRAY: {
            const simdjson::dom::array array = from.get_array().value_unsafe();
            to = Json::array();
            auto& items = to.get_ref<Json::array_t&>();
            items.reserve(array.size());
            for (const simdjson::dom::element item : array)
                copy(item, items.emplace_back());
            return;
        }
        case Type::INT64: {
            const std::int64_t number = from.get_int64().value_unsafe();
            if (number < 0) {
                to = number;
                return;
            }
            m_sawZeroInteger = m_sawZeroInteger || number == 0;
            to = std::uint64_t(number);
            return;
        }
        case Type::UINT64:
            to = from.get_uint64().value_unsafe();
            return;
        case Type::DOUBLE:
            to = from.get_double().value_unsafe();
            return;
        case Type::STRING:
            to = std::string(from.get_string().value_unsafe());
            return;
        case Type::BOOL:
            to = from.get_bool().value_unsafe();
            return;
        case Type::NULL_VALUE:
            to = nullptr;
            return;
        }
    }

    // A repeated key keeps its first place and takes the last value, as with nlohmann.
    static Json& memberFor(Json::object_t& members, std::string_view key) {
        for (auto& member : members) {
            if (member.first == key)
                return member.second;
        }
        return members.emplace_back(std::string(key), Json()).second;
    }

    bool m_sawZeroInteger = false;
};

bool isJsonSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Whether text may hold the integer "-0": a "-0" that starts a value (after "[", ",", ":" or nothing) and is
// not the start of "-0.5" or "-0e1". Text inside strings can only make it answer yes wrongly, never no.
bool mayHoldMinusZero(std::string_view text) {
    for (size_t at = text.find("-0"); at != std::string_view::npos; at = text.find("-0", at + 2)) {
        const char next = at + 2 < text.size() ? text[at + 2] : '\0';
        if ((next >= '0' && next <= '9') || next == '.' || next == 'e' || next == 'E')
            continue;
        size_t before = at;
        while (before > 0 && isJsonSpace(text[before - 1]))
            --before;
        if (before == 0 || text[before - 1] == '[' || text[before - 1] == ',' || text[before - 1] == ':')
            return true;
    }
    return false;
}

// Whether no array or object nests deeper than limit; brackets inside strings do not count.
bool nestingWithin(const QByteArray& bytes, int limit) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : bytes) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '[':
        case '{':
            if (++depth > limit)
                return false;
            break;
        case ']':
        case '}':
            --depth;
            break;
        default:
            break;
        }
    }
    return true;
}

} // namespace

namespace JsonUtil {

std::optional<Json> parse(const QByteArray& bytes) {
    if (!nestingWithin(bytes, JsonUtil::maxDepth))
        return std::nullopt;
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    if (parser.parse(bytes.constData(), size_t(bytes.size())).get(root) == simdjson::SUCCESS) {
        TreeCopy tree;
        Json json = tree.take(root);
        if (!tree.sawZeroInteger() || !mayHoldMinusZero(std::string_view(bytes.constData(), size_t(bytes.size()))))
            return json;
    }
    // nlohmann's reader stays the reference: whatever simdjson refuses (numbers beyond 64 bits, a byte order
    // mark, text after a NUL, plain invalid JSON) or cannot tell apart is read by it.
    Json json = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (json.is_discarded())
        return std::nullopt;
    return json;
}

} // namespace JsonUtil

namespace JsonUtil {

std::optional<int> toInt(const Json& value) {
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > std::uint64_t(std::numeric_limits<int>::max()))
            return std::nullopt;
        return int(number);
    }
    if (!value.is_number_integer())
        return std::nullopt;
    const auto number = value.get<std::int64_t>();
    if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(number);
}

QString typeName(const Json& value) {
    if (value.is_number_float())
        return QStringLiteral("a fraction");
    if (value.is_number())
        return QStringLiteral("a number");
    if (value.is_string())
        return QStringLiteral("text");
    if (value.is_boolean())
        return QStringLiteral("a boolean");
    if (value.is_array())
        return QStringLiteral("a list");
    if (value.is_object())
        return QStringLiteral("an object");
    return QString::fromUtf8(value.type_name());
}

} // namespace JsonUtil
