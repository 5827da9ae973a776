#pragma once

#include "core/async/completer.h"
#include "core/util/error.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace ravolin {

// The user's small settings, kept as one JSON file that is replaced atomically. Reads
// answer at once from memory, which holds every change asked for so far. Writes go to
// the file on the worker pool, one at a time and in the order asked; the changes asked
// for while a write is waiting or running go together into the next one, which writes
// the latest state. A change's task completes once a file holding it is on disk.
// A failed write fails every change it carried, leaves the file as it was and takes
// those changes back out of memory: memory is then what the file holds plus the
// changes still waiting for their write, which are applied to the file's state.
class KeyValueStore {
public:
    // Opens the store at path once per process: every caller gets the same instance.
    // The file is read on the worker pool. A file that cannot be read is put aside and
    // the store starts empty (damagedFileSetAside); a folder that cannot be read fails
    // with KeyValueStoreError.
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

    const QString& path() const;

    // Whether open() found the file damaged (not readable, not a JSON object) and put it
    // aside before starting empty: nothing tells any more whose data is on disk.
    bool damagedFileSetAside() const { return m_damagedFileSetAside; }
    // Deletes the files put aside from this store's file (the sign-out wipe).
    QCoro::Task<> deleteSetAsideFiles() const;

    // Reads the file at path on the calling thread (tests and tools; the app uses
    // open()); a missing or unreadable file gives an empty store.
    explicit KeyValueStore(QString path);
    // damagedFileSetAside: the file found there was damaged and put aside.
    KeyValueStore(QString path, QJsonObject values, bool damagedFileSetAside = false);

private:
    // One set (with a value) or removal (without).
    struct Change {
        QString key;
        std::optional<QJsonValue> value;
    };
    struct Batch;
    struct State;

    QCoro::Task<> change(Change asked);
    static QCoro::Task<> writeBatches(std::shared_ptr<State> state);
    static void apply(QJsonObject& values, const QList<Change>& changes);

    std::shared_ptr<State> m_state;
    bool m_damagedFileSetAside = false;
};

// The values of a preferences file's bytes: a JSON object; none for anything else.
std::optional<QJsonObject> readPreferences(const QByteArray& bytes);

class KeyValueStoreError : public Error {
public:
    using Error::Error;
    QString typeName() const override { return QStringLiteral("KeyValueStoreError"); }
};

} // namespace ravolin
