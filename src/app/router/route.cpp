/*
 * Reads query parameters by name, keeping an absent one apart from an empty one.
 */
#include "app/router/route.h"

namespace ravolin {

std::optional<QString> RouteState::queryParameter(const QString& name) const {
    if (!query.hasQueryItem(name)) {
        return std::nullopt;
    }
    return query.queryItemValue(name, QUrl::FullyDecoded);
}

} // namespace ravolin
