#pragma once

#include "features/auth/data/auth_failure.h"
#include "features/auth/data/user_account.h"

#include <QString>
#include <optional>
#include <variant>

namespace ravolin {

// Start-up or a retried restore is running.
struct SessionLoading {
    bool operator==(const SessionLoading&) const = default;
};

// No session; the reason says that the server closed the account.
struct SignedOut {
    std::optional<AccountClosed> reason;
    bool operator==(const SignedOut&) const = default;
};

// Signed in, but the account has no display name yet.
struct NeedsProfileName {
    bool operator==(const NeedsProfileName&) const = default;
};

// The identity is signed in but its e-mail is not verified; linkSent tells whether
// this step sent a verification mail.
struct NeedsEmailVerification {
    QString email;
    bool linkSent = false;
    bool operator==(const NeedsEmailVerification&) const = default;
};

struct SignedIn {
    UserAccount account;
    bool operator==(const SignedIn&) const = default;
};

// Restoring the stored session failed and no usable cached account exists.
struct RestoreFailed {
    AuthFailure failure;
    bool operator==(const RestoreFailed&) const = default;
};

// The one value that decides what the app shows. States compare by value, so that
// setting an equal state notifies nobody.
using SessionState = std::variant<SessionLoading, SignedOut, NeedsProfileName, NeedsEmailVerification, SignedIn, RestoreFailed>;

// The account of a signed-in state; none for every other state.
std::optional<UserAccount> signedInAccount(const SessionState& state);

// "SignedOut(AccountClosed.banned)", "SignedIn(7)": for logs and test output; carries no
// personal data beyond the user id.
QString toString(const SessionState& state);

} // namespace ravolin
