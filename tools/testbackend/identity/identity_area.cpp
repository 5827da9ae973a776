/*
 * Answers the calls of an identity service from the IdentityStore, and exchanges its ID tokens for
 * backend sessions from the AccountStore. The service's endpoints run inside identityCall, which
 * turns a thrown IdentityFailure into that service's error body; the exchange and the control
 * routes stay outside it and answer errors in the backend's own form. An identity and a backend
 * user are separate records, joined by a link that the first successful exchange stores. The
 * control routes let a script create identities, verify them, issue external tokens and follow
 * mailed links.
 */
#include "identity/identity_area.h"

#include "identity/identity_store.h"
#include "users/account_store.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace ravolin::testbackend {

namespace {

// The lifetime the identity service states for its ID tokens, in seconds as text.
const QString kExpiresIn = QStringLiteral("3600");

// The status is repeated as code in the body, and the message stands both at the top and in the
// one entry of errors. The reason is "invalid" for every failure, so only the message tells one
// from another.
BackendResponse identityError(int status, const QString& message) {
    return BackendResponse::json(QJsonObject{{QStringLiteral("error"),
                                              QJsonObject{{QStringLiteral("code"), status},
                                                          {QStringLiteral("message"), message},
                                                          {QStringLiteral("errors"),
                                                           QJsonArray{QJsonObject{{QStringLiteral("message"), message},
                                                                                  {QStringLiteral("domain"), QStringLiteral("global")},
                                                                                  {QStringLiteral("reason"), QStringLiteral("invalid")}}}}}}},
                                 status);
}

// An identity endpoint: checks the key and turns refusals into the service's error body.
Router::Handler identityCall(std::function<BackendResponse(const BackendRequest&)> handler) {
    // The handler is moved into the closure because the router calls it long after identityCall
    // has returned.
    return [handler = std::move(handler)](const BackendRequest& request) {
        // Only the presence of key counts, its value is not compared with anything. This comes
        // before the handler, so a call without a key changes nothing in the store.
        if (!request.query.hasQueryItem(QStringLiteral("key"))) {
            return identityError(403, QStringLiteral("PERMISSION_DENIED : Method doesn't allow unregistered callers"));
        }
        // Every IdentityFailure becomes a 400, whatever its message. Other exceptions pass through
        // to the caller of the handler.
        try {
            return handler(request);
        } catch (const IdentityFailure& failure) {
            return identityError(400, failure.message());
        }
    };
}

// Parses the body itself instead of using jsonBody(), so that broken JSON is reported as an
// IdentityFailure and gets the service's error form. A valid document that is a list is refused as
// well. It has to be called where that failure is caught, as inside identityCall.
QJsonObject identityBody(const BackendRequest& request) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(request.body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        throw IdentityFailure(QStringLiteral("INVALID_JSON_PAYLOAD"));
    }
    return document.object();
}

// Never fails: a missing key and a value of another type both give an empty text, and judging it
// is left to the store. controlText is the strict counterpart for the control routes.
QString text(const QJsonObject& body, const char* key) {
    return body.value(QLatin1String(key)).toString();
}

// Shared by sign-up and both kinds of sign-in, so registered is true for a new identity too. The
// names are in camel case here, while refreshToken answers similar values in snake case.
QJsonObject signInAnswer(const IdentityTokens& tokens) {
    return QJsonObject{{QStringLiteral("localId"), tokens.identity.localId},
                       {QStringLiteral("email"), tokens.identity.email},
                       {QStringLiteral("displayName"), tokens.identity.displayName},
                       {QStringLiteral("idToken"), tokens.idToken},
                       {QStringLiteral("refreshToken"), tokens.refreshToken},
                       {QStringLiteral("expiresIn"), kExpiresIn},
                       {QStringLiteral("registered"), true}};
}

// Throws a BackendFailure and not an IdentityFailure, because the control routes are not wrapped
// in identityCall and report errors in the backend's form.
QString controlText(const QJsonObject& body, const char* key) {
    const QJsonValue value = body.value(QLatin1String(key));
    if (!value.isString() || value.toString().isEmpty()) {
        throw BackendFailure(400, QStringLiteral("BAD_REQUEST"), QLatin1String(key) + QStringLiteral(" must be a non-empty string"));
    }
    return value.toString();
}

} // namespace

