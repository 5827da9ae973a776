#pragma once

#include "core/settings/settings_providers.h"
#include "core/state/provider.h"
#include "core/util/error.h"

#include <QCoroTask>
#include <QString>
#include <memory>

namespace ravolin {

// The system refused the app access to the photo gallery.
class GalleryAccessDenied : public Error {
public:
    using Error::Error;
    QString typeName() const override { return QStringLiteral("GalleryAccessDenied"); }
};

// Keeps a received photo or video where the user finds it.
class GallerySaver {
public:
    virtual ~GallerySaver() = default;
    virtual QCoro::Task<> save(QString path, bool isVideo) = 0;
};

// The desktop has no gallery: a copy goes to the Downloads folder.
class DesktopGallerySaver final : public GallerySaver {
public:
    explicit DesktopGallerySaver(FolderGetter downloads) : m_downloads(std::move(downloads)) {}
    QCoro::Task<> save(QString path, bool isVideo) override;

private:
    FolderGetter m_downloads;
};

// The user's Downloads folder, or the documents folder where there is none.
QString downloadsOrDocumentsFolder();

// Copies the file at path into folder under its own name, or under stem + " (n)" + ext
// with the first n that is free. The copy is created only where no file is, so a file
// that appears after a name was found is never overwritten: the next name is tried. A
// copy that fails half-way is removed. Answers the copy's path; fails with
// FileSystemError. Blocking: runs on a worker.
QString saveFileCopy(const QString& path, const QString& folder);

// saveFileCopy into the Downloads folder, on the worker pool.
QCoro::Task<QString> saveToDownloads(QString path, FolderGetter downloads);

inline const Provider<std::shared_ptr<GallerySaver>> gallerySaverProvider{
    [](Ref&) -> std::shared_ptr<GallerySaver> {
        return std::make_shared<DesktopGallerySaver>([]() -> QCoro::Task<QString> { co_return downloadsOrDocumentsFolder(); });
    },
    "gallerySaverProvider"};

} // namespace ravolin
