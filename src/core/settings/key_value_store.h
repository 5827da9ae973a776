#pragma once

#include "core/async/completer.h"
#include "core/util/error.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>
#include <memory>
#include <optional>

namespace ravolin {

// The user's small settings, kept as one JSON file that is replaced atomically on
// every change: a failed write leaves both the file and the values in memory as
// they were, and the caller gets the failure.
class KeyValueStore {
public:
    // Opens the store at path once per process: every caller gets the same instance.
    static QCoro::Task<std::shared_ptr<KeyValueStore>> open(const QString& path);
    // The store's file in the application support folder.
    static QString defaultPath();

    std::optional<QString> getString(const QString& key) const;
    std::optional<bool> getBool(const QString& key) const;
    std::optional<qint64> getInt(const QString& key) const;
    QJsonValue value(const QString& key) const;
    bool contains(const QString& key) const;

    QCoro::Task<> setString(const QString& key, const QString& value);
    QCoro::Task<> setBool(const QString& key, bool value);
    QCoro::Task<> setInt(const QString& key, qint64 value);
    QCoro::Task<> setValue(const QString& key, const QJsonValue& value);
    QCoro::Task<> remove(const QString& key);

    const QString& path() const { return m_path; }

    // Reads the file at path; a missing or unreadable file gives an empty store.
    explicit KeyValueStore(QString path);

private:
    void write(const QJsonObject& values);

    QString m_path;
    QJsonObject m_values;
};

class KeyValueStoreError : public Error {
public:
    using Error::Error;
    QString typeName() const override { return QStringLiteral("KeyValueStoreError"); }
};

} // namespace ravolin
