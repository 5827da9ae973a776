/*
 * Keeps named objects in memory and serves them by GET; put and the download route share one map,
 * which is read at request time, so objects put after addRoutes are served too.
 */
#include "media/media_storage.h"

namespace ravolin::testbackend {

void MediaStorage::put(const QString& name, QByteArray bytes, QByteArray contentType) {
    // A second put under the same name replaces the earlier object, bytes and content type
    // together.
    m_objects.insert(name, StoredObject{std::move(bytes), std::move(contentType)});
}

void MediaStorage::addRoutes(Router& router) {
    router.add(QStringLiteral("GET"), QStringLiteral("/storage/:name"), [this](const BackendRequest& request) {
        const auto found = m_objects.constFind(request.params.value(QStringLiteral("name")));
        if (found == m_objects.cend()) {
            throw BackendFailure(404, QStringLiteral("NOT_FOUND"), QStringLiteral("No such object"));
        }
        return BackendResponse{200, {{QByteArrayLiteral("Content-Type"), found->contentType}}, found->bytes};
    });
    // Redirects without looking the name up, so an unknown name meets its 404 only at the
    // redirect's target.
    router.add(QStringLiteral("GET"), QStringLiteral("/storage/moved/:name"), [](const BackendRequest& request) {
        const QByteArray target = QByteArrayLiteral("/storage/") + request.params.value(QStringLiteral("name")).toUtf8();
        return BackendResponse{302, {{QByteArrayLiteral("Location"), target}}, {}};
    });
}

} // namespace ravolin::testbackend
