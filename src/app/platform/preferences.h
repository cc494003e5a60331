#pragma once

#include <memory>
#include <optional>

#include <QSettings>
#include <QString>
#include <QStringList>

// The persistent key-value preferences store. Reads and writes are immediate; the file is
// written by QSettings in the background of the event loop and on sync().
class Preferences final {
public:
    // The application's own store (organisation and name set once by the application).
    Preferences();
    // A store kept in the given INI file; tests use a throwaway one.
    explicit Preferences(const QString& filePath);
    Q_DISABLE_COPY_MOVE(Preferences)

    std::optional<QString> getString(const QString& key) const;
    std::optional<bool> getBool(const QString& key) const;
    std::optional<qint64> getInt(const QString& key) const;
    std::optional<double> getDouble(const QString& key) const;
    std::optional<QStringList> getStringList(const QString& key) const;

    void setString(const QString& key, const QString& value);
    void setBool(const QString& key, bool value);
    void setInt(const QString& key, qint64 value);
    void setDouble(const QString& key, double value);
    void setStringList(const QString& key, const QStringList& value);

    bool containsKey(const QString& key) const;
    void remove(const QString& key);
    QStringList keys() const;

    // Writes the file now; false when it could not be written (the values stay held and go with
    // the next sync).
    bool sync();
    QString fileName() const;

private:
    void store(const QString& key, const QString& text);

    std::unique_ptr<QSettings> m_settings;
    bool m_writeFailed = false;
};
