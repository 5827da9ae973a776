/*
 * Plays the Google and Apple sign-in servers and the page that passes Apple's answer on to a
 * loopback port. Google's side keeps state between requests: the authorisation stores a grant
 * under a fresh code, and the token request takes that grant out and checks it. Apple's side keeps
 * none: its token travels through the browser in a form, which the callback turns into a redirect.
 * Both read the consent in force when the authorisation arrives. addRoutes has to run before any
 * Apple authorisation, because it supplies the base address.
 */
#include "oauth/oauth_area.h"

#include "identity/identity_store.h"
#include "server/secrets.h"

#include <QCryptographicHash>
#include <QJsonDocument>

namespace ravolin::testbackend {

namespace {

using Fields = QList<std::pair<QString, QString>>;

// Random bytes in an authorisation code or an access token.
constexpr int kCodeBytes = 24;

// A missing item reads as an empty string, so comparing with a fixed value refuses absent and
// wrong parameters alike.
QString field(const QUrlQuery& query, const char* name) {
    return query.queryItemValue(QLatin1String(name), QUrl::FullyDecoded);
}

// A form-encoded body, where "+" stands for a blank.
QUrlQuery formOf(const QByteArray& body) {
    // QUrlQuery leaves "+" alone, so the blanks are restored before it parses. A real plus arrives
    // as %2B and is not touched: "a+b%2Bc" reads as "a b+c".
    return QUrlQuery(QString::fromUtf8(body).replace(QLatin1Char('+'), QStringLiteral("%20")));
}

// address with fields as its query, every value percent-encoded.
QUrl withFields(QUrl address, const Fields& fields) {
    // Encoding each name and value first keeps separators inside them from splitting the query: a
    // state of "a&b" goes out as "a%26b". setQuery replaces whatever query the address had.
    QStringList pairs;
    for (const auto& [name, value] : fields) {
        pairs.append(QString::fromLatin1(QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value)));
    }
    address.setQuery(pairs.join(QLatin1Char('&')), QUrl::StrictMode);
    return address;
}

BackendResponse redirectTo(int status, const QUrl& location) {
    return BackendResponse{status, {{QByteArrayLiteral("Location"), location.toEncoded()}}, {}};
}

// The title is escaped here, but body goes in as markup, so callers escape the values they put
// into it.
BackendResponse htmlPage(int status, const QString& title, const QString& body) {
    return BackendResponse{status,
                           {{QByteArrayLiteral("Content-Type"), QByteArrayLiteral("text/html; charset=utf-8")}},
                           (QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>") + title.toHtmlEscaped() +
                            QStringLiteral("</title></head>\n") + body + QStringLiteral("\n</html>\n"))
                               .toUtf8()};
}

// The error page an authorisation server shows when it cannot even send the browser back.
BackendResponse consentError(const QString& error) {
    return htmlPage(400, QStringLiteral("Authorisation error"),
                    QStringLiteral("<body><h1>Authorisation error</h1><p>") + error.toHtmlEscaped() + QStringLiteral("</p></body>"));
}

BackendResponse tokenError(int status, const QString& error) {
    return BackendResponse::json(QJsonObject{{QStringLiteral("error"), error}, {QStringLiteral("error_description"), QStringLiteral("Bad Request")}},
                                 status);
}

// Google sends loopback clients back to http://127.0.0.1 at any port.
bool isLoopbackRedirect(const QUrl& address) {
    return address.isValid() && address.scheme() == QStringLiteral("http") && address.host() == QStringLiteral("127.0.0.1") &&
           address.port() > 0 && (address.path().isEmpty() || address.path() == QStringLiteral("/")) && !address.hasQuery();
}

// Trimming removes the blank that a missing part would leave: "Ada" and "" give "Ada". With both
// parts missing the result is empty, which appleAuthorize takes as the sign to send no name.
QString displayNameOf(const OAuthConsent& consent) {
    return (consent.firstName + QLatin1Char(' ') + consent.lastName).trimmed();
}

// For "google" this gives the subject "google-demo" and the name "Demo Google". The error stays
// empty, so sign-ins succeed until setConsent says otherwise.
OAuthConsent demoConsent(const QString& provider) {
    return OAuthConsent{provider + QStringLiteral("-demo"), provider + QStringLiteral(".demo@ravolin.test"), true,
                        QStringLiteral("Demo"), provider == QStringLiteral("google") ? QStringLiteral("Google") : QStringLiteral("Apple"),
                        {}};
}

} // namespace

