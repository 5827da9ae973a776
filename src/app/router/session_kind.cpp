/*
 * Turns a session kind and a requested path into a redirect: targetOf picks the path that kind
 * permits, and redirectLocation reports it only when it differs from the request. Every target it
 * picks maps to itself under the same kind, so checking a redirected path again gives none and
 * redirects cannot loop.
 */
#include "app/router/session_kind.h"

namespace ravolin {

namespace {

const QString kHomePrefix = QStringLiteral("/home/");
const QString kHomeLocation = QStringLiteral("/home/chats");
const QString kSignInLocation = QStringLiteral("/sign-in");

// The target of a navigation to path, which may be path itself.
QString targetOf(SessionKind kind, const QString& path) {
    switch (kind) {
    case SessionKind::signedIn:
        // The prefix ends in a slash, so "/home" alone does not match and goes to "/home/chats".
        return path.startsWith(kHomePrefix) ? path : kHomeLocation;
    case SessionKind::needsProfileName:
        return QStringLiteral("/profile/name");
    case SessionKind::needsEmailVerification:
        return QStringLiteral("/verify-email");
    case SessionKind::signedOut: {
        static const QStringList open{kSignInLocation, QStringLiteral("/sign-up"), QStringLiteral("/reset-password")};
        // Compared as a whole path, not by prefix: "/sign-up" stays, "/sign-up/x" goes to
        // "/sign-in".
        return open.contains(path) ? path : kSignInLocation;
    }
    case SessionKind::restoreFailed:
        return QStringLiteral("/restore-failed");
    case SessionKind::loading:
        return QStringLiteral("/splash");
    }
    // Reached only by a value outside the enumerators; the path then counts as its own target, so
    // there is no redirect.
    return path;
}

} // namespace

QString toString(SessionKind kind) {
    switch (kind) {
    case SessionKind::loading:
        return QStringLiteral("SessionKind.loading");
    case SessionKind::signedOut:
        return QStringLiteral("SessionKind.signedOut");
    case SessionKind::needsProfileName:
        return QStringLiteral("SessionKind.needsProfileName");
    case SessionKind::needsEmailVerification:
        return QStringLiteral("SessionKind.needsEmailVerification");
    case SessionKind::signedIn:
        return QStringLiteral("SessionKind.signedIn");
    case SessionKind::restoreFailed:
        return QStringLiteral("SessionKind.restoreFailed");
    }
    return QStringLiteral("SessionKind.unknown");
}

std::optional<QString> redirectLocation(SessionKind kind, const QString& path) {
    QString target = targetOf(kind, path);
    if (target == path) {
        return std::nullopt;
    }
    return target;
}

} // namespace ravolin
