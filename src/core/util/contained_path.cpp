#include "core/util/contained_path.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

namespace ravolin {

namespace {

// The resolved form of a path that may not exist yet: its deepest existing ancestor made
// canonical, the rest appended. None when an ancestor is a dangling link.
std::optional<QString> resolveParent(const QString& parent) {
    QString existing = parent;
    QStringList missing;
    while (!QFileInfo::exists(existing)) {
        const QFileInfo info(existing);
        if (info.isSymLink()) {
            return std::nullopt;
        }
        missing.prepend(info.fileName());
        const QString up = info.path();
        if (up == existing) {
            return std::nullopt;
        }
        existing = up;
    }
    const QString canonical = QFileInfo(existing).canonicalFilePath();
    if (canonical.isEmpty()) {
        return std::nullopt;
    }
    missing.prepend(canonical == QStringLiteral("/") ? QString() : canonical);
    return missing.join(QLatin1Char('/'));
}

} // namespace

std::optional<QString> resolveInside(const QString& folder, const QString& path) {
    const QString root = QFileInfo(folder).canonicalFilePath();
    if (root.isEmpty() || path.isEmpty()) {
        return std::nullopt;
    }
    const QString absolute = QDir::cleanPath(QDir(root).absoluteFilePath(path));
    const QFileInfo entry(absolute);
    const QString name = entry.fileName();
    if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral("..")) {
        return std::nullopt;
    }
    const std::optional<QString> parent = resolveParent(entry.path());
    if (!parent) {
        return std::nullopt;
    }
    const QString resolved = *parent + QLatin1Char('/') + name;
    if (!resolved.startsWith(root + QLatin1Char('/'))) {
        return std::nullopt;
    }
    return resolved;
}

bool removeInside(const QString& folder, const QString& path, Removal removal) {
    const std::optional<QString> resolved = resolveInside(folder, path);
    if (!resolved) {
        throw PathOutsideFolder(QStringLiteral("a path to delete lies outside its folder"));
    }
    const QFileInfo entry(*resolved);
    if (!entry.exists() && !entry.isSymLink()) {
        return false;
    }
    // A link to a folder is removed as the file it is: removing it "recursively" would
    // empty the folder it points at.
    const bool isFolder = entry.isDir() && !entry.isSymLink();
    if (isFolder && removal == Removal::fileOnly) {
        return false;
    }
    const bool removed = isFolder ? QDir(*resolved).removeRecursively() : QFile::remove(*resolved);
    if (!removed) {
        throw FileSystemError(QStringLiteral("a path inside its folder could not be deleted"));
    }
    return true;
}

void renameInside(const QString& folder, const QString& from, const QString& to) {
    const std::optional<QString> source = resolveInside(folder, from);
    const std::optional<QString> target = resolveInside(folder, to);
    if (!source || !target) {
        throw PathOutsideFolder(QStringLiteral("a path to move lies outside its folder"));
    }
    // One step that replaces a file at target: a reader sees the old file or the new one.
    if (std::rename(QFile::encodeName(*source).constData(), QFile::encodeName(*target).constData()) != 0) {
        throw FileSystemError(QStringLiteral("a path inside its folder could not be moved"));
    }
}

} // namespace ravolin
