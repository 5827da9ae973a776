#pragma once

#include "features/auth/data/user_account.h"

#include <QString>
#include <variant>

namespace ravolin {

// The browser flow was cancelled or gave no answer.
struct SignInNothing {
    bool operator==(const SignInNothing&) const = default;
};

// The identity was exchanged for a backend session.
struct SignInAccount {
    UserAccount account;
    bool operator==(const SignInAccount&) const = default;
};

// The identity's e-mail must be verified first; linkSent tells whether this step sent a mail.
struct SignInNeedsVerification {
    QString email;
    bool linkSent = false;
    bool operator==(const SignInNeedsVerification&) const = default;
};

// What every sign-in step of the auth service ends with.
using SignInResult = std::variant<SignInNothing, SignInAccount, SignInNeedsVerification>;

} // namespace ravolin
