#include "core/settings/key_value_store.h"

#include "core/async/detach.h"
#include "core/async/microtask.h"
#include "core/async/ui_thread.h"
#include "core/async/worker_pool.h"
#include "core/util/contained_path.h"
#include "core/util/log.h"
#include "core/util/set_aside.h"
#include "core/util/standard_folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>
#include <map>

namespace ravolin {

namespace {

std::map<QString, SharedFuture<std::shared_ptr<KeyValueStore>>>& openings() {
    static std::map<QString, SharedFuture<std::shared_ptr<KeyValueStore>>> byPath;
    return byPath;
}

// The values in the file at path; none when the file is there but cannot be read.
std::optional<QJsonObject> readValues(const QString& path) {
    QFile file(path);
    if (!file.exists()) {
        return QJsonObject();
    }
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return readPreferences(file.readAll());
}

QJsonObject valuesOrEmpty(const std::optional<QJsonObject>& values) {
    if (!values) {
        logLine(QStringLiteral("preferences: file not readable, starting empty"));
    }
    return values.value_or(QJsonObject());
}

// What open() finds at path.
struct Loaded {
    QJsonObject values;
    // A damaged file was there, now put aside.
    bool setAside = false;
};

// Reads the file at path. A folder that cannot be read ends the opening; a file that
// cannot be read is put aside and the store starts empty. Runs on the worker pool.
Loaded loadFile(const QString& path) {
    const QFileInfo folder(QFileInfo(path).absolutePath());
    if (folder.exists() && (!folder.isDir() || !folder.isReadable() || !folder.isExecutable())) {
        throw KeyValueStoreError(QStringLiteral("the preferences folder cannot be read"));
    }
    if (std::optional<QJsonObject> values = readValues(path)) {
        return Loaded{std::move(*values), false};
    }
    // Kept, not overwritten: it may still hold what the user would want back.
    if (!QFile::rename(path, setAsidePath(path, QStringLiteral("damaged")))) {
        throw KeyValueStoreError(QStringLiteral("damaged preferences could not be put aside"));
    }
    return Loaded{QJsonObject(), true};
}

QCoro::Task<std::shared_ptr<KeyValueStore>> load(QString path) {
    const Loaded loaded = co_await runOnWorker([path] { return loadFile(path); });
    if (loaded.setAside) {
        logLine(QStringLiteral("preferences: damaged file set aside, starting afresh"));
    }
    co_return std::make_shared<KeyValueStore>(std::move(path), loaded.values, loaded.setAside);
}

// Replaces the file at path with values, flushed to disk, or leaves it as it was.
void writeValues(const QString& path, const QJsonObject& values) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        throw KeyValueStoreError(QStringLiteral("preferences not writable: ") + file.errorString());
    }
    file.write(QJsonDocument(values).toJson(QJsonDocument::Compact));
    if (!file.commit()) {
        throw KeyValueStoreError(QStringLiteral("preferences not written: ") + file.errorString());
    }
}

} // namespace

std::optional<QJsonObject> readPreferences(const QByteArray& bytes) {
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    return document.object();
}

// The changes that one write of the file carries, and the callers waiting for it.
struct KeyValueStore::Batch {
    QList<Change> changes;
    Completer<void> written;
};

// Shared with the write in progress, which finishes (and answers its callers) also when
// the store is let go meanwhile: a change that was asked for still reaches the disk.
struct KeyValueStore::State {
    QString path;
    // What the file holds.
    QJsonObject written;
    // What reads see: the file's values with every change not yet written applied.
    QJsonObject values;
    // The changes asked for since the last write started.
    std::optional<Batch> next;
    // Whether a write is running or about to start.
    bool writing = false;
};

QCoro::Task<std::shared_ptr<KeyValueStore>> KeyValueStore::open(const QString& path) {
    auto& byPath = openings();
    auto it = byPath.find(path);
    if (it == byPath.end() || it->second.hasError()) {
        it = byPath.insert_or_assign(path, share(load(path))).first;
    }
    auto opening = it->second;
    co_return co_await opening;
}

QString KeyValueStore::defaultPath() {
    return QDir(applicationSupportFolder()).filePath(QStringLiteral("preferences.json"));
}

