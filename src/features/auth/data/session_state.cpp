/*
 * Reads a session state without changing it: one function extracts the signed-in account, the
 * other describes the state as text. Both choose by the variant's current alternative.
 */
#include "features/auth/data/session_state.h"

namespace ravolin {

std::optional<UserAccount> signedInAccount(const SessionState& state) {
    if (const auto* signedIn = std::get_if<SignedIn>(&state)) {
        // Returns a copy, which stays valid when the state changes.
        return signedIn->account;
    }
    return std::nullopt;
}

QString toString(const SessionState& state) {
    // One overload per alternative: std::visit does not compile if a state added to the variant
    // has none here.
    struct Describe {
        QString operator()(const SessionLoading&) const { return QStringLiteral("SessionLoading"); }
        QString operator()(const SignedOut& s) const {
            // Without a reason the text is "SignedOut(null)".
            return QStringLiteral("SignedOut(") + (s.reason ? toString(*s.reason) : QStringLiteral("null")) + QStringLiteral(")");
        }
        QString operator()(const NeedsProfileName&) const { return QStringLiteral("NeedsProfileName"); }
        // Leaves out the e-mail address, which must not reach the logs.
        QString operator()(const NeedsEmailVerification& s) const {
            return QStringLiteral("NeedsEmailVerification(linkSent: ") + (s.linkSent ? QStringLiteral("true") : QStringLiteral("false")) +
                   QStringLiteral(")");
        }
        QString operator()(const SignedIn& s) const { return QStringLiteral("SignedIn(") + QString::number(s.account.id) + QStringLiteral(")"); }
        QString operator()(const RestoreFailed& s) const { return QStringLiteral("RestoreFailed(") + s.failure.toString() + QStringLiteral(")"); }
    };
    return std::visit(Describe{}, state);
}

} // namespace ravolin
