/*
 * Converts query parameters to typed values, each function starting from the text that RouteState
 * gives.
 */
#include "app/router/route_parameters.h"

namespace ravolin {

std::optional<qint64> optionalIntParameter(const RouteState& state, const QString& name) {
    const std::optional<QString> text = state.queryParameter(name);
    if (!text) {
        return std::nullopt;
    }
    bool ok = false;
    // Base 10 is explicit, so 0x10 is refused instead of read as 16, and a number beyond the
    // qint64 range gives none too.
    const qint64 value = text->toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

qint64 intParameter(const RouteState& state, const QString& name, qint64 fallback) {
    return optionalIntParameter(state, name).value_or(fallback);
}

std::optional<ProfileTab> profileTabParameter(const RouteState& state, const QString& name) {
    return profileTabNamed(state.queryParameter(name).value_or(QString()));
}

} // namespace ravolin
