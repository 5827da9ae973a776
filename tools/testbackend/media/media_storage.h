#pragma once

#include "server/router.h"

#include <QByteArray>
#include <QHash>
#include <QString>

namespace ravolin::testbackend {

// The media storage's download side: GET /storage/<name> answers the object stored under
// name, whatever query (a signature) the address carries; an unknown name is 404.
// GET /storage/moved/<name> answers 302 with a Location of /storage/<name>, for clients
// that must not follow a redirect.
class MediaStorage {
public:
    void put(const QString& name, QByteArray bytes, QByteArray contentType);
    void addRoutes(Router& router);

private:
    struct StoredObject {
        QByteArray bytes;
        QByteArray contentType;
    };
    QHash<QString, StoredObject> m_objects;
};

} // namespace ravolin::testbackend
