#pragma once

#include "core/json/json_object_reader.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>

namespace ravolin {

// A key of object that must hold true or false.
inline bool requiredFlag(const QJsonObject& object, QLatin1StringView key) {
    const QJsonValue value = object.value(key);
    if (!value.isBool()) {
        failJsonRead(key, "not a bool");
    }
    return value.toBool();
}

// A key of object that must hold a list of objects, each read by read.
template <typename Record, typename Read>
QList<Record> requiredObjectList(const QJsonObject& object, QLatin1StringView key, Read read) {
    const QJsonValue value = object.value(key);
    if (!value.isArray()) {
        failJsonRead(key, "not a list");
    }
    const QJsonArray items = value.toArray();
    QList<Record> records;
    records.reserve(items.size());
    for (const QJsonValue& item : items) {
        records.append(read(jsonToObject(item, key)));
    }
    return records;
}

} // namespace ravolin