IdentityArea::IdentityArea(IdentityStore& identities, AccountStore& accounts) : m_identities(identities), m_accounts(accounts) {}

void IdentityArea::addRoutes(Router& router) {
    const QString post = QStringLiteral("POST");
    // Registers one method of the service: "signUp" becomes POST /identity/v1/accounts:signUp. The
    // outer lambda may capture by reference since it is used only within addRoutes, but the inner
    // one is kept by the router and therefore holds this and the member pointer by value.
    const auto accounts = [&](const char* method, BackendResponse (IdentityArea::*handler)(const BackendRequest&)) {
        router.add(post, QStringLiteral("/identity/v1/accounts:") + QLatin1String(method),
                   identityCall([this, handler](const BackendRequest& request) { return (this->*handler)(request); }));
    };
    accounts("signUp", &IdentityArea::signUp);
    accounts("signInWithPassword", &IdentityArea::signInWithPassword);
    accounts("signInWithIdp", &IdentityArea::signInWithIdp);
    accounts("lookup", &IdentityArea::lookup);
    accounts("sendOobCode", &IdentityArea::sendOobCode);
    router.add(post, QStringLiteral("/securetoken/v1/token"),
               identityCall([this](const BackendRequest& request) { return refreshToken(request); }));
    // Part of the backend's own interface, so it is not wrapped: it needs no key parameter, and an
    // IdentityFailure would not be converted here.
    router.add(post, QStringLiteral("/v1/auth/firebase"), [this](const BackendRequest& request) { return exchange(request); });
    addControlRoutes(router);
}

BackendResponse IdentityArea::signUp(const BackendRequest& request) {
    const QJsonObject body = identityBody(request);
    return BackendResponse::json(signInAnswer(m_identities.signUp(text(body, "email"), text(body, "password"))));
}

BackendResponse IdentityArea::signInWithPassword(const BackendRequest& request) {
    const QJsonObject body = identityBody(request);
    return BackendResponse::json(signInAnswer(m_identities.signInWithPassword(text(body, "email"), text(body, "password"))));
}

// The JSON field postBody is itself a form-encoded text, such as
// "id_token=abc&providerId=google.com", so the request is taken apart twice. The values are fully
// decoded, or an escape such as %3D would stay in the token and it would no longer match.
BackendResponse IdentityArea::signInWithIdp(const BackendRequest& request) {
    const QUrlQuery postBody(text(identityBody(request), "postBody"));
    const QString providerId = postBody.queryItemValue(QStringLiteral("providerId"), QUrl::FullyDecoded);
    // Compared exactly and before the store is asked, so an unsupported provider can't create or
    // change an identity.
    if (providerId != QStringLiteral("google.com") && providerId != QStringLiteral("apple.com")) {
        throw IdentityFailure(QStringLiteral("INVALID_PROVIDER_ID : Provider Id is not supported."));
    }
    const IdentityTokens tokens =
        m_identities.signInWithExternal(providerId, postBody.queryItemValue(QStringLiteral("id_token"), QUrl::FullyDecoded),
                                        postBody.queryItemValue(QStringLiteral("nonce"), QUrl::FullyDecoded));
    QJsonObject answer = signInAnswer(tokens);
    // Added to the shared answer only here; sign-up and password sign-in do not give these two
    // fields.
    answer.insert(QStringLiteral("providerId"), providerId);
    answer.insert(QStringLiteral("emailVerified"), tokens.identity.emailVerified);
    return BackendResponse::json(answer);
}

// users is a list in the answer but holds exactly one entry, the identity that the token belongs
// to. Each provider in it is given the identity's one e-mail address.
BackendResponse IdentityArea::lookup(const BackendRequest& request) {
    const Identity identity = m_identities.lookup(text(identityBody(request), "idToken"));
    QJsonArray providers;
    for (const QString& providerId : identity.providerIds) {
        providers.append(QJsonObject{{QStringLiteral("providerId"), providerId}, {QStringLiteral("email"), identity.email}});
    }
    return BackendResponse::json(QJsonObject{
        {QStringLiteral("users"), QJsonArray{QJsonObject{{QStringLiteral("localId"), identity.localId},
                                                         {QStringLiteral("email"), identity.email},
                                                         {QStringLiteral("emailVerified"), identity.emailVerified},
                                                         {QStringLiteral("displayName"), identity.displayName},
                                                         {QStringLiteral("providerUserInfo"), providers}}}}});
}

