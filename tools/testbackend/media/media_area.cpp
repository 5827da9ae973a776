/*
 * Emulates media upload and download: a client announces a file, PUTs its bytes to the storage
 * address it is given, marks it complete, and others fetch it through links that expire. The
 * database row holds the description and the state, which moves from created to uploaded to
 * complete, while the bytes sit in m_bytes under the same id. Links are not stored: signedLink
 * computes a signature from id and expiry, and download computes it again to compare. Control
 * settings inject upload failures and change how long new links last.
 */
#include "media/media_area.h"

#include "server/backend_database.h"
#include "users/users_area.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QUuid>

namespace ravolin::testbackend {

namespace {

// Width, height, duration, name and waveform may be NULL because a client can leave them out;
// render passes such gaps on as JSON null.
const char* const kSchema = R"sql(
CREATE TABLE IF NOT EXISTS media(
  id TEXT PRIMARY KEY,
  owner_id INTEGER NOT NULL,
  kind TEXT NOT NULL,
  mime TEXT NOT NULL,
  size INTEGER NOT NULL,
  width INTEGER,
  height INTEGER,
  duration_ms INTEGER,
  name TEXT,
  waveform TEXT,
  upload_token TEXT NOT NULL,
  state TEXT NOT NULL,
  created_at TEXT NOT NULL);
)sql";

const QStringList kKinds = {QStringLiteral("IMAGE"), QStringLiteral("VIDEO"), QStringLiteral("AUDIO"), QStringLiteral("FILE")};
// Names of files the storage never takes.
const QString kRefusedSuffix = QStringLiteral(".exe");
// Makes the link signatures of this backend its own.
const QByteArray kLinkSalt = QByteArrayLiteral("ravolin-testbackend-links");

// The states of a media item.
const QString kCreated = QStringLiteral("created");
// Reached in receiveUpload once the bytes are stored; a second PUT is then refused.
const QString kUploaded = QStringLiteral("uploaded");
// The one state isAttachable accepts. Seeded media start in it.
const QString kComplete = QStringLiteral("complete");

// A missing key and an explicit null both become NULL, while another type is refused with 400.
// Fractions are cut off, so 12.7 is stored as 12.
SqlValue optionalNumber(const QJsonObject& body, const QString& key) {
    const QJsonValue value = body.value(key);
    if (value.isUndefined() || value.isNull()) {
        return nullptr;
    }
    if (!value.isDouble()) {
        throw BackendFailure(400, QStringLiteral("INVALID_MEDIA"), key + QStringLiteral(" must be a number"));
    }
    return static_cast<qint64>(value.toDouble());
}

SqlValue optionalText(const QJsonObject& body, const QString& key) {
    const QJsonValue value = body.value(key);
    if (value.isUndefined() || value.isNull()) {
        return nullptr;
    }
    if (!value.isString()) {
        throw BackendFailure(400, QStringLiteral("INVALID_MEDIA"), key + QStringLiteral(" must be a string"));
    }
    return value.toString();
}

// The way back from optionalNumber: a NULL column becomes JSON null, so the key stays present in
// the answer.
QJsonValue numberOrNull(const BackendDatabase::Row& row, int column) {
    return row.isNull(column) ? QJsonValue(QJsonValue::Null) : QJsonValue(row.integer(column));
}

QJsonValue textOrNull(const BackendDatabase::Row& row, int column) {
    return row.isNull(column) ? QJsonValue(QJsonValue::Null) : QJsonValue(row.text(column));
}

} // namespace

// The two base addresses are functions, called when a URL is built rather than here, so they need
// not have their final answer at construction.
MediaArea::MediaArea(BackendDatabase& database, UsersArea& users, Clock& clock, std::function<QUrl()> apiBase,
                     std::function<QUrl()> storageBase)
    : m_db(database), m_users(users), m_clock(clock), m_apiBase(std::move(apiBase)), m_storageBase(std::move(storageBase)) {
    m_db.executeScript(kSchema);
}

