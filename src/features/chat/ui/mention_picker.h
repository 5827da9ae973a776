#pragma once

#include "features/chat/data/chat_room.h"

#include <QList>
#include <QWidget>
#include <functional>
#include <memory>

class QScrollArea;
class QVBoxLayout;

namespace ravolin {

class AppLocalizations;
class CachedImageLoader;

// The members a mention query offers: in the room's order, those still in the group,
// not me and not deleted, whose name (as the room names them) holds the query in any case.
QList<RoomMember> mentionCandidates(const AppLocalizations& texts, const ChatRoom& room, qint64 myId, const QString& query);

// The suggestions above the composer while a mention is typed (key "mentionPicker"):
// one row per candidate (key "mention-" + user id), at most 200 px high; nothing at all
// when no member matches. Up and Down move the highlight, Enter or Tab picks it.
class MentionPicker final : public QWidget {
    Q_OBJECT
public:
    MentionPicker(std::shared_ptr<CachedImageLoader> mediaCache, std::function<void(const RoomMember& member)> onPick,
                  QWidget* parent = nullptr);

    void setQuery(const AppLocalizations& texts, const ChatRoom& room, qint64 myId, const QString& query);
    const QList<RoomMember>& candidates() const { return m_candidates; }
    bool isOffering() const { return !m_candidates.isEmpty(); }
    int highlighted() const { return m_highlighted; }
    void moveHighlight(int delta);
    // Picks the highlighted candidate; false when there is none.
    bool pickHighlighted();

private:
    class Row;

    void showHighlight();

    std::shared_ptr<CachedImageLoader> m_mediaCache;
    std::function<void(const RoomMember&)> m_onPick;
    QList<RoomMember> m_candidates;
    QList<Row*> m_rows;
    int m_highlighted = 0;
    QScrollArea* m_scroll;
    QWidget* m_list;
    QVBoxLayout* m_column;
};

} // namespace ravolin
