#pragma once

#include "features/chat/records/chat_message.h"
#include "features/chat/ui/keyed_overlay_views.h"
#include "features/chat/ui/voice_message_bubble.h"
#include "features/chat/ui/voice_message_player_view.h"
#include "features/media/voice/voice_player_controller.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QRect>

namespace ravolin {

// The voice messages in sight of a painted list, as live views laid over it: the list
// paints the bubbles and says where their voice parts go; each part is a view bound to
// the room's player, so that a change of the player redraws only the parts it concerns.
// Only the rows in sight have a view; a row that stays in sight keeps its view.
class VoiceMessageOverlays {
public:
    // Where one voice message shows, in the host's coordinates.
    struct Placement {
        QString key;
        ChatMessage message;
        QRect rect;
        VoiceBubbleColors colors;
    };

    explicit VoiceMessageOverlays(QWidget* host) : m_host(host) {}

    // The room's player; none shows no voice views.
    void setPlayer(VoicePlayerController* player);
    VoicePlayerController* player() const { return m_player; }

    // Shows a view at each placement, reusing the one of the same key; the views of rows
    // no longer placed go.
    void place(const QList<Placement>& placements);

    VoiceMessagePlayerView* viewOf(const QString& key) const { return m_views.viewOf(key); }
    qsizetype count() const { return m_views.count(); }

private:
    QWidget* m_host;
    QPointer<VoicePlayerController> m_player;
    KeyedOverlayViews<VoiceMessagePlayerView> m_views;
};

} // namespace ravolin
