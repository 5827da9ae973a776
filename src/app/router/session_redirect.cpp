/*
 * Chooses the redirect by the type the session state holds: std::visit calls the TargetOf overload
 * for it, and a target equal to the requested path becomes none.
 */
#include "app/router/session_redirect.h"

#include <QStringList>

namespace ravolin {

namespace {

const QString kHomePrefix = QStringLiteral("/home/");
const QString kHomeLocation = QStringLiteral("/home/chats");
const QString kSignInLocation = QStringLiteral("/sign-in");

// The target of a navigation to path, which may be path itself.
struct TargetOf {
    // Borrowed from the caller of redirectLocation; the visitor lives only for the std::visit
    // call, so the path outlives it.
    const QString& path;

    QString operator()(const SignedIn&) const { return path.startsWith(kHomePrefix) ? path : kHomeLocation; }
    QString operator()(const NeedsProfileName&) const { return QStringLiteral("/profile/name"); }
    QString operator()(const NeedsEmailVerification&) const { return QStringLiteral("/verify-email"); }
    QString operator()(const SignedOut&) const {
        static const QStringList open{kSignInLocation, QStringLiteral("/sign-up"), QStringLiteral("/reset-password")};
        return open.contains(path) ? path : kSignInLocation;
    }
    QString operator()(const RestoreFailed&) const { return QStringLiteral("/restore-failed"); }
    QString operator()(const SessionLoading&) const { return QStringLiteral("/splash"); }
};

} // namespace

std::optional<QString> redirectLocation(const SessionState& state, const QString& path) {
    // There is no catch-all overload: a state type that none of them accepts stops the build here
    // instead of passing without a rule.
    QString target = std::visit(TargetOf{path}, state);
    if (target == path) {
        return std::nullopt;
    }
    return target;
}

} // namespace ravolin