void MediaArea::addRoutes(Router& router) {
    // The routes that create and complete media go through requireUser, which supplies the
    // caller's id for the ownership rules. The download route does not, since the signature in its
    // link decides.
    router.add(QStringLiteral("POST"), QStringLiteral("/v1/media"),
               m_users.requireUser([this](const BackendRequest& request, const Caller& caller) { return create(request, caller.userId); }));
    router.add(QStringLiteral("POST"), QStringLiteral("/v1/media/:id/complete"),
               m_users.requireUser([this](const BackendRequest& request, const Caller& caller) { return complete(request, caller.userId); }));
    router.add(QStringLiteral("GET"), QStringLiteral("/media/:id"), [this](const BackendRequest& request) { return download(request); });
    router.add(QStringLiteral("POST"), QStringLiteral("/_control/media/faults"), [this](const BackendRequest& request) {
        const QJsonObject body = request.jsonBody();
        // The current value serves as the default, so a body naming one setting leaves the other
        // two alone: {"failUploads": 2} keeps the status and the link lifetime.
        m_faults.failUploads = body.value(QStringLiteral("failUploads")).toInt(m_faults.failUploads);
        m_faults.failStatus = body.value(QStringLiteral("failStatus")).toInt(m_faults.failStatus);
        // Affects links rendered from now on; earlier ones carry their expiry in the URL.
        m_linkLifetime = std::chrono::seconds(body.value(QStringLiteral("linkLifetimeSec")).toInteger(m_linkLifetime.count()));
        return BackendResponse::noContent();
    });
}

// Kept apart from addRoutes because create builds upload URLs from the storage base; the router
// passed in must be the one answering at that address.
void MediaArea::addStorageRoutes(Router& router) {
    router.add(QStringLiteral("PUT"), QStringLiteral("/upload/:id"), [this](const BackendRequest& request) { return receiveUpload(request); });
}

// Stores the announcement and answers where and with which headers to send the bytes. Nothing is
// inserted unless all fields pass, since the optional ones are checked while the arguments of the
// insert are being built.
BackendResponse MediaArea::create(const BackendRequest& request, qint64 userId) {
    const QJsonObject body = request.jsonBody();
    const QString kind = body.value(QStringLiteral("kind")).toString();
    const QString mime = body.value(QStringLiteral("mime")).toString();
    const QJsonValue size = body.value(QStringLiteral("size"));
    // A size below 1 is refused, so empty files cannot be announced.
    if (!kKinds.contains(kind) || mime.isEmpty() || !size.isDouble() || size.toDouble() < 1) {
        throw BackendFailure(400, QStringLiteral("INVALID_MEDIA"), QStringLiteral("kind, mime and size are needed"));
    }
    const SqlValue name = optionalText(body, QStringLiteral("name"));
    // The name may be NULL, and std::get would throw on that, hence the test before it. Case is
    // ignored and just the ending counts: Setup.EXE is refused, setup.exe.zip is not.
    if ((std::holds_alternative<QString>(name) && std::get<QString>(name).endsWith(kRefusedSuffix, Qt::CaseInsensitive)) ||
        static_cast<qint64>(size.toDouble()) > kMaxSize) {
        throw BackendFailure(422, QStringLiteral("FILE_NOT_ALLOWED"), QStringLiteral("This file cannot be sent"));
    }
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString token = QString::number(QRandomGenerator::system()->generate64(), 16);
    m_db.execute("INSERT INTO media(id, owner_id, kind, mime, size, width, height, duration_ms, name, waveform, upload_token, "
                 "state, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                 {id, userId, kind, mime, static_cast<qint64>(size.toDouble()), optionalNumber(body, QStringLiteral("width")),
                  optionalNumber(body, QStringLiteral("height")), optionalNumber(body, QStringLiteral("durationMs")), name,
                  optionalText(body, QStringLiteral("waveform")), token, kCreated,
                  m_clock.now().toUTC().toString(Qt::ISODateWithMs)});
    // The client has to send these back unchanged: receiveUpload compares the type byte for byte,
    // so adding a charset to it fails the upload, and the body must have exactly the announced
    // length.
    const QJsonObject headers{{QStringLiteral("Content-Type"), mime},
                              {QStringLiteral("Content-Length"), QString::number(static_cast<qint64>(size.toDouble()))},
                              {QStringLiteral("x-upload-token"), token}};
    return BackendResponse::json(QJsonObject{{QStringLiteral("id"), id},
                                             {QStringLiteral("uploadUrl"), m_storageBase().toString() + QStringLiteral("/upload/") + id},
                                             {QStringLiteral("uploadHeaders"), headers}},
                                 201);
}

