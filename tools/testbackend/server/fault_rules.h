#pragma once

#include <QString>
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
        // Answer with the error status, code and message.
        respond,
        // Close the connection without an answer.
        drop,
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

    static Fault failing(QString path, int status, QString code, int count = 1);
    static Fault delayed(QString path, std::chrono::milliseconds delay, int count = 1);
    static Fault dropping(QString path, int count = 1);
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