OAuthArea::OAuthArea(IdentityStore& identities)
    : m_identities(identities), m_googleConsent(demoConsent(QStringLiteral("google"))), m_appleConsent(demoConsent(QStringLiteral("apple"))) {}

void OAuthArea::addRoutes(Router& router, std::function<QUrl()> baseUrl) {
    // Kept as a function and called for each Apple authorisation, so the address need not be known
    // yet when the routes are added.
    m_baseUrl = std::move(baseUrl);
    const QString get = QStringLiteral("GET");
    const QString post = QStringLiteral("POST");
    router.add(get, QStringLiteral("/oauth/google/o/oauth2/v2/auth"), [this](const BackendRequest& request) { return googleAuthorize(request); });
    router.add(post, QStringLiteral("/oauth/google/token"), [this](const BackendRequest& request) { return googleToken(request); });
    router.add(get, QStringLiteral("/oauth/apple/auth/authorize"), [this](const BackendRequest& request) { return appleAuthorize(request); });
    router.add(post, QStringLiteral("/auth/apple/callback"), [this](const BackendRequest& request) { return appleCallback(request); });
    router.add(post, QStringLiteral("/_control/oauth/consent"), [this](const BackendRequest& request) {
        const QJsonObject body = request.jsonBody();
        const QString provider = body.value(QStringLiteral("provider")).toString();
        // setConsent takes every name but "apple" as Google, so unknown providers have to be
        // refused here.
        if (provider != QStringLiteral("google") && provider != QStringLiteral("apple")) {
            return BackendResponse::error(400, QStringLiteral("BAD_REQUEST"), QStringLiteral("provider must be google or apple"));
        }
        // Replaces the whole consent: a request without an error clears an earlier one, and
        // missing texts become empty. emailVerified counts as true unless the body holds a JSON
        // false.
        setConsent(provider, OAuthConsent{body.value(QStringLiteral("subject")).toString(), body.value(QStringLiteral("email")).toString(),
                                          body.value(QStringLiteral("emailVerified")).toBool(true),
                                          body.value(QStringLiteral("firstName")).toString(),
                                          body.value(QStringLiteral("lastName")).toString(), body.value(QStringLiteral("error")).toString()});
        return BackendResponse::noContent();
    });
}

// The consent stays in force until the next call; an authorisation does not use it up.
void OAuthArea::setConsent(const QString& provider, OAuthConsent consent) {
    (provider == QStringLiteral("apple") ? m_appleConsent : m_googleConsent) = std::move(consent);
}

QUrl OAuthArea::appleRedirectUrl() const {
    // Only the path is replaced; scheme, host and port stay those of the backend.
    QUrl address = m_baseUrl();
    address.setPath(QStringLiteral("/auth/apple/callback"));
    return address;
}

