#pragma once

// moc cannot read the concepts of the standard library the model pulls in.
#ifndef Q_MOC_RUN
#include "core/state/keyed_list_model.h"
#endif
#include "core/ui/tap_target.h"
#include "features/chat/ui/chat_list_entries.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <functional>
#include <memory>

namespace ravolin {

class AppIconView;
class CachedImageLoader;
class LiveCallIndicator;
class ProfileAvatar;
class ThemedText;
class UnreadBadge;

using ChatListModel = KeyedListModel<ChatListEntry>;

// One room of the room list (key "room-" + room id): the room's avatar with the online
// dot, the title with the live call's mark and the muted bell, the time, the typing line or the last message, and
// the unread badge.
class ChatListTile final : public TapTarget {
    Q_OBJECT
public:
    explicit ChatListTile(std::shared_ptr<CachedImageLoader> mediaCache, QWidget* parent = nullptr);

    void bind(const AppLocalizations& texts, const ChatListEntry& entry);
    const std::optional<ChatListEntry>& entry() const { return m_entry; }
    void setCurrent(bool current);

    ThemedText* titleLabel() const { return m_title; }
    ThemedText* subtitleLabel() const { return m_subtitle; }
    ThemedText* timeLabel() const { return m_time; }
    UnreadBadge* badge() const { return m_badge; }
    QWidget* badgeHolder() const { return m_badgeHolder; }
    AppIconView* mutedIcon() const { return m_muted; }
    LiveCallIndicator* liveCall() const { return m_liveCall; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void arrange();

    std::optional<ChatListEntry> m_entry;
    ProfileAvatar* m_avatar;
    ThemedText* m_title;
    LiveCallIndicator* m_liveCall;
    AppIconView* m_muted;
    ThemedText* m_time;
    ThemedText* m_subtitle;
    // Carries the badge's key in the list; the badge keeps its own.
    QWidget* m_badgeHolder;
    UnreadBadge* m_badge;
    bool m_current = false;
};

// The room list: a header that scrolls away with it, one tile per room (only the tiles
// in sight exist; they are reused as the list scrolls), and a footer under the rows that
// takes at least the rest of the viewport (the empty state of a filter). Up and Down move
// between rooms, Enter opens one.
class ChatListView final : public QAbstractScrollArea {
    Q_OBJECT
public:
    // Height of one row.
    static constexpr int kRowHeight = 64;

    explicit ChatListView(std::shared_ptr<CachedImageLoader> mediaCache, QWidget* parent = nullptr);

    void setModel(ChatListModel* model);
    void setHeader(QWidget* header);
    void setFooter(QWidget* footer);
    void setOnOpen(std::function<void(qint64 roomId)> onOpen);

    // The tile showing the room now; null when it is out of sight.
    ChatListTile* tileFor(qint64 roomId) const;
    // Tiles made so far: bounded by the rows in sight.
    int tileCount() const { return int(m_tiles.size()); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    int headerHeight() const;
    void arrange();
    void moveCurrent(int step);

    std::shared_ptr<CachedImageLoader> m_mediaCache;
    ChatListModel* m_model = nullptr;
    QWidget* m_header = nullptr;
    QWidget* m_footer = nullptr;
    std::function<void(qint64)> m_onOpen;
    QList<ChatListTile*> m_tiles;
    std::optional<qint64> m_current;
    bool m_arranging = false;
};

} // namespace ravolin
