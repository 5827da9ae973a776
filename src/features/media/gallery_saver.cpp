#include "features/media/gallery_saver.h"

#include "core/async/worker_pool.h"
#include "core/util/standard_folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace ravolin {

using namespace Qt::StringLiterals;

namespace {

// The most names tried before a save gives up; far more copies of one name than anyone keeps.
constexpr int kMaxCopyNames = 10'000;
// Bytes copied per read.
constexpr qint64 kCopyChunk = 1 << 20;

// The stem and the extension with its dot of a file name; "" for no extension.
std::pair<QString, QString> splitName(const QString& fileName) {
    const qsizetype dot = fileName.lastIndexOf(u'.');
    if (dot <= 0) {
        return {fileName, QString()};
    }
    return {fileName.left(dot), fileName.mid(dot)};
}

bool copyInto(QFile& source, QFile& target) {
    QByteArray chunk;
    while (!(chunk = source.read(kCopyChunk)).isEmpty()) {
        if (target.write(chunk) != chunk.size()) {
            return false;
        }
    }
    return source.error() == QFileDevice::NoError && target.flush();
}

} // namespace

QString downloadsOrDocumentsFolder() {
    try {
        return downloadsFolder();
    } catch (const FolderError&) {
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        if (documents.isEmpty()) {
            throw;
        }
        return documents;
    }
}

QString saveFileCopy(const QString& path, const QString& folder) {
    QFile source(path);
    if (!source.open(QIODevice::ReadOnly)) {
        throw FileSystemError(u"file to save not readable"_s);
    }
    if (!QDir().mkpath(folder)) {
        throw FileSystemError(u"save folder not made"_s);
    }
    const auto [stem, ext] = splitName(QFileInfo(path).fileName());
    const QDir dir(folder);
    for (int n = 0; n < kMaxCopyNames; ++n) {
        const QString name = n == 0 ? stem + ext : stem + u" ("_s + QString::number(n) + u')' + ext;
        QFile target(dir.filePath(name));
        // NewOnly creates the file only where none is, in one step with the check.
        if (!target.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            // Taken, also by a link that points nowhere: never written through.
            const QFileInfo taken(target.fileName());
            if (taken.exists() || taken.isSymLink()) {
                continue;
            }
            throw FileSystemError(u"saved copy not created"_s);
        }
        if (!copyInto(source, target)) {
            target.close();
            target.remove();
            throw FileSystemError(u"saved copy not written"_s);
        }
        return target.fileName();
    }
    throw FileSystemError(u"no free name for the saved copy"_s);
}

QCoro::Task<QString> saveToDownloads(QString path, FolderGetter downloads) {
    const QString folder = co_await downloads();
    co_return co_await runOnWorker([path, folder] { return saveFileCopy(path, folder); });
}

QCoro::Task<> DesktopGallerySaver::save(QString path, bool isVideo) {
    co_await saveToDownloads(std::move(path), m_downloads);
}

} // namespace ravolin