BackendResponse OAuthArea::googleAuthorize(const BackendRequest& request) {
    const QUrlQuery& query = request.query;
    if (field(query, "client_id") != kGoogleClientId) {
        return consentError(QStringLiteral("invalid_client"));
    }
    const QString redirectUri = field(query, "redirect_uri");
    // Checked before anything is sent there, because the redirect carries the code.
    if (!isLoopbackRedirect(QUrl(redirectUri, QUrl::StrictMode))) {
        return consentError(QStringLiteral("redirect_uri_mismatch"));
    }
    const QString challenge = field(query, "code_challenge");
    // The challenge is a SHA-256 digest in base64url without padding: 32 bytes take 43 characters,
    // the form googleToken computes. Splitting the scope makes "openid" count only as a whole
    // word, so "email openid" passes and "openidx" does not.
    if (field(query, "response_type") != QStringLiteral("code") || field(query, "code_challenge_method") != QStringLiteral("S256") ||
        challenge.size() != 43 || !field(query, "scope").split(QLatin1Char(' ')).contains(QStringLiteral("openid"))) {
        return consentError(QStringLiteral("invalid_request"));
    }
    Fields back;
    // A state goes back on refusal and success alike, but only if the client sent one.
    if (query.hasQueryItem(QStringLiteral("state"))) {
        back.append({QStringLiteral("state"), field(query, "state")});
    }
    if (!m_googleConsent.error.isEmpty()) {
        back.append({QStringLiteral("error"), m_googleConsent.error});
    } else {
        const QString code = randomText(QStringLiteral("4/"), kCodeBytes);
        // The grant holds what googleToken must compare, and its own copy of the consent, so a
        // setConsent between the two requests does not change who this code signs in.
        m_googleGrants.insert(code, GoogleGrant{redirectUri, challenge, m_googleConsent});
        back.append({QStringLiteral("code"), code});
        back.append({QStringLiteral("scope"), QStringLiteral("email profile openid")});
    }
    return redirectTo(302, withFields(QUrl(redirectUri), back));
}

BackendResponse OAuthArea::googleToken(const BackendRequest& request) {
    // A prefix test, so that a parameter such as "; charset=utf-8" may follow. A missing header
    // reads as empty and is refused.
    if (!request.header(QByteArrayLiteral("Content-Type")).value_or(QByteArray()).startsWith("application/x-www-form-urlencoded")) {
        return tokenError(400, QStringLiteral("invalid_request"));
    }
    const QUrlQuery form = formOf(request.body);
    if (field(form, "grant_type") != QStringLiteral("authorization_code")) {
        return tokenError(400, QStringLiteral("unsupported_grant_type"));
    }
    // A request refused up to this point leaves its code unspent, since the grant is taken out
    // only afterwards.
    if (field(form, "client_id") != kGoogleClientId || field(form, "client_secret") != kGoogleClientSecret) {
        return tokenError(401, QStringLiteral("invalid_client"));
    }
    // A code is good for one exchange, whatever its outcome.
    const std::optional<GoogleGrant> grant = m_googleGrants.contains(field(form, "code"))
        ? std::optional<GoogleGrant>(m_googleGrants.take(field(form, "code")))
        : std::nullopt;
    // The S256 method of PKCE: the verifier, hashed and encoded like the challenge, must equal the
    // one stored at authorisation. This proves that the client redeeming the code is the one that
    // asked for it.
    const QByteArray challenge = QCryptographicHash::hash(field(form, "code_verifier").toLatin1(), QCryptographicHash::Sha256)
                                     .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    if (!grant || grant->redirectUri != field(form, "redirect_uri") || QString::fromLatin1(challenge) != grant->codeChallenge) {
        return tokenError(400, QStringLiteral("invalid_grant"));
    }
    const OAuthConsent& consent = grant->consent;
    // Built from the grant's consent, not from the current m_googleConsent.
    const QString idToken = m_identities.issueExternalIdToken(
        ExternalIdentity{QStringLiteral("google.com"), consent.subject, consent.email, consent.emailVerified, displayNameOf(consent), {}});
    // The access token is random text that is not recorded here; the id_token alone tells who
    // signed in.
    return BackendResponse::json(QJsonObject{{QStringLiteral("access_token"), randomText(QStringLiteral("ya29."), kCodeBytes)},
                                             {QStringLiteral("expires_in"), 3599},
                                             {QStringLiteral("scope"), QStringLiteral("openid email profile")},
                                             {QStringLiteral("token_type"), QStringLiteral("Bearer")},
                                             {QStringLiteral("id_token"), idToken}});
}

