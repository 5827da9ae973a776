#pragma once

#include <QString>
#include <optional>

namespace ravolin {

// The one naming of a file the app puts aside instead of deleting (a damaged store, a
// store a newer build wrote): the file's name, a dot, why, and ".aside" ("chat_7.db.v5
// .aside", "preferences.json.damaged.aside"), then ".aside2" and on when that is taken.
// No pattern of a live file matches it, so nothing opens or replaces it by mistake; the
// sign-out wipe deletes it with the rest of the user's data.

// A free name beside path for it put aside for why (letters and digits). Touches the
// file system: run it off the UI thread.
QString setAsidePath(const QString& path, const QString& why);

// The name of the file that name was put aside from ("chat_7.db" for
// "chat_7.db.damaged.aside2"); none when name is no set-aside name.
std::optional<QString> setAsideFrom(const QString& name);

} // namespace ravolin
