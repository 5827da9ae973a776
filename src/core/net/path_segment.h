#pragma once

#include <QString>
#include <QStringView>

namespace ravolin {

// text as one segment of a request path: every byte of its UTF-8 form outside the
// unreserved characters (letters, digits, "-", ".", "_", "~") is percent-encoded, and so
// are the dots of a segment made only of dots. Ids from the server, a push or a link go
// through here, so that "/", "?", "#", "%" or ".." in one can never change the request's
// target.
QString pathSegment(QStringView text);

// Whether the request path (as sent, percent-encoded) keeps every segment it was built
// with: no "." or ".." segment that a server or proxy would fold away, and no empty
// segment between two others.
bool isSafeRequestPath(QStringView path);

} // namespace ravolin
