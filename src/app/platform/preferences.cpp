#include "platform/preferences.h"

#include <QHash>
#include <QMetaType>

#include "core/json.h"

namespace {

// Keys hold dots and slashes ("ai_config.claude", "a/b"); QSettings reads "/" as a group separator,
// so keys are stored escaped and the store stays flat.
QString storedKey(const QString& key) {
    QString escaped = key;
    escaped.replace(QLatin1Char('%'), QLatin1String("%25"));
    escaped.replace(QLatin1Char('/'), QLatin1String("%2F"));
    escaped.replace(QLatin1Char('\\'), QLatin1String("%5C"));
    return escaped;
}

QString publicKey(const QString& stored) {
    QString key = stored;
    key.replace(QLatin1String("%5C"), QLatin1String("\\"));
    key.replace(QLatin1String("%2F"), QLatin1String("/"));
    key.replace(QLatin1String("%25"), QLatin1String("%"));
    return key;
}

} // namespace

Preferences::Preferences()
    : m_settings(std::make_unique<QSettings>()) {}

Preferences::Preferences(const QString& filePath)
    : m_settings(std::make_unique<QSettings>(filePath, QSettings::IniFormat)) {}

std::optional<QString> Preferences::getString(const QString& key) const {
    const QVariant v = m_settings->value(storedKey(key));
    if (!v.isValid())
        return std::nullopt;
    return v.toString();
}

std::optional<bool> Preferences::getBool(const QString& key) const {
    const QVariant v = m_settings->value(storedKey(key));
    if (!v.isValid())
        return std::nullopt;
    const QString text = v.toString();
    if (text == QLatin1String("true"))
        return true;
    if (text == QLatin1String("false"))
        return false;
    return std::nullopt;
}

std::optional<qint64> Preferences::getInt(const QString& key) const {
    const QVariant v = m_settings->value(storedKey(key));
    bool ok = false;
    const qint64 n = v.toString().toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

std::optional<double> Preferences::getDouble(const QString& key) const {
    const QVariant v = m_settings->value(storedKey(key));
    bool ok = false;
    const double d = v.toString().toDouble(&ok);
    return ok ? std::optional<double>(d) : std::nullopt;
}

std::optional<QStringList> Preferences::getStringList(const QString& key) const {
    const QVariant v = m_settings->value(storedKey(key));
    if (!v.isValid())
        return std::nullopt;
    const auto parsed = JsonUtil::parse(v.toString().toUtf8());
    if (!parsed || !parsed->is_array())
        return std::nullopt;
    QStringList list;
    for (const auto& item : *parsed) {
        if (!item.is_string())
            return std::nullopt;
        list.append(JsonUtil::qstr(item.get<std::string>()));
    }
    return list;
}

void Preferences::setString(const QString& key, const QString& value) {
    store(key, value);
}

void Preferences::setBool(const QString& key, bool value) {
    store(key, value ? QStringLiteral("true") : QStringLiteral("false"));
}

void Preferences::setInt(const QString& key, qint64 value) {
    store(key, QString::number(value));
}

void Preferences::setDouble(const QString& key, double value) {
    store(key, QString::number(value, 'g', 17));
}

// Lists are kept as JSON text: INI cannot tell an empty or one-element list from a string.
void Preferences::setStringList(const QString& key, const QStringList& value) {
    store(key, JsonUtil::dump(JsonUtil::fromStringList(value)));
}

// A value the store already holds is not written again: the next sync() then has nothing to
// write, and writing the file means waiting for the disk on the calling thread.
void Preferences::store(const QString& key, const QString& text) {
    const QString stored = storedKey(key);
    const QVariant current = m_settings->value(stored);
    if (current.isValid() && current.toString() == text)
        return;
    m_settings->setValue(stored, text);
}

bool Preferences::containsKey(const QString& key) const {
    return m_settings->contains(storedKey(key));
}

void Preferences::remove(const QString& key) {
    const QString stored = storedKey(key);
    if (m_settings->contains(stored))
        m_settings->remove(stored);
}

QStringList Preferences::keys() const {
    QStringList result;
    for (const QString& stored : m_settings->allKeys())
        result.append(publicKey(stored));
    return result;
}

bool Preferences::sync() {
    if (m_writeFailed) {
        // QSettings keeps reporting an error once it has seen one: a fresh object over the file as
        // it is now, given everything the old one held, tells again whether this write lands.
        QHash<QString, QVariant> held;
        for (const QString& key : m_settings->allKeys())
            held.insert(key, m_settings->value(key));
        auto fresh = std::make_unique<QSettings>(m_settings->fileName(), m_settings->format());
        for (const QString& key : fresh->allKeys()) {
            if (!held.contains(key))
                fresh->remove(key);
        }
        for (auto it = held.cbegin(); it != held.cend(); ++it)
            fresh->setValue(it.key(), it.value());
        m_settings = std::move(fresh);
    }
    m_settings->sync();
    m_writeFailed = m_settings->status() == QSettings::AccessError;
    return !m_writeFailed;
}

QString Preferences::fileName() const {
    return m_settings->fileName();
}
