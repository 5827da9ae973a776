/*
 * Names a permission value through a switch without a default; a value outside the enumerators
 * gets a null string.
 */
#include "core/settings/push_permission_access.h"

namespace ravolin {

QString toString(PushAuthorization value) {
    switch (value) {
    case PushAuthorization::allowed: return QStringLiteral("PushAuthorization.allowed");
    case PushAuthorization::denied: return QStringLiteral("PushAuthorization.denied");
    case PushAuthorization::notDetermined: return QStringLiteral("PushAuthorization.notDetermined");
    }
    return {};
}

} // namespace ravolin
