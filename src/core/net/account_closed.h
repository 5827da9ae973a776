#pragma once

#include <QString>

namespace ravolin {

// Why the server ended a session.
enum class AccountClosed { banned, deleted };

// "AccountClosed.banned" / "AccountClosed.deleted".
QString toString(AccountClosed reason);

} // namespace ravolin
