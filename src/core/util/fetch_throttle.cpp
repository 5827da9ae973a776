/*
 * Remembers when each key last passed and refuses it again until the interval is over, making room
 * before a new key goes in.
 */
#include "core/util/fetch_throttle.h"

#include <algorithm>

namespace ravolin {

FetchThrottle::FetchThrottle(std::chrono::seconds interval, qsizetype maxKeys)
    : m_interval(interval), m_maxKeys(std::max<qsizetype>(1, maxKeys)) {}

bool FetchThrottle::pass(const QString& key, const QDateTime& now) {
    const auto found = m_passedAt.constFind(key);
    if (found != m_passedAt.cend() && found->secsTo(now) < m_interval.count()) {
        return false;
    }
    // A known key only gets a new time, so nothing has to be dropped for it.
    if (found == m_passedAt.cend()) {
        makeRoom(now);
    }
    m_passedAt.insert(key, now);
    return true;
}

void FetchThrottle::makeRoom(const QDateTime& now) {
    if (m_passedAt.size() < m_maxKeys) {
        return;
    }
    m_passedAt.removeIf(
        [&](QHash<QString, QDateTime>::iterator entry) { return entry.value().secsTo(now) >= m_interval.count(); });
    while (m_passedAt.size() >= m_maxKeys) {
        // Hash iterators compare by value here, so the smallest is the oldest pass.
        m_passedAt.erase(std::min_element(m_passedAt.begin(), m_passedAt.end()));
    }
}

} // namespace ravolin
