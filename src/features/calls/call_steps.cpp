/*
 * Sorts a captured failure by rethrowing it and catching by type, since an exception_ptr cannot be
 * inspected directly.
 */
#include "features/calls/call_steps.h"

#include "core/net/api_error.h"
#include "core/util/log.h"

namespace ravolin {

// failure must not be null, as std::rethrow_exception requires. A failure of another type is
// swallowed here and answers false.
bool isApiCode(const std::exception_ptr& failure, std::initializer_list<const char*> codes) {
    try {
        std::rethrow_exception(failure);
    } catch (const ApiError& error) {
        for (const char* code : codes) {
            if (error.code() == QLatin1StringView(code)) {
                return true;
            }
        }
    } catch (...) {
    }
    return false;
}

void logApiFailure(const QString& area, const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const ApiError& error) {
        // section(u'.', 1) keeps what follows the first dot, so only the kind's own name is
        // logged.
        logLine(area + QStringLiteral("api ") +
                (error.code() ? loggableText(*error.code()) : toString(error.kind()).section(u'.', 1)));
    } catch (...) {
        logLine(area + QStringLiteral("api ") + errorTypeName(failure));
    }
}

} // namespace ravolin
