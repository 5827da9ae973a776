/*
 * Turns failed reads into a FormatError of the form "problem: key" and parses times from UTF-16 or
 * UTF-8 text.
 */
#include "core/json/json_object_reader.h"

#include "core/util/error.h"


namespace ravolin {

void failJsonRead(QLatin1StringView what, const char* problem) {
    throw FormatError(QString::fromLatin1(problem) + QLatin1StringView(": ") + what);
}

Timestamp parseTime(const QString& text, QLatin1StringView what) {
    const auto time = Timestamp::parse(text);
    // failJsonRead does not return, so the dereference below is reached only with a parsed time.
    if (!time) {
        failJsonRead(what, "not a time");
    }
    return *time;
}

Timestamp parseTime(QByteArrayView text, QLatin1StringView what) {
    const auto time = Timestamp::parse(text);
    if (!time) {
        failJsonRead(what, "not a time");
    }
    return *time;
}

} // namespace ravolin
