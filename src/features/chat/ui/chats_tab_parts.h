#pragma once

#include "core/ui/tap_target.h"
#include "features/chat/data/chat_room.h"
#include "features/chat/ui/room_list_rules.h"

#include <QAbstractButton>
#include <QList>
#include <QWidget>
#include <functional>
#include <memory>

class QHBoxLayout;
class QScrollArea;
class QVariantAnimation;

namespace ravolin {

class AppLocalizations;
class CachedImageLoader;
class ProfileAvatar;
class ThemedText;

// One filter chip (key "chatsFilter-" + the filter's name); the selected one fills in
// the selected colours, the change fading over 200 ms.
class FilterChip final : public QAbstractButton {
    Q_OBJECT
public:
    FilterChip(ChatsFilter filter, QWidget* parent = nullptr);

    ChatsFilter filter() const { return m_filter; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ChatsFilter m_filter;
    bool m_selected = false;
    // 0: not selected, 1: selected; moves between them when the choice changes.
    qreal m_fill = 0;
    QVariantAnimation* m_fade;
};

// All, Unread and Groups, in a row that scrolls sideways when narrow.
class ChatFilterChips final : public QWidget {
    Q_OBJECT
public:
    explicit ChatFilterChips(std::function<void(ChatsFilter)> onChosen, QWidget* parent = nullptr);

    void setTexts(const AppLocalizations& texts);
    void setSelected(ChatsFilter filter);
    FilterChip* chip(ChatsFilter filter) const;

private:
    QList<FilterChip*> m_chips;
};

// One room of the quick chats row (key "quickChat-" + room id): the avatar in a ring
// and the first word of the title.
class QuickChatItem final : public TapTarget {
    Q_OBJECT
public:
    QuickChatItem(std::shared_ptr<CachedImageLoader> mediaCache, QWidget* parent = nullptr);

    void setRoom(const AppLocalizations& texts, const ChatRoom& room);
    QSize sizeHint() const override;
    ThemedText* label() const { return m_label; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ProfileAvatar* m_avatar;
    ThemedText* m_label;
};

// One dash of a dashed ring: where it starts and how far it goes, in degrees
// counterclockwise from the right.
struct RingDash {
    qreal startDegrees = 0;
    qreal spanDegrees = 0;
};
// The ring a box of size holds: its diameter (the shorter side less the stroke), and
// dashes of 5 px with gaps of 4 px from angle 0, as many whole ones as fit the circle.
struct DashedRing {
    qreal diameter = 0;
    QList<RingDash> dashes;
};
DashedRing dashedRingIn(const QSizeF& size);

// Paints a dashed ring in the accent colour filling the widget (key "quickNewRing").
class DashedRingPainter final : public QWidget {
    Q_OBJECT
public:
    explicit DashedRingPainter(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The first item of the quick chats row (key "quickNew"): a plus in a dashed ring over
// "Group"; read out as "New group". A tap starts a new group.
class QuickNewGroupButton final : public TapTarget {
    Q_OBJECT
public:
    explicit QuickNewGroupButton(QWidget* parent = nullptr);

    void setTexts(const AppLocalizations& texts);
    QSize sizeHint() const override;
    ThemedText* label() const { return m_label; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DashedRingPainter* m_ring;
    ThemedText* m_label;
};

// The rooms the user talks to most lately, across the top of the list, after the button
// that starts a new group; nothing at all when no room can be offered. A tap opens the room.
class QuickChatsRow final : public QWidget {
    Q_OBJECT
public:
    QuickChatsRow(std::shared_ptr<CachedImageLoader> mediaCache, std::function<void(qint64 roomId)> onOpen,
                  std::function<void()> onNewGroup, QWidget* parent = nullptr);

    // The whole room list, unfiltered.
    void setRooms(const AppLocalizations& texts, const QList<ChatRoom>& rooms);
    QList<qint64> shownRoomIds() const;
    QuickNewGroupButton* newGroupButton() const { return m_newGroup; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::shared_ptr<CachedImageLoader> m_mediaCache;
    std::function<void(qint64)> m_onOpen;
    QScrollArea* m_scroll;
    QWidget* m_strip;
    QHBoxLayout* m_items;
    QuickNewGroupButton* m_newGroup;
    QList<QuickChatItem*> m_shown;
    QList<qint64> m_roomIds;
};

} // namespace ravolin
