#include "core/util/contained_path.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ravolin;

namespace {

// A folder "box" with a file and a sub-folder, a sibling "boxer" and an "outside"
// folder with a file that must survive, plus links from inside box to outside.
struct Tree {
    Tree() {
        root.mkpath(QStringLiteral("box/a"));
        root.mkpath(QStringLiteral("boxer"));
        root.mkpath(QStringLiteral("outside"));
        touch(QStringLiteral("box/a/b.jpg"));
        touch(QStringLiteral("outside/precious.txt"));
        QFile::link(path(QStringLiteral("outside")), path(QStringLiteral("box/dirlink")));
        QFile::link(path(QStringLiteral("outside/precious.txt")), path(QStringLiteral("box/filelink")));
        QFile::link(path(QStringLiteral("outside/gone")), path(QStringLiteral("box/dangling")));
    }
    QString path(const QString& relative) const { return dir.filePath(relative); }
    void touch(const QString& relative) const {
        QFile file(path(relative));
        file.open(QIODevice::WriteOnly);
        file.write("x");
    }
    QString box() const { return path(QStringLiteral("box")); }
    bool precious() const { return QFile::exists(path(QStringLiteral("outside/precious.txt"))); }

    QTemporaryDir dir;
    QDir root{dir.path()};
};

} // namespace

TEST(ContainedPath, APathCountsAsInsideOnlyOnceDotDotAndLinksAreResolved) {
    Tree tree;
    const QString box = QFileInfo(tree.box()).canonicalFilePath();
    struct Case {
        QString path;
        std::optional<QString> resolved;
    };
    const Case cases[] = {
        {QStringLiteral("a/b.jpg"), box + QStringLiteral("/a/b.jpg")},
        {tree.path(QStringLiteral("box/a/b.jpg")), box + QStringLiteral("/a/b.jpg")},
        {QStringLiteral("a/../a/./b.jpg"), box + QStringLiteral("/a/b.jpg")},
        // Not there yet (a move's target): its existing part is resolved.
        {QStringLiteral("new/deeper/c.jpg"), box + QStringLiteral("/new/deeper/c.jpg")},
        // A link is an entry of its own folder; what lies behind it is not.
        {QStringLiteral("filelink"), box + QStringLiteral("/filelink")},
        {QStringLiteral("dirlink/precious.txt"), std::nullopt},
        {QStringLiteral("dangling/x"), std::nullopt},
        {QStringLiteral("../outside/precious.txt"), std::nullopt},
        {QStringLiteral("a/../../outside/precious.txt"), std::nullopt},
        {tree.path(QStringLiteral("boxer/x")), std::nullopt},
        {tree.path(QStringLiteral("outside/precious.txt")), std::nullopt},
        {QStringLiteral("/etc/passwd"), std::nullopt},
        // The folder itself is not inside it.
        {QStringLiteral("."), std::nullopt},
        {tree.box(), std::nullopt},
        {QString(), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(resolveInside(tree.box(), c.path), c.resolved) << c.path.toStdString();
    }
    // The folder may itself be reached through a link.
    QFile::link(tree.box(), tree.path(QStringLiteral("boxlink")));
    EXPECT_EQ(resolveInside(tree.path(QStringLiteral("boxlink")), QStringLiteral("a/b.jpg")), box + QStringLiteral("/a/b.jpg"));
    EXPECT_FALSE(resolveInside(tree.path(QStringLiteral("missing")), QStringLiteral("a")));
}

TEST(ContainedPath, DeletingRemovesLinksNeverWhatTheyPointAt) {
    Tree tree;
    EXPECT_THROW(removeInside(tree.box(), QStringLiteral("../outside/precious.txt")), PathOutsideFolder);
    EXPECT_THROW(removeInside(tree.box(), QStringLiteral("dirlink/precious.txt")), PathOutsideFolder);
    EXPECT_TRUE(removeInside(tree.box(), QStringLiteral("dirlink")));
    EXPECT_TRUE(removeInside(tree.box(), QStringLiteral("filelink")));
    EXPECT_TRUE(removeInside(tree.box(), QStringLiteral("dangling")));
    EXPECT_TRUE(tree.precious());
    // Asked for a file, a folder is left alone.
    EXPECT_FALSE(removeInside(tree.box(), QStringLiteral("a"), Removal::fileOnly));
    EXPECT_TRUE(QFileInfo::exists(tree.path(QStringLiteral("box/a/b.jpg"))));
    EXPECT_TRUE(removeInside(tree.box(), QStringLiteral("a")));
    EXPECT_FALSE(QFileInfo::exists(tree.path(QStringLiteral("box/a"))));
    EXPECT_FALSE(removeInside(tree.box(), QStringLiteral("a")));
    EXPECT_TRUE(QFileInfo::exists(tree.box()));
}

TEST(ContainedPath, MovingStaysInsideTheFolderAtBothEnds) {
    Tree tree;
    EXPECT_THROW(renameInside(tree.box(), QStringLiteral("a/b.jpg"), QStringLiteral("../boxer/b.jpg")), PathOutsideFolder);
    EXPECT_THROW(renameInside(tree.box(), QStringLiteral("dirlink/precious.txt"), QStringLiteral("stolen.txt")), PathOutsideFolder);
    EXPECT_TRUE(tree.precious());
    renameInside(tree.box(), QStringLiteral("a/b.jpg"), QStringLiteral("c.jpg"));
    EXPECT_TRUE(QFileInfo::exists(tree.path(QStringLiteral("box/c.jpg"))));
    // A finished download takes the place of an older file in one step.
    tree.touch(QStringLiteral("box/a/new.jpg"));
    renameInside(tree.box(), QStringLiteral("a/new.jpg"), QStringLiteral("c.jpg"));
    EXPECT_FALSE(QFileInfo::exists(tree.path(QStringLiteral("box/a/new.jpg"))));
    EXPECT_THROW(renameInside(tree.box(), QStringLiteral("a/none.jpg"), QStringLiteral("d.jpg")), FileSystemError);
}
