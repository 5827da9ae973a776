#pragma once

#include <QString>

namespace ravolin {

// From now on every file this process makes is readable by its user alone (0600) and
// every folder only theirs to enter (0700), whatever umask the session started it with:
// the databases with their journals, the settings, the caches and received files alike.
// Called once at start, before any other thread runs.
void restrictNewFilesToOwner();

// Takes every right of group and others from folder and from everything below it, as
// an earlier build or a looser umask may have left them. Links are neither followed nor
// changed. File-system work: run it off the UI thread.
void restrictToOwner(const QString& folder);

} // namespace ravolin
