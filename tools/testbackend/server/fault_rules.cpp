/*
 * Builds faults and keeps the queue they wait in. The factories start from a default Fault, or
 * from one made by a sibling factory, and override the fields their action needs.
 * FaultRules::add() appends to the list; take() searches it from the front, returns a copy of the
 * first match and uses up one of its counts.
 */
#include "server/fault_rules.h"

namespace ravolin::testbackend {

Fault Fault::failing(QString path, int status, QString code, int count) {
    Fault fault;
    fault.path = std::move(path);
    fault.count = count;
    fault.action = Action::respond;
    fault.status = status;
    fault.code = std::move(code);
    fault.message = QStringLiteral("Injected failure");
    return fault;
}

Fault Fault::delayed(QString path, std::chrono::milliseconds delay, int count) {
    Fault fault;
    fault.path = std::move(path);
    fault.count = count;
    fault.delay = delay;
    // The action stays at proceed, so the normal answer still comes, after the delay.
    return fault;
}

Fault Fault::dropping(QString path, int count) {
    Fault fault;
    fault.path = std::move(path);
    fault.count = count;
    fault.action = Action::drop;
    return fault;
}

Fault Fault::cuttingShort(QString path, int count) {
    Fault fault = dropping(std::move(path), count);
    fault.action = Action::cutShort;
    return fault;
}

Fault Fault::answering(QString path, int status, QJsonDocument body, int count) {
    Fault fault = failing(std::move(path), status, {}, count);
    fault.body = std::move(body);
    return fault;
}

Fault Fault::answeringRaw(QString path, int status, Headers headers, QByteArray body, int count) {
    Fault fault = failing(std::move(path), status, {}, count);
    fault.extraHeaders = std::move(headers);
    fault.rawBody = std::move(body);
    return fault;
}

Fault Fault::redirecting(QString path, int status, QUrl location, int count) {
    Fault fault = failing(std::move(path), status, {}, count);
    fault.action = Action::redirect;
    fault.location = std::move(location);
    return fault;
}

Fault Fault::streaming(QString path, QByteArray chunk, int chunks, std::chrono::milliseconds interval, int count) {
    Fault fault = dropping(std::move(path), count);
    fault.action = Action::stream;
    fault.chunk = std::move(chunk);
    fault.chunks = chunks;
    fault.interval = interval;
    return fault;
}

void FaultRules::add(Fault fault) {
    // Keeps stored counts at 1 or more, so the decrement in take() reaches exactly 0 on the last
    // use.
    if (fault.count > 0) {
        m_faults.push_back(std::move(fault));
    }
}

std::optional<Fault> FaultRules::take(const QString& method, const QString& path) {
    for (auto it = m_faults.begin(); it != m_faults.end(); ++it) {
        if (it->path != path || (!it->method.isEmpty() && it->method.compare(method, Qt::CaseInsensitive) != 0)) {
            continue;
        }
        // Copied before the count drops, because erase() destroys the entry. With a count of 2,
        // the first call leaves 1 behind and the second removes the entry.
        Fault fault = *it;
        if (--it->count == 0) {
            m_faults.erase(it);
        }
        return fault;
    }
    return std::nullopt;
}

void FaultRules::clear() {
    m_faults.clear();
}

} // namespace ravolin::testbackend
