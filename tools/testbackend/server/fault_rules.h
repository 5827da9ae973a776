#pragma once

#include "server/backend_request.h"

#include <QJsonDocument>
#include <QString>
#include <QUrl>
#include <chrono>
#include <list>
#include <optional>

namespace ravolin::testbackend {

// What the server does to the next requests on a path instead of (or before) answering
// them normally.
struct Fault {
    enum class Action {
        // Answer normally (after the delay).
        proceed,
        // Answer with the status and the error code and message (or the given body).
        respond,
        // Close the connection without an answer. (An HTTP client may send a request
        // that carries no body once more on a new connection when this happens.)
        drop,
        // Send the start of an answer, then close the connection: the answer is broken.
        cutShort,
        // Answer the status with a Location header pointing at location.
        redirect,
        // Answer 200 with a JSON content type and no length, then send chunk every
        // interval, chunks times, and close the connection.
        stream,
    };

    QString path;
    // Empty: any method.
    QString method;
    int count = 1;
    std::chrono::milliseconds delay{0};
    Action action = Action::proceed;
    int status = 500;
    QString code;
    QString message;
    std::optional<int> retryAfterSeconds;
    // Answered instead of the error body.
    std::optional<QJsonDocument> body;
    // Answered as it is, with extraHeaders, instead of any JSON body.
    std::optional<QByteArray> rawBody;
    Headers extraHeaders;
    // Where a redirect points.
    QUrl location;
    // What a stream sends, and how.
    QByteArray chunk;
    int chunks = 0;
    std::chrono::milliseconds interval{0};

    static Fault failing(QString path, int status, QString code, int count = 1);
    static Fault delayed(QString path, std::chrono::milliseconds delay, int count = 1);
    static Fault dropping(QString path, int count = 1);
    static Fault cuttingShort(QString path, int count = 1);
    // Answers status with body, whatever the endpoint would have answered.
    static Fault answering(QString path, int status, QJsonDocument body, int count = 1);
    // Answers status with these headers and bytes, whatever the endpoint would have answered.
    static Fault answeringRaw(QString path, int status, Headers headers, QByteArray body, int count = 1);
    // Answers status (a 3xx) pointing at location.
    static Fault redirecting(QString path, int status, QUrl location, int count = 1);
    // Sends its answer chunk by chunk, one every interval.
    static Fault streaming(QString path, QByteArray chunk, int chunks, std::chrono::milliseconds interval, int count = 1);
};

// The faults waiting for their requests, first added first used.
class FaultRules {
public:
    void add(Fault fault);
    // The fault for this request, counted down; none when no fault matches.
    std::optional<Fault> take(const QString& method, const QString& path);
    void clear();

private:
    std::list<Fault> m_faults;
};

} // namespace ravolin::testbackend