BackendResponse OAuthArea::appleAuthorize(const BackendRequest& request) {
    const QUrlQuery& query = request.query;
    if (field(query, "client_id") != kAppleServiceId) {
        return consentError(QStringLiteral("invalid_client"));
    }
    const QString redirectUri = field(query, "redirect_uri");
    // Compared as text with the backend's own callback address, so even an added trailing slash is
    // refused.
    if (redirectUri != appleRedirectUrl().toString()) {
        return consentError(QStringLiteral("invalid_request: redirect_uri"));
    }
    const QString nonce = field(query, "nonce");
    if (field(query, "response_type") != QStringLiteral("code id_token") || field(query, "response_mode") != QStringLiteral("form_post") ||
        nonce.isEmpty()) {
        return consentError(QStringLiteral("invalid_request"));
    }
    // The state is sent even when empty or when the consent is an error, because appleCallback
    // needs it to find the port.
    Fields answer{{QStringLiteral("state"), field(query, "state")}};
    const OAuthConsent& consent = m_appleConsent;
    if (!consent.error.isEmpty()) {
        answer.append({QStringLiteral("error"), consent.error});
    } else {
        ExternalIdentity identity{QStringLiteral("apple.com"), consent.subject, consent.email, consent.emailVerified, {}, {}};
        // The nonce goes in exactly as the request gave it; no hashing happens here.
        identity.hashedNonce = nonce;
        answer.append({QStringLiteral("code"), randomText(QStringLiteral("c."), kCodeBytes)});
        answer.append({QStringLiteral("id_token"), m_identities.issueExternalIdToken(identity)});
        // Without a name the whole "user" field is left out, including the email inside it; the
        // token still carries the email.
        if (!displayNameOf(consent).isEmpty()) {
            const QJsonObject user{{QStringLiteral("name"), QJsonObject{{QStringLiteral("firstName"), consent.firstName},
                                                                        {QStringLiteral("lastName"), consent.lastName}}},
                                   {QStringLiteral("email"), consent.email}};
            answer.append({QStringLiteral("user"), QString::fromUtf8(QJsonDocument(user).toJson(QJsonDocument::Compact))});
        }
    }
    // What Apple answers a consent with: a page that posts the answer on at once.
    QString form = QStringLiteral("<body onload=\"document.forms[0].submit()\">\n<form method=\"post\" action=\"") +
                   redirectUri.toHtmlEscaped() + QStringLiteral("\">\n");
    // Escaping matters most for the "user" JSON, whose quotes would otherwise end the value
    // attribute. The browser turns &quot; back into a quote before it posts the form.
    for (const auto& [name, value] : answer) {
        form += QStringLiteral("<input type=\"hidden\" name=\"") + name.toHtmlEscaped() + QStringLiteral("\" value=\"") +
                value.toHtmlEscaped() + QStringLiteral("\">\n");
    }
    // Where scripts are off, the onload handler does not run and this button posts the same form.
    form += QStringLiteral("<noscript><button type=\"submit\">Continue</button></noscript>\n</form>\n</body>");
    return htmlPage(200, QStringLiteral("Sign in"), form);
}

BackendResponse OAuthArea::appleCallback(const BackendRequest& request) {
    const QUrlQuery form = formOf(request.body);
    const QString state = field(form, "state");
    bool isPort = false;
    // The port is the part of the state before the first dot: "51234.abc" gives 51234. A state
    // without a dot must be a number as a whole; an empty one, 0 and 65536 are all refused.
    const uint port = state.section(QLatin1Char('.'), 0, 0).toUInt(&isPort);
    if (!isPort || port == 0 || port > 65535) {
        return consentError(QStringLiteral("invalid_request: state"));
    }
    Fields forwarded;
    // Apple's code is not in this list, so it is not passed on. Asking hasQueryItem keeps absent
    // fields out of the address instead of sending them empty. The 303 below makes the browser
    // fetch the loopback address with GET although it arrived here with POST.
    for (const char* name : {"state", "id_token", "user", "error"}) {
        if (form.hasQueryItem(QLatin1String(name))) {
            forwarded.append({QLatin1String(name), field(form, name)});
        }
    }
    // Only ever back to the loopback address: the state must not send the browser elsewhere.
    return redirectTo(303, withFields(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port)), forwarded));
}

} // namespace ravolin::testbackend