// The two types start from different proofs: a verification needs the ID token of someone signed
// in, a password reset only has an address to go by. The address in the answer is the one the
// store returns, which for a verification is the only way the caller gets it.
BackendResponse IdentityArea::sendOobCode(const BackendRequest& request) {
    const QJsonObject body = identityBody(request);
    const QString requestType = text(body, "requestType");
    QString email;
    if (requestType == QStringLiteral("VERIFY_EMAIL")) {
        email = m_identities.sendVerification(text(body, "idToken"));
    } else if (requestType == QStringLiteral("PASSWORD_RESET")) {
        email = m_identities.sendPasswordReset(text(body, "email"));
    } else {
        // An unknown or missing type ends here before any send function of the store is called.
        throw IdentityFailure(QStringLiteral("INVALID_REQ_TYPE : Unsupported request parameters."));
    }
    return BackendResponse::json(QJsonObject{{QStringLiteral("email"), email}});
}

// Unlike the other endpoints of the service, this one reads a form and not JSON: with
// grant_type=refresh_token&refresh_token=a%2Fb the store is asked for "a/b". The answer carries
// the refresh token the store returned, so a client should go on with that one and not with the
// one it sent.
BackendResponse IdentityArea::refreshToken(const BackendRequest& request) {
    const QUrlQuery form(QString::fromUtf8(request.body));
    if (form.queryItemValue(QStringLiteral("grant_type")) != QStringLiteral("refresh_token")) {
        throw IdentityFailure(QStringLiteral("INVALID_GRANT_TYPE"));
    }
    const IdentityTokens tokens = m_identities.refresh(form.queryItemValue(QStringLiteral("refresh_token"), QUrl::FullyDecoded));
    return BackendResponse::json(QJsonObject{{QStringLiteral("id_token"), tokens.idToken},
                                             {QStringLiteral("refresh_token"), tokens.refreshToken},
                                             {QStringLiteral("expires_in"), kExpiresIn},
                                             {QStringLiteral("token_type"), QStringLiteral("Bearer")},
                                             {QStringLiteral("user_id"), tokens.identity.localId}});
}

// The checks run from the form of the request (400) over the token (401) to the state of the
// identity and the account (403), and a session is issued only at the end. Errors are returned in
// the backend's form because this handler is called without identityCall.
BackendResponse IdentityArea::exchange(const BackendRequest& request) {
    const QJsonValue idToken = request.jsonBody().value(QStringLiteral("idToken"));
    if (!idToken.isString() || idToken.toString().isEmpty()) {
        return BackendResponse::error(400, QStringLiteral("BAD_REQUEST"), QStringLiteral("idToken is required"));
    }
    const auto claims = m_identities.claimsOf(idToken.toString());
    if (!claims) {
        return BackendResponse::error(401, QStringLiteral("INVALID_ID_TOKEN"), QStringLiteral("The ID token is not valid"));
    }
    // Has to come before backendUserFor, which finds an existing backend user by e-mail address.
    // Without it, an identity with an unconfirmed address would be linked to the account that has
    // this address.
    if (!claims->emailVerified) {
        return BackendResponse::error(403, QStringLiteral("EMAIL_NOT_VERIFIED"), QStringLiteral("Verify the e-mail address first"));
    }
    // This may create a backend user. The status is read afterwards and on every exchange, so a
    // ban set after an earlier sign-in stops the next one.
    const qint64 userId = backendUserFor(claims->localId);
    const auto status = m_accounts.statusOf(userId);
    if (status == UserStatus::banned) {
        return BackendResponse::error(403, QStringLiteral("ACCOUNT_BANNED"), QStringLiteral("The account is banned"));
    }
    if (status == UserStatus::deleted) {
        return BackendResponse::error(403, QStringLiteral("ACCOUNT_DELETED"), QStringLiteral("The account is deleted"));
    }
    return BackendResponse::json(m_accounts.issueSession(userId).toJson());
}

