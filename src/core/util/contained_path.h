#pragma once

#include "core/util/error.h"

#include <QString>
#include <optional>

namespace ravolin {

// A path that was to be deleted, moved or written lies outside the folder it belongs to.
// The message names the folder's role, never the path.
class PathOutsideFolder : public Error {
public:
    using Error::Error;
    QString typeName() const override { return QStringLiteral("PathOutsideFolder"); }
};

// Where path (absolute, or relative to folder) really lies: "." and ".." resolved and
// every symbolic link on the way to it followed, the last part itself excepted (a link
// is an entry of the folder it sits in, whatever it points at). None unless that is
// strictly inside folder (resolved the same way), and when folder does not exist.
// Touches the file system: run it off the UI thread.
std::optional<QString> resolveInside(const QString& folder, const QString& path);

// What removeInside may delete.
enum class Removal {
    // A file or a link; a folder is left as it is.
    fileOnly,
    // A folder too, with everything in it.
    withContents,
};

// Deletes path when it lies inside folder; a link is removed, never followed. Answers
// whether something was deleted. Fails with PathOutsideFolder for a path outside
// folder, and with FileSystemError when the deletion fails.
// Touches the file system: run it off the UI thread.
bool removeInside(const QString& folder, const QString& path, Removal removal = Removal::withContents);

// Renames from to to, both inside folder, replacing a file at to in one step; fails with
// PathOutsideFolder otherwise, and with FileSystemError when the rename fails.
// Touches the file system: run it off the UI thread.
void renameInside(const QString& folder, const QString& from, const QString& to);

} // namespace ravolin