// The checks run from unknown id through injected fault, token and type or length to state. The
// row changes after all of them have passed, so a refused first upload can be tried again.
BackendResponse MediaArea::receiveUpload(const BackendRequest& request) {
    const QString id = request.params.value(QStringLiteral("id"));
    const auto rows = m_db.query("SELECT mime, size, upload_token, state FROM media WHERE id = ?", {id});
    if (rows.empty()) {
        throw BackendFailure(404, QStringLiteral("NOT_FOUND"), QStringLiteral("No such upload"));
    }
    // Recorded before the fault and the checks, so tests also see attempts that are refused,
    // except those for an unknown id.
    m_uploads << ReceivedUpload{id, request.headers, request.body.size()};
    // A countdown: with failUploads at 2 the next two PUTs for known ids fail with failStatus and
    // the third is handled normally. A PUT with a wrong token uses up a fault as well, because
    // this comes first.
    if (m_faults.failUploads > 0) {
        --m_faults.failUploads;
        throw BackendFailure(m_faults.failStatus, QStringLiteral("STORAGE_ERROR"), QStringLiteral("Injected failure"));
    }
    const auto& row = rows.front();
    if (request.header("x-upload-token").value_or(QByteArray()) != row.text(2).toUtf8()) {
        throw BackendFailure(403, QStringLiteral("BAD_TOKEN"), QStringLiteral("Not the upload's token"));
    }
    if (request.header("content-type").value_or(QByteArray()) != row.text(0).toUtf8() || request.body.size() != row.integer(1)) {
        throw BackendFailure(400, QStringLiteral("BAD_UPLOAD"), QStringLiteral("Not the announced type or length"));
    }
    // Keeps the first bytes: a repeated PUT gets 409 and does not overwrite what is stored.
    if (row.text(3) != kCreated) {
        throw BackendFailure(409, QStringLiteral("ALREADY_UPLOADED"), QStringLiteral("The bytes are stored already"));
    }
    // The bytes go in before the state changes, so a row marked uploaded in this run has its
    // bytes. They are held by this object, not in the database, so a reopened database file has
    // the row without them.
    m_bytes.insert(id, request.body);
    m_db.execute("UPDATE media SET state = ? WHERE id = ?", {kUploaded, id});
    return BackendResponse{200, {}, {}};
}

BackendResponse MediaArea::complete(const BackendRequest& request, qint64 userId) {
    const QString id = request.params.value(QStringLiteral("id"));
    // The owner is part of the query, so another user's media answers 404 exactly like an unknown
    // id.
    const auto rows = m_db.query("SELECT state FROM media WHERE id = ? AND owner_id = ?", {id, userId});
    if (rows.empty()) {
        throw BackendFailure(404, QStringLiteral("MEDIA_NOT_FOUND"), QStringLiteral("No such media"));
    }
    // Just the created state is refused; completing an item a second time succeeds and changes
    // nothing.
    if (rows.front().text(0) == kCreated) {
        throw BackendFailure(409, QStringLiteral("UPLOAD_INCOMPLETE"), QStringLiteral("The bytes are not stored yet"));
    }
    m_db.execute("UPDATE media SET state = ? WHERE id = ?", {kComplete, id});
    return BackendResponse::noContent();
}

// False alike for an unknown id, another user's media and an upload not yet completed.
bool MediaArea::isAttachable(const QString& mediaId, qint64 ownerId) {
    return !m_db.query("SELECT 1 FROM media WHERE id = ? AND owner_id = ? AND state = ?", {mediaId, ownerId, kComplete}).empty();
}

// Hashes salt, id, a colon and the expiry, for example abc:1700000000 after the salt, so a changed
// id or expiry no longer fits the signature. The first 32 hex digits are kept, which is 128 of the
// 256 bits.
QByteArray MediaArea::signature(const QString& mediaId, qint64 expires) {
    return QCryptographicHash::hash(kLinkSalt + mediaId.toUtf8() + ':' + QByteArray::number(expires), QCryptographicHash::Sha256)
        .toHex()
        .left(32);
}

QString MediaArea::signedLink(const QString& mediaId, const QDateTime& expires) const {
    // Signature and URL use the same whole number of seconds; download has nothing but the URL's
    // number to recompute the signature from.
    const qint64 seconds = expires.toSecsSinceEpoch();
    return m_apiBase().toString() + QStringLiteral("/media/") + mediaId + QStringLiteral("?expires=") + QString::number(seconds) +
           QStringLiteral("&sig=") + QString::fromLatin1(signature(mediaId, seconds));
}

