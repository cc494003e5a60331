/*
 * Turns the backend's deployment reply and the plan list into plain values, with no network or
 * widget work. It gives the monthly price, text forms of JSON values for display and console
 * lines, and the reply's data, instance id and first log entries. clawIdOf and seededLogEntries
 * take the object dataOf returns. Each of these three throws std::runtime_error when a field has
 * the wrong type. logEntriesJson turns the seeded entries back into JSON objects.
 */
#include "screens/claws/deploy_reply.h"

#include <stdexcept>

namespace DeployReply {

namespace {

// Used when the price text holds no readable number; it matches the "$20/mo" fallback text below.
constexpr double fallbackPrice = 20;

// The first plan with the id wins; an unknown id or an empty price falls back to the same "$20/mo"
// text.
QString priceTextFor(const QList<DeployPlan>& plans, const QString& planId) {
    for (const DeployPlan& plan : plans) {
        if (plan.id == planId)
            return plan.price.isEmpty() ? QStringLiteral("$20/mo") : plan.price;
    }
    return QStringLiteral("$20/mo");
}

} // namespace

double priceMonthly(const QList<DeployPlan>& plans, const QString& planId) {
    const QString text = priceTextFor(plans, planId);
    QString kept;
    // Keeps digits and dots only. "$4.50/mo" becomes "4.50" and reads as 4.5. "Free" leaves
    // nothing and "1.2.3" does not parse, so both give 20.
    for (const QChar c : text) {
        if ((c >= u'0' && c <= u'9') || c == u'.')
            kept.append(c);
    }
    bool ok = false;
    const double price = kept.toDouble(&ok);
    return ok ? price : fallbackPrice;
}

QString textOf(const Json& value) {
    // Strings are taken without their JSON quotes; numbers, objects and other values go through
    // JsonUtil::dump, so 42 becomes "42".
    if (value.is_string())
        return JsonUtil::qstr(value.get<std::string>());
    return JsonUtil::dump(value);
}

QString shownTextOf(const Json& value) {
    QString text = textOf(value);
    // A 600-character text becomes its first 500 characters plus one ellipsis character, 501 in
    // all.
    if (text.size() > maxShownLength) {
        text.truncate(maxShownLength);
        text.append(QChar(0x2026));
    }
    return text;
}

QString describeUser(const std::optional<AppUser>& user) {
    if (!user)
        return QStringLiteral("null");
    return QStringLiteral("AppUser(id: %1, isAnonymous: %2)")
        .arg(user->id(), user->isAnonymous() ? QStringLiteral("true") : QStringLiteral("false"));
}

QString describeVariableNames(const std::optional<StringMap>& tokens) {
    if (!tokens)
        return QStringLiteral("null");
    QStringList names;
    // Only the keys are collected, so credential values never reach the text.
    for (const auto& entry : *tokens)
        names.append(entry.first);
    return u'[' + names.join(QStringLiteral(", ")) + u']';
}

std::optional<Json> dataOf(const Json& reply) {
    const auto data = reply.find("data");
    // Absent and null both mean no data; any other value that is not an object is an error rather
    // than nothing.
    if (data == reply.end() || data->is_null())
        return std::nullopt;
    if (!data->is_object())
        throw std::runtime_error("The deployment reply's \"data\" is " + JsonUtil::typeName(*data).toStdString() +
                                 ", not an object");
    return *data;
}

std::optional<QString> clawIdOf(const Json& data) {
    const auto id = data.find("id");
    if (id == data.end() || id->is_null())
        return std::nullopt;
    // A numeric id is accepted and turned into its JSON text, so 42 becomes "42"; an empty string
    // counts as no id.
    QString text = textOf(*id);
    if (text.isEmpty())
        return std::nullopt;
    if (text.size() > maxClawIdLength)
        throw std::runtime_error(QStringLiteral("The deployment reply's instance id is too long (%1 characters)")
                                     .arg(text.size())
                                     .toStdString());
    return text;
}

QList<LogEntry> seededLogEntries(const Json& data, const QString& timestamp) {
    QString tokenSource;
    // An absent or null tokenSource leaves the text empty, which is reported as the official
    // token; a present non-string value throws.
    if (const auto source = data.find("tokenSource"); source != data.end() && !source->is_null()) {
        if (!source->is_string())
            throw std::runtime_error("The deployment reply's \"tokenSource\" is " +
                                     JsonUtil::typeName(*source).toStdString() + ", not text");
        tokenSource = JsonUtil::qstr(source->get<std::string>());
    }
    QString tokenLine;
    // Only the exact texts "user" and "cloud" are recognised; any other string falls through to
    // the official token line.
    if (tokenSource == u"user")
        tokenLine = QStringLiteral("🔑 Using: Local Token");
    else if (tokenSource == u"cloud")
        tokenLine = QStringLiteral("☁️ Using: Cloud Token");
    else
        tokenLine = QStringLiteral("🏢 Using: Official Token");

    // Two entries always come first, and ip and url add one each when present and not null, so a
    // reply gives two to four entries.
    QList<LogEntry> entries{
        LogEntry(timestamp, QStringLiteral("success"), QStringLiteral("Server Created Successfully!")),
        LogEntry(timestamp, QStringLiteral("info"), tokenLine),
    };
    if (const auto ip = data.find("ip"); ip != data.end() && !ip->is_null())
        entries.append(LogEntry(timestamp, QStringLiteral("info"), QStringLiteral("IP: ") + textOf(*ip)));
    if (const auto url = data.find("url"); url != data.end() && !url->is_null())
        entries.append(LogEntry(timestamp, QStringLiteral("info"), QStringLiteral("URL: ") + textOf(*url)));
    return entries;
}

std::vector<Json> logEntriesJson(const QList<LogEntry>& entries) {
    std::vector<Json> list;
    list.reserve(entries.size());
    for (const LogEntry& entry : entries) {
        Json item = Json::object();
        item["timestamp"] = JsonUtil::str(entry.timestamp());
        item["level"] = JsonUtil::str(entry.level());
        item["message"] = JsonUtil::str(entry.message());
        list.push_back(std::move(item));
    }
    return list;
}

} // namespace DeployReply
