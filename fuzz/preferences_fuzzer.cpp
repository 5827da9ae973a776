// Feeds arbitrary bytes, as the preferences file a damaged disk or another program left,
// to its reader and to the settings read from it. Beyond "no crash, leak or undefined
// behaviour": the reader takes exactly the JSON objects; the settings read from any of
// them are among those the app knows (a language of "mn", "en" or none); and values
// written back read as the same values.

#include "fuzz_property.h"
#include "core/settings/app_settings.h"
#include "core/settings/key_value_store.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <cstdint>

using namespace ravolin;
using ravolin::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<QJsonObject> values = readPreferences(bytes);
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    require(values.has_value() == document.isObject(), "the reader takes exactly the JSON objects");
    if (!values) {
        return 0;
    }
    // Read in memory only: the store writes nothing until it is changed.
    const KeyValueStore store(QStringLiteral("/nonexistent/preferences.json"), *values);
    const AppSettings settings = readAppSettings(store);
    require(!settings.language || *settings.language == QStringLiteral("mn") || *settings.language == QStringLiteral("en"),
            "a language is one the app has");
    readNotificationSettings(store);
    for (const QString& key : values->keys()) {
        store.getString(key);
        store.getBool(key);
        store.getInt(key);
    }

    const QByteArray written = QJsonDocument(*values).toJson(QJsonDocument::Compact);
    const std::optional<QJsonObject> again = readPreferences(written);
    require(again.has_value() && *again == *values, "written values read back as the same values");
    return 0;
}