KeyValueStore::KeyValueStore(QString path) : KeyValueStore(path, valuesOrEmpty(readValues(path))) {}

KeyValueStore::KeyValueStore(QString path, QJsonObject values, bool damagedFileSetAside)
    : m_state(std::make_shared<State>()), m_damagedFileSetAside(damagedFileSetAside) {
    m_state->path = std::move(path);
    m_state->written = values;
    m_state->values = std::move(values);
}

const QString& KeyValueStore::path() const {
    return m_state->path;
}

QCoro::Task<> KeyValueStore::deleteSetAsideFiles() const {
    co_await runOnWorker([path = m_state->path] {
        const QFileInfo file(path);
        const QString folder = file.absolutePath();
        for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
            if (setAsideFrom(name) == file.fileName()) {
                removeInside(folder, name, Removal::fileOnly);
            }
        }
    });
}

std::optional<QString> KeyValueStore::getString(const QString& key) const {
    const QJsonValue value = m_state->values.value(key);
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

std::optional<bool> KeyValueStore::getBool(const QString& key) const {
    const QJsonValue value = m_state->values.value(key);
    return value.isBool() ? std::optional<bool>(value.toBool()) : std::nullopt;
}

std::optional<qint64> KeyValueStore::getInt(const QString& key) const {
    const QJsonValue value = m_state->values.value(key);
    if (!value.isDouble()) {
        return std::nullopt;
    }
    const double number = value.toDouble();
    // A number outside the integer range (a damaged or foreign file) is none: casting it
    // would be undefined.
    constexpr double kLimit = 9223372036854775808.0;
    if (!(number >= -kLimit && number < kLimit)) {
        return std::nullopt;
    }
    const auto whole = static_cast<qint64>(number);
    return static_cast<double>(whole) == number ? std::optional<qint64>(whole) : std::nullopt;
}

QJsonValue KeyValueStore::value(const QString& key) const {
    return m_state->values.value(key);
}

bool KeyValueStore::contains(const QString& key) const {
    return m_state->values.contains(key);
}

QCoro::Task<> KeyValueStore::setString(const QString& key, const QString& value) {
    return setValue(key, value);
}

QCoro::Task<> KeyValueStore::setBool(const QString& key, bool value) {
    return setValue(key, value);
}

QCoro::Task<> KeyValueStore::setInt(const QString& key, qint64 value) {
    return setValue(key, static_cast<double>(value));
}

QCoro::Task<> KeyValueStore::setValue(const QString& key, const QJsonValue& value) {
    return change(Change{key, value});
}

QCoro::Task<> KeyValueStore::remove(const QString& key) {
    // Nothing to write unless the key is stored or a pending change may store it.
    if (!m_state->writing && !m_state->values.contains(key)) {
        return []() -> QCoro::Task<> { co_return; }();
    }
    return change(Change{key, std::nullopt});
}

QCoro::Task<> KeyValueStore::change(Change asked) {
    assertUiThread("KeyValueStore");
    State& state = *m_state;
    if (!state.next) {
        state.next.emplace();
    }
    apply(state.values, {asked});
    state.next->changes.push_back(std::move(asked));
    const SharedFuture<void> written = state.next->written.future();
    if (!state.writing) {
        state.writing = true;
        // On a later turn, so that the changes of this turn go into one write.
        postMicrotask([state = m_state] { detach(writeBatches(state), QStringLiteral("preferences not written")); });
    }
    co_await written;
}

QCoro::Task<> KeyValueStore::writeBatches(std::shared_ptr<State> state) {
    while (state->next) {
        const Batch batch = std::move(*state->next);
        state->next.reset();
        QJsonObject values = state->written;
        apply(values, batch.changes);
        try {
            co_await runOnWorker([path = state->path, values] { writeValues(path, values); });
            state->written = std::move(values);
            batch.written.complete();
        } catch (...) {
            state->values = state->written;
            if (state->next) {
                apply(state->values, state->next->changes);
            }
            batch.written.completeError(std::current_exception());
        }
    }
    state->writing = false;
}

void KeyValueStore::apply(QJsonObject& values, const QList<Change>& changes) {
    for (const Change& change : changes) {
        if (change.value) {
            values.insert(change.key, *change.value);
        } else {
            values.remove(change.key);
        }
    }
}

} // namespace ravolin
