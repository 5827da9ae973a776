#include "core/settings/key_value_store.h"

#include "core/util/log.h"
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

QCoro::Task<std::shared_ptr<KeyValueStore>> load(QString path) {
    co_return std::make_shared<KeyValueStore>(std::move(path));
}

} // namespace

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

KeyValueStore::KeyValueStore(QString path) : m_path(std::move(path)) {
    QFile file(m_path);
    if (!file.exists()) {
        return;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        logLine(QStringLiteral("preferences: file not readable, starting empty"));
        return;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        logLine(QStringLiteral("preferences: file not readable, starting empty"));
        return;
    }
    m_values = document.object();
}

std::optional<QString> KeyValueStore::getString(const QString& key) const {
    const QJsonValue value = m_values.value(key);
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

std::optional<bool> KeyValueStore::getBool(const QString& key) const {
    const QJsonValue value = m_values.value(key);
    return value.isBool() ? std::optional<bool>(value.toBool()) : std::nullopt;
}

std::optional<qint64> KeyValueStore::getInt(const QString& key) const {
    const QJsonValue value = m_values.value(key);
    if (!value.isDouble()) {
        return std::nullopt;
    }
    const double number = value.toDouble();
    const auto whole = static_cast<qint64>(number);
    return static_cast<double>(whole) == number ? std::optional<qint64>(whole) : std::nullopt;
}

QJsonValue KeyValueStore::value(const QString& key) const {
    return m_values.value(key);
}

bool KeyValueStore::contains(const QString& key) const {
    return m_values.contains(key);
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
    QJsonObject next = m_values;
    next.insert(key, value);
    write(next);
    m_values = std::move(next);
    co_return;
}

QCoro::Task<> KeyValueStore::remove(const QString& key) {
    if (!m_values.contains(key)) {
        co_return;
    }
    QJsonObject next = m_values;
    next.remove(key);
    write(next);
    m_values = std::move(next);
}

void KeyValueStore::write(const QJsonObject& values) {
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly)) {
        throw KeyValueStoreError(QStringLiteral("preferences not writable: ") + file.errorString());
    }
    file.write(QJsonDocument(values).toJson(QJsonDocument::Compact));
    if (!file.commit()) {
        throw KeyValueStoreError(QStringLiteral("preferences not written: ") + file.errorString());
    }
}

} // namespace ravolin