// Does the work of create, upload and complete in one step, with the size taken from the bytes
// themselves. The result can be attached at once by its owner.
QString MediaArea::addSeeded(qint64 ownerId, const SeededMedia& media, const QByteArray& bytes) {
    // Generic because the optional fields differ in type; an empty one becomes NULL.
    const auto optional = [](const auto& value) { return value ? SqlValue(*value) : SqlValue(nullptr); };
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_db.execute("INSERT INTO media(id, owner_id, kind, mime, size, width, height, duration_ms, name, waveform, upload_token, "
                 "state, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '', ?, ?)",
                 {id, ownerId, media.kind, media.mime, qint64(bytes.size()), optional(media.width), optional(media.height),
                  optional(media.durationMs), optional(media.name), optional(media.waveform), kComplete,
                  m_clock.now().toUTC().toString(Qt::ISODateWithMs)});
    m_bytes.insert(id, bytes);
    return id;
}

// An unknown id gives an empty object. The thumbnail's id is signed without being looked up, and
// both links share one expiry.
QJsonObject MediaArea::render(const QString& mediaId, const std::optional<QString>& thumbId) {
    const auto rows = m_db.query("SELECT kind, mime, size, width, height, duration_ms, name, waveform FROM media WHERE id = ?", {mediaId});
    if (rows.empty()) {
        return {};
    }
    const auto& row = rows.front();
    // Whole seconds: the link carries the same time as its expiry.
    const QDateTime expires = QDateTime::fromSecsSinceEpoch(m_clock.now().addSecs(m_linkLifetime.count()).toSecsSinceEpoch(), Qt::UTC);
    // With a lifetime of 60 seconds and the clock at 10:00:00.700, both the links and expiresAt
    // say 10:01:00.000.
    return QJsonObject{
        {QStringLiteral("id"), mediaId},
        {QStringLiteral("kind"), row.text(0)},
        {QStringLiteral("url"), signedLink(mediaId, expires)},
        {QStringLiteral("thumbUrl"), thumbId ? QJsonValue(signedLink(*thumbId, expires)) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("width"), numberOrNull(row, 3)},
        {QStringLiteral("height"), numberOrNull(row, 4)},
        {QStringLiteral("durationMs"), numberOrNull(row, 5)},
        {QStringLiteral("name"), textOrNull(row, 6)},
        {QStringLiteral("size"), row.integer(2)},
        {QStringLiteral("mime"), row.text(1)},
        {QStringLiteral("expiresAt"), expires.toString(Qt::ISODateWithMs)},
        {QStringLiteral("waveform"), textOrNull(row, 7)},
    };
}

// Kind and name without a link, so the result does not go stale as a rendered item does.
QJsonObject MediaArea::reference(const QString& mediaId) {
    const auto rows = m_db.query("SELECT kind, name FROM media WHERE id = ?", {mediaId});
    if (rows.empty()) {
        return {};
    }
    return QJsonObject{{QStringLiteral("kind"), rows.front().text(0)}, {QStringLiteral("name"), textOrNull(rows.front(), 1)}};
}

BackendResponse MediaArea::download(const BackendRequest& request) {
    const QString id = request.params.value(QStringLiteral("id"));
    bool ok = false;
    const qint64 expires = request.query.queryItemValue(QStringLiteral("expires")).toLongLong(&ok);
    // An unreadable expiry, a wrong signature and a passed expiry give the same answer. The clock
    // is cut to whole seconds and the comparison is strict, so a link with expires=100 still works
    // at 100.9 and fails from 101.
    if (!ok || request.query.queryItemValue(QStringLiteral("sig")).toLatin1() != signature(id, expires) ||
        m_clock.now().toSecsSinceEpoch() > expires) {
        throw BackendFailure(403, QStringLiteral("LINK_EXPIRED"), QStringLiteral("This link has expired"));
    }
    // Looked up in the stored bytes, not the table, so media announced but not yet uploaded
    // answers 404.
    const auto found = m_bytes.constFind(id);
    if (found == m_bytes.cend()) {
        throw BackendFailure(404, QStringLiteral("NOT_FOUND"), QStringLiteral("No such object"));
    }
    const auto rows = m_db.query("SELECT mime FROM media WHERE id = ?", {id});
    return BackendResponse{200, {{QByteArrayLiteral("Content-Type"), rows.empty() ? QByteArray() : rows.front().text(0).toUtf8()}}, *found};
}

} // namespace ravolin::testbackend
