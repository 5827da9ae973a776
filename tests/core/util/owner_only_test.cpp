/*
 * Checks file modes on real temporary folders: one test calls restrictNewFilesToOwner before
 * anything is created, the other lets restrictToOwner close a tree that already stands open. Both
 * begin with umask 022, so the strict modes they expect cannot come from the shell that runs them.
 */
#include "core/util/owner_only.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace ravolin;

namespace {

mode_t modeOf(const QString& path) {
    // lstat reads a link itself rather than its target. The zeroed struct makes a path that does
    // not exist read as mode 0, which equals none of the expected modes.
    struct stat status {};
    ::lstat(QFile::encodeName(path).constData(), &status);
    return status.st_mode & 07777;
}

void write(const QString& path) {
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("x");
}

// The process umask, put back when the test ends.
struct Umask {
    explicit Umask(mode_t mask) : saved(::umask(mask)) {}
    ~Umask() { ::umask(saved); }
    mode_t saved;
};

} // namespace

TEST(OwnerOnly, NewFilesAndFoldersAreTheOwnersAloneWhateverTheUmask) {
    const Umask loose(022);
    QTemporaryDir dir;
    // Has to come before mkpath: under umask 022 the folders would come out as 0755 and the file
    // as 0644.
    restrictNewFilesToOwner();
    QDir(dir.path()).mkpath(QStringLiteral("a/b"));
    write(dir.filePath(QStringLiteral("a/b/c.db")));
    EXPECT_EQ(modeOf(dir.filePath(QStringLiteral("a"))), 0700u);
    EXPECT_EQ(modeOf(dir.filePath(QStringLiteral("a/b"))), 0700u);
    EXPECT_EQ(modeOf(dir.filePath(QStringLiteral("a/b/c.db"))), 0600u);
}

TEST(OwnerOnly, WhatALooserUmaskLeftIsClosedAndLinksAreLeftAlone) {
    const Umask loose(022);
    QTemporaryDir dir;
    QTemporaryDir outside;
    QDir(dir.path()).mkpath(QStringLiteral("data/databases"));
    write(dir.filePath(QStringLiteral("data/preferences.json")));
    write(dir.filePath(QStringLiteral("data/databases/chat_1.db")));
    // Gives the file mode 0646. The write bit for others is one that umask 022 would have masked
    // out at creation, so it is set afterwards.
    QFile::setPermissions(dir.filePath(QStringLiteral("data/databases/chat_1.db")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther |
                              QFileDevice::WriteOther);
    write(outside.filePath(QStringLiteral("shared.txt")));
    QFile::link(outside.filePath(QStringLiteral("shared.txt")), dir.filePath(QStringLiteral("data/link")));
    // Shows that the file starts out open, so the 0600 below is the work of restrictToOwner.
    ASSERT_EQ(modeOf(dir.filePath(QStringLiteral("data/preferences.json"))), 0644u);

    restrictToOwner(dir.filePath(QStringLiteral("data")));
    EXPECT_EQ(modeOf(dir.filePath(QStringLiteral("data"))), 0700u);
    EXPECT_EQ(modeOf(dir.filePath(QStringLiteral("data/databases"))), 0700u);
    EXPECT_EQ(modeOf(dir.filePath(QStringLiteral("data/preferences.json"))), 0600u);
    EXPECT_EQ(modeOf(dir.filePath(QStringLiteral("data/databases/chat_1.db"))), 0600u);
    // What a link points at is not the app's.
    EXPECT_EQ(modeOf(outside.filePath(QStringLiteral("shared.txt"))), 0644u);
}
