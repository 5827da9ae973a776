// Feeds arbitrary bytes, as a request head any local process may send to the sign-in
// listener, to the head parser, and the "error" text it may carry to the log's cleaner.
// Beyond "no crash, leak or undefined behaviour": a parsed query answers its values, and
// what reaches a log line is short and free of control characters.

#include "fuzz_property.h"
#include "core/util/log.h"
#include "features/auth/browser/redirect_error.h"
#include "features/auth/browser/redirect_request.h"

#include <cstdint>

using namespace ravolin;
using ravolin::fuzz::require;

namespace {

void checkLoggable(const QString& text) {
    require(text.size() <= kMaxLoggedTextLength, "a logged text is short");
    for (const QChar c : text) {
        require(c.category() != QChar::Other_Control && c.category() != QChar::Other_Format &&
                    c.category() != QChar::Separator_Line && c.category() != QChar::Separator_Paragraph,
                "a logged text holds no control character");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray head(reinterpret_cast<const char*>(data), qsizetype(size));
    checkLoggable(loggableText(QString::fromUtf8(head)));
    const std::optional<QUrlQuery> query = redirectQueryOf(head);
    if (!query) {
        return 0;
    }
    for (const char* name : {"state", "code", "id_token", "user", "error"}) {
        query->queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded);
    }
    const QString error = redirectErrorText(*query, QStringLiteral("no code"));
    checkLoggable(error);
    return 0;
}
