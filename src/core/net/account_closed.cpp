/*
 * Gives each account-closing reason a fixed text; non-banned values read as deleted.
 */
#include "core/net/account_closed.h"

namespace ravolin {

QString toString(AccountClosed reason) {
    return reason == AccountClosed::banned ? QStringLiteral("AccountClosed.banned") : QStringLiteral("AccountClosed.deleted");
}

} // namespace ravolin
