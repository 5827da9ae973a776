#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <chrono>

namespace ravolin {

// Lets one fetch per key through per interval (a message's media links, asked for again by
// every failed picture of it). Keys passed longer than an interval ago are forgotten first;
// past maxKeys the least recently passed go too, so that scrolling through a long history
// leaves no trail behind.
class FetchThrottle {
public:
    // Keys remembered at most: more than a screenful of pictures failing at once.
    static constexpr qsizetype kMaxKeys = 512;

    explicit FetchThrottle(std::chrono::seconds interval, qsizetype maxKeys = kMaxKeys);

    // Whether a fetch for key may go at now; a pass is remembered, and holds back the next
    // one for the interval, whether the fetch then succeeds or not.
    bool pass(const QString& key, const QDateTime& now);

    bool remembers(const QString& key) const { return m_passedAt.contains(key); }
    qsizetype size() const { return m_passedAt.size(); }

private:
    void makeRoom(const QDateTime& now);

    std::chrono::seconds m_interval;
    qsizetype m_maxKeys;
    QHash<QString, QDateTime> m_passedAt;
};

} // namespace ravolin
