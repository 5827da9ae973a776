#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QTcpServer>
#include <QUrl>
#include <deque>

namespace ravolin::test {

// An HTTP server on 127.0.0.1 that answers each request with the next canned answer,
// byte for byte as given, so tests can feed a client bodies and statuses no real
// service would send, or no answer at all.
class CannedHttpServer : public QObject {
    Q_OBJECT
public:
    struct Answer {
        int status = 200;
        QByteArray body;
        // Keep the connection open and never answer.
        bool silent = false;
    };

    struct Request {
        QByteArray method;
        QUrl url;
        QHash<QByteArray, QByteArray> headers; // lower-case names
        QByteArray body;
    };

    CannedHttpServer();

    QUrl baseUrl() const;
    void enqueue(Answer answer);
    const QList<Request>& requests() const { return m_requests; }
    // Runs the event loop until count requests have arrived in all.
    void waitForRequests(int count);

private:
    void serve(QTcpSocket* socket);

    QTcpServer m_server;
    std::deque<Answer> m_answers;
    QList<Request> m_requests;
};

} // namespace ravolin::test