// Looks for the user in three steps: the stored link, then a user with the same e-mail address,
// then a new user. If user 7 has the address, the first call links the identity to 7 and later
// calls return 7 from the link without comparing addresses. Callers have to make sure beforehand
// that the address is verified.
qint64 IdentityArea::backendUserFor(const QString& localId) {
    const auto identity = m_identities.identityById(localId);
    // A token whose identity can't be found is answered like an invalid token. It is thrown and
    // not returned, because the method's result is the user id.
    if (!identity) {
        throw BackendFailure(401, QStringLiteral("INVALID_ID_TOKEN"), QStringLiteral("The ID token is not valid"));
    }
    if (identity->backendUserId) {
        return *identity->backendUserId;
    }
    const auto existing = m_accounts.userIdByEmail(identity->email);
    // A new user takes over the identity's address and display name and is created with an empty
    // password field.
    const qint64 userId = existing ? *existing : m_accounts.createUser(NewUser{identity->email, {}, identity->displayName}).id;
    // Stored for a matched user as well as for a new one, so that the next exchange ends at the
    // link above and no longer depends on the address.
    m_identities.linkBackendUser(localId, userId);
    return userId;
}

// These routes need no key parameter and are not covered by identityCall, so an IdentityFailure
// has to be turned into an answer in the handler itself.
void IdentityArea::addControlRoutes(Router& router) {
    const QString post = QStringLiteral("POST");
    router.add(post, QStringLiteral("/_control/identity/identities"), [this](const BackendRequest& request) {
        const QJsonObject body = request.jsonBody();
        try {
            // emailVerified is false unless the script says otherwise, so exchange refuses such an
            // identity with 403 until it is verified.
            const Identity identity = m_identities.createIdentity(NewIdentity{controlText(body, "email"), controlText(body, "password"),
                                                                              body.value(QStringLiteral("emailVerified")).toBool(),
                                                                              text(body, "displayName")});
            return BackendResponse::json(QJsonObject{{QStringLiteral("localId"), identity.localId}, {QStringLiteral("email"), identity.email}}, 201);
        } catch (const IdentityFailure& failure) {
            return BackendResponse::error(400, QStringLiteral("BAD_REQUEST"), failure.message());
        }
    });
    router.add(post, QStringLiteral("/_control/identity/verify"), [this](const BackendRequest& request) {
        // The store answers false when no identity has this address, which becomes the 404.
        if (!m_identities.setEmailVerified(controlText(request.jsonBody(), "email"), true)) {
            return BackendResponse::error(404, QStringLiteral("NOT_FOUND"), QStringLiteral("No such identity"));
        }
        return BackendResponse::noContent();
    });
    router.add(post, QStringLiteral("/_control/identity/external-tokens"), [this](const BackendRequest& request) {
        const QJsonObject body = request.jsonBody();
        // The result can be used as id_token in the postBody of signInWithIdp. Here emailVerified
        // is true when left out, the opposite of the route for identities. displayName and
        // rawNonce are read with text and may be missing; the other three texts are required.
        const QString token = m_identities.issueExternalIdToken(
            ExternalIdentity{controlText(body, "providerId"), controlText(body, "subject"), controlText(body, "email"),
                             body.value(QStringLiteral("emailVerified")).toBool(true), text(body, "displayName"), text(body, "rawNonce")});
        return BackendResponse::json(QJsonObject{{QStringLiteral("idToken"), token}}, 201);
    });
    router.add(QStringLiteral("GET"), QStringLiteral("/_control/identity/mails"), [this](const BackendRequest&) {
        QJsonArray mails;
        // The oobCode listed here is what the follow route below expects in its path, so a script
        // reads the mails first and then follows one.
        for (const RecordedMail& mail : m_identities.mails()) {
            mails.append(QJsonObject{{QStringLiteral("requestType"), mail.requestType},
                                     {QStringLiteral("email"), mail.email},
                                     {QStringLiteral("oobCode"), mail.oobCode}});
        }
        return BackendResponse::json(QJsonObject{{QStringLiteral("mails"), mails}});
    });
    router.add(post, QStringLiteral("/_control/identity/mails/:code/follow"), [this](const BackendRequest& request) {
        // The body may be empty, as a link that verifies an address needs no password, and it is
        // then not parsed as JSON at all. A link that followLink does not accept gives 404.
        const QString newPassword = request.body.isEmpty() ? QString() : text(request.jsonBody(), "newPassword");
        if (!m_identities.followLink(request.params.value(QStringLiteral("code")), newPassword)) {
            return BackendResponse::error(404, QStringLiteral("NOT_FOUND"), QStringLiteral("No such link, or it was used"));
        }
        return BackendResponse::noContent();
    });
}

} // namespace ravolin::testbackend
